#pragma once
// LayerInk (internal to the renderer): where a finished layer holds any pixel that is not
// fully transparent, as a few boxes (bands of rows, each with the columns its rows touch).
// Compositing a layer only there gives the same pixels as compositing it whole, since a
// transparent pixel leaves the pixel under it as it is under the operators used here, and
// costs only the inked area: a shape with a long thin tail has a layer of its bounding
// box's size, mostly empty.
#include <cairo.h>

#include <utility>
#include <vector>

#include "rt/core/Geom.h"

namespace rt {

class LayerInk {
public:
  // The ink of an image surface, measured on first use and kept with the surface: its pixels
  // must not change after that (kept layers do not).
  static const LayerInk& of(cairo_surface_t* s);
  // The ink of a surface as it is now, not kept (for pixels still being worked on).
  static LayerInk measure(cairo_surface_t* s) { return LayerInk(s); }
  // Notes that every pixel of s that is not transparent lies within `boxes` (layer pixels,
  // they may overlap), so that its ink is looked for there only; the same boxes result as a
  // scan of the whole layer. For a step that knows where it left ink (a shadow painted
  // around the object's ink); after it, the pixels may only lose ink until unconfine().
  static void confine(cairo_surface_t* s, std::vector<Rectangle> boxes);
  // Notes the ink of s as the step that left it knows it: for each row, the first and one past
  // the last column holding a pixel that is not transparent (lo == hi: none). The same boxes
  // result as a scan, with no scan. Kept, as confined boxes are, until unconfine().
  static void confineRows(cairo_surface_t* s, const std::vector<std::pair<int, int>>& rows);
  static void unconfine(cairo_surface_t* s);
  // Boxes in the layer's pixels, not overlapping, in row order; none for an empty layer.
  const std::vector<Rectangle>& boxes() const { return m_boxes; }
  // Their bounding box (empty for an empty layer).
  const Rectangle& bounds() const { return m_bounds; }

  // True when compositing with op leaves the target as it is under transparent pixels.
  static bool clearIsNoOp(cairo_operator_t op);
  // Composites s with its pixel (0, 0) at device (x, y) onto cr (whose transform is ignored)
  // with alpha and op, touching only its ink where op allows; the source's filter is nearest.
  static void paint(cairo_t* cr, cairo_surface_t* s, double x, double y, double alpha, cairo_operator_t op);

private:
  LayerInk() = default;
  explicit LayerInk(cairo_surface_t* s);
  // The boxes of h rows, a band of rows at a time: rowInk(y, lo, hi) widens [lo, hi) by the
  // ink of row y; bandColumns(y0, y1, from, to) narrows the columns looked at for a band
  // (false: the band holds no ink).
  template <class BandColumns, class RowInk>
  void build(int h, BandColumns bandColumns, RowInk rowInk);
  // Adds the box of a band of rows [y0, y1) whose ink lies in columns [lo, hi).
  void addBand(int y0, int y1, int lo, int hi);
  std::vector<Rectangle> m_boxes;
  Rectangle m_bounds;
};

}  // namespace rt
