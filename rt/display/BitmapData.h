#pragma once
// BitmapData: ARGB32 pixels (premultiplied in a Cairo image surface); Bitmap (Bitmap.h) is
// the display object that shows one.
#include <cstdint>
#include <memory>
#include <string>

#include "rt/display/CairoTypes.h"
#include "rt/display/DisplayObject.h"

namespace rt {

class BitmapData {
public:
  // transparent=false: alpha is always opaque. fill: 0xAARRGGBB.
  BitmapData(int width, int height, bool transparent = true, std::uint32_t fill = 0xFFFFFFFF);
  ~BitmapData();
  BitmapData(const BitmapData&) = delete;
  BitmapData& operator=(const BitmapData&) = delete;

  int width() const { return m_width; }
  int height() const { return m_height; }
  bool transparent() const { return m_transparent; }
  Rectangle rect() const { return {0, 0, double(m_width), double(m_height)}; }

  // Colours are 0xAARRGGBB, not premultiplied.
  std::uint32_t getPixel32(int x, int y) const;
  std::uint32_t getPixel(int x, int y) const { return getPixel32(x, y) & 0xFFFFFF; }
  void setPixel32(int x, int y, std::uint32_t argb);
  void fillRect(const Rectangle& r, std::uint32_t argb);
  void copyPixels(const BitmapData& src, const Rectangle& srcRect, const Point& dest);
  // Renders a display object (and its children) through matrix into this bitmap. smoothing:
  // bitmaps in the source are smoothed when the matrix scales or turns them (false: each
  // Bitmap's own smoothing setting holds).
  void draw(const DisplayObject& source, const Matrix& matrix = Matrix(), const ColorTransform* ct = nullptr,
            const Rectangle* clip = nullptr, bool smoothing = true);
  std::shared_ptr<BitmapData> clone() const;
  void dispose();
  bool disposed() const { return m_surface == nullptr; }

  cairo_surface_t* surface() const { return m_surface; }
  // To be called after writing to surface() directly: drops the reduced copies (and the
  // renderer's kept layers that show them).
  void markChanged();
  // The version of the pixels: a stamp, new at every change, in a cell shared with the
  // renderer's kept layers that show them, so that each layer can tell whether the pixels it
  // drew changed. The cell outlives the bitmap and takes a new stamp when the bitmap goes.
  using Version = std::shared_ptr<const std::uint64_t>;
  Version version() const { return m_version; }
  // A copy halved `level` times (each pixel the mean of a 2x2 block of the level above; odd
  // sides keep their last half block), kept until the pixels change; level 0 is surface().
  // Null when disposed or when the copy cannot be made.
  cairo_surface_t* reduced(int level) const;
  // A copy halved levelX times along x and levelY times along y: the smaller count of both
  // ways at once as above, then the rest along the one side. Kept as the above.
  cairo_surface_t* reduced(int levelX, int levelY) const;
  // Writes the pixels as PNG; false with a trace on failure.
  bool savePng(const std::string& path) const;
  // True while a draw() with smoothing runs: bitmaps in its source are then smoothed.
  static bool drawingSmoothed();

private:
  // After any change of the pixels: drops the reduced copies, stamps the version.
  void changed();
  // Fills the pixels of r (within the bitmap); false when none.
  bool fillPixels(const Rectangle& r, std::uint32_t argb);
  int m_width, m_height;
  bool m_transparent;
  cairo_surface_t* m_surface = nullptr;
  std::shared_ptr<std::uint64_t> m_version = std::make_shared<std::uint64_t>(0);
  struct Levels;
  mutable std::unique_ptr<Levels> m_levels;
};

using BitmapDataPtr = std::shared_ptr<BitmapData>;

}  // namespace rt
