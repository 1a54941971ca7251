#include "vela/common/draw/LineInfo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

#include "rt/core/Trace.h"
#include "tests/vela/common/draw/DrawTestUtil.h"
#include "tests/vela/common/draw/LineTestUtil.h"
#include "vela/common/draw/CapUtil.h"
#include "vela/common/draw/LineStraight.h"

namespace vela {
namespace {

using parlo::test::boxAnchor;
using parlo::test::freeAnchor;
using parlo::test::makeLine;
using parlo::test::Op;
using parlo::test::pathOps;
using Json = nlohmann::ordered_json;

TEST(LineInfo, ParsesADescription) {
  Json d = Json::parse(R"({"type":"connection","lineWidth":2.7,"lineColor":16711680,"lineStyle":"dashed",
    "startCap":"arraw","endCap":"circle","settedPoints":true,
    "arrPt":[{"x":1,"y":2},null,{"x":3.5,"y":-4}],
    "startObj":{"dir":"right","pt":{"x":10,"y":20},"id":"a"},"endObj":{"dir":"left","pt":{"x":30,"y":40}}})");
  auto line = LineInfo::parse(d);
  EXPECT_EQ(line->type(), "connection");
  EXPECT_EQ(line->lineWidth(), 2u);
  EXPECT_EQ(line->lineColor(), 0xFF0000u);
  EXPECT_EQ(line->lineStyle(), "dashed");
  EXPECT_EQ(line->startCap(), "arraw");
  EXPECT_EQ(line->endCap(), "circle");
  EXPECT_TRUE(line->settedPoints());
  ASSERT_TRUE(line->pts());
  ASSERT_EQ(line->pts()->size(), 3u);
  EXPECT_FALSE((*line->pts())[1]);
  EXPECT_EQ(*(*line->pts())[2], rt::Point(3.5, -4));
  // Anchors read from a description are free until re-anchored to a box.
  EXPECT_EQ(line->startObj()->dir(), "right");
  EXPECT_EQ(*line->startObj()->pt(), rt::Point(10, 20));
  EXPECT_EQ(line->startObj()->getDirection(), "");
  // Without a description: two free anchors at the origin, no type.
  auto empty = LineInfo::parse(Json());
  EXPECT_TRUE(empty->valid());
  EXPECT_EQ(*empty->endObj()->pt(), rt::Point(0, 0));
  EXPECT_EQ(empty->type(), "");
}

TEST(LineInfo, WritesPointsWithThreeDecimals) {
  Json o = LineInfo::pointToObj(rt::Point(1.23456, -0.0004));
  EXPECT_EQ(o.dump(), R"({"x":1.235,"y":0.0})");
  EXPECT_TRUE(LineInfo::pointToObj(std::nullopt).is_null());
  auto line = makeLine("straight", freeAnchor(0, 0), freeAnchor(10, 0));
  Json d = LineInfo::getData(*line);
  EXPECT_FALSE(d.contains("arrPt"));
  auto back = LineInfo::parse(d);
  EXPECT_EQ(back->type(), "straight");
  EXPECT_EQ(*back->endObj()->pt(), rt::Point(10, 0));
}

struct FacingCase {
  double degrees;
  rt::Point pt;
  const char* facing;
};

TEST(LinePointObj, FacingFollowsTheTransform) {
  const FacingCase cases[] = {
      {0, {100, 25}, "right"},
      {30, {0, 0}, "right"},
      {50, {0, 0}, "bottom"},
      {90, {-25, 100}, "bottom"},
      {180, {-100, -25}, "left"},
  };
  for (const auto& c : cases) {
    rt::Matrix m;
    m.rotate(c.degrees * M_PI / 180);
    LinePointObj a(rt::Rectangle(0, 0, 100, 50), m, "right", std::nullopt);
    EXPECT_EQ(a.getDirection(), c.facing) << c.degrees;
    if (c.pt.x != 0 || c.pt.y != 0) {
      EXPECT_NEAR(a.pt()->x, c.pt.x, 1e-9) << c.degrees;
      EXPECT_NEAR(a.pt()->y, c.pt.y, 1e-9) << c.degrees;
    }
  }
  // A zero-size box faces down whatever its side.
  LinePointObj z(rt::Rectangle(0, 0, 0, 0), rt::Matrix(), "left", std::nullopt);
  EXPECT_EQ(z.getDirection(), "bottom");
}

TEST(LinePointObj, ReAnchoringRemembersThePreviousPointAndFacing) {
  auto a = freeAnchor(5, 5);
  EXPECT_EQ(a->prePt(), rt::Point(5, 5));  // never re-anchored: the current point
  a->changeGeom(rt::Rectangle(0, 0, 100, 50), rt::Matrix(1, 0, 0, 1, 10, 0), "top", std::nullopt);
  EXPECT_EQ(*a->pt(), rt::Point(60, 0));
  EXPECT_EQ(a->prePt(), rt::Point(5, 5));
  EXPECT_EQ(a->preDir(), "");  // it had no box before
  // No side given: the stored side stays.
  a->changeGeom(rt::Rectangle(0, 0, 100, 50), rt::Matrix(1, 0, 0, 1, 20, 0), "", std::nullopt);
  EXPECT_EQ(*a->pt(), rt::Point(70, 0));
  EXPECT_EQ(a->preDir(), "top");
  EXPECT_EQ(a->prePt(), rt::Point(60, 0));
  EXPECT_EQ(LinePointObj::getDirectionByPoints({0, 0}, {0, 5}), "top");
  EXPECT_EQ(LinePointObj::getDirectionByPoints({0, 0}, {-5, 0}), "right");
  EXPECT_EQ(LinePointObj::getDirectionByPoints({0, 0}, {1, 1}), "");
}

TEST(LinePointObj, ContentFaultsAreTracedNotRaised) {
  rt::TraceCapture trace;
  // An unknown side on a box: a free anchor at the given point.
  LinePointObj a(rt::Rectangle(0, 0, 100, 50), rt::Matrix(), "middle", rt::Point(7, 8));
  EXPECT_FALSE(a.hasBox());
  EXPECT_EQ(*a.pt(), rt::Point(7, 8));
  EXPECT_EQ(a.getDirection(), "");
  EXPECT_TRUE(trace.contains("LinePointObj.changeGeom"));
  // Neither box nor point: the anchor is left as it was.
  auto b = freeAnchor(1, 2);
  EXPECT_FALSE(b->changeGeom(std::nullopt, std::nullopt, "", std::nullopt));
  EXPECT_EQ(*b->pt(), rt::Point(1, 2));
  // A description anchor without "pt", or no anchor at all: the line draws nothing.
  for (const char* text : {R"({"type":"straight","startObj":{"dir":"left"},"endObj":{"pt":{"x":1,"y":1}}})",
                           R"({"type":"straight","endObj":{"pt":{"x":1,"y":1}}})"}) {
    rt::TraceCapture t2;
    auto line = LineInfo::parse(Json::parse(text));
    EXPECT_FALSE(line->valid());
    EXPECT_TRUE(t2.contains("LineInfo"));
    rt::Graphics g;
    g.moveTo(0, 0);
    line->draw(&g, true, true);
    EXPECT_EQ(g.commands().size(), 1u);
    EXPECT_EQ(line->getBounds(), rt::Rectangle(1, 1, 0, 0));
  }
}

TEST(LineInfo, EqualAnchorsLeaveThePreviousDrawing) {
  auto line = makeLine("straight", freeAnchor(3, 3), freeAnchor(3, 3));
  rt::Graphics g;
  g.lineTo(1, 1);
  line->draw(&g, true, false);
  EXPECT_EQ(g.commands().size(), 1u);
  // An unknown type clears and draws nothing.
  auto other = makeLine("zigzag", freeAnchor(0, 0), freeAnchor(3, 3));
  other->draw(&g, true, false);
  EXPECT_TRUE(g.empty());
}

struct CapCase {
  const char* cap;
  double strokeEnd;
  int fills;    // filled cap shapes
  int circles;  // circles drawn
};

TEST(CapUtil, StraightLineEndsWhereItsCapSays) {
  const CapCase cases[] = {
      {"arraw", 86, 1, 0}, {"line_arraw", 99, 0, 0}, {"circle", 100, 1, 1}, {"rect", 100, 1, 0},
      {"diamond", 100, 1, 0}, {"none", 100, 0, 0}, {"bogus", 100, 0, 0},
  };
  for (const auto& c : cases) {
    auto line = makeLine("straight", freeAnchor(0, 0), freeAnchor(100, 0), 1, "none", c.cap);
    rt::Graphics g;
    line->draw(&g, true, false);
    auto ops = pathOps(g);
    ASSERT_GE(ops.size(), 2u) << c.cap;
    EXPECT_EQ(ops[ops.size() - 2], "M 0,0") << c.cap;
    EXPECT_EQ(ops.back(), "L " + parlo::test::num(c.strokeEnd) + ",0") << c.cap;
    EXPECT_EQ(parlo::test::countOps(g, Op::BeginFill), c.fills) << c.cap;
    EXPECT_EQ(parlo::test::countOps(g, Op::DrawCircle), c.circles) << c.cap;
  }
  // The arrow's triangle: tip at the end, base 14 back, 7 wide.
  auto line = makeLine("straight", freeAnchor(0, 0), freeAnchor(100, 0), 1, "none", "arraw");
  rt::Graphics g;
  line->draw(&g, true, false);
  auto ops = pathOps(g);
  EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + 4),
            (std::vector<std::string>{"M 100,0", "L 86,-3.5", "L 86,3.5", "L 100,0"}));
  // The circle's radius is 3.5.
  auto circle = makeLine("straight", freeAnchor(0, 0), freeAnchor(100, 0), 1, "none", "circle");
  rt::Graphics h;
  circle->draw(&h, true, false);
  for (const auto& c : h.commands())
    if (auto* circle = std::get_if<rt::draw::Circle>(&c)) {
      EXPECT_DOUBLE_EQ(circle->r, 3.5);
      EXPECT_DOUBLE_EQ(circle->x, 100);
    }
}

