#include "rt/display/BitmapData.h"
#include "rt/text/TextField.h"
#include "tests/rt/text/TextTestSupport.h"

using namespace rt;
using namespace parlo::test;

namespace {
TextFieldFormat dejavu(double size) {
  TextFieldFormat f;
  f.font = "DejaVu Sans";
  f.size = size;
  return f;
}
double width(const std::string& s, double px) {
  double w = 0;
  auto cps = utf8::decode(s);
  for (double a : shapedAdvances(kDejaVu, 0, std::u32string(cps.begin(), cps.end()), px, "en")) w += a;
  return w;
}
}  // namespace

TEST_F(TextTest, TextFieldAutoSizeKeepsItsAnchor) {
  const double w = width("Hello", 20);
  struct Case { TextFieldAutoSize mode; double expectedX; } cases[] = {
      {TextFieldAutoSize::Left, 100}, {TextFieldAutoSize::Center, 100 + (100 - (w + 4)) / 2},
      {TextFieldAutoSize::Right, 200 - (w + 4)}, {TextFieldAutoSize::None, 100}};
  for (auto& c : cases) {
    auto tf = make<TextField>();
    tf->setX(100);
    tf->setDefaultTextFormat(dejavu(20));
    tf->setText("Hello");
    tf->setAutoSize(c.mode);
    SCOPED_TRACE(static_cast<int>(c.mode));
    EXPECT_NEAR(tf->textWidth(), w, 0.01);
    EXPECT_NEAR(tf->x(), c.expectedX, 0.01);
    if (c.mode == TextFieldAutoSize::None) {
      EXPECT_EQ(tf->fieldWidth(), 100);
      EXPECT_EQ(tf->fieldHeight(), 100);
    } else {
      EXPECT_NEAR(tf->fieldWidth(), w + 4, 0.01);
      EXPECT_NEAR(tf->fieldHeight(), tf->textHeight() + 4, 1e-9);
    }
  }
}

TEST_F(TextTest, TextFieldWrapsOnlyWhenMultiline) {
  auto tf = make<TextField>();
  tf->setDefaultTextFormat(dejavu(16));
  tf->setWidth(90);
  tf->setWordWrap(true);
  tf->setText("many small words\nand a second line");
  EXPECT_EQ(tf->numLines(), 1);  // single line: no wrap, the line feed shows as a blank
  tf->setMultiline(true);
  EXPECT_GE(tf->numLines(), 4);
  tf->setAutoSize(TextFieldAutoSize::Left);
  EXPECT_EQ(tf->fieldWidth(), 90);  // a wrapping field keeps its width and grows down
  EXPECT_NEAR(tf->fieldHeight(), tf->textHeight() + 4, 1e-9);
  // Character bounds and the character under a point agree.
  Rectangle b = tf->getCharBoundaries(5);
  EXPECT_GT(b.width, 0);
  EXPECT_EQ(tf->getCharIndexAtPoint(b.x + b.width / 2, b.y + b.height / 2), 5);
  EXPECT_TRUE(tf->getCharBoundaries(999).isEmpty());
}

TEST_F(TextTest, TextFieldDrawsBackgroundBorderAndText) {
  auto tf = make<TextField>();
  TextFieldFormat f = dejavu(24);
  f.color = 0x00AA00;
  f.leftMargin = 10;
  tf->setDefaultTextFormat(f);
  tf->setText("HI");
  tf->setPosition(20, 20);
  tf->setWidth(120);
  tf->setHeight(40);
  tf->setBackground(true);
  tf->setBackgroundColor(0xFFEE00);
  tf->setBorder(true);
  tf->setBorderColor(0x0000FF);
  rt().stage().addChild(tf);
  auto bmp = rt().stage().snapshot();
  EXPECT_EQ(bmp->getPixel(20, 30), 0x0000FFu);        // border, left edge
  EXPECT_EQ(bmp->getPixel(139, 30), 0x0000FFu);       // border, right edge
  EXPECT_EQ(bmp->getPixel(130, 50), 0xFFEE00u);       // background
  EXPECT_EQ(bmp->getPixel(145, 30), 0xFFFFFFu);       // outside
  Rectangle h = tf->getCharBoundaries(0);
  EXPECT_NEAR(h.x, 12, 1e-9);  // gutter and left margin
  int green = 0;
  for (int y = 20 + static_cast<int>(h.y); y < 20 + static_cast<int>(h.bottom()); ++y)
    for (int x = 20 + static_cast<int>(h.x); x < 20 + static_cast<int>(h.right()); ++x)
      if (bmp->getPixel(x, y) == 0x00AA00u) ++green;
  EXPECT_GT(green, 20);
}
