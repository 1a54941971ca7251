/*
 * Evaluates, measures and cuts Bezier curves without any stored state. The length functions walk a
 * curve through the evaluators and add up chords, while the slice functions compute new control
 * points that describe part of the same quadratic. A slice cut at both ends is made from two
 * single cuts in a row.
 */
#include "vela/common/draw/LineUtil.h"

#include <algorithm>
#include <cmath>

namespace vela {

namespace {
double clamp01(double t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }
}  // namespace

rt::Point LineUtil::getQuadraticValue(double t, double x0, double y0, double cx, double cy, double x1, double y1) {
  t = clamp01(t);
  double u = 1 - t;
  return {u * u * x0 + 2 * u * t * cx + t * t * x1, u * u * y0 + 2 * u * t * cy + t * t * y1};
}

rt::Point LineUtil::getCubicValue(double t, double x0, double y0, double x1, double y1, double x2, double y2,
                                  double x3, double y3) {
  t = clamp01(t);
  double u = 1 - t;
  double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * x0 + b * x1 + c * x2 + d * x3, a * y0 + b * y1 + c * y2 + d * y3};
}

double LineUtil::lineLength(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

double LineUtil::lineLength(double x0, double y0, double x1, double y1) { return lineLength(x1 - x0, y1 - y0); }

// Sums chords between evenly spaced t values, so a bend comes out slightly short. From (0,0) with
// control (5,10) to (10,0), one step gives 10, while two steps pass through (5,5) and give about
// 14.14.
double LineUtil::curveLength(double x0, double y0, double cx, double cy, double x1, double y1, int steps) {
  if (steps < 1) steps = 1;
  double len = 0;
  rt::Point prev(x0, y0);
  for (int k = 1; k <= steps; ++k) {
    rt::Point p = getQuadraticValue(double(k) / steps, x0, y0, cx, cy, x1, y1);
    len += lineLength(prev.x, prev.y, p.x, p.y);
    prev = p;
  }
  return len;
}

double LineUtil::cubicCurveLength(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                                  double y3, int steps) {
  if (steps < 1) steps = 1;
  double len = 0;
  rt::Point prev(x0, y0);
  for (int k = 1; k <= steps; ++k) {
    rt::Point p = getCubicValue(double(k) / steps, x0, y0, x1, y1, x2, y2, x3, y3);
    len += lineLength(prev.x, prev.y, p.x, p.y);
    prev = p;
  }
  return len;
}

// De Casteljau split that keeps the first part. With t 0.5 on (0,0), (5,10), (10,0) the new
// control is (2.5,5) and the new end (5,5). An omitted t arrives as 0 and means the whole curve.
LineUtil::Quad LineUtil::curveSliceUpTo(double x0, double y0, double cx, double cy, double x1, double y1, double t) {
  if (t == 0) t = 1;
  if (t == 1) return {x0, y0, cx, cy, x1, y1};
  double ncx = x0 + (cx - x0) * t, ncy = y0 + (cy - y0) * t;
  double mx = cx + (x1 - cx) * t, my = cy + (y1 - cy) * t;
  return {x0, y0, ncx, ncy, ncx + (mx - ncx) * t, ncy + (my - ncy) * t};
}

LineUtil::Quad LineUtil::curveSliceFrom(double x0, double y0, double cx, double cy, double x1, double y1, double t) {
  if (t == 0) t = 1;
  if (t == 1) return {x0, y0, cx, cy, x1, y1};
  double ax = x0 + (cx - x0) * t, ay = y0 + (cy - y0) * t;
  double ncx = cx + (x1 - cx) * t, ncy = cy + (y1 - cy) * t;
  return {ax + (ncx - ax) * t, ay + (ncy - ay) * t, ncx, ncy, x1, y1};
}

LineUtil::Quad LineUtil::curveSlice(double x0, double y0, double cx, double cy, double x1, double y1, double t0,
                                    double t1) {
  if (t0 == 0) return curveSliceUpTo(x0, y0, cx, cy, x1, y1, t1);
  if (t1 == 1) return curveSliceFrom(x0, y0, cx, cy, x1, y1, t0);
  // t0 refers to the whole curve but the second cut works on the shortened one, hence the
  // division: for 0.25 to 0.5 the second cut is at 0.5.
  Quad a = curveSliceUpTo(x0, y0, cx, cy, x1, y1, t1);
  return curveSliceFrom(a[0], a[1], a[2], a[3], a[4], a[5], t0 / t1);
}

}  // namespace vela
