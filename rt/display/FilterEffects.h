#pragma once
// Pixel work on ARGB32 (premultiplied) Cairo image surfaces: bitmap filters (drop shadow,
// glow, blur by repeated box blurs) and colour transforms.
#include <functional>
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
  // True for an outer shadow or glow that is painted under the object as it is (see paintShadow).
  static bool paintsUnder(const BitmapFilter& f);
  // Paints f's shadow straight onto cr, in device pixels (x0, y0, w, h): drawAlpha draws the
  // object in its local space into an alpha plane (its context set up), whose coverage is
  // shifted, blurred and painted in the shadow's colour. The same pixels as apply() on a layer
  // of that rectangle, before the object is drawn over them.
  static void paintShadow(cairo_t* cr, const BitmapFilter& f, int x0, int y0, int w, int h,
                          const std::function<void(cairo_t*)>& drawAlpha);
  static void applyColorTransform(cairo_surface_t* s, const ColorTransform& ct);
  // Multiplies every channel by a (0..1).
  static void scaleAlpha(cairo_surface_t* s, double a);
};

}  // namespace rt
