#include "rt/display/FilterEffects.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "rt/display/CairoHandles.h"
#include "rt/display/LayerInk.h"
#include "rt/display/NonZeroSpan.h"

namespace rt {

namespace {

int radiusOf(double blur) {
  if (!std::isfinite(blur) || blur <= 1) return 0;
  return std::min(128, static_cast<int>(blur / 2));
}

int passesOf(int quality) { return std::clamp(quality, 1, 3); }

// Box blurs of one 8-bit plane (stride in bytes), ping-ponging with a scratch plane of the
// same size: rows run left to right, columns are summed a row at a time so that both passes
// read memory in order. Samples outside the plane read `outside`. Each output is the
// window's rounded mean, divided by a multiply (exact for sums below 2^16).
// With `outside` 0, a window of zeros gives 0: each row is worked only from its first to its
// last non-zero sample (widened by the radius), so a mostly empty plane (the shadow of a long
// thin shape) costs its non-zero samples, with the same result.
// Where a row's non-zero samples lie is kept from pass to pass as a span known to hold them,
// so that each pass looks for them only there.
class BoxBlur {
public:
  struct Span {
    int lo, hi;  // non-zero samples of a row lie in [lo, hi); lo == hi: none
  };

  // known: for each row, a span known to hold its non-zero samples (none: the whole row).
  BoxBlur(std::uint8_t* p, int w, int h, int stride, std::vector<Span> known = {}) : m_p(p), m_w(w), m_h(h),
      m_stride(stride), m_tmp(new std::uint8_t[static_cast<size_t>(w) * h]), m_sums(static_cast<size_t>(w)),
      m_known(known.size() == static_cast<size_t>(h) ? std::move(known) : std::vector<Span>(static_cast<size_t>(h), Span{0, w})) {}

  // Spans of the rows (after run(): of the result) that hold every non-zero sample.
  const std::vector<Span>& known() const { return m_known; }

  void run(int rx, int ry, int passes, int outside) {
    for (int i = 0; i < passes; ++i) {
      if (rx > 0) rows(rx, outside);
      if (ry > 0) columns(ry, outside);
    }
  }

private:
  static std::uint64_t reciprocal(int win) { return ((std::uint64_t{1} << 32) + win - 1) / win; }

  // The non-zero samples of row y, looked for within its known span.
  Span spanOf(int y) const {
    const Span k = m_known[static_cast<size_t>(y)];
    int lo, hi;
    nonZeroSpan(m_p + static_cast<size_t>(y) * m_stride + k.lo, k.hi - k.lo, lo, hi);
    return lo == hi ? Span{0, 0} : Span{k.lo + lo, k.lo + hi};
  }

  // Plane -> scratch -> plane would cost a copy; instead each row goes through a line buffer.
  void rows(int r, int outside) {
    const int win = 2 * r + 1, half = win / 2;
    const std::uint64_t m = reciprocal(win);
    std::uint8_t* line = m_tmp.get();
    for (int y = 0; y < m_h; ++y) {
      std::uint8_t* row = m_p + static_cast<size_t>(y) * m_stride;
      int x0 = 0, x1 = m_w;
      if (outside == 0) {
        const Span s = spanOf(y);
        if (s.lo == s.hi) {  // all zero, and stays so
          m_known[static_cast<size_t>(y)] = s;
          continue;
        }
        x0 = std::max(0, s.lo - r);
        x1 = std::min(m_w, s.hi + r);
        m_known[static_cast<size_t>(y)] = {x0, x1};  // the samples written
      }
      // Only the samples the window reads are copied.
      const int c0 = std::max(0, x0 - r), c1 = std::min(m_w, x1 + r + 1);
      std::copy(row + c0, row + c1, line + c0);
      auto at = [&](int i) { return (i < 0 || i >= m_w) ? outside : static_cast<int>(line[i]); };
      int sum = 0;
      for (int i = x0 - r; i <= x0 + r; ++i) sum += at(i);
      auto out = [&](int x) { row[x] = static_cast<std::uint8_t>((static_cast<std::uint64_t>(sum + half) * m) >> 32); };
      // Where the window lies wholly inside the row, it reads the line without bounds checks.
      const int in0 = std::clamp(r, x0, x1), in1 = std::clamp(m_w - r - 1, in0, x1);
      int x = x0;
      for (; x < in0; ++x) {
        out(x);
        sum += at(x + r + 1) - at(x - r);
      }
      for (; x < in1; ++x) {
        out(x);
        sum += line[x + r + 1] - line[x - r];
      }
      for (; x < x1; ++x) {
        out(x);
        sum += at(x + r + 1) - at(x - r);
      }
    }
  }

