// Tables: the grid built from rows and cells with spans, the distribution of fixed, percentage
// and unsized columns and rows, cells placed over the slots they span, rows that grow to their
// cells' texts on the next frame, fills and merged borders on the snapshot, cells kept out of
// the generic container operations, and malformed tables that still lay out.
#include "vela/engine/element/table/VLTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/engine/tfl/TextTestFonts.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/element/VLContentElements.h"
#include "vela/engine/element/table/VLTableCellElement.h"

namespace {

using namespace vela;
using Spans = std::vector<std::pair<double, double>>;  // position and size of each group

class Tables : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    parlo::test::registerEngineTextFonts();
    DelayPool::allocateDelay(&rt().stage(), 30, 10);
    VLContentElements::install();
  }
  void TearDown() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->returnMe();
    made.clear();
    DelayPool::deallocateDelay();
    RuntimeTest::TearDown();
  }
  // A table from its markup, on the stage, loaded and laid out as its page would.
  // Off the stage its cells compose their texts only when it is put there.
  VLTable& table(const std::string& xml, bool load = true, bool onStage = true) {
    docs.push_back(std::make_unique<pugi::xml_document>());
    EXPECT_TRUE(docs.back()->load_string(xml.c_str())) << xml;
    auto m = VLElement::parse(docs.back()->first_child(), nullptr);
    EXPECT_TRUE(m.error.empty()) << m.error;
    made.push_back(m.element);
    auto* t = dynamic_cast<VLTable*>(m.element.get());
    EXPECT_TRUE(t);
    if (onStage) rt().stage().addChild(m.element);
    if (load) {
      t->load();
      t->resized();
    }
    return *t;
  }
  static Spans spans(const std::vector<std::unique_ptr<VLTableCellGroup>>& groups) {
    Spans v;
    for (const auto& g : groups) v.emplace_back(g->currentPos(), g->currentSize());
    return v;
  }
  static rt::Rectangle box(const VLTableCellElement* c) { return c->geom()->rect(); }
  VLTableCellElement* cell(VLTable& t, std::size_t i) {
    auto cells = t.childCells();
    return i < cells.size() ? cells[i] : nullptr;
  }
  std::uint32_t px(int x, int y) { return rt().stage().snapshot()->getPixel(x, y); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) rt().stepFrame();
  }
  std::vector<std::unique_ptr<pugi::xml_document>> docs;
  std::vector<std::shared_ptr<VLElement>> made;
  parlo::test::DefaultFont font{"DejaVu Sans"};
};

// A cell's four sides (cells take no all-sides border).
std::string sides(const std::string& line) {
  return "border-left:" + line + ";border-right:" + line + ";border-top:" + line + ";border-bottom:" + line;
}

std::string row(const std::vector<std::string>& cellStyles) {
  std::string r = "<tr>";
  for (const auto& s : cellStyles) r += s.empty() ? "<td/>" : "<td style='" + s + "'/>";
  return r + "</tr>";
}

TEST_F(Tables, ColumnsShareTheWidthByTheirAuthoredSizes) {
  struct Case {
    const char* name;
    double width;
    std::vector<std::string> cells;
    Spans columns;
    double contentWidth;
  } cases[] = {
      {"unsized columns share equally", 300, {"", "", ""}, {{0, 100}, {100, 100}, {200, 100}}, 300},
      // The first pass gives the unsized column a share of 20 px; the resize pass then scales
      // all three back into the width.
      {"sized columns fill it: the unsized one's 20 px scaled with them", 300, {"width:150px", "width:150px", ""},
       {{0, 141}, {141, 141}, {282, 18}}, 300},
      {"sized columns scale up", 300, {"width:100px", "width:50px"}, {{0, 200}, {200, 100}}, 300},
      {"rounding rest taken back from the first", 100, {"width:33px", "width:33px", "width:33px"},
       {{0, 33}, {33, 33}, {66, 34}}, 100},
      {"sized columns scale down", 100, {"width:60px", "width:60px"}, {{0, 50}, {50, 50}}, 100},
      {"never below 10 px", 20, {"width:100px", "width:100px", "width:100px"}, {{0, 10}, {10, 10}, {20, 10}}, 30},
      {"percentage and unsized", 400, {"width:50%", "", ""}, {{0, 200}, {200, 100}, {300, 100}}, 400},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto& t = table("<table style='width:" + std::to_string(int(k.width)) + "px;height:30px'>" + row(k.cells) +
                    "</table>");
    EXPECT_EQ(spans(t.columns()), k.columns);
    EXPECT_EQ(t.geom()->contentRect().width, k.contentWidth);
    for (std::size_t i = 0; i < k.columns.size(); ++i)
      EXPECT_EQ(box(cell(t, i)), rt::Rectangle(k.columns[i].first, 0, k.columns[i].second, 30)) << "cell " << i;
  }
}

