#include "vela/common/draw/LineCurve.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/vela/common/draw/DrawTestUtil.h"
#include "tests/vela/common/draw/LineTestUtil.h"
#include "vela/common/draw/LineInfo.h"
#include "vela/common/draw/LineLine.h"
#include "vela/common/draw/LineUtil.h"

namespace vela {
namespace {

using parlo::test::boxAnchor;
using parlo::test::freeAnchor;
using parlo::test::makeLine;
using parlo::test::pathOps;

struct ControlCase {
  rt::Point S;
  const char* fS;
  rt::Point E;
  const char* fE;
  rt::Point c1, c2;
};

TEST(LineCurve, AutomaticControls) {
  const ControlCase cases[] = {
      {{0, 0}, "right", {300, 100}, "left", {100, 0}, {200, 100}},
      {{0, 0}, "bottom", {30, 300}, "top", {0, 100}, {30, 200}},
      {{0, 0}, "", {60, 20}, "", {32, 0}, {28, 20}},
      {{0, 0}, "", {0, -90}, "", {0, -32}, {0, -58}},
  };
  for (const auto& c : cases) {
    auto [c1, c2] = LineCurve::autoControls(c.S, c.fS, c.E, c.fE, 32);
    EXPECT_NEAR(c1.x, c.c1.x, 1e-9);
    EXPECT_NEAR(c1.y, c.c1.y, 1e-9);
    EXPECT_NEAR(c2.x, c.c2.x, 1e-9);
    EXPECT_NEAR(c2.y, c.c2.y, 1e-9);
  }
}

TEST(LineCurve, DrawsTwoQuadraticsThroughTheMiddle) {
  // Right side of a box ending at (0, 0), left side of a box starting at (300, 100).
  auto line = makeLine("curve", boxAnchor("right", -100, -25, 100, 50), boxAnchor("left", 300, 75, 100, 50));
  rt::Graphics g;
  line->draw(&g, true, true);
  ASSERT_EQ(line->pts()->size(), 7u);
  EXPECT_EQ(*(*line->pts())[1], rt::Point(100, 0));
  EXPECT_EQ(*(*line->pts())[2], rt::Point(150, 50));
  EXPECT_EQ(*(*line->pts())[3], rt::Point(200, 100));
  auto ops = pathOps(g);
  EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + 3),
            (std::vector<std::string>{"M 0,0", "C 100,0 150,50", "C 200,100 300,100"}));
  EXPECT_EQ(ops.size(), 6u);  // and the same again as the hit stroke
}

TEST(LineCurve, ArrowCapsTrimTheCurve) {
  rt::Point S(0, 0), E(300, 100);
  auto pts = LineCurve::calcCurveCabPt(S, E, {100, 0}, {200, 100}, "arraw", "none", 2);
  // a = 0.3 x 16 = 4.8 along the first quadratic: start and aim are the same point on the curve.
  EXPECT_EQ(pts[0], pts[5]);
  // The trim is a parameter step of a / L (L the 18-chord length of S, c1, mid).
  double L = LineUtil::curveLength(0, 0, 100, 0, 150, 50);
  rt::Point at = LineUtil::getQuadraticValue(4.8 / L, 0, 0, 100, 0, 150, 50);
  EXPECT_NEAR(pts[0].x, at.x, 1e-9);
  EXPECT_NEAR(pts[0].y, at.y, 1e-9);
  EXPECT_EQ(pts[4], E);
  EXPECT_EQ(pts[6], rt::Point(0, 0));
  // A first quadratic no longer than 4.8: the aim is c1 and the start stays.
  auto tiny = LineCurve::calcCurveCabPt(S, {4, 0}, {1, 0}, {3, 0}, "arraw", "arraw", 2);
  EXPECT_EQ(tiny[0], S);
  EXPECT_EQ(tiny[5], rt::Point(1, 0));
  EXPECT_EQ(tiny[6], rt::Point(3, 0));
}