  void columns(int r, int outside) {
    if (outside == 0) return sparseColumns(r);
    const int win = 2 * r + 1, half = win / 2;
    const std::uint64_t m = reciprocal(win);
    const size_t w = static_cast<size_t>(m_w);
    std::uint8_t* src = m_tmp.get();  // the plane before this pass, rows of w
    for (int y = 0; y < m_h; ++y) std::copy_n(m_p + static_cast<size_t>(y) * m_stride, w, src + y * w);
    auto row = [&](int y) -> const std::uint8_t* { return (y < 0 || y >= m_h) ? nullptr : src + y * w; };
    std::fill(m_sums.begin(), m_sums.end(), 0);
    for (int y = -r; y <= r; ++y) {
      const std::uint8_t* q = row(y);
      for (size_t x = 0; x < w; ++x) m_sums[x] += q ? q[x] : outside;
    }
    for (int y = 0; y < m_h; ++y) {
      std::uint8_t* out = m_p + static_cast<size_t>(y) * m_stride;
      for (size_t x = 0; x < w; ++x) out[x] = static_cast<std::uint8_t>((static_cast<std::uint64_t>(m_sums[x] + half) * m) >> 32);
      const std::uint8_t *in = row(y + r + 1), *gone = row(y - r);
      for (size_t x = 0; x < w; ++x) m_sums[x] += (in ? in[x] : outside) - (gone ? gone[x] : outside);
    }
  }

  // The column pass with zeros outside: the window's sums change only where the rows that
  // enter and leave it have non-zero samples, and an output row can be non-zero only within
  // the columns the rows of its window touch (elsewhere it is zero already).
  void sparseColumns(int r) {
    const int win = 2 * r + 1, half = win / 2;
    const std::uint64_t m = reciprocal(win);
    const size_t w = static_cast<size_t>(m_w);
    std::uint8_t* src = m_tmp.get();
    std::vector<Span> spans(static_cast<size_t>(m_h));
    for (int y = 0; y < m_h; ++y) {
      const std::uint8_t* row = m_p + static_cast<size_t>(y) * m_stride;
      const Span s = spanOf(y);
      spans[y] = s;
      std::copy(row + s.lo, row + s.hi, src + y * w + s.lo);
    }
    auto add = [&](int y, int sign) {
      if (y < 0 || y >= m_h) return;
      const Span s = spans[y];
      const std::uint8_t* q = src + static_cast<size_t>(y) * w;
      for (int x = s.lo; x < s.hi; ++x) m_sums[x] += sign * q[x];
    };
    std::fill(m_sums.begin(), m_sums.end(), 0);
    for (int y = -r; y <= r; ++y) add(y, 1);
    for (int y = 0; y < m_h; ++y) {
      int lo = m_w, hi = 0;
      for (int k = std::max(0, y - r); k <= std::min(m_h - 1, y + r); ++k)
        if (spans[k].lo < spans[k].hi) {
          lo = std::min(lo, spans[k].lo);
          hi = std::max(hi, spans[k].hi);
        }
      std::uint8_t* out = m_p + static_cast<size_t>(y) * m_stride;
      for (int x = lo; x < hi; ++x) out[x] = static_cast<std::uint8_t>((static_cast<std::uint64_t>(m_sums[x] + half) * m) >> 32);
      // Elsewhere the row was zero and stays so.
      m_known[static_cast<size_t>(y)] = lo < hi ? Span{lo, hi} : Span{0, 0};
      add(y + r + 1, 1);
      add(y - r, -1);
    }
  }