TEST_F(Tables, CellsSpanRowsAndColumnsAndSitOverTheirSlots) {
  // a a b      a: colspan 2, b: rowspan 2
  // c d b
  // e e e      e: colspan 3
  auto& t = table(
      "<table style='width:300px;height:90px'>"
      "<tr><td id='a' colspan='2'/><td id='b' rowspan='2'/></tr>"
      "<tr><td id='c'/><td id='d'/></tr>"
      "<tr><td id='e' colspan='3'/></tr></table>");
  ASSERT_EQ(t.rows().size(), 3u);
  ASSERT_EQ(t.columns().size(), 3u);
  std::vector<std::pair<std::string, rt::Rectangle>> want = {
      {"a", {0, 0, 200, 30}}, {"b", {200, 0, 100, 60}}, {"c", {0, 30, 100, 30}},
      {"d", {100, 30, 100, 30}}, {"e", {0, 60, 300, 30}}};
  auto cells = t.childCells();
  ASSERT_EQ(cells.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(cells[i]->id(), want[i].first);  // stacked row by row
    EXPECT_EQ(box(cells[i]), want[i].second) << want[i].first;
  }
  // Slots know their neighbours and the cell covering them.
  const VLTableCell* s = t.fstRow()->cells()[2];
  EXPECT_EQ(s->element()->id(), "b");
  EXPECT_EQ(s->bottom()->element()->id(), "b");
  EXPECT_EQ(s->left()->element()->id(), "a");
  EXPECT_EQ(s->right(), nullptr);
  EXPECT_EQ(s->top(), nullptr);
}

TEST_F(Tables, SpanAttributesReadTheirLeadingPositiveInteger) {
  const std::pair<const char*, int> cases[] = {{"", 1}, {"colspan='0'", 1}, {"colspan='x'", 1},
                                               {"colspan='-3'", 1}, {"colspan='2.7'", 2}, {"colspan='3'", 3}};
  for (const auto& [attr, want] : cases) {
    auto& t = table(std::string("<table style='width:90px;height:20px'><tr><td ") + attr + "/></tr></table>");
    ASSERT_TRUE(cell(t, 0)) << attr;
    EXPECT_EQ(cell(t, 0)->colspan(), want) << attr;
    EXPECT_EQ(t.columns().size(), std::size_t(want)) << attr;
  }
}

TEST_F(Tables, ARowGrowsToItsCellsTextOnTheNextFrame) {
  auto& t = table(
      "<table style='width:200px;height:80px'><tr><td style='height:40px'/><td style='height:40px'/></tr>"
      "<tr><td style='padding-top:40px'>tall</td><td style='height:40px'/></tr></table>",
      true, false);
  EXPECT_EQ(spans(t.rows()), (Spans{{0, 40}, {40, 40}}));
  EXPECT_FALSE(t.updatePending());
  rt().stage().addChild(t.shared());  // the texts compose and report what they need
  VLTableCellElement* tall = cell(t, 2);
  ASSERT_TRUE(tall && tall->textFlow());
  const double need = std::ceil(tall->getTextRect().height + 40);
  ASSERT_GT(need, 60);
  EXPECT_TRUE(t.updatePending());
  EXPECT_EQ(t.rows()[1]->currentSize(), 40);  // reports only mark minimums
  frames(1);
  EXPECT_FALSE(t.updatePending());
  EXPECT_EQ(spans(t.rows()), (Spans{{0, 40}, {40, need}}));
  EXPECT_EQ(t.geom()->contentRect().height, 40 + need);
  EXPECT_EQ(box(tall), rt::Rectangle(0, 40, 100, need));
  EXPECT_EQ(box(cell(t, 3)), rt::Rectangle(100, 40, 100, need));
}