TEST(CapUtil, Sizes) {
  EXPECT_DOUBLE_EQ(CapUtil::getRealDist("arraw", 1), 14);
  EXPECT_DOUBLE_EQ(CapUtil::getRealDist("rect", 1), 3.5);
  EXPECT_DOUBLE_EQ(CapUtil::getRealDist("line_arraw", 4), 24);
  EXPECT_DOUBLE_EQ(CapUtil::getRealDist("diamond", 4), 6);
  EXPECT_DOUBLE_EQ(CapUtil::getRealDist("arraw", 0), 12);
  EXPECT_DOUBLE_EQ(CapUtil::getRealDist("circle", 0), 3);
  EXPECT_DOUBLE_EQ(CapUtil::getRealDist("none", 5), 0);
  EXPECT_DOUBLE_EQ(CapUtil::getMinGap(2), 16);
}

TEST(CapUtil, AShortLastLegAimsTheCapDiagonally) {
  rt::Graphics g;
  auto pen = CustomGraphics::getInstance("solid", &g);
  auto out = CapUtil::drawWithPoints({{0, 0}, {100, 0}, {100, 5}}, pen.get(), "arraw", 1, 0, 1);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(out[1].x, 100 - std::sqrt(14.0 * 14 - 25), 1e-9);
  EXPECT_NEAR(100 - out[1].x, 13.08, 0.005);
  EXPECT_DOUBLE_EQ(out[1].y, 0);
  // The arrow spans exactly 14 from there to the end: its tip is the end point.
  auto ops = pathOps(g);
  EXPECT_EQ(ops[0], "M 100,5");
  // A long last leg is capped along itself.
  g.clear();
  auto out2 = CapUtil::drawWithPoints({{0, 0}, {100, 0}, {100, 50}}, pen.get(), "arraw", 1, 0, 1);
  ASSERT_EQ(out2.size(), 3u);
  EXPECT_EQ(out2[2], rt::Point(100, 36));
  CustomGraphics::returnInstance(pen);
}