  std::uint8_t* m_p;
  int m_w, m_h, m_stride;
  // Scratch rows, read only where written first.
  std::unique_ptr<std::uint8_t[]> m_tmp;
  std::vector<int> m_sums;
  std::vector<Span> m_known;
};

void blurPlane(std::uint8_t* p, int w, int h, int stride, int rx, int ry, int passes, int outside) {
  if (w <= 0 || h <= 0 || (rx <= 0 && ry <= 0)) return;
  BoxBlur(p, w, h, stride).run(rx, ry, passes, outside);
}

void blurPlane(std::vector<std::uint8_t>& p, int w, int h, int rx, int ry, int passes, int outside) {
  blurPlane(p.data(), w, h, w, rx, ry, passes, outside);
}

struct Pixels {
  std::uint32_t* data;
  int w, h, stride;  // stride in pixels
  explicit Pixels(cairo_surface_t* s) {
    cairo_surface_flush(s);
    data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    w = cairo_image_surface_get_width(s);
    h = cairo_image_surface_get_height(s);
    stride = cairo_image_surface_get_stride(s) / 4;
  }
  std::uint32_t& at(int x, int y) { return data[static_cast<size_t>(y) * stride + x]; }
};

inline std::uint8_t mul255(int a, int b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

// The shadow's offset in whole device pixels.
void offsetOf(const BitmapFilter& f, int& dx, int& dy) {
  double ang = (std::isfinite(f.angle) ? f.angle : 45) * M_PI / 180.0;
  double dist = std::isfinite(f.distance) ? f.distance : 0;
  dx = static_cast<int>(std::lround(std::cos(ang) * dist));
  dy = static_cast<int>(std::lround(std::sin(ang) * dist));
}

// The scale of the shadow's coverage by strength and the shadow's alpha, as a table (filled
// when asked or when it changes the coverage); false when it leaves the coverage as it is.
bool coverageScale(const BitmapFilter& f, std::uint8_t (&lut)[256], bool always) {
  const double strength = std::isfinite(f.strength) ? std::clamp(f.strength, 0.0, 255.0) : 1;
  const double alpha = std::isfinite(f.alpha) ? std::clamp(f.alpha, 0.0, 1.0) : 1;
  const bool scales = strength != 1 || alpha != 1;
  if (scales || always)
    for (int v = 0; v < 256; ++v) lut[v] = static_cast<std::uint8_t>(std::min(255.0, v * strength) * alpha + 0.5);
  return scales;
}

// Turns the A8 plane holding the (shifted, for inner shadows inverted) object alpha into the
// shadow's coverage: blurred, then scaled by strength and the shadow's alpha (unless `lut` is
// given: the scale is left to the caller, as that table). `known` (when not empty) gives each
// row a span that holds all its non-zero samples, so that the empty rest of a row is never
// read. Returns, for each row, a span that holds its non-zero samples.
std::vector<BoxBlur::Span> planeCoverage(std::uint8_t* p, int w, int h, int stride, const BitmapFilter& f,
                                         std::vector<BoxBlur::Span> known = {}, std::uint8_t (*lut)[256] = nullptr) {
  const int rx = radiusOf(f.blurX), ry = radiusOf(f.blurY);
  BoxBlur blur(p, w, h, stride, std::move(known));
  if (rx > 0 || ry > 0) blur.run(rx, ry, passesOf(f.quality), f.inner ? 255 : 0);
  if (lut) {
    coverageScale(f, *lut, true);
    return blur.known();
  }
  std::uint8_t scale[256];
  if (coverageScale(f, scale, false)) {
    for (int y = 0; y < h; ++y) {  // zero stays zero: only the row's known span is worked
      std::uint8_t* row = p + static_cast<size_t>(y) * stride;
      const BoxBlur::Span k = blur.known()[static_cast<size_t>(y)];
      int lo, hi;
      nonZeroSpan(row + k.lo, k.hi - k.lo, lo, hi);
      for (int x = k.lo + lo; x < k.lo + hi; ++x) row[x] = scale[row[x]];
    }
  }
  return blur.known();
}

// planeCoverage on an A8 surface (known: as there).
void shadowCoverage(cairo_surface_t* a8, const BitmapFilter& f, std::vector<BoxBlur::Span> known = {}) {
  cairo_surface_flush(a8);
  std::uint8_t* p = cairo_image_surface_get_data(a8);
  if (!p) return;
  const int w = cairo_image_surface_get_width(a8), h = cairo_image_surface_get_height(a8);
  if (w <= 0 || h <= 0) return;
  planeCoverage(p, w, h, cairo_image_surface_get_stride(a8), f, std::move(known));
  cairo_surface_mark_dirty(a8);
}

// An alpha plane of the thread's, all zero between uses: a shadow writes it only near the
// object's ink and zeroes what it wrote (the spans its coverage reports) when done, so that
// neither clearing a plane of the layer's size nor allocating one is paid per layer. A plane
// larger than the one kept is allocated for the one use.
class ZeroPlane {
public:
  ZeroPlane(int w, int h) : m_bytes(static_cast<size_t>(w) * static_cast<size_t>(h)) {
    Kept& k = kept();
    if (m_bytes <= kKeptBytes && !k.inUse) {
      if (k.bytes < m_bytes) {
        k.data.reset(new std::uint8_t[m_bytes]());
        k.bytes = m_bytes;
      } else if (k.dirty) {
        std::memset(k.data.get(), 0, k.bytes);  // left unfinished by an exception
      }
      k.inUse = k.dirty = true;
      m_data = k.data.get();
      m_kept = true;
    } else {
      m_own.reset(new std::uint8_t[m_bytes]());
      m_data = m_own.get();
    }
  }
  ~ZeroPlane() {
    if (m_kept) kept().inUse = false;
  }
  ZeroPlane(const ZeroPlane&) = delete;
  ZeroPlane& operator=(const ZeroPlane&) = delete;
  std::uint8_t* data() const { return m_data; }
  // Every sample written lies within spans (rows of width w): the plane is zero again.
  void zeroed(const std::vector<BoxBlur::Span>& spans, int w) {
    for (size_t y = 0; y < spans.size(); ++y)
      if (spans[y].lo < spans[y].hi) std::memset(m_data + y * static_cast<size_t>(w) + spans[y].lo, 0, spans[y].hi - spans[y].lo);
    if (m_kept) kept().dirty = false;
  }

private:
  static constexpr size_t kKeptBytes = 4 * 1024 * 1024;
  struct Kept {
    std::unique_ptr<std::uint8_t[]> data;
    size_t bytes = 0;
    bool inUse = false, dirty = false;
  };
  static Kept& kept() {
    static thread_local Kept k;
    return k;
  }
  size_t m_bytes;
  std::uint8_t* m_data = nullptr;
  bool m_kept = false;
  std::unique_ptr<std::uint8_t[]> m_own;
};

// Pixman's rounded product of two 8-bit values scaled to 0..255.
inline std::uint32_t mulUn8(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t t = a * b + 0x80;
  return ((t >> 8) + t) >> 8;
}

// Pixman's arithmetic on the four channels of a pixel at once, two in each half of a word:
// x * a / 255 per channel, rounded, plus y per channel, saturated.
inline std::uint32_t mulAddUn8x4(std::uint32_t x, std::uint32_t a, std::uint32_t y) {
  constexpr std::uint32_t rb = 0xFF00FF, half = 0x800080, carry = 0x1000100;
  auto mul = [&](std::uint32_t v) {
    v = v * a + half;
    return ((v + ((v >> 8) & rb)) >> 8) & rb;
  };
  auto add = [&](std::uint32_t v, std::uint32_t w) {
    v += w;
    v |= carry - ((v >> 8) & rb);
    return v & rb;
  };
  const std::uint32_t lo = add(mul(x & rb), y & rb), hi = add(mul((x >> 8) & rb), (y >> 8) & rb);
  return lo | (hi << 8);
}

// An outer shadow painted under the object (paintsUnder): the shifted alpha is copied into a
// plane only where the object has ink, blurred, and painted in the shadow's colour under the
// object only where its coverage may be non-zero, with the arithmetic Cairo's DEST_OVER
// through an A8 mask uses (pixman's), so the pixels are those of painting the plane whole.
void shadowUnder(cairo_surface_t* s, const BitmapFilter& f) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  if (w <= 0 || h <= 0 || !data) return;
  const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(s));
  auto row = [&](int y) { return reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride); };
  int dx, dy;
  offsetOf(f, dx, dy);
  // The object's ink, row by row (columns of the layer).
  std::vector<BoxBlur::Span> ink(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    int lo, hi;
    nonZeroSpan(reinterpret_cast<const std::uint8_t*>(row(y)), 4 * w, lo, hi);
    ink[static_cast<size_t>(y)] = lo < hi ? BoxBlur::Span{lo / 4, (hi + 3) / 4} : BoxBlur::Span{0, 0};
  }
  ZeroPlane plane(w, h);
  std::uint8_t* p = plane.data();
  std::vector<BoxBlur::Span> filled(static_cast<size_t>(h), BoxBlur::Span{0, 0});
  for (int y = std::max(0, dy); y < std::min(h, h + dy); ++y) {
    const BoxBlur::Span k = ink[static_cast<size_t>(y - dy)];
    const int lo = std::max(0, k.lo + dx), hi = std::min(w, k.hi + dx);
    if (lo >= hi) continue;
    const std::uint32_t* from = row(y - dy) + (lo - dx);
    std::uint8_t* to = p + static_cast<size_t>(y) * w + lo;
    for (int i = 0; i < hi - lo; ++i) to[i] = static_cast<std::uint8_t>(from[i] >> 24);
    filled[static_cast<size_t>(y)] = {lo, hi};
  }
  std::uint8_t scale[256];
  const std::vector<BoxBlur::Span> known = planeCoverage(p, w, h, w, f, std::move(filled), &scale);
  // The shadow's colour through each coverage value (scaled, premultiplied, as Cairo's solid
  // source through an A8 mask), then under each pixel: q + shadow * (1 - alpha of q). Where
  // the layer holds ink afterwards is noted row by row on the way: where the object had it
  // and where the shadow left a pixel that is not transparent.
  std::uint32_t through[256];
  const std::uint32_t cr = (f.color >> 16) & 0xFF, cg = (f.color >> 8) & 0xFF, cb = f.color & 0xFF;
  for (std::uint32_t v = 0; v < 256; ++v) {
    const std::uint32_t a = scale[v];
    through[v] = (a << 24) | (mulUn8(cr, a) << 16) | (mulUn8(cg, a) << 8) | mulUn8(cb, a);
  }
  std::vector<std::pair<int, int>> inked(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    const BoxBlur::Span k = known[static_cast<size_t>(y)], o = ink[static_cast<size_t>(y)];
    const std::uint8_t* m = p + static_cast<size_t>(y) * w;
    std::uint32_t* d = row(y);
    int lo = o.lo < o.hi ? o.lo : w, hi = o.lo < o.hi ? o.hi : 0;
    for (int x = k.lo; x < k.hi; ++x) {
      const std::uint32_t q = d[x], ia = 255 - (q >> 24), t = through[m[x]];
      if (t == 0 || ia == 0) continue;
      const std::uint32_t out = mulAddUn8x4(t, ia, q);
      d[x] = out;
      if (out != 0) {
        lo = std::min(lo, x);
        hi = std::max(hi, x + 1);
      }
    }
    inked[static_cast<size_t>(y)] = lo < hi ? std::pair<int, int>{lo, hi} : std::pair<int, int>{0, 0};
  }
  plane.zeroed(known, w);
  cairo_surface_mark_dirty(s);
  LayerInk::confineRows(s, inked);
}

