#include "rt/display/LayerInk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "rt/display/CairoHandles.h"
#include "rt/display/NonZeroSpan.h"

namespace rt {

namespace {

constexpr int kBand = 16;  // rows a box spans at most

cairo_user_data_key_t inkKey, confineKey, rowsKey;

void freeInk(void* p) { delete static_cast<LayerInk*>(p); }
void freeBoxes(void* p) { delete static_cast<std::vector<Rectangle>*>(p); }

// First and one past the last column of a row of premultiplied pixels that is not
// transparent (a transparent pixel is all zero); lo == hi when there is none.
void rowInk(const std::uint32_t* row, int w, int& lo, int& hi) {
  nonZeroSpan(reinterpret_cast<const std::uint8_t*>(row), 4 * w, lo, hi);
  lo /= 4;
  hi = (hi + 3) / 4;
}

}  // namespace

template <class BandColumns, class RowInk>
void LayerInk::build(int h, BandColumns bandColumns, RowInk rowInk) {
  for (int y0 = 0; y0 < h; y0 += kBand) {
    const int y1 = std::min(h, y0 + kBand);
    int from = 0, to = 0;
    if (!bandColumns(y0, y1, from, to)) continue;
    int lo = std::numeric_limits<int>::max(), hi = 0;
    for (int y = y0; y < y1; ++y) rowInk(y, from, to, lo, hi);
    addBand(y0, y1, lo, hi);
  }
  for (const Rectangle& b : m_boxes) m_bounds = m_bounds.isEmpty() ? b : m_bounds.unite(b);
}

LayerInk::LayerInk(cairo_surface_t* s) {
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32 || !data || w <= 0 || h <= 0) {
    if (w > 0 && h > 0) m_boxes.push_back({0, 0, double(w), double(h)});
    if (!m_boxes.empty()) m_bounds = m_boxes.front();
    return;
  }
  const int stride = cairo_image_surface_get_stride(s);
  const auto* within = static_cast<const std::vector<Rectangle>*>(cairo_surface_get_user_data(s, &confineKey));
  // The columns where a band may hold ink: all of them, or those of the boxes it meets.
  auto bandColumns = [&](int y0, int y1, int& from, int& to) {
    from = 0;
    to = w;
    if (!within) return true;
    from = w;
    to = 0;
    for (const Rectangle& b : *within) {
      if (!(b.y < y1 && b.bottom() > y0 && b.width > 0)) continue;
      from = std::min(from, std::max(0, int(std::floor(b.x))));
      to = std::max(to, std::min(w, int(std::ceil(b.right()))));
    }
    return from < to;
  };
  build(h, bandColumns, [&](int y, int from, int to, int& lo, int& hi) {
    int a, b;
    rowInk(reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride)) + from, to - from, a, b);
    if (a < b) {
      lo = std::min(lo, from + a);
      hi = std::max(hi, from + b);
    }
  });
}

void LayerInk::addBand(int y0, int y1, int lo, int hi) {
  if (lo >= hi) return;
  // A band with the same columns as the box above it lengthens that box.
  if (!m_boxes.empty()) {
    Rectangle& last = m_boxes.back();
    if (last.bottom() == y0 && last.x == lo && last.right() == hi) {
      last.height = y1 - last.y;
      return;
    }
  }
  m_boxes.push_back({double(lo), double(y0), double(hi - lo), double(y1 - y0)});
}

void LayerInk::confineRows(cairo_surface_t* s, const std::vector<std::pair<int, int>>& rows) {
  auto* ink = new LayerInk();
  ink->build(static_cast<int>(rows.size()), [](int, int, int&, int&) { return true; },
             [&](int y, int, int, int& lo, int& hi) {
               const auto [a, b] = rows[static_cast<size_t>(y)];
               if (a < b) {
                 lo = std::min(lo, a);
                 hi = std::max(hi, b);
               }
             });
  if (cairo_surface_set_user_data(s, &rowsKey, ink, freeInk) != CAIRO_STATUS_SUCCESS) delete ink;
}

const LayerInk& LayerInk::of(cairo_surface_t* s) {
  if (auto* ink = static_cast<const LayerInk*>(cairo_surface_get_user_data(s, &inkKey))) return *ink;
  cairo_surface_flush(s);
  LayerInk* ink;
  if (auto* known = static_cast<LayerInk*>(cairo_surface_get_user_data(s, &rowsKey))) {
    ink = new LayerInk(*known);  // as the step that left the pixels noted it
  } else {
    ink = new LayerInk(s);
  }
  if (cairo_surface_set_user_data(s, &inkKey, ink, freeInk) != CAIRO_STATUS_SUCCESS) {
    // Not kept with the surface (out of memory): held until the next such call.
    static thread_local std::unique_ptr<LayerInk> last;
    last.reset(ink);
  }
  return *ink;
}

void LayerInk::confine(cairo_surface_t* s, std::vector<Rectangle> boxes) {
  auto* kept = new std::vector<Rectangle>(std::move(boxes));
  if (cairo_surface_set_user_data(s, &confineKey, kept, freeBoxes) != CAIRO_STATUS_SUCCESS) delete kept;
}

void LayerInk::unconfine(cairo_surface_t* s) {
  if (cairo_surface_get_user_data(s, &confineKey)) cairo_surface_set_user_data(s, &confineKey, nullptr, nullptr);
  if (cairo_surface_get_user_data(s, &rowsKey)) cairo_surface_set_user_data(s, &rowsKey, nullptr, nullptr);
}

bool LayerInk::clearIsNoOp(cairo_operator_t op) {
  return op == CAIRO_OPERATOR_OVER || op == CAIRO_OPERATOR_ADD || op == CAIRO_OPERATOR_DEST_OUT;
}

void LayerInk::paint(cairo_t* cr, cairo_surface_t* s, double x, double y, double alpha, cairo_operator_t op) {
  CairoSave keep(cr);
  cairo_identity_matrix(cr);
  cairo_set_operator(cr, op);
  cairo_set_source_surface(cr, s, x, y);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  if (clearIsNoOp(op) && cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE) {
    const LayerInk& ink = of(s);
    if (ink.boxes().empty()) return;
    const double w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    double inked = 0;
    for (const Rectangle& b : ink.boxes()) inked += b.width * b.height;
    // Boxes cost a clip: worth it only where they leave out much of the layer.
    if (inked < 0.75 * w * h) {
      for (const Rectangle& b : ink.boxes()) cairo_rectangle(cr, x + b.x, y + b.y, b.width, b.height);
      if (alpha >= 1) {
        cairo_fill(cr);
        return;
      }
      cairo_clip(cr);
    }
  }
  if (alpha >= 1) cairo_paint(cr);
  else cairo_paint_with_alpha(cr, alpha);
}

}  // namespace rt