TEST(LineInfo, HitStrokeAndPenStyle) {
  for (auto [w, hit] : {std::pair{1u, 4.0}, std::pair{2u, 4.0}, std::pair{3u, 6.0}}) {
    auto line = makeLine("straight", freeAnchor(0, 0), freeAnchor(100, 0), w);
    rt::Graphics g;
    line->draw(&g, true, true);
    const std::vector<rt::GraphicsCommand> commands = g.commands();
    std::vector<const rt::draw::LineStyle*> styles;
    for (const auto& c : commands)
      if (auto* st = std::get_if<rt::draw::LineStyle>(&c)) styles.push_back(st);
    ASSERT_EQ(styles.size(), 2u);
    EXPECT_DOUBLE_EQ(styles[0]->thickness, w);
    EXPECT_EQ(styles[0]->caps, rt::CapsStyle::Round);
    EXPECT_EQ(styles[0]->joints, rt::JointStyle::Miter);
    EXPECT_TRUE(styles[0]->pixelHinting);
    EXPECT_DOUBLE_EQ(styles[1]->thickness, hit);
    EXPECT_DOUBLE_EQ(styles[1]->alpha, 0);
  }
  // A dashed line has no caps on its dashes.
  auto dashed = makeLine("straight", freeAnchor(0, 0), freeAnchor(100, 0), 2, "none", "none", "dashed");
  rt::Graphics g;
  dashed->draw(&g, true, false);
  EXPECT_EQ(parlo::test::lineOf(g.commands()[0]).caps, rt::CapsStyle::None);
  EXPECT_EQ(parlo::test::strokes(g).size(), 9u);  // 100 in periods of 6 + 6
  // Without "lineWidth" the dash and gap are 3 x 0: the line is drawn solid, and drawing ends.
  auto thin = LineInfo::parse(nlohmann::ordered_json::parse(
      R"({"type":"straight","lineStyle":"dashed","startObj":{"pt":{"x":0,"y":0}},"endObj":{"pt":{"x":100,"y":0}}})"));
  rt::Graphics h;
  thin->draw(&h, true, false);
  EXPECT_EQ(pathOps(h), (std::vector<std::string>{"M 0,0", "L 100,0"}));
}