void setColour(cairo_t* cr, std::uint32_t rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// Drop shadows and glows on the object's alpha alone (A8), painted in their colour under the
// object (outer), over it within its alpha (inner), or without it (knockout, hidden object).
void shadow(cairo_surface_t* s, const BitmapFilter& f) {
  if (!f.inner && !f.knockout && !f.hideObject && cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32)
    return shadowUnder(s, f);
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  if (w <= 0 || h <= 0 || !cairo_image_surface_get_data(s)) return;
  int dx, dy;
  offsetOf(f, dx, dy);
  SurfacePtr plane = imageSurface(CAIRO_FORMAT_A8, w, h);
  // An outer shadow's plane is zero but near the object's ink (the shifted ink, spread by the
  // blur): the plane is filled, and the shadow painted, only there.
  std::vector<Rectangle> reach, inked;
  std::vector<BoxBlur::Span> filled;  // of each plane row, where the shifted ink was copied
  {
    CairoPtr pc = contextFor(plane.get());
    if (f.inner) {  // 255 - the shifted alpha; 255 where the shifted object does not reach
      cairo_set_operator(pc.get(), CAIRO_OPERATOR_SOURCE);
      cairo_paint(pc.get());
      cairo_set_operator(pc.get(), CAIRO_OPERATOR_DEST_OUT);
    } else {
      cairo_set_operator(pc.get(), CAIRO_OPERATOR_SOURCE);
    }
    cairo_set_source_surface(pc.get(), s, dx, dy);
    if (f.inner) {
      cairo_paint(pc.get());
    } else {
      const LayerInk ink = LayerInk::measure(s);
      const double spreadX = radiusOf(f.blurX) * passesOf(f.quality) + 1, spreadY = radiusOf(f.blurY) * passesOf(f.quality) + 1;
      for (const Rectangle& b : ink.boxes()) {
        cairo_rectangle(pc.get(), b.x + dx, b.y + dy, b.width, b.height);
        reach.push_back({b.x + dx - spreadX, b.y + dy - spreadY, b.width + 2 * spreadX, b.height + 2 * spreadY});
      }
      inked = ink.boxes();
      cairo_fill(pc.get());
      // The boxes lie on whole pixels and do not overlap: a row meets at most one of them.
      filled.assign(static_cast<size_t>(h), BoxBlur::Span{0, 0});
      for (const Rectangle& b : ink.boxes()) {
        const int lo = std::max(0, static_cast<int>(b.x) + dx), hi = std::min(w, static_cast<int>(b.right()) + dx);
        if (lo >= hi) continue;
        const int y0 = std::max(0, static_cast<int>(b.y) + dy), y1 = std::min(h, static_cast<int>(b.bottom()) + dy);
        for (int y = y0; y < y1; ++y) filled[static_cast<size_t>(y)] = {lo, hi};
      }
    }
  }
  shadowCoverage(plane.get(), f, std::move(filled));
  if (f.inner || f.knockout) {
    // Inner shadows stay inside the object; knocked-out outer ones only where it is not.
    CairoPtr pc = contextFor(plane.get());
    cairo_set_operator(pc.get(), f.inner ? CAIRO_OPERATOR_DEST_IN : CAIRO_OPERATOR_DEST_OUT);
    cairo_set_source_surface(pc.get(), s, 0, 0);
    cairo_paint(pc.get());
  }
  CairoPtr c = contextFor(s);
  if (f.knockout || f.hideObject) {
    cairo_set_operator(c.get(), CAIRO_OPERATOR_CLEAR);
    cairo_paint(c.get());
    cairo_set_operator(c.get(), CAIRO_OPERATOR_OVER);
  } else {
    cairo_set_operator(c.get(), f.inner ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_DEST_OVER);
  }
  setColour(c.get(), f.color);
  if (!f.inner) {
    for (const Rectangle& r : reach) cairo_rectangle(c.get(), r.x, r.y, r.width, r.height);
    cairo_clip(c.get());
  }
  cairo_mask_surface(c.get(), plane.get(), 0, 0);
  cairo_surface_flush(s);
  // An outer shadow leaves ink only where the object had it and within the shadow's reach.
  if (!f.inner) {
    inked.insert(inked.end(), reach.begin(), reach.end());
    LayerInk::confine(s, std::move(inked));
  }
}

void blurAll(cairo_surface_t* s, const BitmapFilter& f) {
  Pixels px(s);
  if (!px.data) return;
  const int w = px.w, h = px.h;
  int rx = radiusOf(f.blurX), ry = radiusOf(f.blurY);
  if (rx == 0 && ry == 0) return;
  std::vector<std::uint8_t> plane(static_cast<size_t>(w) * h);
  for (int c = 0; c < 4; ++c) {
    int shift = c * 8;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) plane[static_cast<size_t>(y) * w + x] = (px.at(x, y) >> shift) & 0xFF;
    blurPlane(plane, w, h, rx, ry, passesOf(f.quality), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint32_t& p = px.at(x, y);
        p = (p & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(plane[static_cast<size_t>(y) * w + x]) << shift);
      }
  }
  // Keep colour channels within alpha (premultiplied invariant) after rounding.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t& p = px.at(x, y);
      std::uint32_t a = p >> 24;
      std::uint32_t r = std::min(a, (p >> 16) & 0xFF), g = std::min(a, (p >> 8) & 0xFF), b = std::min(a, p & 0xFF);
      p = (a << 24) | (r << 16) | (g << 8) | b;
    }
  cairo_surface_mark_dirty(s);
}

