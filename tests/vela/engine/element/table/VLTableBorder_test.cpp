// The collapsed borders of a table: segments of one line style merged and chained into
// polylines stroked once without caps, several styles drawn in the order they were made, dashes
// of 5 x sqrt(width) with gaps of 2.5 x width, and drawing that does not depend on earlier ones.
#include "vela/engine/element/table/VLTableBorder.h"

#include <gtest/gtest.h>

#include <variant>

#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace vela;
using P = rt::Point;

bool dark(std::uint32_t c) { return ((c >> 16) & 255) < 0x70 && ((c >> 8) & 255) < 0x70 && (c & 255) < 0x70; }

VLBorderPtr line(std::uint32_t width, const std::string& style = "solid", std::uint32_t color = 0x000000,
                 double alpha = 1) {
  return std::make_shared<VLBorder>(nullptr, VLBorder::TYPE_LEFT, VLBorder::RECTANGLE, width, style, color, alpha);
}

// The four sides of a cell box, as a cell hands them over (left, right, top, bottom).
void cell(VLTableBorder& c, const VLBorderPtr& b, double x, double y, double w, double h) {
  c.add(b, {x, y}, {x, y + h});
  c.add(b, {x + w, y}, {x + w, y + h});
  c.add(b, {x, y}, {x + w, y});
  c.add(b, {x, y + h}, {x + w, y + h});
}

std::vector<std::vector<P>> polylines(const VLTableBorderObj& g) {
  std::vector<std::vector<P>> v;
  for (const auto& r : g.results()) v.push_back(r.points());
  return v;
}

class TableBorder : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    shape = rt::make<rt::Shape>();
    rt().stage().addChild(shape);
  }
  std::uint32_t px(int x, int y) { return rt().stage().snapshot()->getPixel(x, y); }
  std::shared_ptr<rt::Shape> shape;
};

TEST_F(TableBorder, OneCellIsOnePolylineFromTheTopRightCornerRoundAndBack) {
  VLTableBorder c;
  cell(c, line(2), 10, 10, 50, 30);
  c.draw(&shape->graphics());
  ASSERT_EQ(c.groups().size(), 1u);
  EXPECT_EQ(polylines(*c.groups()[0]),
            (std::vector<std::vector<P>>{{{60, 10}, {10, 10}, {10, 40}, {60, 40}, {60, 10}}}));
  // One stroke: a move and four lines, miter joins, no caps.
  int moves = 0, lines = 0;
  for (const auto& cmd : shape->graphics().commands()) {
    if (std::holds_alternative<rt::draw::MoveTo>(cmd)) ++moves;
    if (std::holds_alternative<rt::draw::LineTo>(cmd)) ++lines;
    if (auto* s = std::get_if<rt::draw::LineStyle>(&cmd)) {
      EXPECT_EQ(s->caps, rt::CapsStyle::None);
      EXPECT_EQ(s->joints, rt::JointStyle::Miter);
    }
  }
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(lines, 4);
  EXPECT_EQ(px(35, 10), 0x000000u);
  EXPECT_EQ(px(35, 25), 0xFFFFFFu);
}

