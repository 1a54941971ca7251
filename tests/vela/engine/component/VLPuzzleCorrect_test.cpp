// The puzzle answer label: placed touching its blank on each side, recoloured without
// line-through, indent or margins, composed only once on the stage; the pool grows by ten.
#include "vela/engine/component/VLPuzzleCorrect.h"

#include <gtest/gtest.h>

#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/engine/tfl/TextTestFonts.h"

using namespace vela;

namespace {

// A blank of a given stage rectangle.
class Blank : public rt::Sprite, public IActivityObject {
public:
  rt::Rectangle r;
  std::optional<rt::Rectangle> getGlobalRect() const override { return r; }
};

class PuzzleCorrectTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    parlo::test::registerEngineTextFonts();
    holder = rt::make<rt::Sprite>();
    holder->setPosition(10, 20);  // the label's parent is not at the stage's origin
    runtime->stage().addChild(holder);
  }
  // A copy of a word's flow: 40 px of text in 20 px type, struck through, indented, padded.
  rt::TextFlowPtr word(std::uint32_t colour = 0x000000) {
    auto flow = rt::makeElement<rt::TextFlow>();
    rt::TextFormat f;
    f.fontFamily = "DejaVu Sans";
    f.fontSize = 20;
    f.color = colour;
    f.lineThrough = true;
    f.textIndent = 15;
    f.setPadding(6);
    f.setMargins(3);
    flow->setFormat(f);
    auto p = rt::makeElement<rt::ParagraphElement>();
    p->addChild(rt::makeElement<rt::SpanElement>("word"));
    flow->addChild(p);
    return flow;
  }
  std::shared_ptr<rt::Sprite> holder;
};

TEST_F(PuzzleCorrectTest, LabelsTouchTheirBlankOnTheAskedSide) {
  auto blank = std::make_shared<Blank>();
  blank->r = rt::Rectangle(60, 220, 100, 30);  // at (50, 200) in the holder
  // Any other position ("middle", empty) is above.
  for (const char* position : {"top", "bottom", "left", "right", "middle", ""}) {
    SCOPED_TRACE(position);
    auto label = VLPuzzleCorrect::getInstance(word(0x123456), blank, 0xFF0000, position);
    EXPECT_EQ(label->numChildren(), 0);  // nothing composed before it is on the stage
    holder->addChild(label);
    ASSERT_GT(label->flow()->numLines(), 0);
    const rt::Rectangle cb = label->flow()->area()->contentBounds();
    const double w = cb.width, h = cb.height;
    const std::string pos = position;
    double x = 50 + (100 - w) / 2, y = 200 - h;
    if (pos == "bottom") y = 230;
    if (pos == "left") x = 50 - w, y = 200 + (30 - h) / 2;
    if (pos == "right") x = 150, y = 200 + (30 - h) / 2;
    EXPECT_NEAR(label->x(), x, 0.01);
    EXPECT_NEAR(label->y(), y, 0.01);
    // Recoloured, no line-through, no indent, paddings or margins.
    const rt::TextFormat f = label->flow()->format();
    EXPECT_EQ(f.lineThrough, false);
    EXPECT_EQ(f.textIndent, 0);
    EXPECT_EQ(f.paddingLeft, 0);
    EXPECT_EQ(f.marginTop, 0);
    auto leaf = label->flow()->getChildAt(0);
    auto* p = dynamic_cast<rt::FlowGroupElement*>(leaf.get());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->getChildAt(0)->computedFormat().color, 0xFF0000u);
    EXPECT_NE(p->getChildAt(0)->computedFormat().lineThrough, true);
    VLPuzzleCorrect::returnInstance(label);
    EXPECT_EQ(label->parent(), nullptr);
    EXPECT_EQ(label->flow(), nullptr);
  }
}

// With blank (50, 200, 100 x 30) and a word 40 x 20: top (80, 180), bottom (80, 230), left
// (10, 205), right (150, 205).
TEST_F(PuzzleCorrectTest, PlacesByTheBlanksAndTheTextsBounds) {
  auto blank = std::make_shared<Blank>();
  blank->r = rt::Rectangle(60, 220, 100, 30);
  auto flow = word();
  auto label = VLPuzzleCorrect::getInstance(flow, blank, 0, "top");
  holder->addChild(label);
  const rt::Rectangle cb = flow->area()->contentBounds();
  EXPECT_NEAR(label->x(), 50 + (100 - cb.width) / 2, 0.01);
  EXPECT_NEAR(label->y(), 200 - cb.height, 0.01);
  // After a move of the blank the next composition places the label again.
  blank->r = rt::Rectangle(10, 20, 100, 30);
  rt::TextFormat f = flow->format();
  f.fontSize = 30;
  flow->setFormat(f);
  flow->compose();
  const rt::Rectangle cb2 = flow->area()->contentBounds();
  EXPECT_NEAR(label->y(), 0 - cb2.height, 0.01);
  VLPuzzleCorrect::returnInstance(label);
}

TEST_F(PuzzleCorrectTest, ThePoolGrowsByTen) {
  auto blank = std::make_shared<Blank>();
  std::vector<std::shared_ptr<VLPuzzleCorrect>> taken;
  const std::size_t made = VLPuzzleCorrect::madeCount();
  const std::size_t free = VLPuzzleCorrect::poolSize();
  for (std::size_t i = 0; i < free + 1; ++i) taken.push_back(VLPuzzleCorrect::getInstance(word(), blank, 0, "top"));
  // The free ones first; the one after them needs ten new labels.
  EXPECT_EQ(VLPuzzleCorrect::madeCount(), made + 10);
  EXPECT_EQ(VLPuzzleCorrect::poolSize(), 9u);
  for (auto& l : taken) VLPuzzleCorrect::returnInstance(l);
}

}  // namespace