void colorMatrix(cairo_surface_t* s, const std::array<double, 20>& m) {
  Pixels px(s);
  if (!px.data) return;
  auto ch = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0) + 0.5); };
  for (int y = 0; y < px.h; ++y)
    for (int x = 0; x < px.w; ++x) {
      std::uint32_t& p = px.at(x, y);
      const int a = p >> 24;
      double c[4] = {0, 0, 0, static_cast<double>(a)};
      if (a > 0) {
        c[0] = ((p >> 16) & 0xFF) * 255.0 / a;
        c[1] = ((p >> 8) & 0xFF) * 255.0 / a;
        c[2] = (p & 0xFF) * 255.0 / a;
      }
      int o[4];
      for (int r = 0; r < 4; ++r)
        o[r] = ch(m[r * 5] * c[0] + m[r * 5 + 1] * c[1] + m[r * 5 + 2] * c[2] + m[r * 5 + 3] * c[3] + m[r * 5 + 4]);
      p = (static_cast<std::uint32_t>(o[3]) << 24) | (static_cast<std::uint32_t>(mul255(o[0], o[3])) << 16) |
          (static_cast<std::uint32_t>(mul255(o[1], o[3])) << 8) | mul255(o[2], o[3]);
    }
  cairo_surface_mark_dirty(s);
}

}  // namespace

