#pragma once
// FrameList (internal to the renderer): a frame as a flat list of kept layers to composite,
// in painting order, each with its device offset, alpha, operator and clip. The stage keeps
// the list of its last frame: a still frame is composited straight from it, and the next
// frame is compared with it to find the rectangles that changed.
#include <cstdint>
#include <vector>

#include "rt/core/Geom.h"
#include "rt/display/CairoHandles.h"

namespace rt {

class LayerInk;

class FrameList {
public:
  struct Entry {
    cairo_surface_t* surface;  // a reference is held
    double x, y;               // whole device pixels
    double alpha;
    cairo_operator_t op;
    Rectangle clip;  // device space
    Rectangle area;  // device pixels touched: the layer's ink within the clip
    const LayerInk* ink;  // the layer's ink (kept with the surface); null: all of the layer
  };

  FrameList() = default;
  FrameList(const FrameList&) = delete;
  FrameList& operator=(const FrameList&) = delete;
  FrameList(FrameList&& o) noexcept { *this = std::move(o); }
  FrameList& operator=(FrameList&& o) noexcept;
  ~FrameList();

  // Starts a frame drawn into cr (its transform, clip and target) over an rgb background,
  // for the tree as of change stamp `stamp`.
  void begin(cairo_t* cr, std::uint32_t background, std::uint64_t stamp);
  // True while the frame is nothing but kept layers, so far all held here (nothing is drawn).
  bool deferring() const { return m_deferring; }
  // Whole: the frame is this list (it never stopped deferring). Exact: no layer is snapped
  // from a fraction of a pixel (drawing the same tree again gives the same list).
  bool whole() const { return m_whole; }
  bool exact() const { return m_exact; }
  std::uint64_t stamp() const { return m_stamp; }
  // True when a frame begun with these arguments would start from the same state as this one.
  bool sameSetting(cairo_t* cr, std::uint32_t background) const;
  bool sameTarget(cairo_t* cr) const;

  // Adds a layer; false when its clip cannot be held (not one rectangle): the caller must
  // then stop() and draw.
  bool add(cairo_t* cr, cairo_surface_t* surface, double x, double y, bool exact, double alpha, cairo_operator_t op);
  // Ends deferring: the background and the layers so far are painted onto the target (cr, the
  // context about to draw, may be clipped further), the rest of the frame is drawn straight.
  void stop(cairo_t* cr);
  // Finishes a frame that is still deferring: paints it whole, or, when the target holds
  // `before`, only where it differs from `before`.
  void finish(cairo_t* cr, const FrameList* before);
  // Paints the whole frame again (background and layers).
  void paint(cairo_t* cr) const;

  // The device rectangles (whole pixels) where frame `after` differs from `before`.
  static std::vector<Rectangle> damage(const FrameList& before, const FrameList& after);

private:
  void paintWithin(cairo_t* cr, const std::vector<Rectangle>* within) const;
  void release();
  std::vector<Entry> m_entries;
  cairo_surface_t* m_target = nullptr;  // a reference is held
  cairo_matrix_t m_ctm{};
  Rectangle m_clip;
  std::uint32_t m_background = 0;
  std::uint64_t m_stamp = 0;
  bool m_deferring = false, m_whole = false, m_exact = true;
};

}  // namespace rt