TEST_F(TableBorder, SharedEdgesAndCollinearSidesMergeSoEachLineIsDrawnOnce) {
  // Two cells side by side, then a 2 x 2 grid: every side is one line.
  struct Case {
    const char* name;
    std::vector<rt::Rectangle> cells;
    std::size_t horizontal, vertical;  // merged lines of each direction
  } cases[] = {
      {"side by side", {{0, 0, 40, 20}, {40, 0, 40, 20}}, 2, 3},
      {"two by two", {{0, 0, 40, 20}, {40, 0, 40, 20}, {0, 20, 40, 20}, {40, 20, 40, 20}}, 3, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    VLTableBorder c;
    // Half-transparent: a line drawn twice would come out darker.
    auto b = line(1, "solid", 0x000000, 0.5);
    for (const auto& r : k.cells) cell(c, b, r.x, r.y, r.width, r.height);
    shape->graphics().clear();
    c.draw(&shape->graphics());
    ASSERT_EQ(c.groups().size(), 1u);
    std::size_t segments = 0, lengthX = 0, lengthY = 0;
    for (const auto& pl : polylines(*c.groups()[0]))
      for (std::size_t i = 1; i < pl.size(); ++i) {
        ++segments;
        lengthX += std::size_t(std::abs(pl[i].x - pl[i - 1].x));
        lengthY += std::size_t(std::abs(pl[i].y - pl[i - 1].y));
      }
    EXPECT_EQ(segments, k.horizontal + k.vertical);
    EXPECT_EQ(lengthX, k.horizontal * 80);
    EXPECT_EQ(lengthY, k.vertical * (k.cells.size() == 2 ? 20 : 40));
  }
  // The shared edge of the side-by-side cells has the same shade as an outer edge.
  VLTableBorder c;
  auto b = line(2, "solid", 0x000000, 0.5);
  cell(c, b, 10, 10, 40, 20);
  cell(c, b, 50, 10, 40, 20);
  shape->graphics().clear();
  c.draw(&shape->graphics());
  EXPECT_EQ(px(50, 20), px(10, 20));
  EXPECT_EQ(px(50, 20), px(90, 20));
  EXPECT_NE(px(50, 20), 0xFFFFFFu);
}

TEST_F(TableBorder, DifferentStylesStayApartAndTheLaterGroupIsOnTop) {
  VLTableBorder c;
  c.add(line(4, "solid", 0xFF0000), {40, 0}, {40, 40});  // the left cell's right side
  c.add(line(4, "solid", 0x0000FF), {40, 0}, {40, 40});  // the right cell's left side
  c.add(line(4, "solid", 0xFF0000), {0, 50}, {80, 50});
  c.draw(&shape->graphics());
  ASSERT_EQ(c.groups().size(), 2u);
  EXPECT_EQ(px(40, 20), 0x0000FFu);
  EXPECT_EQ(px(20, 50), 0xFF0000u);
  // Only left and right sides: each vertical line is a polyline of its own.
  VLTableBorder v;
  auto b = line(1);
  for (double x : {0.0, 40.0, 80.0}) v.add(b, {x, 0}, {x, 20});
  v.draw(&shape->graphics());
  EXPECT_EQ(v.groups()[0]->results().size(), 3u);
}

TEST_F(TableBorder, DashesAndGapsFollowTheWidthAndOtherStylesDrawSolid) {
  struct Case {
    const char* style;
    std::uint32_t width;
    std::vector<int> on, off;  // x positions along a line from x = 0
  } cases[] = {
      {"dashed", 4, {5, 25, 45}, {15, 35, 55}},
      {"dashed", 1, {2, 10, 17}, {6, 13}},
      {"dotted", 4, {5, 15, 25, 35}, {}},
      {"double", 4, {5, 15, 25, 35}, {}},
      {"solid", 4, {5, 15, 25, 35}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.style) + " " + std::to_string(k.width));
    shape->graphics().clear();
    VLTableBorder c;
    c.add(line(k.width, k.style), {0, 20}, {100, 20});
    c.draw(&shape->graphics());
    for (int x : k.on) EXPECT_TRUE(dark(px(x, 20))) << "x " << x;
    for (int x : k.off) EXPECT_EQ(px(x, 20), 0xFFFFFFu) << "x " << x;
  }
}

TEST_F(TableBorder, CleaningEmptiesTheCollectorForTheNextDrawing) {
  VLTableBorder c;
  auto b = line(1, "solid", 0x000000, 0.5);
  cell(c, b, 10, 10, 40, 20);
  c.draw(&shape->graphics());
  auto first = rt().stage().snapshot();
  c.clean();
  EXPECT_TRUE(c.groups().empty());
  shape->graphics().clear();
  cell(c, b, 10, 10, 40, 20);
  c.draw(&shape->graphics());
  auto second = rt().stage().snapshot();
  for (int x = 0; x < 60; x += 3)
    for (int y = 0; y < 40; y += 3) ASSERT_EQ(first->getPixel(x, y), second->getPixel(x, y)) << x << "," << y;
}

}  // namespace