int FilterEffects::padding(const BitmapFilter& f) {
  if (f.kind == BitmapFilter::Kind::ColorMatrix) return 0;
  int blur = std::max(radiusOf(f.blurX), radiusOf(f.blurY)) * passesOf(f.quality);
  if (f.kind == BitmapFilter::Kind::Blur) return blur;
  if (f.inner) return 0;
  double dist = std::isfinite(f.distance) ? std::abs(f.distance) : 0;
  return blur + static_cast<int>(std::ceil(dist)) + 1;
}

int FilterEffects::padding(const std::vector<BitmapFilter>& fs) {
  int p = 0;
  for (auto& f : fs) p += padding(f);
  return std::min(p, 1024);
}

void FilterEffects::apply(cairo_surface_t* s, const BitmapFilter& f) {
  LayerInk::unconfine(s);  // a filter may put ink anywhere
  if (f.kind == BitmapFilter::Kind::Blur) blurAll(s, f);
  else if (f.kind == BitmapFilter::Kind::ColorMatrix) colorMatrix(s, f.matrix);
  else shadow(s, f);
}

bool FilterEffects::paintsUnder(const BitmapFilter& f) {
  return f.kind != BitmapFilter::Kind::Blur && f.kind != BitmapFilter::Kind::ColorMatrix && !f.inner && !f.knockout && !f.hideObject;
}

