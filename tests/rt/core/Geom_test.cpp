// Matrix algebra the display tree relies on: concat order, inversion, transformed bounds.
#include <cmath>

#include "rt/core/Geom.h"
#include "tests/support/TestSupport.h"

namespace {

// M_PI is a rounded value, so a quarter turn leaves tiny remainders instead of zeros; an exact
// comparison would fail.
void expectNear(const rt::Point& p, double x, double y) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
}

TEST(Geom, ConcatAppliesThisThenTheOther) {
  rt::Matrix m;
  m.scale(2, 3);
  m.rotate(M_PI / 2);
  m.translate(10, 20);
  // (1, 1) scaled to (2, 3), turned a quarter to (-3, 2), moved to (7, 22).
  expectNear(m.transformPoint({1, 1}), 7, 22);
  rt::Matrix box;
  // One call has to give the same scale, turn, move order as the three separate steps.
  box.createBox(2, 3, M_PI / 2, 10, 20);
  expectNear(box.transformPoint({1, 1}), 7, 22);
  // The delta form leaves the translation out: (7, 22) less (10, 20) is (-3, 2).
  expectNear(m.deltaTransformPoint({1, 1}), -3, 2);
}

TEST(Geom, InverseUndoesAndSingularCollapses) {
  rt::Matrix m(1.5, 0.5, -0.25, 2, 30, -7);
  rt::Matrix inv = m.inverted();
  for (rt::Point p : {rt::Point{0, 0}, rt::Point{3, -4}, rt::Point{100, 50}}) {
    rt::Point back = inv.transformPoint(m.transformPoint(p));
    expectNear(back, p.x, p.y);
  }
  // The determinant is 1 * 4 - 2 * 2 = 0, so no inverse exists; the translation is zeroed too.
  rt::Matrix singular(1, 2, 2, 4, 5, 5);
  singular.invert();
  EXPECT_EQ(singular, rt::Matrix(0, 0, 0, 0, 0, 0));
}

TEST(Geom, TransformedRectIsTheBoundingBoxOfTheCorners) {
  rt::Matrix m;
  m.rotate(M_PI / 4);
  rt::Rectangle r = m.transformRect({0, 0, 10, 10});
  // Corner (0, 10) turns to x = -10/√2 and (10, 0) to +10/√2, hence the width of 20/√2.
  EXPECT_NEAR(r.x, -10 / std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(r.width, 20 / std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(r.y, 0, 1e-9);
  EXPECT_NEAR(r.height, 20 / std::sqrt(2.0), 1e-9);
  // A rectangle with zero width is empty despite its height of 5, so it must not pull the union
  // towards the origin.
  EXPECT_TRUE(rt::Rectangle(0, 0, 0, 5).unite({1, 1, 2, 2}) == rt::Rectangle(1, 1, 2, 2));
  EXPECT_TRUE(rt::Rectangle(0, 0, 4, 4).intersection({5, 5, 1, 1}).isEmpty());
}

}  // namespace
