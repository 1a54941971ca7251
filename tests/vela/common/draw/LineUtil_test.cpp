/*
 * Checks the curve helpers against values that can be worked out by hand, mostly on the quadratic
 * from (0, 0) over (50, 100) to (100, 0). Points are compared exactly, lengths and the two-ended
 * slice within 1e-9. A slice comes back as six numbers: start, control and end point, x before y.
 */
#include "vela/common/draw/LineUtil.h"

#include <gtest/gtest.h>

namespace vela {
namespace {

TEST(LineUtil, BezierValuesClampTheParameter) {
  rt::Point q = LineUtil::getQuadraticValue(1.5, 0, 0, 50, 100, 100, 0);
  EXPECT_DOUBLE_EQ(q.x, 100);
  EXPECT_DOUBLE_EQ(q.y, 0);
  rt::Point c = LineUtil::getCubicValue(1.5, 0, 0, 0, 50, 100, 50, 100, 0);
  EXPECT_DOUBLE_EQ(c.x, 100);
  EXPECT_DOUBLE_EQ(c.y, 0);
  rt::Point mid = LineUtil::getQuadraticValue(0.5, 0, 0, 50, 100, 100, 0);
  // At 0.5 the weights are 0.25, 0.5 and 0.25: x = 0.5 * 50 + 0.25 * 100 = 50.
  EXPECT_DOUBLE_EQ(mid.x, 50);
  EXPECT_DOUBLE_EQ(mid.y, 50);
}

TEST(LineUtil, StraightCurveLengthEqualsChord) {
  // The control point is the middle of the chord, so the length is sqrt(60^2 + 80^2) = 100.
  EXPECT_NEAR(LineUtil::curveLength(0, 0, 30, 40, 60, 80), 100, 1e-9);
  EXPECT_NEAR(LineUtil::cubicCurveLength(0, 0, 10, 0, 20, 0, 30, 0), 30, 1e-9);
  EXPECT_DOUBLE_EQ(LineUtil::lineLength(3, 4), 5);
}

TEST(LineUtil, SlicesKeepTheirEnds) {
  // t = 0 is taken as 1: the whole curve.
  auto whole = LineUtil::curveSliceUpTo(0, 0, 50, 100, 100, 0, 0);
  EXPECT_EQ(whole, (LineUtil::Quad{0, 0, 50, 100, 100, 0}));
  auto up = LineUtil::curveSliceUpTo(0, 0, 50, 100, 100, 0, 0.5);
  EXPECT_DOUBLE_EQ(up[4], 50);
  EXPECT_DOUBLE_EQ(up[5], 50);
  auto from = LineUtil::curveSliceFrom(0, 0, 50, 100, 100, 0, 0.5);
  EXPECT_DOUBLE_EQ(from[0], 50);
  EXPECT_DOUBLE_EQ(from[1], 50);
  EXPECT_DOUBLE_EQ(from[4], 100);
  auto mid = LineUtil::curveSlice(0, 0, 50, 100, 100, 0, 0.25, 0.75);
  rt::Point a = LineUtil::getQuadraticValue(0.25, 0, 0, 50, 100, 100, 0);
  rt::Point b = LineUtil::getQuadraticValue(0.75, 0, 0, 50, 100, 100, 0);
  EXPECT_NEAR(mid[0], a.x, 1e-9);
  EXPECT_NEAR(mid[1], a.y, 1e-9);
  EXPECT_NEAR(mid[4], b.x, 1e-9);
  EXPECT_NEAR(mid[5], b.y, 1e-9);
}

}  // namespace
}  // namespace vela
