/*
 * Checks the boxes drawn over marked spans by running them against text really composed on a
 * stage. A test composes a flow, makes boxes for its spans and steps the runtime, since a box is
 * measured and placed in a frame and not when it is made. The results are then compared with glyph
 * bounds taken from the same flow, with pixels of a stage snapshot, or with the recorded drawing
 * commands. The fixture holds the document, flow and boxes that its helpers share, so text must be
 * composed before boxes are made or spans measured.
 */
#include "vela/engine/tfl/VLBox.h"

#include <gtest/gtest.h>

#include <cmath>

#include "rt/display/Stage.h"
#include "rt/text/CompositionArea.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/engine/tfl/TextTestFonts.h"
#include "vela/common/util/XMLUtil.h"
#include "vela/engine/tfl/VLXhtmlParser.h"

using namespace vela;

namespace {

// A text composed on the stage at (40, 40) with a box layer above it, as the text box keeps them.
class BoxTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    parlo::test::registerEngineTextFonts();
    holder = rt::make<rt::Sprite>();
    holder->setPosition(40, 40);
    runtime->stage().addChild(holder);
    textLayer = rt::make<rt::Sprite>();
    boxLayer = rt::make<rt::Sprite>();
    holder->addChild(textLayer);
    // Added after the text layer, so boxes draw in front of the text. Both layers sit at the
    // holder's origin, so a box coordinate plus 40 is a stage pixel.
    holder->addChild(boxLayer);
  }
  void TearDown() override {
    // Boxes are let go while the runtime still exists. The pool they return to outlives a single
    // test.
    for (auto& b : boxes) b->unloadSub();
    RuntimeTest::TearDown();
  }
  void compose(const std::string& xhtml, const std::string& style, double width = 600) {
    // The wrapping div gives the markup a single root, which is the node handed to the parser
    // below.
    doc = XMLUtil::toXML("<div>" + xhtml + "</div>");
    ASSERT_TRUE(doc);
    flow = VLXhtmlParser::parse(doc->first_child(), VLStyle::parseString(style));
    rt::TextFormat f;
    f.fontSize = 24;
    if (style.find("writing-mode:rl") != std::string::npos) f.blockProgression = rt::BlockProgression::RL;
    flow->setFormat(f);
    flow->setArea(std::make_shared<rt::CompositionArea>(textLayer, width, 400));
    flow->compose();
  }
  // One box over every boxed span, placed once the frames have run.
  void makeBoxes(const std::string& boxStyle, const std::string& type = "border") {
    // Border spans come first, then underline spans, so indexes into the boxes follow the class
    // before the document order.
    for (const char* cls : {VLStyle::CLASS_BORDER, VLStyle::CLASS_UNDERLINE})
      for (auto& e : flow->getElementsByStyleName(cls)) {
        auto span = std::dynamic_pointer_cast<rt::FlowLeafElement>(e);
        if (!span) continue;
        auto b = VLBox::getInstance(span->typeName(), span, VLStyle::parseString(boxStyle), boxLayer);
        // The type argument reaches only border spans; underline spans are always given
        // "underline".
        b->setBoxType(std::string(cls) == VLStyle::CLASS_UNDERLINE ? "underline" : type);
        // Starts the wait for placement. The box stays waiting, with no size, until a frame runs
        // with its layer on the stage.
        b->parentUpdateComplete();
        boxes.push_back(b);
      }
  }
  // The rectangle of a span's glyphs in the box layer's space.
  rt::Rectangle spanRect(const std::string& id) {
    auto e = flow->getElementByID(id);
    int pos = e->getAbsoluteStart();
    auto line = flow->findLineAtPosition(pos);
    // Atoms are looked up by position within the paragraph, hence the subtraction. Both ends are
    // sought in the line holding the span's start, so the result holds only for a span that fits
    // on one line.
    int a = line->getAtomIndexAtCharIndex(pos - line->paragraphStart());
    int z = line->getAtomIndexAtCharIndex(pos + e->textLength() - 1 - line->paragraphStart());
    rt::Rectangle first = line->getAtomBoundsIn(a, boxLayer.get());
    rt::Rectangle last = line->getAtomBoundsIn(z, boxLayer.get());
    return {first.x, line->boundsIn(boxLayer.get()).y, last.x + last.width - first.x, first.height};
  }
  std::shared_ptr<rt::Sprite> holder, textLayer, boxLayer;
  XMLDocPtr doc;
  rt::TextFlowPtr flow;
  std::vector<std::shared_ptr<VLBox>> boxes;
  // In force before SetUp runs and restored when the fixture is destroyed, after TearDown, so
  // composition never sees another default family.
  parlo::test::DefaultFont font{"Noto Sans CJK KR"};
};

