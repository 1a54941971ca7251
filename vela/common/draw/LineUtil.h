#pragma once
// Bezier evaluation, curve lengths and quadratic slicing used by the pens, lines and paths.
#include <array>

#include "rt/core/Geom.h"

namespace vela {

class LineUtil {
public:
  static constexpr int _curveaccuracy = 18;

  static rt::Point getQuadraticValue(double t, double x0, double y0, double cx, double cy, double x1, double y1);
  static rt::Point getCubicValue(double t, double x0, double y0, double x1, double y1, double x2, double y2,
                                 double x3, double y3);
  static double lineLength(double dx, double dy);
  static double lineLength(double x0, double y0, double x1, double y1);
  static double curveLength(double x0, double y0, double cx, double cy, double x1, double y1,
                            int steps = _curveaccuracy);
  static double cubicCurveLength(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                                 double y3, int steps = _curveaccuracy);
  // A part of a quadratic curve: start x, y, control x, y, end x, y.
  using Quad = std::array<double, 6>;
  static Quad curveSliceUpTo(double x0, double y0, double cx, double cy, double x1, double y1, double t = 0);
  static Quad curveSliceFrom(double x0, double y0, double cx, double cy, double x1, double y1, double t = 0);
  static Quad curveSlice(double x0, double y0, double cx, double cy, double x1, double y1, double t0, double t1);
};

}  // namespace vela
