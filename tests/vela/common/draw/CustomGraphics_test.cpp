#include "vela/common/draw/CustomGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "rt/display/Graphics.h"
#include "tests/vela/common/draw/DrawTestUtil.h"
#include "vela/common/draw/DashedLine.h"

namespace vela {
namespace {

using parlo::test::countOps;
using parlo::test::Op;
using parlo::test::pathOps;
using parlo::test::strokedLength;
using parlo::test::strokes;

DashedLine& dashed(const CustomGraphicsPtr& p) { return static_cast<DashedLine&>(*p); }

TEST(CustomGraphics, EveryStyleButDashedLendsTheSolidPen) {
  rt::Graphics g;
  for (const char* s : {"solid", "dotted", "double", "none", "groovy", ""}) {
    CustomGraphicsPtr pen = CustomGraphics::getInstance(s, &g);
    EXPECT_EQ(pen->style(), "solid") << s;
    EXPECT_EQ(pen->target(), &g);
    CustomGraphics::returnInstance(pen);
    EXPECT_EQ(pen->target(), nullptr);
  }
  CustomGraphicsPtr d = CustomGraphics::getInstance("dashed", &g);
  EXPECT_EQ(d->style(), "dashed");
  CustomGraphics::returnInstance(d);
}

TEST(CustomGraphics, ABusySharedPenLendsASecondPenWithItsOwnPhase) {
  rt::Graphics g1, g2;
  CustomGraphicsPtr a = CustomGraphics::getInstance("dashed", &g1, 10, 5);
  a->myMoveTo(0, 0);
  a->myLineTo(4, 0);  // 6 of the first dash left
  CustomGraphicsPtr b = CustomGraphics::getInstance("dashed", &g2, 10, 5);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(b->target(), &g2);
  EXPECT_EQ(a->target(), &g1);
  EXPECT_DOUBLE_EQ(dashed(a).overflow(), 6);
  EXPECT_DOUBLE_EQ(dashed(b).overflow(), 0);
  CustomGraphics::returnInstance(b);
  CustomGraphics::returnInstance(a);
  // The shared pen is lent again once free, with a fresh phase.
  CustomGraphicsPtr c = CustomGraphics::getInstance("dashed", &g2, 10, 5);
  EXPECT_EQ(c.get(), a.get());
  EXPECT_DOUBLE_EQ(dashed(c).overflow(), 0);
  EXPECT_TRUE(dashed(c).isLine());
  CustomGraphics::returnInstance(c);
}

struct DashCase {
  double dash, gap;
  int strokeCount;
  double stroked;
  bool endsInDash;
  double overflow;
};

// Named by its pattern: printed as bytes, the padding would give the case a different name in
// every build.
void PrintTo(const DashCase& c, std::ostream* os) { *os << c.dash << " on, " << c.gap << " off"; }

class DashedRect : public ::testing::TestWithParam<DashCase> {};

TEST_P(DashedRect, PhaseRunsRoundTheCorners) {
  const DashCase& c = GetParam();
  rt::Graphics g;
  CustomGraphicsPtr pen = CustomGraphics::getInstance("dashed", &g, c.dash, c.gap);
  pen->drawRect(0, 0, 100, 50);
  EXPECT_EQ(int(strokes(g).size()), c.strokeCount);
  EXPECT_NEAR(strokedLength(g), c.stroked, 1e-9);
  EXPECT_EQ(dashed(pen).isLine(), c.endsInDash);
  EXPECT_NEAR(dashed(pen).overflow(), c.overflow, 1e-9);
  CustomGraphics::returnInstance(pen);
}

INSTANTIATE_TEST_SUITE_P(Patterns, DashedRect,
                         ::testing::Values(
                             // 100 = 6 x 15 + 10: every side ends on a stretch boundary; the last gap
                             // closes at the start point and a dash comes next.
                             DashCase{10, 5, 20, 200, true, 0},
                             // 300 = 18 x 16 + 12: stretches carry over the corners, and 4 of a gap is
                             // left for the next call.
                             DashCase{10, 6, 21, 190, false, 4}));

TEST(DashedLine, UnfinishedStretchesCarryIntoTheNextSideAndCall) {
  rt::Graphics g;
  CustomGraphicsPtr pen = CustomGraphics::getInstance("dashed", &g, 10, 6);
  pen->drawRect(0, 0, 100, 50);
  auto s = strokes(g);
  // The top side ends with 4 of a dash; the right side starts with the 6 that remain.
  EXPECT_DOUBLE_EQ(s[6].x0, 96);
  EXPECT_DOUBLE_EQ(s[6].x1, 100);
  EXPECT_DOUBLE_EQ(s[7].y0, 0);
  EXPECT_DOUBLE_EQ(s[7].y1, 6);
  // The next call goes on with the 4 of a gap left over.
  g.clear();
  pen->myLineTo(10, 0);
  ASSERT_EQ(strokes(g).size(), 1u);
  EXPECT_DOUBLE_EQ(strokes(g)[0].x0, 4);
  EXPECT_DOUBLE_EQ(strokes(g)[0].x1, 10);
  CustomGraphics::returnInstance(pen);
}

TEST(DashedLine, ASegmentShorterThanTheRestOfAStretchOnlyReducesIt) {
  rt::Graphics g;
  CustomGraphicsPtr pen = CustomGraphics::getInstance("dashed", &g, 10, 5);
  pen->myMoveTo(0, 0);
  pen->myLineTo(4, 0);
  pen->myLineTo(6, 0);
  EXPECT_DOUBLE_EQ(dashed(pen).overflow(), 4);
  EXPECT_TRUE(dashed(pen).isLine());
  EXPECT_NEAR(strokedLength(g), 6, 1e-12);
  g.clear();
  pen->myLineTo(14, 0);  // the 4 left of the dash, then 4 of the gap
  pen->myLineTo(15, 0);  // the last 1 of the gap: nothing drawn
  EXPECT_EQ(pathOps(g), (std::vector<std::string>{"L 10,0", "M 14,0", "M 15,0"}));
  EXPECT_TRUE(dashed(pen).isLine());  // the gap ended exactly at 15: a dash comes next
  EXPECT_DOUBLE_EQ(dashed(pen).overflow(), 0);
  CustomGraphics::returnInstance(pen);
}

TEST(DashedLine, ZeroPeriodDrawsSolidAndAlwaysEnds) {
  rt::Graphics g;
  // A line without "lineWidth" gets dash and gap 3 x 0.
  CustomGraphicsPtr pen = CustomGraphics::getInstance("dashed", &g, 0, 0);
  pen->drawRect(0, 0, 10, 10);
  EXPECT_EQ(pathOps(g), (std::vector<std::string>{"M 0,0", "L 10,0", "L 10,10", "L 0,10", "L 0,0"}));
  g.clear();
  pen->myCurveTo(20, 0, 20, 20);
  EXPECT_EQ(countOps(g, Op::CurveTo), 1);
  CustomGraphics::returnInstance(pen);

  // Negative lengths and astronomically many periods also end, drawn solid.
  for (auto [dash, gap] : {std::pair{-3.0, 1.0}, std::pair{0.001, 0.001}}) {
    rt::Graphics h;
    CustomGraphicsPtr p = CustomGraphics::getInstance("dashed", &h, dash, gap);
    p->myMoveTo(0, 0);
    p->myLineTo(1e12, 0);
    EXPECT_EQ(pathOps(h), (std::vector<std::string>{"M 0,0", "L 1e+12,0"}));
    CustomGraphics::returnInstance(p);
  }
}

TEST(DashedLine, ZeroLengthCurveDrawsNothingAndKeepsThePhase) {
  rt::Graphics g;
  CustomGraphicsPtr pen = CustomGraphics::getInstance("dashed", &g, 10, 5);
  pen->myMoveTo(5, 5);
  pen->myLineTo(8, 5);
  g.clear();
  pen->myCurveTo(8, 5, 8, 5);
  pen->myCubicCurveTo(8, 5, 8, 5, 8, 5);
  pen->myLineTo(8, 5);
  EXPECT_TRUE(strokes(g).empty());
  EXPECT_DOUBLE_EQ(dashed(pen).overflow(), 7);
  CustomGraphics::returnInstance(pen);
}

TEST(DashedLine, CurvesAreDashedInChords) {
  rt::Graphics g;
  CustomGraphicsPtr pen = CustomGraphics::getInstance("dashed", &g, 10, 5);
  pen->myMoveTo(0, 0);
  pen->myCurveTo(50, 0, 100, 0);  // a straight curve of length 100
  EXPECT_EQ(countOps(g, Op::CurveTo), 0);
  auto s = strokes(g);
  ASSERT_EQ(s.size(), 7u);
  EXPECT_NEAR(s[1].x0, 15, 1e-9);
  EXPECT_NEAR(s[1].x1, 25, 1e-9);
  EXPECT_NEAR(s[6].x1, 100, 1e-9);
  EXPECT_FALSE(dashed(pen).isLine());
  g.clear();
  pen->myCubicCurveTo(110, 0, 120, 0, 130, 0);  // 5 of gap, then dashes from 105
  ASSERT_FALSE(strokes(g).empty());
  EXPECT_NEAR(strokes(g)[0].x0, 105, 1e-9);
  CustomGraphics::returnInstance(pen);
}

TEST(CustomGraphics, RoundRectCapsItsRadius) {
  rt::Graphics g;
  CustomGraphicsPtr pen = CustomGraphics::getInstance("solid", &g);
  pen->drawRoundRect(0, 0, 40, 100, 30);
  auto ops = pathOps(g);
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(ops[0], "M 0,20");
  EXPECT_EQ(ops[1], "L 0,80");
  EXPECT_EQ(countOps(g, Op::CurveTo), 8);
  g.clear();
  pen->drawRoundRect(0, 0, 40, 100, 0);
  EXPECT_EQ(pathOps(g), (std::vector<std::string>{"M 0,0", "L 40,0", "L 40,100", "L 0,100", "L 0,0"}));
  CustomGraphics::returnInstance(pen);
}

bool contains(const std::vector<std::string>& ops, const std::vector<std::string>& run) {
  return std::search(ops.begin(), ops.end(), run.begin(), run.end()) != ops.end();
}

TEST(CustomGraphics, SpeechBubbleRectPointers) {
  rt::Graphics g;
  CustomGraphicsPtr pen = CustomGraphics::getInstance("solid", &g);
  // Tip below the bottom centre: a pointer on the bottom side, base from 70 back to 50.
  pen->drawSpeechBubbleRect(0, 0, 100, 50, 50, 80, 10);
  EXPECT_EQ(pathOps(g)[0], "M 100,40");
  EXPECT_TRUE(contains(pathOps(g), {"L 70,50", "L 50,80", "L 50,50", "L 10,50"}));
  EXPECT_EQ(countOps(g, Op::CurveTo), 8);
  // Tip beyond the bottom-right corner on its diagonal: that corner's arc becomes two lines.
  g.clear();
  pen->drawSpeechBubbleRect(0, 0, 100, 50, 110, 60, 10);
  auto ops = pathOps(g);
  EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + 3),
            (std::vector<std::string>{"M 100,40", "L 110,60", "L 90,50"}));
  EXPECT_EQ(countOps(g, Op::CurveTo), 6);
  // Tip inside: a plain rounded rectangle.
  g.clear();
  pen->drawSpeechBubbleRect(0, 0, 100, 50, 50, 25, 10);
  EXPECT_EQ(countOps(g, Op::CurveTo), 8);
  EXPECT_EQ(countOps(g, Op::LineTo), 4);
  CustomGraphics::returnInstance(pen);
}

