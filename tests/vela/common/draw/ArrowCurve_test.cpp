// The curved arrow: its controls, its head, and the arrow between two objects on the stage.
#include <gtest/gtest.h>

#include <cmath>

#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/common/draw/DrawTestUtil.h"
#include "vela/common/draw/CustomGraphics.h"

namespace vela {
namespace {

using parlo::test::Op;
using parlo::test::pathOps;

struct ArrowCase {
  rt::Point from, to;
  double size;
  const char* curve;  // the stroked cubic
  rt::Point c2;       // its second control, toward which the head turns
};

TEST(ArrowCurve, ControlsBowToOneSideAndTheHeadFollowsTheCurve) {
  const ArrowCase cases[] = {
      // Long enough: controls at a quarter and three quarters, `size` to the left of travel.
      {{10, 20}, {110, 20}, 10, "B 35,10 85,10 110,20", {85, 10}},
      // Turned with the direction of travel (straight down).
      {{0, 0}, {0, 100}, 10, "B 10,25 10,75 0,100", {10, 75}},
      // Short (d <= 3 size / 4, the limit included): the controls reach out beyond both ends.
      {{0, 0}, {0, 5}, 10, "B 10,-12.5 10,17.5 0,5", {10, 17.5}},
      {{0, 0}, {30, 0}, 40, "B -50,-40 80,-40 30,0", {80, -40}},
      // Both points the same: no turn.
      {{5, 5}, {5, 5}, 8, "B -5,-3 15,-3 5,5", {15, -3}},
  };
  for (const auto& c : cases) {
    rt::Graphics g;
    CustomGraphics::drawArrowCurveByPt(&g, c.from, c.to, c.size, 0xFF0000, 0x0000FF);
    const auto& cmds = g.commands();
    const Op order[] = {Op::LineStyle, Op::MoveTo,    Op::CubicCurveTo, Op::EndFill, Op::LineStyle, Op::BeginFill,
                        Op::MoveTo,    Op::LineTo,    Op::LineTo,       Op::LineTo,  Op::EndFill};
    ASSERT_EQ(cmds.size(), std::size(order)) << c.curve;
    for (std::size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(parlo::test::opOf(cmds[i]), order[i]) << c.curve << " " << i;
    auto ops = pathOps(g);
    EXPECT_EQ(ops[0], "M " + parlo::test::num(c.from.x) + "," + parlo::test::num(c.from.y));
    EXPECT_EQ(ops[1], c.curve);
    for (int i : {0, 4}) {
      const auto& st = parlo::test::lineOf(cmds[i]);
      EXPECT_DOUBLE_EQ(st.thickness, 1);
      EXPECT_EQ(st.color, 0xFF0000u);
      EXPECT_DOUBLE_EQ(st.alpha, 1);
      EXPECT_TRUE(st.pixelHinting);
      EXPECT_EQ(st.scaleMode, rt::LineScaleMode::None);
    }
    const auto& fill = std::get<rt::draw::BeginFill>(cmds[5]);
    EXPECT_EQ(fill.color, 0x0000FFu);
    EXPECT_DOUBLE_EQ(fill.alpha, 1);
    // The head: a closed triangle from the tip, its base size/2.5 back toward the second
    // control and size/4 wide.
    rt::Point tip(parlo::test::valuesOf(cmds[6])[0], parlo::test::valuesOf(cmds[6])[1]), h1(parlo::test::valuesOf(cmds[7])[0], parlo::test::valuesOf(cmds[7])[1]), h2(parlo::test::valuesOf(cmds[8])[0], parlo::test::valuesOf(cmds[8])[1]);
    EXPECT_EQ(tip, c.to);
    EXPECT_EQ(rt::Point(parlo::test::valuesOf(cmds[9])[0], parlo::test::valuesOf(cmds[9])[1]), c.to);
    rt::Point axis = c.c2 - c.to;
    axis = axis * (1 / axis.length());
    rt::Point mid = (h1 + h2) * 0.5, back = c.to + axis * (c.size / 2.5);
    EXPECT_NEAR(mid.x, back.x, 1e-9) << c.curve;
    EXPECT_NEAR(mid.y, back.y, 1e-9) << c.curve;
    EXPECT_NEAR(rt::Point::distance(h1, h2), c.size / 4, 1e-9) << c.curve;
  }
  CustomGraphics::drawArrowCurveByPt(nullptr, {0, 0}, {10, 10}, 5, 0, 0);  // no target: nothing, no fault
}

class ArrowBetweenObjects : public parlo::test::RuntimeTest {
protected:
  std::shared_ptr<rt::Sprite> box(double x, double y) {
    auto s = rt::make<rt::Sprite>();
    s->graphics().beginFill(0xCCCCCC);
    s->graphics().drawRect(0, 0, 40, 20);
    s->graphics().endFill();
    s->setPosition(x, y);
    return s;
  }
};

TEST_F(ArrowBetweenObjects, JoinsTheCentresInTheShapesSpace) {
  auto a = box(100, 100), b = box(300, 100), away = box(0, 0);
  rt().stage().addChild(a);
  rt().stage().addChild(b);
  auto shape = rt::make<rt::Shape>();
  shape->setPosition(50, 0);
  rt().stage().addChild(shape);
  // Centres (120, 110) and (320, 110) on the stage, (70, 110) and (270, 110) in the shape.
  CustomGraphics::drawArrowCurve(shape.get(), a.get(), b.get(), 50, 0, 0);
  auto ops = pathOps(shape->graphics());
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(ops[0], "M 70,110");
  EXPECT_EQ(ops[1], "B 120,60 220,60 270,110");

  // Nothing for an object off the stage, or for one object with itself.
  struct { rt::DisplayObject* from; rt::DisplayObject* to; } none[] = {
      {a.get(), away.get()}, {away.get(), b.get()}, {a.get(), a.get()}, {nullptr, b.get()}};
  for (auto c : none) {
    shape->graphics().clear();
    CustomGraphics::drawArrowCurve(shape.get(), c.from, c.to, 50, 0, 0);
    EXPECT_TRUE(shape->graphics().empty());
  }
  CustomGraphics::drawArrowCurve(nullptr, a.get(), b.get(), 50, 0, 0);
}

TEST_F(ArrowBetweenObjects, SnapshotShowsTheBowAndTheFilledHead) {
  auto shape = rt::make<rt::Shape>();
  rt().stage().addChild(shape);
  const rt::Point from(20, 100), to(220, 100);
  CustomGraphics::drawArrowCurveByPt(&shape->graphics(), from, to, 40, 0xFF0000, 0x0000FF);
  auto snap = rt().stage().snapshot();
  // The curve rises to y = 70 half way (both controls 40 above the chord). The stroke is a
  // hinted 1-pixel line, so its points lie on pixel centres: it fills row 70 alone (it used
  // to straddle rows 69 and 70, half red each).
  EXPECT_EQ(snap->getPixel(120, 70), 0xFF0000u);
  EXPECT_EQ(snap->getPixel(120, 69), 0xFFFFFFu);
  EXPECT_EQ(snap->getPixel(120, 71), 0xFFFFFFu);
  EXPECT_EQ(snap->getPixel(120, 67), 0xFFFFFFu);
  EXPECT_EQ(snap->getPixel(120, 72), 0xFFFFFFu);
  EXPECT_EQ(snap->getPixel(120, 100), 0xFFFFFFu);  // the chord itself is not drawn
  EXPECT_EQ(snap->getPixel(120, 60), 0xFFFFFFu);
  // Inside the head, beside its axis (which points at the second control, (170, 60)).
  rt::Point axis = rt::Point(170, 60) - to;
  axis = axis * (1 / axis.length());
  rt::Point side(-axis.y, axis.x);
  rt::Point in = to + axis * 13 + side * 2;
  EXPECT_EQ(snap->getPixel(int(in.x), int(in.y)), 0x0000FFu);
  rt::Point out = to + axis * 13 + side * 8;
  EXPECT_EQ(snap->getPixel(int(out.x), int(out.y)), 0xFFFFFFu);
}

}  // namespace
}  // namespace vela