TEST(LineInfo, BoundsCopyAndClone) {
  auto line = makeLine("curve", freeAnchor(0, 0), freeAnchor(100, 50));
  rt::Graphics g;
  line->draw(&g, true, false);
  ASSERT_TRUE(line->pts());
  EXPECT_EQ(line->pts()->size(), 7u);
  rt::Rectangle b = line->getBounds();
  EXPECT_DOUBLE_EQ(b.x, 0);
  EXPECT_DOUBLE_EQ(b.right(), 100);

  auto straight = makeLine("straight", freeAnchor(0, 0), freeAnchor(10, 10));
  auto c = straight->clone();
  EXPECT_FALSE(c->pts());
  LineInfo copied(std::nullopt, freeAnchor(0, 0), freeAnchor(1, 1));
  copied.copy(*straight);
  ASSERT_TRUE(copied.pts());
  EXPECT_TRUE(copied.pts()->empty());
  EXPECT_EQ(*copied.endObj()->pt(), rt::Point(10, 10));
  EXPECT_NE(copied.endObj().get(), straight->endObj().get());
  copied.moveXY(5, 5);
  EXPECT_EQ(*copied.endObj()->pt(), rt::Point(15, 15));
  EXPECT_EQ(*straight->endObj()->pt(), rt::Point(10, 10));
}

struct RemoveSameCase {
  const char* name;
  const char* type;
  PointList in;
  PointList out;
};

TEST(LineInfo, RemoveSameMergesStraightRunsOfConnectors) {
  using P = rt::Point;
  const P o(0, 0);
  const RemoveSameCase cases[] = {
      // From the start anchor: it stays and the far point is brought onto its line.
      {"vertical from start", "connection", {o, P(0, 10), P(0.5, 20), P(1, 30), P(50, 30)}, {o, P(0, 30), P(50, 30)}},
      {"horizontal from start", "connection", {o, P(10, 0), P(20, 0.5), P(30, 1), P(30, 40)}, {o, P(30, 0), P(30, 40)}},
      // Further on the first point is brought onto the far point's line.
      {"vertical inside", "connection", {o, P(10, 0), P(10.5, 10), P(11, 20), P(10.8, 30), P(50, 30)},
       {o, P(10.8, 0), P(10.8, 30), P(50, 30)}},
      // More than a pixel off the line: kept.
      {"bent", "connection", {o, P(0, 10), P(1.5, 20), P(0, 30), P(50, 30)}, {o, P(0, 10), P(1.5, 20), P(0, 30), P(50, 30)}},
      // A doubled start point is not merged away; the run after it counts as the start.
      {"doubled start", "connection", {o, o, P(0, 10), P(0, 20), P(0.5, 30), P(40, 30)}, {o, o, P(0, 30), P(40, 30)}},
      // A doubled end point is not merged away either.
      {"doubled end", "connection", {o, P(0, 50), P(10, 50), P(20, 50), P(20, 50)},
       {o, P(0, 50), P(10, 50), P(20, 50), P(20, 50)}},
      {"doubled end, run before it", "connection", {o, P(0, 50), P(10, 50), P(20, 50), P(30, 50), P(30, 50)},
       {o, P(0, 50), P(30, 50), P(30, 50)}},
      // A missing entry breaks every window it is in.
      {"null entry", "connection", {o, P(0, 10), std::nullopt, P(0, 30), P(50, 30)},
       {o, P(0, 10), std::nullopt, P(0, 30), P(50, 30)}},
      // Only connectors with four points or more.
      {"three points", "connection", {o, P(0, 10), P(0, 20)}, {o, P(0, 10), P(0, 20)}},
      {"elbow line", "line", {o, P(0, 10), P(0, 20), P(0, 30)}, {o, P(0, 10), P(0, 20), P(0, 30)}},
  };
  for (const auto& c : cases) {
    LineDesc d;
    d.type = c.type;
    d.pts = c.in;
    LineInfo line(d, freeAnchor(0, 0), freeAnchor(50, 30));
    line.removeSame();
    ASSERT_TRUE(line.pts()) << c.name;
    EXPECT_EQ(*line.pts(), c.out) << c.name;
  }
  LineInfo none(std::nullopt, freeAnchor(0, 0), freeAnchor(1, 1));
  none.setType("connection", "none", "none");
  none.removeSame();  // no stored points: nothing to do
  EXPECT_FALSE(none.pts());
}

}  // namespace
}  // namespace vela