TEST(CustomGraphics, SpeechBubbleRectRadiusIsHeldToHalfTheSmallerSide) {
  rt::Graphics g;
  CustomGraphicsPtr pen = CustomGraphics::getInstance("solid", &g);
  pen->drawSpeechBubbleRect(0, 0, 100, 40, 50, 90, 50);
  auto ops = pathOps(g);
  EXPECT_EQ(ops[0], "M 100,20");  // r = 20, not 50
  // The pointer base stays between the corners: 20 wide starting at the tip's x.
  EXPECT_TRUE(contains(ops, {"L 70,40", "L 50,90", "L 50,40"}));
  for (const auto& c : g.commands())
    for (double v : parlo::test::valuesOf(c)) EXPECT_TRUE(std::isfinite(v));
  CustomGraphics::returnInstance(pen);
}

TEST(CustomGraphics, EllipsesAndBubbleEllipses) {
  rt::Graphics g;
  CustomGraphicsPtr pen = CustomGraphics::getInstance("solid", &g);
  pen->drawEllipse(0, 0, 100, 60);
  EXPECT_EQ(pathOps(g)[0], "M 100,30");
  EXPECT_EQ(countOps(g, Op::CurveTo), 24);
  EXPECT_EQ(pathOps(g).back(), "C 99.996,26.051 100,30");
  struct { double w, h; int arcs; } cases[] = {{100, 60, 12}, {50, 50, 8}, {300, 10, 20}};
  for (auto c : cases) {
    g.clear();
    pen->drawSpeechBubbleEllipse(0, 0, c.w, c.h, c.w + 40, c.h / 2);
    auto ops = pathOps(g);
    EXPECT_EQ(countOps(g, Op::CurveTo), c.arcs - 1) << c.w << "x" << c.h;
    EXPECT_EQ(ops.front(), "M " + parlo::test::num(c.w + 40) + "," + parlo::test::num(c.h / 2));
    EXPECT_EQ(ops.back(), "L " + parlo::test::num(c.w + 40) + "," + parlo::test::num(c.h / 2));
  }
  // A tip at the centre has no direction: a plain ellipse.
  g.clear();
  pen->drawSpeechBubbleEllipse(0, 0, 100, 60, 50, 30);
  EXPECT_EQ(countOps(g, Op::CurveTo), 24);
  CustomGraphics::returnInstance(pen);
}