// Each channel must be below 0x60, which lets a black line softened by smoothing still count:
// 0x5F5F5F passes, 0x606060 does not. Alpha is ignored.
bool dark(std::uint32_t c) { return ((c >> 16) & 255) < 0x60 && ((c >> 8) & 255) < 0x60 && (c & 255) < 0x60; }

TEST_F(BoxTest, BoxesSitOverTheirSpans) {
  compose("<p>나는 <span id=\"a\" class=\"classBorder\">학교에</span> 갑니다 and <span id=\"b\" "
          "class=\"classUnderline\">home</span></p>", "");
  makeBoxes("");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[0]->waiting());
  runtime->stepFrame();
  for (auto& b : boxes) EXPECT_FALSE(b->waiting());
  struct Case { int box; const char* id; } cases[] = {{0, "a"}, {1, "b"}};
  for (const auto& c : cases) {
    rt::Rectangle want = spanRect(c.id);
    auto& b = boxes[c.box];
    EXPECT_NEAR(b->x(), want.x, 0.01) << c.id;
    EXPECT_NEAR(b->y(), want.y, 0.01) << c.id;
    EXPECT_NEAR(b->boxWidth(), want.width, 0.01) << c.id;
    EXPECT_GT(b->boxHeight(), 20) << c.id;
    EXPECT_EQ(b->text(), c.box == 0 ? "학교에" : "home");
  }
  // The outline of the first box in black: its left edge, halfway down.
  auto snap = runtime->stage().snapshot();
  const auto& a = boxes[0];
  int lx = static_cast<int>(std::floor(40 + a->x())), my = static_cast<int>(40 + a->y() + a->boxHeight() / 2);
  // A line on a fractional edge may land on either neighbouring pixel. An edge at 90.3 is looked
  // for in columns 90 and 89.
  EXPECT_TRUE(dark(snap->getPixel(lx, my)) || dark(snap->getPixel(lx - 1, my))) << std::hex << snap->getPixel(lx, my);
  // The underline box draws only its bottom line.
  const auto& u = boxes[1];
  int ux = static_cast<int>(40 + u->x() + 2), uy = static_cast<int>(40 + u->y() + u->boxHeight());
  EXPECT_TRUE(dark(snap->getPixel(ux, uy)) || dark(snap->getPixel(ux, uy - 1))) << std::hex << snap->getPixel(ux, uy);
  // A full outline would have its left edge about here. The blank before "home" keeps glyphs out
  // of the sampled pixel.
  EXPECT_FALSE(dark(snap->getPixel(static_cast<int>(40 + u->x() - 1), static_cast<int>(40 + u->y() + 3))));
  // getGlobalRect: the box in stage pixels.
  auto g = a->getGlobalRect();
  ASSERT_TRUE(g);
  EXPECT_NEAR(g->x, 40 + a->x(), 0.01);
  EXPECT_NEAR(g->width, a->boxWidth(), 0.01);
}

