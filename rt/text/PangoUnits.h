#pragma once
// Pango lengths are ints in 1/PANGO_SCALE px. Sizes that come from content can be any double:
// one outside the int range (or not a number) is undefined to convert, so it is held at the
// range's ends (not a number: 0).
#include <climits>
#include <cmath>

namespace rt {

// Pango units in one pixel.
inline constexpr double kPangoScale = 1024.0;

inline int clampPangoUnits(double units) {
  if (std::isnan(units)) return 0;
  if (units >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (units <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(units);
}

}  // namespace rt