TEST(CustomGraphics, ForwardsStyleAndFillCalls) {
  rt::Graphics g;
  CustomGraphicsPtr pen = CustomGraphics::getInstance("dashed", &g, 4, 2);
  pen->myLineStyle(2.0, 0xFF0000, 0.5, true, rt::LineScaleMode::None, rt::CapsStyle::None, rt::JointStyle::Miter);
  pen->myBeginFill(0x00FF00, 0.25);
  pen->myEndFill();
  ASSERT_EQ(g.commands().size(), 3u);
  ASSERT_EQ(parlo::test::opOf(g.commands()[0]), Op::LineStyle);
  const auto ls = parlo::test::lineOf(g.commands()[0]);
  EXPECT_DOUBLE_EQ(ls.thickness, 2);
  EXPECT_EQ(ls.color, 0xFF0000u);
  EXPECT_EQ(ls.caps, rt::CapsStyle::None);
  EXPECT_EQ(ls.joints, rt::JointStyle::Miter);
  ASSERT_EQ(parlo::test::opOf(g.commands()[1]), Op::BeginFill);
  EXPECT_EQ(std::get<rt::draw::BeginFill>(g.commands()[1]).color, 0x00FF00u);
  EXPECT_EQ(parlo::test::opOf(g.commands()[2]), Op::EndFill);
  CustomGraphics::returnInstance(pen);
}

}  // namespace
}  // namespace vela
