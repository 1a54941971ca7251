#include "rt/display/BitmapData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "rt/core/Trace.h"
#include "rt/display/CairoHandles.h"
#include "rt/display/FilterEffects.h"
#include "rt/display/Renderer.h"

namespace rt {

namespace {
constexpr int kMaxSide = 8192;

// Scales each colour by alpha, rounded: 0x80FF0000 becomes 0x80800000, as (255 * 128 + 127) / 255
// is 128. Low alphas lose colour for good: at alpha 1 a channel of 100 is stored as 0.
std::uint32_t premultiply(std::uint32_t argb) {
  std::uint32_t a = argb >> 24;
  if (a == 255) return argb;
  auto m = [a](std::uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (m((argb >> 16) & 0xFF) << 16) | (m((argb >> 8) & 0xFF) << 8) | m(argb & 0xFF);
}

std::uint32_t unpremultiply(std::uint32_t p) {
  std::uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  // The limit matters when a stored channel exceeds its alpha: without it the result would pass
  // 255 and spill into the next channel.
  auto u = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (u((p >> 16) & 0xFF) << 16) | (u((p >> 8) & 0xFF) << 8) | u(p & 0xFF);
}

// Set while BitmapData::draw renders with smoothing: bitmaps in the source are smoothed
// when the draw's matrix scales or turns them, whatever their own setting.
thread_local int t_smoothDraws = 0;
// The stamps of pixel versions (bitmaps are made on decoding threads too).
std::atomic<std::uint64_t> g_pixelStamps{0};
struct SmoothScope {
  bool on;
  explicit SmoothScope(bool smoothing) : on(smoothing) { if (on) ++t_smoothDraws; }
  ~SmoothScope() { if (on) --t_smoothDraws; }
};
// One halving of an ARGB32 or RGB24 image along x, y or both: each channel the mean of the
// 2x1, 1x2 or 2x2 block (of the pixels that exist at an odd side), rounded. Premultiplied
// colours average correctly.
SurfacePtr halve(cairo_surface_t* src, bool alongX = true, bool alongY = true) {
  cairo_surface_flush(src);
  const int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
  const int hw = alongX ? (w + 1) / 2 : w, hh = alongY ? (h + 1) / 2 : h;
  SurfacePtr out = imageSurface(cairo_image_surface_get_format(src), hw, hh);
  if (cairo_surface_status(out.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  const unsigned char* s = cairo_image_surface_get_data(src);
  unsigned char* d = cairo_image_surface_get_data(out.get());
  const int ss = cairo_image_surface_get_stride(src), ds = cairo_image_surface_get_stride(out.get());
  // A side not halved takes each pixel twice, which gives the same rounded mean.
  for (int y = 0; y < hh; ++y) {
    const int sy = alongY ? 2 * y : y;
    const unsigned char* r0 = s + static_cast<size_t>(sy) * ss;
    const unsigned char* r1 = alongY && sy + 1 < h ? r0 + ss : r0;
    unsigned char* o = d + static_cast<size_t>(y) * ds;
    for (int x = 0; x < hw; ++x) {
      const int a = alongX ? 8 * x : 4 * x, b = alongX && 2 * x + 1 < w ? a + 4 : a;
      for (int c = 0; c < 4; ++c) o[4 * x + c] = static_cast<unsigned char>((r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) / 4);
    }
  }
  cairo_surface_mark_dirty(out.get());
  return out;
}

}  // namespace

struct BitmapData::Levels {
  std::vector<SurfacePtr> halved;  // halved[i]: level i + 1
  std::map<std::pair<int, int>, SurfacePtr> uneven;  // by (halvings along x, along y)
};

BitmapData::BitmapData(int width, int height, bool transparent, std::uint32_t fill)
    : m_width(std::clamp(width, 0, kMaxSide)), m_height(std::clamp(height, 0, kMaxSide)), m_transparent(transparent) {
  if (width != m_width || height != m_height) trace("BitmapData: size ", width, "x", height, " clamped");
  // At least 1x1, so an empty bitmap still has a surface and does not count as disposed.
  m_surface = cairo_image_surface_create(transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                         std::max(m_width, 1), std::max(m_height, 1));
  // Cairo reports failure by a surface in an error state, not by null; it is swapped for null here
  // so that the bitmap reads as disposed.
  if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
    trace("BitmapData: cannot allocate ", m_width, "x", m_height);
    cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    m_width = m_height = 0;
    return;
  }
  fillPixels(rect(), fill);  // shown nowhere yet: no change to tell
  cairo_surface_mark_dirty(m_surface);
}

BitmapData::~BitmapData() {
  m_levels.reset();
  *m_version = ++g_pixelStamps;  // a layer that showed these pixels no longer shows them
  if (m_surface) cairo_surface_destroy(m_surface);
}

// The size stays readable after this; a second call finds no surface and only stamps the version
// again.
void BitmapData::dispose() {
  changed();
  if (m_surface) cairo_surface_destroy(m_surface);
  m_surface = nullptr;
}

// Stamps come from one counter for all bitmaps, so two changes do not share a number.
void BitmapData::changed() {
  m_levels.reset();
  *m_version = ++g_pixelStamps;
}

void BitmapData::markChanged() {
  changed();
  if (m_surface) cairo_surface_mark_dirty(m_surface);
}

cairo_surface_t* BitmapData::reduced(int level) const {
  if (!m_surface || level <= 0) return m_surface;
  if (!m_levels) m_levels = std::make_unique<Levels>();
  auto& halved = m_levels->halved;
  // Each level is made from the one before and kept: level 3 of a fresh 100x60 bitmap makes 50x30,
  // 25x15 and 13x8. If one fails, the earlier ones stay and the result is null. The returned
  // surface belongs to m_levels and goes at the next change.
  while (static_cast<int>(halved.size()) < level) {
    SurfacePtr next = halve(halved.empty() ? m_surface : halved.back().get());
    if (!next) break;
    halved.push_back(std::move(next));
  }
  return static_cast<int>(halved.size()) >= level ? halved[level - 1].get() : nullptr;
}

cairo_surface_t* BitmapData::reduced(int levelX, int levelY) const {
  levelX = std::max(levelX, 0);
  levelY = std::max(levelY, 0);
  if (levelX == levelY) return reduced(levelX);
  cairo_surface_t* above = levelX > levelY ? reduced(levelX - 1, levelY) : reduced(levelX, levelY - 1);
  if (!above) return nullptr;
  if (!m_levels) m_levels = std::make_unique<Levels>();
  SurfacePtr& kept = m_levels->uneven[{levelX, levelY}];
  if (!kept) kept = halve(above, levelX > levelY, levelY > levelX);
  return kept.get();
}

std::uint32_t BitmapData::getPixel32(int x, int y) const {
  if (!m_surface || x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  cairo_surface_flush(m_surface);
  const unsigned char* d = cairo_image_surface_get_data(m_surface);
  int stride = cairo_image_surface_get_stride(m_surface);
  std::uint32_t p;
  std::memcpy(&p, d + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
  // The top byte of an RGB24 pixel is undefined, so alpha is set here.
  if (!m_transparent) return 0xFF000000u | (p & 0xFFFFFF);
  return unpremultiply(p);
}

void BitmapData::setPixel32(int x, int y, std::uint32_t argb) {
  if (!m_surface || x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  cairo_surface_flush(m_surface);
  unsigned char* d = cairo_image_surface_get_data(m_surface);
  int stride = cairo_image_surface_get_stride(m_surface);
  std::uint32_t p = m_transparent ? premultiply(argb) : (0xFF000000u | (argb & 0xFFFFFF));
  std::memcpy(d + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, &p, 4);
  cairo_surface_mark_dirty_rectangle(m_surface, x, y, 1, 1);
  changed();
}

void BitmapData::fillRect(const Rectangle& r, std::uint32_t argb) {
  if (fillPixels(r, argb)) markChanged();
}

// Overwrites without blending and leaves marking the surface dirty to the caller. Position and
// size are rounded separately, then cut to the bitmap: x -3 with width 5 fills columns 0 and 1.
bool BitmapData::fillPixels(const Rectangle& r, std::uint32_t argb) {
  if (!m_surface) return false;
  Rectangle c = Rectangle(std::round(r.x), std::round(r.y), std::round(r.width), std::round(r.height)).intersection(rect());
  if (c.isEmpty()) return false;
  cairo_surface_flush(m_surface);
  unsigned char* d = cairo_image_surface_get_data(m_surface);
  int stride = cairo_image_surface_get_stride(m_surface);
  std::uint32_t p = m_transparent ? premultiply(argb) : (0xFF000000u | (argb & 0xFFFFFF));
  int x0 = static_cast<int>(c.x), y0 = static_cast<int>(c.y), x1 = static_cast<int>(c.right()), y1 = static_cast<int>(c.bottom());
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(d + static_cast<size_t>(y) * stride);
    std::fill(row + x0, row + x1, p);
  }
  return true;
}

void BitmapData::copyPixels(const BitmapData& src, const Rectangle& srcRect, const Point& dest) {
  if (!m_surface || !src.m_surface) return;
  CairoPtr context = contextFor(m_surface);
  cairo_t* cr = context.get();
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  double dx = std::round(dest.x), dy = std::round(dest.y);
  Rectangle s = Rectangle(std::round(srcRect.x), std::round(srcRect.y), std::round(srcRect.width),
                          std::round(srcRect.height)).intersection(src.rect());
  if (!s.isEmpty()) {
    // Cutting the source on the left or top moves the target equally: srcRect.x of -2 with dest.x
    // 10 copies source column 0 to column 12.
    dx += s.x - std::round(srcRect.x);
    dy += s.y - std::round(srcRect.y);
    cairo_rectangle(cr, dx, dy, s.width, s.height);
    // The SOURCE operator replaces alpha too and would clear everything outside the source, so
    // painting is limited to the copied rectangle.
    cairo_clip(cr);
    cairo_set_source_surface(cr, src.m_surface, dx - s.x, dy - s.y);
    cairo_paint(cr);
  }
  changed();
}

void BitmapData::draw(const DisplayObject& source, const Matrix& matrix, const ColorTransform* ct,
                      const Rectangle* clip, bool smoothing) {
  if (!m_surface) return;
  SmoothScope smooth(smoothing);
  CairoPtr context = contextFor(m_surface);
  cairo_t* cr = context.get();
  if (clip) clipTo(cr, *clip);
  Renderer renderer(m_width, m_height);
  cairo_matrix_t cm = toCairo(matrix);
  // A matrix that cannot be inverted, such as a scale of 0, would put the Cairo context into an
  // error state, so nothing is drawn.
  bool ok = std::abs(matrix.determinant()) > 1e-12 && std::isfinite(matrix.determinant());
  if (ok && ct && !ct->isIdentity()) {
    // The colour transform must reach only the new drawing, not the pixels already here, so the
    // source is first rendered to a layer of its own.
    SurfacePtr layer = imageSurface(CAIRO_FORMAT_ARGB32, m_width, m_height);
    {
      CairoPtr lc = contextFor(layer.get());
      if (clip) clipTo(lc.get(), *clip);
      cairo_set_matrix(lc.get(), &cm);
      renderer.renderTree(lc.get(), source);
    }
    FilterEffects::applyColorTransform(layer.get(), *ct);
    cairo_set_source_surface(cr, layer.get(), 0, 0);
    cairo_paint(cr);
  } else if (ok) {
    cairo_set_matrix(cr, &cm);
    renderer.renderTree(cr, source);
  }
  context.reset();
  markChanged();
}

std::shared_ptr<BitmapData> BitmapData::clone() const {
  auto c = std::make_shared<BitmapData>(m_width, m_height, m_transparent, 0);
  // A disposed bitmap gives a disposed copy of the same size.
  if (!m_surface) {
    c->dispose();
    return c;
  }
  c->copyPixels(*this, rect(), Point(0, 0));
  return c;
}

bool BitmapData::drawingSmoothed() { return t_smoothDraws > 0; }

bool BitmapData::savePng(const std::string& path) const {
  if (!m_surface) {
    trace("savePng: the bitmap is disposed");
    return false;
  }
  cairo_status_t st = cairo_surface_write_to_png(m_surface, path.c_str());
  if (st != CAIRO_STATUS_SUCCESS) {
    trace("savePng: cannot write ", path, ": ", cairo_status_to_string(st));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- Bitmap

}  // namespace rt
