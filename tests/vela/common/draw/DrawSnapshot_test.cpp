// What the pens and lines draw, checked on rendered snapshots.
#include <gtest/gtest.h>

#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/common/draw/LineTestUtil.h"
#include "vela/common/draw/CustomGraphics.h"
#include "vela/common/draw/LineInfo.h"

namespace vela {
namespace {

class DrawSnapshot : public parlo::test::RuntimeTest {
protected:
  rt::Shape& addShape() {
    auto s = rt::make<rt::Shape>();
    rt().stage().addChild(s);
    shapes.push_back(s);
    return *s;
  }
  std::uint32_t px(const rt::BitmapDataPtr& b, int x, int y) { return b->getPixel(x, y); }
  std::vector<std::shared_ptr<rt::Shape>> shapes;
};

TEST_F(DrawSnapshot, DashedOutlineShowsDashesAndGaps) {
  rt::Shape& s = addShape();
  CustomGraphicsPtr pen = CustomGraphics::getInstance("dashed", &s.graphics(), 10, 5);
  pen->myLineStyle(3.0, 0xFF0000, 1, false, rt::LineScaleMode::Normal, rt::CapsStyle::None);
  pen->drawRect(10.5, 10.5, 100, 50);
  CustomGraphics::returnInstance(pen);
  auto snap = rt().stage().snapshot();
  struct { int x, y; std::uint32_t c; } cases[] = {
      {15, 10, 0xFF0000}, {22, 10, 0xFFFFFF}, {30, 10, 0xFF0000},  // top: dash 10..20, gap 20..25, dash 25..35
      {110, 18, 0xFF0000}, {110, 13, 0xFFFFFF},                   // right: gap 0..5, dash 5..15
      {60, 35, 0xFFFFFF},                                          // inside: nothing
  };
  for (auto c : cases) EXPECT_EQ(px(snap, c.x, c.y), c.c) << c.x << "," << c.y;
}

TEST_F(DrawSnapshot, ConnectorRoutesAndEndsInAnArrow) {
  rt::Shape& s = addShape();
  auto line = parlo::test::makeLine("connection", parlo::test::boxAnchor("right", 0, 50, 100, 100),
                                    parlo::test::boxAnchor("left", 300, 150, 100, 100), 2, "none", "arraw");
  line->draw(&s.graphics(), true, true);
  // Route: (100,100) -> (200,100) -> (200,200) -> (300,200), arrow of 16 into (300,200).
  auto snap = rt().stage().snapshot();
  EXPECT_EQ(px(snap, 150, 100), 0x000000u);  // first leg
  EXPECT_EQ(px(snap, 200, 150), 0x000000u);  // middle leg
  EXPECT_EQ(px(snap, 295, 200), 0x000000u);  // inside the arrow head
  EXPECT_EQ(px(snap, 287, 202), 0x000000u);  // the head is wider than the stroke near its base
  EXPECT_EQ(px(snap, 287, 205), 0xFFFFFFu);
  EXPECT_EQ(px(snap, 250, 150), 0xFFFFFFu);  // off the route
  EXPECT_EQ(px(snap, 150, 110), 0xFFFFFFu);
}

TEST_F(DrawSnapshot, SpeechBubbleFillReachesItsTip) {
  rt::Shape& s = addShape();
  CustomGraphicsPtr pen = CustomGraphics::getInstance("solid", &s.graphics());
  pen->myBeginFill(0x0000FF);
  pen->drawSpeechBubbleRect(50, 50, 200, 100, 150, 220, 20);
  pen->myEndFill();
  CustomGraphics::returnInstance(pen);
  auto snap = rt().stage().snapshot();
  EXPECT_EQ(px(snap, 150, 100), 0x0000FFu);  // body
  EXPECT_EQ(px(snap, 155, 190), 0x0000FFu);  // tail, below the box
  EXPECT_EQ(px(snap, 120, 190), 0xFFFFFFu);  // beside the tail
  EXPECT_EQ(px(snap, 51, 51), 0xFFFFFFu);    // outside the rounded corner
}

}  // namespace
}  // namespace vela
