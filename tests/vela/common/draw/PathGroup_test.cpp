/*
 * Checks paths from their text form to drawing commands. Text is split at semicolons into
 * segments, each an end point with a time, a linked flag and, for a curve, two control offsets;
 * the leg to it starts at the segment before. A group holds these segments and, once simplified, a
 * fitted list beside them, which also counts when groups are compared. Numbers in the text are
 * base 36, with control offsets in thousandths.
 */
#include "vela/common/draw/PathGroup.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/vela/common/draw/DrawTestUtil.h"

namespace vela {
namespace {

// For a rejected text only ok is compared; the other fields are fillers.
struct SegCase {
  const char* text;
  bool ok;
  double x, y;
  std::uint32_t time;
  bool linked;
};

TEST(PathSegment, ParsesTheTextForm) {
  // In base 36, a is 10, b is 11 and 1c is 36 + 12 = 48. The short form is x, y, then optionally
  // time and linked; a missing time gives 0 and a missing flag gives true.
  const SegCase cases[] = {
      {"a,b", true, 10, 11, 0, true},
      {"a,b,1c,n", true, 10, 11, 48, false},
      {"a,b,1c", true, 10, 11, 48, true},
      {"-a,5", true, -10, 5, 0, true},
      {" A,b#x", true, 10, 11, 0, true},  // white space, upper case, trailing text ignored
      {"a,b,-1", false, 0, 0, 0, false},
      {"a,b,c,d,e", false, 0, 0, 0, false},
      {"a,b,c,d,e,f,g,h,i", false, 0, 0, 0, false},
      {"a", false, 0, 0, 0, false},
      {"a,b,#", false, 0, 0, 0, false},
      {"#,b", false, 0, 0, 0, false},
      {"a,b,zzzzzz", false, 0, 0, 0, false},  // wraps to a negative 32-bit time
      {"2gosa7pa2gw,0", true, 9007199254740992.0, 0, 0, true},  // 2^53, the largest exact value
      {"2gosa7pa2gw0,0", false, 0, 0, 0, false},                // beyond it: digits lost
      {"0,-zzzzzzzzzzzzzzzzzzzzzzz", false, 0, 0, 0, false},
      {"0,0,1,1,zzzzzzzzzzzzzzzzzzzz,1", false, 0, 0, 0, false},  // a control offset
  };
  for (const auto& c : cases) {
    auto s = PathSegment::parseData(c.text);
    EXPECT_EQ(s.has_value(), c.ok) << c.text;
    // EXPECT_EQ does not stop the test, so an unexpected empty result must be skipped before it is
    // dereferenced.
    if (!s || !c.ok) continue;
    EXPECT_DOUBLE_EQ(s->x, c.x) << c.text;
    EXPECT_DOUBLE_EQ(s->y, c.y) << c.text;
    EXPECT_EQ(s->time(), c.time) << c.text;
    EXPECT_EQ(s->linked, c.linked) << c.text;
    EXPECT_FALSE(s->isCurve());
  }
}

TEST(PathGroup, DropsBadSegmentsAndKeepsTheRest) {
  // The negative time costs only the middle segment; k is 20, so the third one moves up to index
  // 1.
  auto p = PathGroup::parseStr("0,0;a,b,-1;k,0,1c");
  ASSERT_EQ(p->segments().size(), 2u);
  EXPECT_DOUBLE_EQ(p->segments()[1].x, 20);
  EXPECT_EQ(p->segments()[1].time(), 48u);
  EXPECT_TRUE(PathGroup::parseStr("")->segments().empty());
  EXPECT_TRUE(PathGroup::parseStr(";;x")->segments().empty());
}

TEST(PathGroup, CubicLegAndPositions) {
  // 2s is 2 * 36 + 28 = 100 and rs is 27 * 36 + 28 = 1000, which as a control offset means 1.
  auto p = PathGroup::parseStr("0,0,0;2s,0,rs,0,-rs,0,1c,y");
  ASSERT_EQ(p->segments().size(), 2u);
  const PathSegment& b = p->segments()[1];
  ASSERT_TRUE(b.isCurve());
  EXPECT_EQ(*b.control1, rt::Point(1, 0));
  EXPECT_EQ(*b.control2, rt::Point(-1, 0));
  EXPECT_DOUBLE_EQ(b.x, 100);

  // Straight leg from (0, 0) at 0 to (100, 0) at 1000: at 250 the position is (25, 0).
  PathSegment a0(0, 0, 0), a1(1000, 100, 0);
  // The segment being reached comes first, the one being left second.
  rt::Point q = PathSegment::getPoint(a1, a0, 250.0 / 1000);
  EXPECT_DOUBLE_EQ(q.x, 25);
  EXPECT_DOUBLE_EQ(PathSegment::getPoint(a1, a0, 1.5).x, 150);  // straight legs are not limited
  // Cubic leg with both controls (0, 50).
  PathSegment c(0, 100, 0, rt::Point(0, 50), rt::Point(0, 50));
  // Each offset is added to its own end of the leg, giving control points (0, 50) and (100, 50).
  // At 0.5, x = 0.375 * 100 + 0.125 * 100 = 50 and y = 0.75 * 50 = 37.5.
  rt::Point m = PathSegment::getPoint(c, a0, 0.5);
  EXPECT_DOUBLE_EQ(m.x, 50);
  EXPECT_DOUBLE_EQ(m.y, 37.5);
  // On a curve the ratio is held at 1, so 1.2 gives the end point.
  rt::Point e = PathSegment::getPoint(c, a0, 1.2);
  EXPECT_DOUBLE_EQ(e.x, 100);
  EXPECT_DOUBLE_EQ(e.y, 0);
}

TEST(PathGroup, EncodesTheWrittenForm) {
  PathSegment s(48, 10.4, -3.6, std::nullopt, std::nullopt, true);
  EXPECT_EQ(s.encode(), "a,-4,1c,y");
  PathGroup g({PathSegment(0, 0, 0, std::nullopt, std::nullopt, true), s}, false);
  // A semicolon follows every segment, the last one too; parsing such text back adds no empty
  // segment.
  EXPECT_EQ(g.encode(false), "0,0,0,y;a,-4,1c,y;");
  PathSegment h(0, 2.5, -2.5, rt::Point(0.0025, -0.0025), rt::Point(1, 0), false);
  // Halves round upwards: 2.5 becomes 3 and -2.5 becomes -2. The offsets 0.0025 and -0.0025 are
  // multiplied by 1000 first and then round the same way.
  EXPECT_EQ(h.encode(), "3,-2,3,-2,rs,0,0,n");
  PathGroup whole({PathSegment(0, 0, 0, std::nullopt, std::nullopt, true),
                   PathSegment(48, 10, -4, rt::Point(1, 0.5), rt::Point(-1, 0), false)},
                  false);
  EXPECT_EQ(whole.encode(false), "0,0,0,y;a,-4,rs,dw,-rs,0,1c,n;");
  // The group was built without a fitted list, so the text is parsed with false; otherwise the two
  // would differ in that list.
  auto back = PathGroup::parseStr(whole.encode(false), false);
  EXPECT_TRUE(PathGroup::isSame(back.get(), &whole));
  EXPECT_EQ(PathGroup().encode(true), "");
  // A coordinate that is no finite number, or beyond what the text form holds exactly, is
  // written as 0.
  const struct { double x, y; rt::Point c; const char* text; } bad[] = {
      {1e19, -1e300, {0, 0}, "0,0,0,0,0,0,0,n"},
      {NAN, INFINITY, {1e16, -INFINITY}, "0,0,0,0,0,0,0,n"},
      {9007199254740992.0, -3, {1, 0}, "2gosa7pa2gw,-3,rs,0,rs,0,0,n"},
  };
  for (const auto& b : bad) {
    PathSegment p(0, b.x, b.y, b.c, b.c, false);
    EXPECT_EQ(p.encode(), b.text);
  }
}

TEST(PathGroup, RecalcTimeByArcLength) {
  std::vector<PathSegment> pts{PathSegment(7, 0, 0), PathSegment(9, 30, 40), PathSegment(1, 30, 100)};
  // The old times 7, 9 and 1 play no part. The legs are 50 and 60 long, so the middle point gets
  // 1000 * 50 / 110 = 454.5, rounded to 455.
  PathSegment::recalcTime(pts, 1000);
  EXPECT_EQ(pts[0].time(), 0u);
  EXPECT_EQ(pts[1].time(), 455u);
  EXPECT_EQ(pts[2].time(), 1000u);
  PathSegment::recalcTime(pts, 0);
  EXPECT_EQ(pts[2].time(), 0u);
  // All points in one place: later times stay.
  std::vector<PathSegment> same{PathSegment(5, 1, 1), PathSegment(6, 1, 1)};
  // With a total length of 0 there is nothing to share out, so only the first time is set.
  PathSegment::recalcTime(same, 100);
  EXPECT_EQ(same[0].time(), 0u);
  EXPECT_EQ(same[1].time(), 6u);
  // A cubic leg is measured along the curve.
  std::vector<PathSegment> curve{PathSegment(0, 0, 0), PathSegment(0, 100, 0, rt::Point(0, 50), rt::Point(0, 50)),
                                 PathSegment(0, 200, 0)};
  PathSegment::recalcTime(curve, 1000);
  // Both legs span 100 in a straight line, but the first one bends and is longer, so it takes more
  // than half the time.
  EXPECT_GT(curve[1].time(), 500u);
}

TEST(PathGroup, SameCloneCopyUnload) {
  auto a = PathGroup::parseStr("0,0;a,b,1c,n");
  auto b = PathGroup::parseStr("0,0;a,b,1c,n");
  EXPECT_TRUE(PathGroup::isSame(a.get(), b.get()));
  // Parsing fits by default, and with so few segments the fitted list is the points themselves. A
  // clone carries a separate fitted list with equal contents, so it still compares as the same.
  EXPECT_TRUE(a->fittedIsPoints());
  auto c = a->clone();
  EXPECT_TRUE(PathGroup::isSame(a.get(), c.get()));
  EXPECT_FALSE(c->fittedIsPoints());
  auto unfit = PathGroup::parseStr("0,0;a,b,1c,n", false);
  EXPECT_FALSE(PathGroup::isSame(a.get(), unfit.get()));
  EXPECT_TRUE(PathGroup::isSame(nullptr, nullptr));
  EXPECT_FALSE(PathGroup::isSame(a.get(), nullptr));
  PathGroup d;
  d.copy(*a);
  EXPECT_TRUE(PathGroup::isSame(&d, a.get()));
  // Unloading the source must not empty the copy, which holds its own segments.
  a->unload();
  EXPECT_TRUE(a->segments().empty());
  EXPECT_EQ(d.segments().size(), 2u);
}

TEST(PathGroup, Simplify) {
  PathGroup three({PathSegment(0, 0, 0), PathSegment(5, 10, 0), PathSegment(9, 20, 0)}, false);
  // Three points are too few to fit and are kept as they are.
  three.simplify();
  ASSERT_TRUE(three.fitted());
  EXPECT_TRUE(three.fittedIsPoints());
  EXPECT_EQ(three.segments().size(), 3u);
  // Points on a straight line: one curve for the whole range.
  PathGroup line({PathSegment(0, 0, 0, {}, {}, true), PathSegment(1, 10, 0), PathSegment(2, 20, 0),
                  PathSegment(3, 30, 0), PathSegment(40, 40, 0, {}, {}, true)},
                 false);
  line.simplify();
  // One curve leg means two entries: the start and the end. The end keeps the position and time of
  // the last input point, but not its linked flag.
  ASSERT_EQ(line.fitted()->size(), 2u);
  const PathSegment& end = (*line.fitted())[1];
  EXPECT_DOUBLE_EQ(end.x, 40);
  EXPECT_EQ(end.time(), 40u);
  EXPECT_FALSE(end.linked);
  EXPECT_TRUE(end.isCurve());
  // A right angle is split at the corner and fitted within the tolerance.
  PathGroup corner(std::vector<PathSegment>{}, false);
  for (int i = 0; i <= 10; ++i) corner.addPoint(i, i * 10, 0);
  for (int i = 1; i <= 10; ++i) corner.addPoint(10 + i, 100, i * 10);
  corner.simplify(1);
  // A single split already gives three entries: start, corner and end.
  ASSERT_GE(corner.fitted()->size(), 3u);
  for (int i = 0; i <= 20; ++i) {
    // Every fitted point lies on the input polyline.
    if (i >= int(corner.fitted()->size())) break;
    const PathSegment& p = (*corner.fitted())[i];
    EXPECT_TRUE(p.y == 0 || p.x == 100);
  }
  EXPECT_FALSE(corner.encode(true).empty());
}

TEST(PathGroup, DrawsItsLegs) {
  auto p = PathGroup::parseStr("0,0,0;2s,0,rs,0,-rs,0,1c,y;2s,2s");
  rt::Graphics g;
  // The matrix moves everything by (5, 5). The control points come from different ends: 0 + 1 + 5
  // = 6 from the start and 100 - 1 + 5 = 104 from the end.
  p->draw(&g, true, 10, rt::Matrix(1, 0, 0, 1, 5, 5));
  EXPECT_EQ(parlo::test::pathOps(g),
            (std::vector<std::string>{"M 5,5", "B 6,5 104,5 105,5", "L 105,105"}));
  auto one = PathGroup::parseStr("a,0");
  rt::Graphics h;
  // A lone segment has none before it, so its leg is drawn from the origin.
  one->draw(&h, false);
  EXPECT_EQ(parlo::test::pathOps(h), (std::vector<std::string>{"M 0,0", "L 10,0"}));
}

}  // namespace
}  // namespace vela
