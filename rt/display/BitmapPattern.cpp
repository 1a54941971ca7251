#include "rt/display/BitmapPattern.h"

#include <algorithm>
#include <cmath>

#include "rt/display/BitmapData.h"

namespace rt {

namespace {

// Device pixels across a pixel of the copy drawn, at most (twice Cairo's bilinear limit).
constexpr double kMostAcross = 1.5;

// Device pixels per bitmap pixel along the bitmap's less reduced side.
double drawnScale(const cairo_matrix_t& toDevice) {
  return std::max(std::hypot(toDevice.xx, toDevice.yx), std::hypot(toDevice.xy, toDevice.yy));
}

// The halving whose pixels are drawn between 0.75 and 1.5 device pixels across, so that what
// is left is a small step for bilinear sampling, which averages no more than 2x2 pixels. Cairo
// samples a bitmap drawn at 0.75 of its size or more bilinearly, and one drawn smaller through
// a box convolution several times slower: the copy is never left under 0.75.
int levelFor(const BitmapData& b, double s, bool keepPeriod) {
  if (!(s < 1)) return 0;  // also NaN
  int level = 0;
  double size = 1;  // bitmap pixels per pixel of the level
  while (size * 2 * s <= kMostAcross + 1e-9 && (b.width() > size || b.height() > size)) {
    const int side = static_cast<int>(size) * 2;
    if (keepPeriod && (b.width() % side != 0 || b.height() % side != 0)) break;
    size *= 2;
    ++level;
    if (level >= 24) break;
  }
  return level;
}

// Halvings beyond `level` along one side only (of `side` pixels, drawn at scale s), for a
// bitmap reduced much more one way than the other: each while the level's pixels along that
// side are still drawn under 0.75 device pixels across, so that the filter is left the same
// small step as for the other side (rather than a convolution over many pixels).
int furtherAlong(int side, double s, int level, bool keepPeriod) {
  int extra = 0;
  double size = std::ldexp(1.0, level);
  while (level + extra < 24 && size * 2 * s <= kMostAcross + 1e-9 && side > size) {
    if (keepPeriod && side % (static_cast<int>(size) * 2) != 0) break;
    size *= 2;
    ++extra;
  }
  return extra;
}

}  // namespace

PatternPtr bitmapPattern(cairo_t* cr, const BitmapData& bitmap, const cairo_matrix_t& toBitmap, bool smooth,
                         cairo_extend_t extend) {
  int levelX = 0, levelY = 0;
  if (smooth) {
    cairo_matrix_t fromBitmap = toBitmap, ctm, toDevice;
    if (cairo_matrix_invert(&fromBitmap) == CAIRO_STATUS_SUCCESS) {
      cairo_get_matrix(cr, &ctm);
      cairo_matrix_multiply(&toDevice, &fromBitmap, &ctm);
      const bool keepPeriod = extend == CAIRO_EXTEND_REPEAT || extend == CAIRO_EXTEND_REFLECT;
      levelX = levelY = levelFor(bitmap, drawnScale(toDevice), keepPeriod);
      const double sx = std::hypot(toDevice.xx, toDevice.yx), sy = std::hypot(toDevice.xy, toDevice.yy);
      if (sx < sy) levelX += furtherAlong(bitmap.width(), sx, levelX, keepPeriod);
      else if (sy < sx) levelY += furtherAlong(bitmap.height(), sy, levelY, keepPeriod);
    }
  }
  cairo_surface_t* pixels = bitmap.reduced(levelX, levelY);
  if (!pixels) {
    levelX = levelY = 0;
    pixels = bitmap.surface();
  }
  PatternPtr pattern(cairo_pattern_create_for_surface(pixels));
  cairo_matrix_t m = toBitmap, toLevel;
  cairo_matrix_init_scale(&toLevel, std::ldexp(1.0, -levelX), std::ldexp(1.0, -levelY));
  cairo_matrix_multiply(&m, &toBitmap, &toLevel);
  cairo_pattern_set_matrix(pattern.get(), &m);
  cairo_pattern_set_extend(pattern.get(), extend);
  cairo_pattern_set_filter(pattern.get(), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  return pattern;
}

}  // namespace rt