TEST_F(Tables, ACellSpanningTwoRowsGrowsOnlyTheSecond) {
  auto& t = table(
      "<table style='width:200px;height:60px'>"
      "<tr><td rowspan='2' style='padding-top:70px'>x</td><td style='height:30px'/></tr>"
      "<tr><td style='height:30px'/></tr></table>",
      true, false);
  rt().stage().addChild(t.shared());
  VLTableCellElement* span = cell(t, 0);
  const double need = std::ceil(span->getTextRect().height + 70);
  frames(1);
  EXPECT_EQ(t.rows()[0]->currentSize(), 30);
  EXPECT_EQ(t.rows()[1]->currentSize(), need - 30);
  EXPECT_EQ(box(span), rt::Rectangle(0, 0, 100, need));
}

TEST_F(Tables, FillsAndMergedBordersShowOnTheSnapshot) {
  auto& t = table(
      "<table style='width:200px;height:60px;background-color:#00FF00'>"
      "<tr><td style='background-color:#FF0000;" + sides("2px solid #000000") + "'/>"
      "<td style='background-color:#0000FF;" + sides("2px solid #000000") + "'/></tr></table>");
  frames(1);
  // Fills at the cells' boxes, inside the borders.
  EXPECT_EQ(px(50, 30), 0xFF0000u);
  EXPECT_EQ(px(150, 30), 0x0000FFu);
  // The borders: one shared line in the middle, the outline around both.
  EXPECT_EQ(px(100, 30), 0x000000u);
  EXPECT_EQ(px(50, 0), 0x000000u);
  EXPECT_EQ(px(150, 59), 0x000000u);
  ASSERT_TRUE(t.borderCollector());
  ASSERT_EQ(t.borderCollector()->groups().size(), 1u);
  // Two horizontal lines and three vertical ones, chained into polylines.
  std::size_t segments = 0;
  for (const auto& r : t.borderCollector()->groups()[0]->results()) segments += r.points().size() - 1;
  EXPECT_EQ(segments, 5u);
  // Drawing again gives the same picture.
  auto before = rt().stage().snapshot();
  t.drawBG_table();
  auto after = rt().stage().snapshot();
  for (int x = 0; x < 200; x += 7)
    for (int y = 0; y < 60; y += 7) ASSERT_EQ(before->getPixel(x, y), after->getPixel(x, y)) << x << "," << y;
}

// Sides join by their line (width, style, colour, alpha): a dotted and a solid red side are two
// lines though both stroke solid; a border changed in place is drawn as it now is.
TEST_F(Tables, SidesGroupByTheirLineAndFollowABorderChange) {
  auto& t = table(
      "<table style='width:200px;height:60px;background-color:#FFFFFF'>"
      "<tr><td style='" + sides("2px dotted #FF0000") + "'/><td style='" + sides("2px solid #FF0000") +
      "'/><td style='" + sides("2px solid #0000FF") + "'/></tr></table>");
  frames(1);
  ASSERT_TRUE(t.borderCollector());
  const auto& groups = t.borderCollector()->groups();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0]->border().style(), "dotted");
  EXPECT_EQ(groups[1]->border().style(), "solid");
  EXPECT_EQ(groups[1]->border().color(), 0xFF0000u);
  EXPECT_EQ(groups[2]->border().color(), 0x0000FFu);
  const int right = int(box(cell(t, 2)).right()) - 1;
  EXPECT_EQ(px(right, 30), 0x0000FFu);

  VLTableCellElement* last = cell(t, 2);
  last->geom()->brdR()->setColor(0x00FF00);
  last->geom()->bordersChanged();
  t.drawBG_table();
  EXPECT_EQ(px(right, 30), 0x00FF00u);
  ASSERT_EQ(t.borderCollector()->groups().size(), 4u);
  EXPECT_EQ(t.borderCollector()->groups()[3]->border().color(), 0x00FF00u);
}