TEST_F(BoxTest, StyleDecidesLineWidthPaddingAndColour) {
  // Lengths count only as bare numbers: "3px" falls back to a width of 1, or 2 in bold, and "4px"
  // of padding to 0. A transparent colour falls back to black.
  struct Case { const char* style; int border; int padding; std::uint32_t colour; } cases[] = {
      {"border-width:3px", 1, 0, 0x000000},
      {"border-width:3px;font-weight:bold", 2, 0, 0x000000},
      {"border-width:3", 3, 0, 0x000000},
      {"padding:4", 1, 4, 0x000000},
      {"padding:4px", 1, 0, 0x000000},
      {"color:transparent", 1, 0, 0x000000},
      {"color:#FF0000", 1, 0, 0xFF0000},
  };
  compose("<p><span id=\"a\" class=\"classBorder\">word</span></p>", "");
  for (const auto& c : cases) {
    auto b = VLBox::getInstance("w", std::dynamic_pointer_cast<rt::FlowLeafElement>(flow->getElementByID("a")),
                                VLStyle::parseString(c.style), boxLayer);
    EXPECT_EQ(VLBoxLook::borderWidth(*b->style()), c.border) << c.style;
    EXPECT_EQ(VLBoxLook::padding(*b->style()), c.padding) << c.style;
    EXPECT_EQ(VLBoxLook::lineColor(*b->style()), c.colour) << c.style;
    b->parentUpdateComplete();
    runtime->stepFrame();
    // The outline's extent: the box plus padding and half the line on every side.
    rt::Rectangle r = b->getBounds(b.get());
    // The expected edge lies padding plus a full border width outside the box: padding 4 with
    // border 1 gives -5, and a width 10 more than the box. The width tolerance is doubled because
    // it takes in both sides.
    EXPECT_NEAR(r.x, -c.padding - c.border, 0.6) << c.style;
    EXPECT_NEAR(r.width, b->boxWidth() + 2 * (c.padding + c.border), 1.2) << c.style;
    // These boxes are not in the fixture's list, so TearDown would not unload them.
    b->unloadSub();
  }
}

TEST_F(BoxTest, VerticalUnderlineRunsDownTheLeftSide) {
  VLStylePtr s = VLStyle::parseString("writing-mode:rl;border-width:2");
  rt::Sprite target;
  VLBox::draw(target.graphics(), 0, 0, 20, 60, *s, "underline");
  rt::Rectangle r = target.graphics().bounds(false);
  EXPECT_NEAR(r.x, 0, 1e-6);
  EXPECT_NEAR(r.height, 60, 1e-6);
  const auto& cmds = target.graphics().commands();
  bool leftLine = false;
  // The last MoveTo directly followed by a LineTo decides the result. Its starting y is not
  // compared, but the height of 60 checked above covers it. Writing i + 1 < size also keeps an
  // empty list from wrapping around.
  for (std::size_t i = 0; i + 1 < cmds.size(); ++i)
    if (auto* m = std::get_if<rt::draw::MoveTo>(&cmds[i]))
      if (auto* l = std::get_if<rt::draw::LineTo>(&cmds[i + 1])) leftLine = m->x == 0 && l->x == 0 && l->y == 60;
  EXPECT_TRUE(leftLine);
}

TEST_F(BoxTest, ReplacementTextIsCentredWhenNarrower) {
  compose("<p><span id=\"a\" class=\"classBorder\">a wide blank here</span> <span id=\"b\" class=\"classBorder\">x</span></p>", "");
  makeBoxes("");
  runtime->stepFrame();
  boxes[0]->showText("ok");
  auto* layer = boxes[0]->replacementLayer();
  ASSERT_TRUE(layer);
  const double w = boxes[0]->replacementFlow()->area()->contentBounds().width;
  EXPECT_GT(boxes[0]->boxWidth(), w);
  // Half of the spare width goes on the left: a box 200 wide with text 30 wide puts the layer at
  // 85.
  EXPECT_NEAR(layer->x(), (boxes[0]->boxWidth() - w) / 2, 0.01);
  boxes[1]->showText("much wider than the box");
  // Text wider than the box starts at its left edge instead of taking a negative offset.
  EXPECT_EQ(boxes[1]->replacementLayer()->x(), 0);
  // The replacement shows at full alpha even over invisible boxed text.
  auto spans = boxes[0]->replacementFlow()->paragraphs();
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0]->getChildAt(0)->format().textAlpha, 1);
  boxes[0]->gotoOrg();
  // Going back detaches the replacement layer, but the box still holds it.
  EXPECT_EQ(boxes[0]->replacementLayer()->parent(), nullptr);
}

