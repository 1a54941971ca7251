/*
 * Pins the numeric conventions of GeomUtil: where angles start and which way they grow, what
 * degenerate input gives, and how boxes are fitted, compared and intersected. Most checks compare
 * with values worked out by hand, within a small tolerance where trigonometry is involved. The
 * balloon tests draw into a bare Graphics and inspect its recorded commands, so they need no
 * rendering.
 */
#include "vela/common/util/GeomUtil.h"

#include <gtest/gtest.h>

#include <cmath>

#include "rt/display/Graphics.h"

using vela::GeomUtil;
constexpr double PI = 3.14159265358979323846;

TEST(GeomUtil, AngleConventions) {
  // radian is 0 towards +x and grows towards +y; down is 0 towards +y and grows the same way, so
  // it is radian less a quarter turn, wrapped into one turn. For (10, 0) that is 0 - PI / 2, which
  // becomes 3 PI / 2.
  struct { double x, y, radian, down; } cases[] = {
      {1, 1, PI / 4, 7 * PI / 4}, {-1, -1, 5 * PI / 4, 3 * PI / 4}, {0, -5, 3 * PI / 2, PI},
      {0, 10, PI / 2, 0}, {-10, 0, PI, PI / 2}, {10, 0, 0, 3 * PI / 2},
  };
  for (auto& c : cases) {
    EXPECT_NEAR(GeomUtil::getRadian({0, 0}, {c.x, c.y}), c.radian, 1e-12) << c.x << "," << c.y;
    // The arguments are the other way round here: the outer point first, the centre second.
    EXPECT_NEAR(GeomUtil::getRadianForDown({c.x, c.y}, {0, 0}), c.down, 1e-12) << c.x << "," << c.y;
  }
  // Two equal points have no direction: getRadian says so with NaN, while getRadianForDown gives
  // 0.
  EXPECT_TRUE(std::isnan(GeomUtil::getRadian({3, 3}, {3, 3})));
  EXPECT_EQ(GeomUtil::getRadianForDown({3, 3}, {3, 3}), 0);
  // The gap is taken the short way across zero, 0.1 on either side of it.
  EXPECT_NEAR(GeomUtil::radianGap(0.1, 2 * PI - 0.1), 0.2, 1e-12);
  EXPECT_NEAR(GeomUtil::radianGap(0, PI), PI, 1e-12);
}

TEST(GeomUtil, GravityQuadrantsAndAxes) {
  EXPECT_NEAR(GeomUtil::getGravity(1, 1, 0), PI / 4, 1e-12);
  EXPECT_NEAR(GeomUtil::getGravity(-1, 1, 0), 7 * PI / 4, 1e-12);
  EXPECT_NEAR(GeomUtil::getGravity(-1, -1, 0), 5 * PI / 4, 1e-12);
  EXPECT_NEAR(GeomUtil::getGravity(1, -1, 0), 3 * PI / 4, 1e-12);
  EXPECT_EQ(GeomUtil::getGravity(0, -1, 0), 0);
  EXPECT_NEAR(GeomUtil::getGravity(-1, 0, 0), PI / 2, 1e-12);
  EXPECT_TRUE(std::isnan(GeomUtil::getGravity(0, 0, 1)));
  // x is 0.5 and y about 0.866, with squares 0.25 and 0.75; their ratio is the 1/3. The expected
  // angle is about 0.322, not the PI / 6 that a plain x / y would give.
  EXPECT_NEAR(GeomUtil::getGravity(std::sin(PI / 6), std::cos(PI / 6), 0), std::atan(1.0 / 3), 1e-12);
}

TEST(GeomUtil, BoundsAndIntersections) {
  rt::Matrix rot;
  rot.rotate(PI / 2);
  rt::Rectangle b = GeomUtil::getBoundsAfterTransformation({0, 0, 10, 20}, &rot);
  // A quarter turn takes (x, y) to (-y, x), so the corner (10, 20) lands on (-20, 10) and the
  // sides swap.
  EXPECT_NEAR(b.x, -20, 1e-9);
  EXPECT_NEAR(b.y, 0, 1e-9);
  EXPECT_NEAR(b.width, 20, 1e-9);
  EXPECT_NEAR(b.height, 10, 1e-9);
  rt::Rectangle same = GeomUtil::getBoundsAfterTransformation({1, 2, 3, 4}, nullptr);
  EXPECT_EQ(same, rt::Rectangle(1, 2, 3, 4));
  auto p = GeomUtil::getInterSectionPoint(0, 0, 10, 10, 0, 10, 10, 0);
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->x, 5, 1e-12);
  EXPECT_NEAR(p->y, 5, 1e-12);
  // Both lines have slope 1, so they are parallel and there is no point.
  EXPECT_FALSE(GeomUtil::getInterSectionPoint(0, 0, 1, 1, 0, 1, 1, 2));
  // Lines are infinite: a vertical line through heights 0 and 100 reads another line at x = 30.
  auto q = GeomUtil::getInterSectionPoint(30, 0, 30, 100, 0, 0, 10, 5);
  ASSERT_TRUE(q);
  EXPECT_NEAR(q->y, 15, 1e-12);
}