// A resize redraws every fill, hit area and merged line at the cells' new boxes, whether both
// axes move or only the columns do.
TEST_F(Tables, AResizeRedrawsFillsHitAreasAndLinesAtTheNewBoxes) {
  const char* fills[] = {"#FF0000", "#00FF00", "#0000FF", "#FFFF00", "#00FFFF", "#FF00FF"};
  const std::uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
  std::string xml = "<table style='width:300px;height:60px'>";
  for (int r = 0; r < 2; ++r) {
    xml += "<tr>";
    for (int c = 0; c < 3; ++c)
      xml += std::string("<td style='background-color:") + fills[r * 3 + c] + ";" + sides("1px solid #000000") + "'/>";
    xml += "</tr>";
  }
  auto& t = table(xml + "</table>");
  frames(1);
  struct Size {
    double w, h;
  };
  for (const Size size : {Size{450, 90}, Size{600, 90}, Size{240, 50}}) {
    t.geom()->chgContentRect(size.w, size.h);
    t.changedGeomMatrix();
    t.resized();
    frames(1);
    const double cw = size.w / 3, rh = size.h / 2;
    auto snap = rt().stage().snapshot();
    auto cells = t.childCells();
    ASSERT_EQ(cells.size(), 6u);
    for (int i = 0; i < 6; ++i) {
      const int r = i / 3, c = i % 3;
      const rt::Rectangle want(c * cw, r * rh, cw, rh);
      EXPECT_EQ(box(cells[std::size_t(i)]), want) << size.w << " cell " << i;
      const int cx = int(want.x + want.width / 2), cy = int(want.y + want.height / 2);
      EXPECT_EQ(snap->getPixel(cx, cy), colours[i]) << size.w << " cell " << i;
      // Lines on the cell's left and top edges, fill just inside them.
      EXPECT_EQ(snap->getPixel(int(want.x), cy), 0x000000u) << size.w << " cell " << i;
      EXPECT_EQ(snap->getPixel(cx, int(want.y)), 0x000000u) << size.w << " cell " << i;
      EXPECT_EQ(snap->getPixel(int(want.x) + 3, cy), colours[i]) << size.w << " cell " << i;
      // The cell takes the pointer over its whole new box, and only there.
      EXPECT_TRUE(cells[std::size_t(i)]->hitTestPoint(want.x + 2, want.y + 2, true)) << size.w << " cell " << i;
      EXPECT_TRUE(cells[std::size_t(i)]->hitTestPoint(want.x + want.width - 2, want.y + want.height - 2, true))
          << size.w << " cell " << i;
      EXPECT_FALSE(cells[std::size_t(i)]->hitTestPoint(want.x + want.width + 2, want.y + want.height + 2, true))
          << size.w << " cell " << i;
    }
    // Three horizontal and four vertical lines, each drawn once.
    ASSERT_EQ(t.borderCollector()->groups().size(), 1u);
    std::size_t segments = 0;
    for (const auto& pl : t.borderCollector()->groups()[0]->results()) segments += pl.points().size() - 1;
    EXPECT_EQ(segments, 7u) << size.w;
  }
}