TEST_F(BoxTest, WaitsWhileTheLayerIsOffTheStage) {
  compose("<p>x <span id=\"a\" class=\"classBorder\">box</span></p>", "");
  holder->removeFromParent();
  makeBoxes("");
  runtime->stepFrames(30);
  EXPECT_TRUE(boxes[0]->waiting());
  EXPECT_EQ(boxes[0]->boxWidth(), 0);
  runtime->stage().addChild(holder);
  // The pending wait finishes by itself once the layer is back; the box is not notified a second
  // time.
  runtime->stepFrame();
  EXPECT_FALSE(boxes[0]->waiting());
  EXPECT_NEAR(boxes[0]->x(), spanRect("a").x, 0.01);
}

TEST_F(BoxTest, MirroredBoxHasAPositiveGlobalRect) {
  compose("<p><span id=\"a\" class=\"classBorder\">box</span></p>", "");
  makeBoxes("");
  runtime->stepFrame();
  holder->setScaleX(-1);
  auto g = boxes[0]->getGlobalRect();
  ASSERT_TRUE(g);
  // Under the mirroring, a box from 10 to 60 maps to stage x 30 down to -20, so subtracting the
  // mapped corners in order would give -50.
  EXPECT_GT(g->width, 0);
  EXPECT_GT(g->height, 0);
  holder->removeFromParent();
  EXPECT_FALSE(boxes[0]->getGlobalRect());
}

TEST_F(BoxTest, SpanBrokenAcrossLinesIsBoxedOnItsFirstLine) {
  // A span of several words wider than the area breaks (only its spacers keep to it).
  compose("<p>aa <span id=\"a\" class=\"classUnderline\" style=\"-zeto-box-gap:0\">one two three four five</span></p>",
          "", 160);
  // Without a real break the checks below would prove nothing about broken spans.
  ASSERT_GT(flow->numLines(), 1);
  makeBoxes("", "underline");
  runtime->stepFrame();
  auto line = flow->findLineAtPosition(flow->getElementByID("a")->getAbsoluteStart());
  rt::Rectangle lb = line->boundsIn(boxLayer.get());
  EXPECT_NEAR(boxes[0]->y(), lb.y, 0.01);
  EXPECT_LE(boxes[0]->x() + boxes[0]->boxWidth(), lb.x + lb.width + 0.01);
}

TEST_F(BoxTest, PlainBoxesReturnToThePool) {
  compose("<p><span class=\"classBorder\">a</span><span class=\"classBorder\">b</span></p>", "");
  const std::size_t before = VLBox::poolSize();
  makeBoxes("");
  ASSERT_EQ(boxes.size(), 2u);
  // Boxes are taken from the pool first and made new when it runs out: 5 pooled leaves 3, 1 pooled
  // leaves 0.
  EXPECT_EQ(VLBox::poolSize(), before >= 2 ? before - 2 : 0);
  // Keeps one box alive after the list is cleared, so its detachment can still be checked.
  auto first = boxes[0];
  for (auto& b : boxes) {
    b->unloadSub();
    b->unloadSub();  // twice: pooled once
  }
  boxes.clear();
  // Starting from 5 the pool drops to 3 and returns to 5; starting from 0 or 1 it ends at 2, as
  // both boxes are pooled whether reused or new.
  EXPECT_EQ(VLBox::poolSize(), std::max<std::size_t>(before, 2));
  EXPECT_EQ(first->parent(), nullptr);
}

}  // namespace
