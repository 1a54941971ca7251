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

namespace {
int value(std::uint32_t p) { return (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3; }
// Lowest dark row of a region (the flat foot of an "H" sits on the baseline); -1 if none.
int lowestDarkRow(const BitmapData& bmp, const Rectangle& r) {
  int last = -1;
  for (int y = std::max(0, static_cast<int>(r.y)); y < std::min(bmp.height(), static_cast<int>(std::ceil(r.bottom()))); ++y)
    for (int x = std::max(0, static_cast<int>(r.x)); x < std::min(bmp.width(), static_cast<int>(std::ceil(r.right()))); ++x)
      if (value(bmp.getPixel(x, y)) < 128) last = y;
  return last;
}
}  // namespace

// Korean in a Latin label is drawn by a fallback face with taller metrics; the label's lines
// still take the label's own font's line height, so every label of one size measures alike.
TEST_F(TextTest, TextFieldLinesKeepTheirFontsLineHeightWhateverFacesDrawThem) {
  for (double size : {16.0, 30.0}) {
    SCOPED_TRACE(size);
    rt().stage().removeChildren();
    TextFieldFormat f = dejavu(size);
    f.color = 0x000000;
    // One-line labels side by side at one height: English, Korean, mixed.
    const char* labels[] = {"Hxx Hxx", "\xED\x95\x9C\xEA\xB8\x80 \xED\x85\x8D\xEC\x8A\xA4\xED\x8A\xB8",
                            "Hxx \xED\x95\x9C\xEA\xB8\x80"};
    TextFieldPtr one[3];
    for (int i = 0; i < 3; ++i) {
      one[i] = make<TextField>();
      one[i]->setDefaultTextFormat(f);
      one[i]->setAutoSize(TextFieldAutoSize::Left);
      one[i]->setText(labels[i]);
      one[i]->setPosition(10 + 260 * i, 10);
      rt().stage().addChild(one[i]);
    }
    const double lh = one[0]->textHeight();
    EXPECT_GT(lh, 1.1 * size);
    for (int i = 1; i < 3; ++i) {
      EXPECT_NEAR(one[i]->textHeight(), lh, 1e-6) << labels[i];
      EXPECT_NEAR(one[i]->fieldHeight(), one[0]->fieldHeight(), 1e-6) << labels[i];
      EXPECT_NEAR(one[i]->getCharBoundaries(0).height, lh, 1e-6) << labels[i];
    }
    // Multi-line labels: the baselines of every line stand one line height apart.
    const char* texts[] = {"Hxx\nHxx\nHxx", "Hxx\n\xED\x95\x9C\xEA\xB8\x80\nHxx",
                           "Hxx \xED\x95\x9C\xEA\xB8\x80\nHxx \xED\x95\x9C\xEA\xB8\x80\nHxx"};
    TextFieldPtr multi[3];
    for (int i = 0; i < 3; ++i) {
      multi[i] = make<TextField>();
      multi[i]->setDefaultTextFormat(f);
      multi[i]->setMultiline(true);
      multi[i]->setAutoSize(TextFieldAutoSize::Left);
      multi[i]->setText(texts[i]);
      multi[i]->setPosition(10 + 260 * i, 100);
      rt().stage().addChild(multi[i]);
      EXPECT_EQ(multi[i]->numLines(), 3);
      EXPECT_NEAR(multi[i]->textHeight(), 3 * lh, 1e-6) << i;
    }
    auto bmp = rt().stage().snapshot();
    // The flat foot of the first "H" of each one-line label sits on the same row.
    auto footOf = [&](const TextFieldPtr& tf, int charIndex) {
      Rectangle h = tf->getCharBoundaries(charIndex);
      return lowestDarkRow(*bmp, Rectangle(tf->x() + h.x, tf->y() + h.y, h.width, h.height));
    };
    const int foot = footOf(one[0], 0);
    ASSERT_GT(foot, 10);
    EXPECT_EQ(footOf(one[2], 0), foot);
    // Korean ink stays inside its line box.
    Rectangle k = one[1]->getCharBoundaries(0);
    EXPECT_GT(lowestDarkRow(*bmp, Rectangle(one[1]->x() + k.x, one[1]->y() + k.y, k.width, k.height)), 10);
    for (int i = 0; i < 3; ++i) {
      const int first = footOf(multi[i], 0);
      ASSERT_GT(first, 100) << i;
      EXPECT_EQ(first - 100, foot - 10) << i;  // the first line sits as a one-line label's
      const int third = footOf(multi[i], static_cast<int>(utf8::decode(texts[i]).size()) - 3);
      EXPECT_NEAR(third - first, 2 * lh, 1.01) << i;
      // Character boxes tile the lines and the point inside a box finds its character.
      Rectangle b = multi[i]->getCharBoundaries(static_cast<int>(utf8::decode(texts[i]).size()) - 3);
      EXPECT_NEAR(b.y, TextField::GUTTER + 2 * lh, 1e-6) << i;
      EXPECT_EQ(multi[i]->getCharIndexAtPoint(b.x + b.width / 2, b.y + b.height - 0.5),
                static_cast<int>(utf8::decode(texts[i]).size()) - 3) << i;
    }
    // Leading adds the same gap below every line but the last.
    multi[1]->setDefaultTextFormat([&] { TextFieldFormat g = f; g.leading = 6; return g; }());
    EXPECT_NEAR(multi[1]->textHeight(), 3 * lh + 12, 1e-6);
    Rectangle third = multi[1]->getCharBoundaries(8);
    EXPECT_NEAR(third.y, TextField::GUTTER + 2 * (lh + 6), 1e-6);
    EXPECT_EQ(multi[1]->getCharIndexAtPoint(third.x + 1, third.y - 3), 4);  // the leading below line 2
  }
}
