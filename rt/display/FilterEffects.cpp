#include "rt/display/FilterEffects.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace rt {

namespace {

int radiusOf(double blur) {
  if (!std::isfinite(blur) || blur <= 1) return 0;
  return std::min(128, static_cast<int>(blur / 2));
}

int passesOf(int quality) { return std::clamp(quality, 1, 3); }

// One box blur along rows (horizontal) or columns; samples outside the plane read `outside`.
void boxPass(std::vector<std::uint8_t>& p, int w, int h, int r, bool horizontal, int outside) {
  if (r <= 0) return;
  const int n = horizontal ? w : h, lines = horizontal ? h : w;
  const int stride = horizontal ? 1 : w, lineStep = horizontal ? w : 1;
  const int win = 2 * r + 1;
  std::vector<std::uint8_t> line(n);
  for (int l = 0; l < lines; ++l) {
    std::uint8_t* base = p.data() + static_cast<size_t>(l) * lineStep;
    for (int i = 0; i < n; ++i) line[i] = base[static_cast<size_t>(i) * stride];
    auto at = [&](int i) { return (i < 0 || i >= n) ? outside : static_cast<int>(line[i]); };
    int sum = 0;
    for (int i = -r; i <= r; ++i) sum += at(i);
    for (int i = 0; i < n; ++i) {
      base[static_cast<size_t>(i) * stride] = static_cast<std::uint8_t>((sum + win / 2) / win);
      sum += at(i + r + 1) - at(i - r);
    }
  }
}

void blurPlane(std::vector<std::uint8_t>& p, int w, int h, int rx, int ry, int passes, int outside) {
  for (int i = 0; i < passes; ++i) {
    boxPass(p, w, h, rx, true, outside);
    boxPass(p, w, h, ry, false, outside);
  }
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

void shadow(cairo_surface_t* s, const BitmapFilter& f) {
  Pixels px(s);
  if (!px.data) return;
  const int w = px.w, h = px.h;
  std::vector<std::uint8_t> src(static_cast<size_t>(w) * h), sh(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) src[static_cast<size_t>(y) * w + x] = px.at(x, y) >> 24;

  double ang = (std::isfinite(f.angle) ? f.angle : 45) * M_PI / 180.0;
  double dist = std::isfinite(f.distance) ? f.distance : 0;
  int dx = static_cast<int>(std::lround(std::cos(ang) * dist));
  int dy = static_cast<int>(std::lround(std::sin(ang) * dist));
  const int outside = f.inner ? 255 : 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sx = x - dx, sy = y - dy;
      bool out = sx < 0 || sy < 0 || sx >= w || sy >= h;
      int a = out ? 0 : src[static_cast<size_t>(sy) * w + sx];
      sh[static_cast<size_t>(y) * w + x] = static_cast<std::uint8_t>(f.inner ? 255 - a : a);
    }
  blurPlane(sh, w, h, radiusOf(f.blurX), radiusOf(f.blurY), passesOf(f.quality), outside);

  const double strength = std::isfinite(f.strength) ? std::clamp(f.strength, 0.0, 255.0) : 1;
  const double alpha = std::isfinite(f.alpha) ? std::clamp(f.alpha, 0.0, 1.0) : 1;
  const int cr = (f.color >> 16) & 0xFF, cg = (f.color >> 8) & 0xFF, cb = f.color & 0xFF;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t i = static_cast<size_t>(y) * w + x;
      int sa = static_cast<int>(std::min(255.0, sh[i] * strength) * alpha + 0.5);
      int oa = src[i];
      std::uint32_t o = px.at(x, y);
      if (f.inner) sa = mul255(sa, oa);                 // inner shadows stay inside the object
      else if (f.knockout) sa = mul255(sa, 255 - oa);   // only where the object is not
      std::uint32_t shadowPx = (static_cast<std::uint32_t>(sa) << 24) | (mul255(cr, sa) << 16) |
                               (mul255(cg, sa) << 8) | mul255(cb, sa);
      std::uint32_t out;
      if (f.knockout || f.hideObject) {
        out = shadowPx;
      } else if (f.inner) {  // shadow over the object
        int k = 255 - sa;
        out = shadowPx + ((static_cast<std::uint32_t>(mul255(o >> 24, k)) << 24) |
                          (static_cast<std::uint32_t>(mul255((o >> 16) & 0xFF, k)) << 16) |
                          (static_cast<std::uint32_t>(mul255((o >> 8) & 0xFF, k)) << 8) | mul255(o & 0xFF, k));
      } else {  // object over the shadow
        int k = 255 - oa;
        out = o + ((static_cast<std::uint32_t>(mul255(sa, k)) << 24) |
                   (static_cast<std::uint32_t>(mul255(shadowPx >> 16 & 0xFF, k)) << 16) |
                   (static_cast<std::uint32_t>(mul255(shadowPx >> 8 & 0xFF, k)) << 8) | mul255(shadowPx & 0xFF, k));
      }
      px.at(x, y) = out;
    }
  cairo_surface_mark_dirty(s);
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

}  // namespace

int FilterEffects::padding(const BitmapFilter& f) {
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
  if (f.kind == BitmapFilter::Kind::Blur) blurAll(s, f);
  else shadow(s, f);
}

void FilterEffects::applyColorTransform(cairo_surface_t* s, const ColorTransform& ct) {
  if (ct.isIdentity()) return;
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
