#pragma once
// The Cairo source pattern that paints a bitmap (internal to the display tree), shared by the
// players of Bitmap objects and of bitmap fills.
#include <cairo.h>

#include "rt/display/CairoHandles.h"

namespace rt {

class BitmapData;

// Paints `bitmap` through `toBitmap` (the user space of cr to the bitmap's pixels). Smoothed,
// a bitmap drawn smaller than its pixels is sampled from the kept halving drawn 0.75 to 1.5
// device pixels across a pixel, through Cairo's good filter, so that fine detail averages out
// instead of making moire. A repeated pattern uses only halvings that keep its period.
PatternPtr bitmapPattern(cairo_t* cr, const BitmapData& bitmap, const cairo_matrix_t& toBitmap, bool smooth,
                         cairo_extend_t extend);

}  // namespace rt
