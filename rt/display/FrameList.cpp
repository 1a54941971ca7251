#include "rt/display/FrameList.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "rt/display/LayerInk.h"

namespace rt {

namespace {

constexpr std::size_t kMaxRects = 24;  // more damaged rectangles than this: the tiles they touch
constexpr double kTile = 32;           // the side of those tiles, in device pixels

bool sameRect(const Rectangle& a, const Rectangle& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

bool sameMatrix(const cairo_matrix_t& a, const cairo_matrix_t& b) {
  return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 && a.y0 == b.y0;
}

// The whole device pixels r touches.
Rectangle pixelsOf(const Rectangle& r) {
  const double x0 = std::floor(r.x), y0 = std::floor(r.y);
  return {x0, y0, std::ceil(r.right()) - x0, std::ceil(r.bottom()) - y0};
}

void paintBackground(cairo_t* cr, std::uint32_t rgb) {
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
  cairo_paint(cr);
}

// Many damaged rectangles, as the tiles of a grid over their bounding box that they touch:
// runs of tiles along each row, a run going on down the rows while they have the same one. A
// few rectangles that do not overlap, each at most a tile beyond the damage on a side; the
// bounding box itself when they would cover most of it anyway.
std::vector<Rectangle> coverWithTiles(const std::vector<Rectangle>& rects) {
  Rectangle box = rects.front();
  for (const Rectangle& r : rects) box = box.unite(r);
  const int cols = int(std::ceil(box.width / kTile)), rows = int(std::ceil(box.height / kTile));
  std::vector<unsigned char> hit(std::size_t(cols) * std::size_t(rows), 0);
  for (const Rectangle& r : rects) {
    if (r.isEmpty()) continue;
    const int c0 = int((r.x - box.x) / kTile), c1 = std::min(cols, int(std::ceil((r.right() - box.x) / kTile)));
    const int r0 = int((r.y - box.y) / kTile), r1 = std::min(rows, int(std::ceil((r.bottom() - box.y) / kTile)));
    for (int y = r0; y < r1; ++y)
      std::fill(hit.begin() + std::ptrdiff_t(y) * cols + c0, hit.begin() + std::ptrdiff_t(y) * cols + c1, 1);
  }
  struct Run {
    int c0, c1;
    std::size_t rect;  // its rectangle in out
  };
  std::vector<Rectangle> out;
  std::vector<Run> above, here;
  double covered = 0;
  for (int y = 0; y < rows; ++y) {
    here.clear();
    const double top = box.y + y * kTile, bottom = std::min(box.bottom(), top + kTile);
    std::size_t k = 0;  // the runs of the row above are in order too
    for (int c = 0; c < cols;) {
      if (!hit[std::size_t(y) * cols + c]) {
        ++c;
        continue;
      }
      const int c0 = c;
      while (c < cols && hit[std::size_t(y) * cols + c]) ++c;
      while (k < above.size() && above[k].c1 <= c0) ++k;
      const double left = box.x + c0 * kTile, right = std::min(box.right(), box.x + c * kTile);
      covered += (right - left) * (bottom - top);
      if (k < above.size() && above[k].c0 == c0 && above[k].c1 == c) {
        Rectangle& r = out[above[k].rect];
        r.height = bottom - r.y;
        here.push_back({c0, c, above[k].rect});
      } else {
        out.push_back({left, top, right - left, bottom - top});
        here.push_back({c0, c, out.size() - 1});
      }
    }
    above.swap(here);
  }
  if (out.size() > 8 * kMaxRects || covered >= 0.9 * box.width * box.height) out.assign(1, box);
  return out;
}

}  // namespace

FrameList& FrameList::operator=(FrameList&& o) noexcept {
  if (this == &o) return *this;
  release();
  m_entries = std::move(o.m_entries);
  o.m_entries.clear();
  m_target = o.m_target;
  o.m_target = nullptr;
  m_ctm = o.m_ctm;
  m_clip = o.m_clip;
  m_background = o.m_background;
  m_stamp = o.m_stamp;
  m_deferring = o.m_deferring;
  m_whole = o.m_whole;
  m_exact = o.m_exact;
  return *this;
}

FrameList::~FrameList() { release(); }

void FrameList::release() {
  for (const Entry& e : m_entries) cairo_surface_destroy(e.surface);
  m_entries.clear();
  if (m_target) cairo_surface_destroy(m_target);
  m_target = nullptr;
}

void FrameList::begin(cairo_t* cr, std::uint32_t background, std::uint64_t stamp) {
  release();
  m_target = cairo_surface_reference(cairo_get_group_target(cr));
  cairo_get_matrix(cr, &m_ctm);
  m_clip = deviceClip(cr);
  m_background = background;
  m_stamp = stamp;
  m_whole = false;
  m_exact = true;
  // Deferred layers are painted later through a context of their own, clipped as cr is now:
  // that needs cr's clip to be one rectangle.
  CairoSave keep(cr);
  cairo_identity_matrix(cr);
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  m_deferring = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles == 1;
  cairo_rectangle_list_destroy(list);
  if (!m_deferring) paintBackground(cr, m_background);
}

bool FrameList::sameTarget(cairo_t* cr) const { return m_target == cairo_get_group_target(cr); }

bool FrameList::sameSetting(cairo_t* cr, std::uint32_t background) const {
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  return background == m_background && sameMatrix(ctm, m_ctm) && sameRect(deviceClip(cr), m_clip);
}

bool FrameList::add(cairo_t* cr, cairo_surface_t* surface, double x, double y, bool exact, double alpha,
                    cairo_operator_t op) {
  Rectangle clip;
  {
    CairoSave keep(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    const bool one = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles == 1;
    const bool none = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles == 0;
    if (one) clip = {list->rectangles[0].x, list->rectangles[0].y, list->rectangles[0].width, list->rectangles[0].height};
    cairo_rectangle_list_destroy(list);
    if (none) return true;  // clipped away: nothing shows
    if (!one) return false;
  }
  // Only the layer's ink touches the target (see paintWithin).
  const LayerInk* ink = LayerInk::clearIsNoOp(op) ? &LayerInk::of(surface) : nullptr;
  const Rectangle inked = ink ? ink->bounds()
                              : Rectangle(0, 0, double(cairo_image_surface_get_width(surface)),
                                          double(cairo_image_surface_get_height(surface)));
  const Rectangle layer{x + inked.x, y + inked.y, inked.width, inked.height};
  const Rectangle area = layer.intersection(clip);
  if (area.isEmpty()) return true;
  m_entries.push_back({cairo_surface_reference(surface), x, y, alpha, op, clip, pixelsOf(area), ink});
  if (!exact) m_exact = false;
  return true;
}

// cr may be clipped below the frame (a scroll rectangle): the layers so far go through a
// context of their own on the target, clipped as the frame is.
void FrameList::stop(cairo_t*) {
  if (!m_deferring) return;
  m_deferring = false;
  CairoPtr cr = contextFor(m_target);
  cairo_rectangle(cr.get(), m_clip.x, m_clip.y, m_clip.width, m_clip.height);
  cairo_clip(cr.get());
  paintWithin(cr.get(), nullptr);
}

void FrameList::finish(cairo_t* cr, const FrameList* before) {
  if (!m_deferring) return;
  m_deferring = false;
  m_whole = true;
  if (!before) {
    paint(cr);
    return;
  }
  const std::vector<Rectangle> rects = damage(*before, *this);
  if (rects.empty()) return;
  CairoSave keep(cr);
  cairo_identity_matrix(cr);
  for (const Rectangle& r : rects) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  cairo_clip(cr);
  paintWithin(cr, &rects);
}

void FrameList::paint(cairo_t* cr) const {
  CairoSave keep(cr);
  cairo_identity_matrix(cr);
  paintWithin(cr, nullptr);
}

// Paints the background and the layers that meet `within` (null: all) in cr's device space.
void FrameList::paintWithin(cairo_t* cr, const std::vector<Rectangle>* within) const {
  paintBackground(cr, m_background);
  for (const Entry& e : m_entries) {
    if (within && std::none_of(within->begin(), within->end(), [&](const Rectangle& r) { return r.intersects(e.area); }))
      continue;
    const bool clipped = !sameRect(e.clip, m_clip);
    if (clipped) {
      cairo_save(cr);
      cairo_rectangle(cr, e.clip.x, e.clip.y, e.clip.width, e.clip.height);
      cairo_clip(cr);
    }
    LayerInk::paint(cr, e.surface, e.x, e.y, e.alpha, e.op);
    if (clipped) cairo_restore(cr);
  }
}

namespace {

// The device pixels an entry touches: each box of its ink within its clip.
void touched(const FrameList::Entry& e, std::vector<Rectangle>& out) {
  if (!e.ink || e.ink->boxes().size() <= 1) {
    out.push_back(e.area);
    return;
  }
  for (const Rectangle& b : e.ink->boxes()) {
    const Rectangle r = Rectangle(e.x + b.x, e.y + b.y, b.width, b.height).intersection(e.clip);
    if (!r.isEmpty()) out.push_back(pixelsOf(r));
  }
}

}  // namespace

// A layer is unchanged when the same surface is composited the same way, and stays in the
// same order relative to the other unchanged layers; every other layer's area, before and
// after, is damaged. Outside the damage the same layers cover each pixel in the same order.
std::vector<Rectangle> FrameList::damage(const FrameList& before, const FrameList& after) {
  std::vector<Rectangle> out;
  if (before.m_background != after.m_background) {
    out.push_back(pixelsOf(after.m_clip));
    return out;
  }
  std::unordered_map<const cairo_surface_t*, std::size_t> index;
  index.reserve(before.m_entries.size());
  for (std::size_t i = 0; i < before.m_entries.size(); ++i) index[before.m_entries[i].surface] = i;
  std::vector<bool> kept(before.m_entries.size(), false);
  std::size_t last = 0;
  bool any = false;
  for (const Entry& e : after.m_entries) {
    auto it = index.find(e.surface);
    if (it != index.end() && !kept[it->second]) {
      const Entry& b = before.m_entries[it->second];
      const bool same = b.x == e.x && b.y == e.y && b.alpha == e.alpha && b.op == e.op && sameRect(b.clip, e.clip);
      if (same && (!any || it->second > last)) {
        kept[it->second] = true;
        last = it->second;
        any = true;
        continue;
      }
      kept[it->second] = true;
      touched(b, out);
    }
    touched(e, out);
  }
  for (std::size_t i = 0; i < before.m_entries.size(); ++i)
    if (!kept[i]) touched(before.m_entries[i], out);
  if (out.size() > kMaxRects) return coverWithTiles(out);
  return out;
}

}  // namespace rt