void FilterEffects::paintShadow(cairo_t* cr, const BitmapFilter& f, int x0, int y0, int w, int h,
                                const std::function<void(cairo_t*)>& drawAlpha) {
  if (w <= 0 || h <= 0) return;
  int dx, dy;
  offsetOf(f, dx, dy);
  SurfacePtr plane = imageSurface(CAIRO_FORMAT_A8, w, h);
  {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    m.x0 += dx - x0;
    m.y0 += dy - y0;
    CairoPtr pc = contextFor(plane.get());
    cairo_set_matrix(pc.get(), &m);
    drawAlpha(pc.get());
  }
  shadowCoverage(plane.get(), f);
  CairoSave keep(cr);
  cairo_identity_matrix(cr);
  setColour(cr, f.color);
  cairo_mask_surface(cr, plane.get(), x0, y0);
}

void FilterEffects::applyColorTransform(cairo_surface_t* s, const ColorTransform& ct) {
  if (ct.isIdentity()) return;
  LayerInk::unconfine(s);  // an alpha offset may put ink anywhere
  Pixels px(s);
  if (!px.data) return;
  auto ch = [](double v, double m, double o) { return static_cast<int>(std::clamp(v * m + o, 0.0, 255.0) + 0.5); };
  for (int y = 0; y < px.h; ++y)
    for (int x = 0; x < px.w; ++x) {
      std::uint32_t& p = px.at(x, y);
      int a = p >> 24;
      double r = 0, g = 0, b = 0;
      if (a > 0) {
        r = ((p >> 16) & 0xFF) * 255.0 / a;
        g = ((p >> 8) & 0xFF) * 255.0 / a;
        b = (p & 0xFF) * 255.0 / a;
      }
      // The alpha offset is weighted by coverage, as if applied to the paint: empty pixels
      // stay empty and antialiased edges keep their falloff.
      int na = ch(a, ct.alphaMultiplier, ct.alphaOffset * a / 255.0);
      int nr = ch(r, ct.redMultiplier, ct.redOffset), ng = ch(g, ct.greenMultiplier, ct.greenOffset),
          nb = ch(b, ct.blueMultiplier, ct.blueOffset);
      p = (static_cast<std::uint32_t>(na) << 24) | (static_cast<std::uint32_t>(mul255(nr, na)) << 16) |
          (static_cast<std::uint32_t>(mul255(ng, na)) << 8) | mul255(nb, na);
    }
  cairo_surface_mark_dirty(s);
}

void FilterEffects::scaleAlpha(cairo_surface_t* s, double a) {
  if (a >= 1) return;
  Pixels px(s);
  if (!px.data) return;
  int k = static_cast<int>(std::clamp(a, 0.0, 1.0) * 255 + 0.5);
  for (int y = 0; y < px.h; ++y)
    for (int x = 0; x < px.w; ++x) {
      std::uint32_t p = px.at(x, y);
      px.at(x, y) = (static_cast<std::uint32_t>(mul255(p >> 24, k)) << 24) |
                    (static_cast<std::uint32_t>(mul255((p >> 16) & 0xFF, k)) << 16) |
                    (static_cast<std::uint32_t>(mul255((p >> 8) & 0xFF, k)) << 8) | mul255(p & 0xFF, k);
    }
  cairo_surface_mark_dirty(s);
}

}  // namespace rt