TEST_F(Tables, CellsAreTheTablesOwnAndNoRowsMeansNoGrid) {
  auto& t = table("<table style='width:100px;height:20px'><tr><td id='c'/></tr></table>");
  EXPECT_TRUE(t.childElements().empty());
  EXPECT_EQ(t.getChildByID("c", true), nullptr);
  const std::string before = cell(t, 0)->playState();
  t.playElement(false);
  t.pauseElement();
  EXPECT_EQ(cell(t, 0)->playState(), before);

  auto& empty = table("<table style='width:50px;height:50px;background-color:#FF00FF'><p/></table>", false);
  EXPECT_FALSE(empty.load());
  EXPECT_EQ(empty.fstRow(), nullptr);
  empty.resized();
  EXPECT_EQ(px(25, 25), 0xFF00FFu);
}

TEST_F(Tables, AShortRowLeavesEmptySlotsThatAreSkipped) {
  auto& t = table(
      "<table style='width:300px;height:60px;background-color:#00FF00'>"
      "<tr><td/><td/><td/></tr><tr><td style='background-color:#FF0000'/></tr></table>");
  frames(2);
  ASSERT_EQ(t.columns().size(), 3u);
  const auto& second = t.rows()[1]->cells();
  EXPECT_EQ(second[0]->element(), cell(t, 3));
  EXPECT_EQ(second[0]->right(), nullptr);
  EXPECT_EQ(t.columns()[2]->cells().size(), 1u);
  EXPECT_EQ(t.fstRow()->cells()[2]->bottom(), nullptr);
  EXPECT_EQ(spans(t.columns()), (Spans{{0, 100}, {100, 100}, {200, 100}}));
  EXPECT_EQ(px(50, 45), 0xFF0000u);
  EXPECT_EQ(px(250, 45), 0x00FF00u);  // no cell there: the table's own fill
}

TEST_F(Tables, MalformedTablesLayOutWithoutACrash) {
  std::string wide = "<tr>";
  for (int i = 0; i < 10000; ++i) wide += "<td/>";
  wide += "</tr>";
  const std::string cases[] = {
      "<tr><td colspan='5' rowspan='9'/></tr><tr><td/><td/></tr>",
      "<tr><td rowspan='4'/><td/></tr><tr><td colspan='3'/></tr><tr></tr>",
      "<tr><td style='width:-40px;height:-10px;padding:-5px'/><td style='width:0px'/></tr>",
      "<tr><td colspan='1000000000' rowspan='1000000000'/></tr>",
      wide,
  };
  for (const std::string& rows : cases) {
    const bool isWide = &rows == &cases[4];
    for (const char* size : {"width:300px;height:40px", "width:0px;height:0px", "width:-30px;height:20px"}) {
      if (isWide && size[6] != '3') continue;  // once is enough for ten thousand cells
      SCOPED_TRACE(rows.substr(0, 60) + " / " + size);
      auto& t = table(std::string("<table style='") + size + "'>" + rows + "</table>");
      frames(2);
      t.resized();
      for (const auto& g : t.columns()) ASSERT_GE(g->currentSize(), 10);
      for (const auto& g : t.rows()) ASSERT_GE(g->currentSize(), 10);
      if (isWide) {
        EXPECT_EQ(t.columns().size(), 10000u);
      }
      t.returnMe();
      made.pop_back();
    }
  }
}

// A few kilobytes of spans can claim a grid of hundreds of millions of slots: a table past the
// slot bound is refused as it is read, and one within it stands.
TEST_F(Tables, ATableSpanningMoreSlotsThanTheBoundIsRefused) {
  std::string rows;
  for (int r = 0; r < 1000; ++r) rows += "<tr><td rowspan='65534' colspan='1000'/></tr>";
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(("<table style='width:300px;height:40px'>" + rows + "</table>").c_str()));
  auto m = VLElement::parse(doc.first_child(), nullptr);
  EXPECT_EQ(m.element, nullptr);
  EXPECT_EQ(m.error, "table too large");
  auto& t = table("<table style='width:300px;height:40px'><tr><td colspan='1000' rowspan='1000'/></tr></table>");
  EXPECT_EQ(t.columns().size(), 1000u);
}

}  // namespace
