#pragma once
// LayerCache (internal to the renderer): the device pixels of one drawing, kept so that later frames composite them
// instead of drawing again. A kept layer serves while the drawing (its content version) and
// the linear part of the device transform stay the same; the drawing may move:
//  - by whole pixels: the layer is copied at the shifted offset (the same pixels as drawing);
//  - by a fraction of a pixel while it keeps moving: the layer is copied at the nearest
//    whole-pixel offset (at most half a pixel off, only while in motion);
//  - once it comes to rest at a new fraction of a pixel, it is drawn again there, so a still
//    object always shows its exact drawing.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "rt/core/Geom.h"
#include "rt/display/BitmapData.h"
#include "rt/display/CairoHandles.h"

namespace rt {

// The bitmap pixels a drawing showed: each bitmap's version cell with the stamp it held then.
class PixelsSeen {
public:
  void add(const BitmapData& b);
  void add(const PixelsSeen& other);
  // Sorts out repeats (a picture shown many times is checked once).
  void settle();
  // True when none of the pixels changed since; the new stamps are taken either way, so that
  // a change counts once.
  bool refresh();
  bool empty() const { return m_seen.empty(); }

private:
  std::vector<std::pair<BitmapData::Version, std::uint64_t>> m_seen;
};

class LayerCache {
public:
  LayerCache() = default;
  LayerCache(const LayerCache&) = delete;
  LayerCache& operator=(const LayerCache&) = delete;

  // Where to composite the kept layer (whole device pixels); exact: the pixels are those a
  // fresh drawing would give (false: snapped from a fraction of a pixel).
  struct Placement {
    cairo_surface_t* surface;
    double x, y;
    bool exact;
  };
  // The kept layer for a drawing of content version `version` under device transform ctm,
  // while the bitmap pixels it showed are unchanged. (originX, originY): where the pixel
  // (0, 0) of the surface drawn on lies on the stage (a layer of an ancestor being drawn):
  // whether the drawing moved is judged where it shows on the stage, so that one drawn into
  // an ancestor's layer and then on the stage, at the same place, has not moved. pass: the
  // drawing pass asking (0: none); finds of one pass count as one frame towards stable().
  std::optional<Placement> find(const cairo_matrix_t& ctm, std::uint64_t version, double originX = 0,
                                double originY = 0, std::uint64_t pass = 0);
  // True when the last few find()s (kStableFrames after the first) were for the same content
  // and linear transform: the drawing is stable, worth keeping even when it has no effects
  // that need a layer anyway. A drawing that changes every frame (a turning shape, pixels
  // that change every frame) is drawn straight and never pays for a layer.
  static constexpr int kStableFrames = 2;
  bool stable() const { return m_sameFrames >= kStableFrames; }
  // True when the last find() was for a drawing moved since the one before: a layer drawn
  // for it now may be drawn on whole pixels, as a kept one is shown while it moves.
  bool moving() const { return m_moving; }
  // Keeps surface drawn under ctm, its pixel (0, 0) at device (x0, y0), showing `pixels`.
  void keep(SurfacePtr surface, const cairo_matrix_t& ctm, int x0, int y0, std::uint64_t version,
            PixelsSeen pixels = {});
  // The bitmap pixels the kept layer shows (still watched after the layer is let go).
  const PixelsSeen& pixels() const;
  void clear();
  // The kept layer; null when none.
  cairo_surface_t* surface() const { return m_kept ? m_kept->surface.get() : nullptr; }
  // True when the kept layer was drawn for content version `version`.
  bool holds(std::uint64_t version) const { return m_kept && m_kept->version == version; }
  // The cache of the object's own drawing, apart from its subtree's (a container's background).
  LayerCache& own();
  // The subtree's local bounds noted for content version `version`, while the layer kept is
  // the one drawn for that version (the subtree unchanged since); null otherwise.
  const Rectangle* boundsFor(std::uint64_t version) const {
    return surface() && m_kept->version == version && m_boundsVersion == version ? &m_bounds : nullptr;
  }
  void noteBounds(std::uint64_t version, const Rectangle& bounds) {
    m_boundsVersion = version;
    m_bounds = bounds;
  }

  // Composites a placement onto cr (whose transform is ignored) with alpha and operator.
  static void paint(cairo_t* cr, const Placement& p, double alpha, cairo_operator_t op = CAIRO_OPERATOR_OVER);

private:
  // A kept layer and what it was drawn for, made when the first one is kept: most drawings
  // are only watched for being stable.
  struct Kept {
    SurfacePtr surface;
    cairo_matrix_t ctm{};  // the transform the layer was drawn with
    int x0 = 0, y0 = 0;
    std::uint64_t version = 0;
    PixelsSeen pixels;
  };
  std::unique_ptr<Kept> m_kept;
  // The last transform (its offset on the stage) and version asked for.
  bool m_asked = false, m_moving = false;
  cairo_matrix_t m_last{};
  std::uint64_t m_lastVersion = 0;
  int m_sameFrames = 0;  // finds in a row for the same content and linear transform
  std::uint64_t m_lastPass = 0;
  std::uint64_t m_boundsVersion = 0;
  Rectangle m_bounds;
  std::unique_ptr<LayerCache> m_own;
};

}  // namespace rt
