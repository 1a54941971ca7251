/*
 * Builds connector lines between box or free anchors, draws them into a recording graphics object
 * and compares the stored waypoints and recorded strokes with expected values. Drawing is what
 * fills a line's point list, so each test that reads waypoints draws first. The tests that move a
 * box then follow a fixed order: draw to get a route, mark the points as settled, re-anchor an
 * end, and draw again with flags naming the moved ends. Whether the route was kept or recomputed
 * shows in the settled flag and the shifted points.
 */
#include "vela/common/draw/LineConnection.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "tests/vela/common/draw/DrawTestUtil.h"
#include "tests/vela/common/draw/LineTestUtil.h"
#include "vela/common/draw/LineInfo.h"

namespace vela {
namespace {

using parlo::test::boxAnchor;
using parlo::test::freeAnchor;
using parlo::test::makeLine;
using parlo::test::num;

// Flattens a point list into one string, so a whole route compares in a single expectation and a
// mismatch prints both routes. An empty list gives an empty string.
std::string text(const PointList& pts) {
  std::string s;
  // A list entry may hold no point, so it is tested before being read and printed as "null". The
  // separator is added only once the string has content, which keeps expected strings free of a
  // leading blank.
  for (const auto& p : pts) s += (s.empty() ? "" : " ") + (p ? "(" + num(p->x) + "," + num(p->y) + ")" : "null");
  return s;
}

struct RouteCase {
  const char* name;
  // Factories rather than ready anchors: anchors are shared and can be changed in place, so each
  // case builds its own when it runs.
  LinePointObjPtr (*start)();
  LinePointObjPtr (*end)();
  const char* caps;
  // In the first case the anchors are (0,0) and (200,100). The stubs end 32 outside them, at
  // (32,0) and (168,100), and are listed twice; the route turns at x = 100, halfway. An empty
  // string means a direct line without waypoints.
  const char* waypoints;  // after the stub pass
};

// Anchors on boxes given by their left-top corner and size.
const RouteCase kRoutes[] = {
    {"facing pair, wide apart", [] { return boxAnchor("right", -100, -50, 100, 100); },
     [] { return boxAnchor("left", 200, 50, 100, 100); }, "none",
     "(32,0) (32,0) (100,0) (100,100) (168,100) (168,100)"},
    {"facing pair, close and level: straight", [] { return boxAnchor("right", -100, -50, 100, 100); },
     [] { return boxAnchor("left", 30, -40, 100, 100); }, "none", ""},
    {"facing pair, in box below", [] { return boxAnchor("right", -100, -50, 100, 100); },
     [] { return boxAnchor("left", 10, 100, 100, 100); }, "none", "(20.8,0) (20.8,75) (-10.8,75) (-10.8,150)"},
    {"facing pair, in box above", [] { return boxAnchor("right", -100, -50, 100, 100); },
     [] { return boxAnchor("left", 10, -200, 100, 100); }, "none",
     "(20.8,0) (20.8,-75) (-10.8,-75) (-10.8,-150)"},
    {"facing pair, around both boxes", [] { return boxAnchor("right", -100, -50, 100, 100); },
     [] { return boxAnchor("left", -50, -30, 100, 100); }, "none",
     "(32,0) (32,0) (70.8,0) (70.8,90.8) (-120.8,90.8) (-120.8,20) (-82,20) (-82,20)"},
    {"same facing, trail behind the lead", [] { return boxAnchor("left", 0, -50, 100, 100); },
     [] { return boxAnchor("left", 300, -30, 100, 100); }, "none",
     "(-20.8,0) (-20.8,70.8) (200,70.8) (200,20) (268,20) (268,20)"},
    {"same facing, end leads", [] { return boxAnchor("right", 0, -50, 100, 100); },
     [] { return boxAnchor("right", 300, 100, 100, 100); }, "none",
     "(132,0) (132,0) (420.8,0) (420.8,150)"},
    {"cross, box well beyond, ahead", [] { return boxAnchor("right", 0, 0, 100, 100); },
     [] { return boxAnchor("top", 250, 200, 100, 100); }, "none",
     "(132,50) (132,50) (300,50) (300,168) (300,168)"},
    {"cross, box well beyond, not ahead", [] { return boxAnchor("right", 0, 0, 100, 100); },
     [] { return boxAnchor("bottom", 250, 0, 100, 40); }, "none",
     "(132,50) (132,50) (175,50) (175,60.8) (300,60.8)"},
    {"cross, anchor beyond face, little room", [] { return boxAnchor("right", 0, 0, 100, 200); },
     [] { return boxAnchor("bottom", 110, 0, 80, 60); }, "none",
     "(132,100) (132,100) (150,100) (150,92) (150,92)"},
    {"cross, anchor beyond face, room", [] { return boxAnchor("right", 0, 0, 100, 200); },
     [] { return boxAnchor("bottom", 90, -100, 80, 40); }, "none", "(120.8,100) (120.8,-30) (130,-30)"},
    {"cross, anchor beyond face, behind", [] { return boxAnchor("right", 0, 0, 100, 100); },
     [] { return boxAnchor("top", 110, -100, 80, 40); }, "none",
     "(132,50) (132,50) (210.8,50) (210.8,-120.8) (150,-120.8)"},
    {"cross, box reaches beyond face, little room", [] { return boxAnchor("right", 0, 0, 100, 100); },
     [] { return boxAnchor("top", 50, 110, 80, 50); }, "none",
     "(120.8,50) (120.8,-20.8) (90,-20.8) (90,78) (90,78)"},
    {"cross, box wholly behind, not ahead", [] { return boxAnchor("top", 0, 0, 40, 40); },
     [] { return boxAnchor("right", 200, -100, 50, 50); }, "none",
     "(20,-25) (270.8,-25) (270.8,-75)"},
    {"one-sided, target behind the box", [] { return boxAnchor("left", 0, 0, 100, 100); },
     [] { return freeAnchor(50, 60); }, "none", "(-20.8,50) (-20.8,120.8) (50,120.8) (50,92) (50,92)"},
    {"one-sided from the end", [] { return freeAnchor(-200, 0); },
     [] { return boxAnchor("left", 0, 0, 100, 100); }, "none",
     "(-168,0) (-168,0) (-110.4,0) (-110.4,50) (-32,50) (-32,50)"},
    {"free", [] { return freeAnchor(0, 0); }, [] { return freeAnchor(100, 40); }, "none",
     "(32,0) (32,0) (50,0) (50,40) (68,40) (68,40)"},
    {"free, vertical", [] { return freeAnchor(0, 0); }, [] { return freeAnchor(10, 100); }, "none",
     "(0,32) (0,32) (0,50) (10,50) (10,68) (10,68)"},
    {"free, too short for its caps", [] { return freeAnchor(0, 0); }, [] { return freeAnchor(20, 5); }, "arraw", ""},
};

TEST(LineConnection, RoutesEveryCase) {
  for (const auto& c : kRoutes) {
    auto line = makeLine("connection", c.start(), c.end(), 2, c.caps, c.caps);
    rt::Graphics g;
    line->draw(&g, true, false);
    // An empty list is a valid result, a missing one is not, so this is checked before the list is
    // read.
    ASSERT_TRUE(line->pts()) << c.name;
    EXPECT_EQ(text(*line->pts()), c.waypoints) << c.name;
    // The stroke runs along the route: axis-parallel legs only, unless there are no waypoints.
    auto s = parlo::test::strokes(g);
    // Even a route without waypoints must leave a stroke, which the text comparison alone would
    // not show.
    ASSERT_FALSE(s.empty()) << c.name;
    if (!line->pts()->empty()) {
      // Exact comparison is intended: both ends of a leg must carry the very same x or y, not
      // merely close values.
      for (const auto& k : s) EXPECT_TRUE(k.x0 == k.x1 || k.y0 == k.y1) << c.name;
    }
  }
}

TEST(LineConnection, OneSidedRouteAroundTheBox) {
  // Calls the routing step directly, before any stubs are added. The path leaves the left face by
  // 20.8 to x = -20.8, passes below the box at 100 + 20.8 = 120.8, and stops level with the
  // target's x of 50.
  auto r = LineConnection::_pointToDir({0, 50}, "left", rt::Rectangle(0, 0, 100, 100), {50, 60}, 20.8);
  PointList pl(r.begin(), r.end());
  EXPECT_EQ(text(pl), "(-20.8,50) (-20.8,120.8) (50,120.8)");
}

TEST(LineConnection, RedrawWithoutRecalcKeepsTheStubs) {
  auto line = makeLine("connection", boxAnchor("right", -100, -50, 100, 100), boxAnchor("left", 200, 50, 100, 100));
  rt::Graphics g;
  line->draw(&g, true, false);
  std::string first = text(*line->pts());
  // Two redraws, so that stub points added again on each pass would lengthen the list and show up
  // against the first text.
  line->draw(&g, false, false);
  line->draw(&g, false, false);
  EXPECT_EQ(text(*line->pts()), first);
}

TEST(LineConnection, ArrowCapsShortenTheStrokeAtBothEnds) {
  auto line = makeLine("connection", boxAnchor("right", -100, -50, 100, 100), boxAnchor("left", 200, 50, 100, 100),
                       2, "arraw", "arraw");
  rt::Graphics g;
  line->draw(&g, true, true);
  auto ops = parlo::test::pathOps(g);
  // The hit stroke repeats the visible polyline: from 16 after S to 16 before E.
  EXPECT_EQ(ops.back(), "L 184,100");
  // Searched for rather than read at a fixed index, because the cap shapes add path operations of
  // their own.
  EXPECT_NE(std::find(ops.begin(), ops.end(), "M 16,0"), ops.end());
  // One filled arrow for each end; the hit stroke adds no fills.
  EXPECT_EQ(parlo::test::countOps(g, parlo::test::Op::BeginFill), 2);
}

struct MovedCase {
  // Offsets added to the box translations, so each anchor moves by the same amount.
  rt::Point startShift, endShift;
  bool keep;
};

TEST(LineConnection, AuthorWaypointsFollowWhenBothEndsMoveAlike) {
  // The second case differs by a single unit in y, enough to count as unequal movement and drop
  // the settled route.
  const MovedCase cases[] = {{{10, 0}, {10, 0}, true}, {{10, 0}, {10, 1}, false}};
  for (const auto& c : cases) {
    auto line = makeLine("connection", boxAnchor("right", -100, -50, 100, 100), boxAnchor("left", 200, 50, 100, 100));
    rt::Graphics g;
    line->draw(&g, true, false);
    // A copy, since the next draw may rewrite the line's own list.
    PointList before = *line->pts();
    line->setSettedPoints(true);
    // The empty side leaves the stored one in place, so only the position changes.
    line->changeStart(rt::Rectangle(0, 0, 100, 100), rt::Matrix(1, 0, 0, 1, -100 + c.startShift.x, -50 + c.startShift.y),
                      "", std::nullopt);
    line->changeEnd(rt::Rectangle(0, 0, 100, 100), rt::Matrix(1, 0, 0, 1, 200 + c.endShift.x, 50 + c.endShift.y), "",
                    std::nullopt);
    // The last two arguments tell the draw which ends moved, here both.
    line->draw(&g, true, false, true, true);
    EXPECT_EQ(line->settedPoints(), c.keep);
    if (c.keep) {
      ASSERT_EQ(line->pts()->size(), before.size());
      // A kept route is translated as a whole: with a shift of (10,0), (32,0) becomes (42,0).
      for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(*(*line->pts())[i], *before[i] + c.startShift);
    }
  }
}

TEST(LineConnection, AuthorWaypointsFollowOneMovedEnd) {
  auto line = makeLine("connection", boxAnchor("right", -100, -50, 100, 100), boxAnchor("left", 200, 50, 100, 100));
  rt::Graphics g;
  line->draw(&g, true, false);
  line->setSettedPoints(true);
  // Moves the start anchor from (0,0) to (0,10), leaving the end alone.
  line->changeStart(rt::Rectangle(0, 0, 100, 100), rt::Matrix(1, 0, 0, 1, -100, -40), "", std::nullopt);
  line->draw(&g, true, false, true, false);
  EXPECT_TRUE(line->settedPoints());
  // The first three points take the new y of 10 and the rest stay, so the vertical leg at x = 100
  // absorbs the change and the legs remain axis-parallel.
  EXPECT_EQ(text(*line->pts()), "(32,10) (32,10) (100,10) (100,100) (168,100) (168,100)");
  // The first move after loading (no previous facing) routes anew and clears the flag.
  auto loaded = LineInfo::parse(nlohmann::ordered_json::parse(
      R"({"type":"connection","lineWidth":2,"settedPoints":true,"arrPt":[{"x":50,"y":0},{"x":50,"y":100},{"x":60,"y":100}],
          "startObj":{"dir":"right","pt":{"x":0,"y":0}},"endObj":{"dir":"left","pt":{"x":200,"y":100}}})"));
  // This box puts its right side at (0,0), exactly the loaded point. The anchor therefore does not
  // shift; what is new is that it now has a box and a facing.
  loaded->changeStart(rt::Rectangle(0, 0, 100, 100), rt::Matrix(1, 0, 0, 1, -100, -50), "", std::nullopt);
  loaded->draw(&g, true, false, true, false);
  EXPECT_FALSE(loaded->settedPoints());
}

TEST(LineConnection, HitStrokeWidth) {
  // The samples fit the larger of 4 and twice the line width: widths 1 and 2 both give 4, width 3
  // gives 6.
  for (auto [w, hit] : {std::pair{1u, 4.0}, std::pair{2u, 4.0}, std::pair{3u, 6.0}}) {
    auto line = makeLine("connection", freeAnchor(0, 0), freeAnchor(100, 40), w);
    rt::Graphics g;
    line->draw(&g, true, true);
    // Held in a local because the pointer below refers to an element of it and is read after the
    // loop.
    const std::vector<rt::GraphicsCommand> commands = g.commands();
    const rt::draw::LineStyle* last = nullptr;
    // The hit stroke is drawn after the visible one, so the last line style found is the one to
    // check.
    for (const auto& c : commands)
      if (parlo::test::opOf(c) == parlo::test::Op::LineStyle) last = &parlo::test::lineOf(c);
    ASSERT_TRUE(last);
    EXPECT_DOUBLE_EQ(last->thickness, hit);
    // Fully transparent: the wider stroke must not be seen.
    EXPECT_DOUBLE_EQ(last->alpha, 0);
  }
}

}  // namespace
}  // namespace vela