TEST(GeomUtil, FitMatrix) {
  rt::Matrix c = GeomUtil::getFitInfo(200, 100, 100, 100, "contain");
  // The smaller of 100 / 200 and 100 / 100 is the scale. The height becomes 50, which leaves (100
  // - 50) / 2 = 25 above.
  EXPECT_DOUBLE_EQ(c.a, 0.5);
  EXPECT_DOUBLE_EQ(c.ty, 25);
  EXPECT_DOUBLE_EQ(c.tx, 0);
  rt::Matrix p = GeomUtil::getFitInfo(200, 100, 100, 100, "paper");
  EXPECT_DOUBLE_EQ(p.a, 1);
  // At scale 1 the width stays 200 and overhangs by 50 on each side.
  EXPECT_DOUBLE_EQ(p.tx, -50);
  EXPECT_EQ(GeomUtil::getFitInfo(50, 50, 100, 100, "contain"), rt::Matrix(1, 0, 0, 1, 25, 25));  // centred, never enlarged
}

namespace {
template <class Command>
int countOps(const rt::Graphics& g) {
  int n = 0;
  for (auto& c : g.commands()) n += std::holds_alternative<Command>(c);
  return n;
}
// Looks only at the end points of straight lines, so a point reached by a curve is not found.
bool touches(const rt::Graphics& g, double x, double y) {
  for (auto& c : g.commands())
    if (auto* l = std::get_if<rt::draw::LineTo>(&c); l && std::abs(l->x - x) < 1e-9 && std::abs(l->y - y) < 1e-9)
      return true;
  return false;
}
}  // namespace

TEST(GeomUtil, BalloonTail) {
  rt::Graphics plain;
  GeomUtil::drawBalloon(plain, 0, 0, 100, 60, 50, 30, 10);
  EXPECT_EQ(countOps<rt::draw::CurveTo>(plain), 8);  // four rounded corners, no tail
  EXPECT_FALSE(touches(plain, 50, 30));

  rt::Graphics below;
  GeomUtil::drawBalloon(below, 0, 0, 100, 60, 30, 120, 10);
  EXPECT_TRUE(touches(below, 30, 120));        // tail on the bottom edge
  EXPECT_TRUE(touches(below, 30, 60));         // its base starts at the tip's x
  EXPECT_TRUE(touches(below, 50, 60));         // and is 20 wide (max(20, 100 * 0.2))

  rt::Graphics corner;
  GeomUtil::drawBalloon(corner, 0, 0, 100, 60, 95, 55, 10);  // 5 inside the corner on its diagonal
  // Two curves fewer than the plain balloon: the tail takes the place of one rounded corner.
  EXPECT_EQ(countOps<rt::draw::CurveTo>(corner), 6);
  EXPECT_TRUE(touches(corner, 95, 55));

  rt::Graphics diagonal;
  GeomUtil::drawBalloon(diagonal, 0, 0, 100, 60, 110, 70, 0);  // on the diagonal, r = 0: no tail
  EXPECT_FALSE(touches(diagonal, 110, 70));
}

TEST(GeomUtil, SmallHelpers) {
  // Position 9 is flush right, 100 - 10 = 90, and position 5 is centred, (50 - 10) / 2 = 20.
  EXPECT_EQ(GeomUtil::getPosPoint(9, 10, 10, 100, 50).x, 90);
  EXPECT_EQ(GeomUtil::getPosPoint(5, 10, 10, 100, 50).y, 20);
  EXPECT_EQ(GeomUtil::getPosPoint(0, 10, 10, 100, 50).x, 0);
  rt::Point cu = GeomUtil::getCloseUpEndPt("3", 100, 50, 1);
  EXPECT_EQ(cu.x, 0);
  EXPECT_EQ(cu.y, -50);
  EXPECT_EQ(GeomUtil::point2Rect({5, 1}, {1, 4}), rt::Rectangle(1, 1, 4, 3));
  rt::Rectangle a(0, 0, 10, 10), b(0.4, 0.5, 10, 10), c(0, -0.5, 10, 10);
  // The sign matters at one half: 0 - 0.5 = -0.5 still counts as no difference, while 0 - (-0.5) =
  // 0.5 does not.
  EXPECT_TRUE(GeomUtil::isSimilarRect(&a, &b));
  EXPECT_FALSE(GeomUtil::isSimilarRect(&a, &c));  // a difference of 0.5 rounds to 1
  EXPECT_FALSE(GeomUtil::isSameRect(&a, &b));
  EXPECT_FALSE(GeomUtil::isSameRect(&a, nullptr));
}
