#pragma once
// Pixel work on ARGB32 (premultiplied) Cairo image surfaces: bitmap filters (drop shadow,
// glow, blur by repeated box blurs) and colour transforms.
#include <vector>

#include "rt/display/CairoTypes.h"
#include "rt/display/DisplayObject.h"
#include "rt/display/Filters.h"

namespace rt {

class FilterEffects {
public:
  // How far a filter can spread drawing beyond the object's pixels, in device pixels.
  static int padding(const BitmapFilter& f);
  static int padding(const std::vector<BitmapFilter>& fs);
  // Replaces the surface's pixels with the filtered result (same size).
  static void apply(cairo_surface_t* s, const BitmapFilter& f);
  static void applyColorTransform(cairo_surface_t* s, const ColorTransform& ct);
  // Multiplies every channel by a (0..1).
  static void scaleAlpha(cairo_surface_t* s, double a);
};

}  // namespace rt