TEST(LineCurve, AuthorOffsetMakesTheControlFollowItsAnchor) {
  auto line = LineInfo::parse(nlohmann::ordered_json::parse(R"({"type":"curve","lineWidth":2,
    "arrPt":[{"x":0,"y":0},{"x":50,"y":0},{"x":100,"y":50},{"x":150,"y":100},{"x":200,"y":100},
             {"x":0,"y":0},{"x":0,"y":0},{"x":-50,"y":0}],
    "startObj":{"pt":{"x":0,"y":0}},"endObj":{"pt":{"x":200,"y":100}}})"));
  line->changeStart(std::nullopt, std::nullopt, "", rt::Point(10, 10));
  rt::Graphics g;
  line->draw(&g, true, false, true, false);
  const PointList& p = *line->pts();
  ASSERT_EQ(p.size(), 9u);
  EXPECT_EQ(*p[1], rt::Point(60, 10));
  EXPECT_EQ(*p[3], rt::Point(150, 100));
  EXPECT_EQ(*p[7], rt::Point(-50, 0));
  EXPECT_FALSE(p[8]);
  // Bounds count the seven drawn positions (the unused aim points (0, 0) among them), not the offsets.
  EXPECT_DOUBLE_EQ(line->getBounds().x, 0);
  EXPECT_DOUBLE_EQ(line->getBounds().right(), 200);
}

TEST(LineLine, ElbowsOutOfEachSide) {
  auto line = makeLine("line", boxAnchor("right", 0, 25, 100, 50), boxAnchor("left", 300, 125, 100, 50));
  rt::Graphics g;
  line->draw(&g, true, false);
  EXPECT_EQ(pathOps(g), (std::vector<std::string>{"M 100,50", "L 132,50", "L 268,150", "L 300,150"}));
  EXPECT_EQ(*(*line->pts())[0], rt::Point(132, 50));
  EXPECT_EQ(*(*line->pts())[1], rt::Point(268, 150));
  // Free anchors: no elbows, each cap aimed from the other anchor.
  auto free = makeLine("line", freeAnchor(0, 0), freeAnchor(100, 0), 1, "none", "arraw");
  rt::Graphics h;
  free->draw(&h, true, false);
  EXPECT_EQ(pathOps(h).back(), "L 86,0");
  EXPECT_FALSE((*free->pts())[0]);
}

TEST(LineLine, AuthorElbowMovesWithItsEndWhileTheFacingStays) {
  for (bool turn : {false, true}) {
    auto line = makeLine("line", boxAnchor("right", 0, 25, 100, 50), boxAnchor("left", 300, 125, 100, 50));
    rt::Graphics g;
    line->draw(&g, true, false);
    line->setControlPt({150, 20}, false);
    EXPECT_EQ(*(*line->pts())[2], rt::Point(150, 20));
    // Move the start box by (10, 5); turned, its right side faces down.
    rt::Matrix m(1, 0, 0, 1, 10, 30);
    if (turn) m = rt::Matrix(0, 1, -1, 0, 60, 30);
    line->changeStart(rt::Rectangle(0, 0, 100, 50), m, "", std::nullopt);
    line->draw(&g, true, false, true, false);
    const PointList& p = *line->pts();
    if (!turn) {
      EXPECT_EQ(*p[2], rt::Point(160, 25));
      EXPECT_EQ(*p[0], rt::Point(160, 25));
    } else {
      EXPECT_FALSE(p[2]);
      rt::Point S = *line->startObj()->pt();
      EXPECT_EQ(*p[0], rt::Point(S.x, S.y + 32));
    }
  }
}

TEST(LineLine, HitStrokeWidth) {
  for (auto [w, hit] : {std::pair{1u, 4.0}, std::pair{3u, 6.0}}) {
    auto line = makeLine("line", freeAnchor(0, 0), freeAnchor(50, 50), w);
    rt::Graphics g;
    line->draw(&g, true, true);
    EXPECT_DOUBLE_EQ(parlo::test::opOf(g.commands().back()) == parlo::test::Op::EndFill ? 0 : 1, 0);
    double last = 0;
    for (const auto& c : g.commands())
      if (parlo::test::opOf(c) == parlo::test::Op::LineStyle) last = parlo::test::lineOf(c).thickness;
    EXPECT_DOUBLE_EQ(last, hit);
  }
}

}  // namespace
}  // namespace vela
