#include "rt/display/LayerCache.h"

#include <algorithm>
#include <cmath>

#include "rt/display/DisplayObject.h"
#include "rt/display/LayerInk.h"

namespace rt {

void RenderStateFree::operator()(LayerCache* c) const { delete c; }

namespace {
constexpr double kSnap = 1.0 / 512;  // offsets closer than this to whole pixels count as whole

bool sameLinear(const cairo_matrix_t& a, const cairo_matrix_t& b) {
  return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy;
}
}  // namespace

void PixelsSeen::add(const BitmapData& b) {
  BitmapData::Version v = b.version();
  if (!m_seen.empty() && m_seen.back().first == v) return;
  const std::uint64_t stamp = *v;
  m_seen.emplace_back(std::move(v), stamp);
}

void PixelsSeen::add(const PixelsSeen& other) { m_seen.insert(m_seen.end(), other.m_seen.begin(), other.m_seen.end()); }

void PixelsSeen::settle() {
  std::sort(m_seen.begin(), m_seen.end(), [](const auto& a, const auto& b) {
    return a.first.get() != b.first.get() ? a.first.get() < b.first.get() : a.second < b.second;
  });
  // Of one cell seen at two stamps, the older counts: the drawing may hold the older pixels.
  m_seen.erase(std::unique(m_seen.begin(), m_seen.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
               m_seen.end());
}

bool PixelsSeen::refresh() {
  bool same = true;
  for (auto& [cell, stamp] : m_seen)
    if (*cell != stamp) {
      stamp = *cell;
      same = false;
    }
  return same;
}

void LayerCache::clear() {
  if (m_kept) m_kept->surface.reset();
}

const PixelsSeen& LayerCache::pixels() const {
  static const PixelsSeen none;
  return m_kept ? m_kept->pixels : none;
}

LayerCache& LayerCache::own() {
  if (!m_own) m_own = std::make_unique<LayerCache>();
  return *m_own;
}

std::optional<LayerCache::Placement> LayerCache::find(const cairo_matrix_t& ctm, std::uint64_t version, double originX,
                                                      double originY, std::uint64_t pass) {
  cairo_matrix_t onStage = ctm;
  onStage.x0 += originX;
  onStage.y0 += originY;
  const bool moved = !m_asked || onStage.x0 != m_last.x0 || onStage.y0 != m_last.y0;
  m_moving = m_asked && moved;
  const bool pixelsSame = !m_kept || m_kept->pixels.refresh();
  const bool same = m_asked && pixelsSame && version == m_lastVersion && sameLinear(ctm, m_last);
  const bool samePass = pass != 0 && pass == m_lastPass;
  m_lastPass = pass;
  m_sameFrames = !same ? 0 : samePass ? m_sameFrames : std::min(m_sameFrames + 1, kStableFrames);
  m_asked = true;
  m_last = onStage;
  m_lastVersion = version;
  if (!m_kept || !m_kept->surface) return std::nullopt;
  const Kept& k = *m_kept;
  if (!pixelsSame || version != k.version || !sameLinear(ctm, k.ctm)) {
    clear();
    return std::nullopt;
  }
  const double dx = ctm.x0 - k.ctm.x0, dy = ctm.y0 - k.ctm.y0;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return std::nullopt;
  const double rx = std::round(dx), ry = std::round(dy);
  if (std::abs(dx - rx) < kSnap && std::abs(dy - ry) < kSnap) return Placement{k.surface.get(), k.x0 + rx, k.y0 + ry, true};
  // Moving by fractions of a pixel: shown at the nearest whole pixel while it moves. Every
  // object moved with the same parent snaps the same way, so they keep their places.
  if (moved) return Placement{k.surface.get(), k.x0 + rx, k.y0 + ry, false};
  return std::nullopt;  // come to rest at a new fraction of a pixel: to be drawn again there
}

void LayerCache::keep(SurfacePtr surface, const cairo_matrix_t& ctm, int x0, int y0, std::uint64_t version,
                      PixelsSeen pixels) {
  if (!m_kept) m_kept = std::make_unique<Kept>();
  Kept& k = *m_kept;
  k.surface = std::move(surface);
  k.pixels = std::move(pixels);
  k.pixels.settle();
  k.ctm = ctm;
  k.x0 = x0;
  k.y0 = y0;
  k.version = version;
}

void LayerCache::paint(cairo_t* cr, const Placement& p, double alpha, cairo_operator_t op) {
  LayerInk::paint(cr, p.surface, p.x, p.y, alpha, op);
}

}  // namespace rt
