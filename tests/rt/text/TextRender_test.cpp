#include "rt/display/BitmapData.h"
#include "tests/rt/text/TextTestSupport.h"

using namespace rt;
using namespace parlo::test;

namespace {
// Counts pixels of a region that are clearly coloured (not the white background).
int inked(const BitmapData& bmp, const Rectangle& r, bool redOnly = false) {
  int n = 0;
  for (int y = std::max(0, static_cast<int>(r.y)); y < std::min(bmp.height(), static_cast<int>(std::ceil(r.bottom()))); ++y)
    for (int x = std::max(0, static_cast<int>(r.x)); x < std::min(bmp.width(), static_cast<int>(std::ceil(r.right()))); ++x) {
      std::uint32_t p = bmp.getPixel(x, y);
      int R = (p >> 16) & 0xFF, G = (p >> 8) & 0xFF, B = p & 0xFF;
      if (redOnly ? (R > 150 && G < 100 && B < 100) : (R + G + B < 600)) ++n;
    }
  return n;
}
}  // namespace

TEST_F(TextTest, SnapshotShowsTheTextWhereTheBoundsSay) {
  container->setPosition(40, 30);
  TextFormat red = fmt(40);
  red.color = 0xDD0000;
  TextFormat hidden = fmt(40);
  hidden.textAlpha = 0;  // keeps its place, draws nothing
  auto word = span("한글", &red);
  auto gap = span("WWW", &hidden);
  TextFormat f = fmt(40);
  f.color = 0x000000;
  TextFormat bg = fmt(40);
  bg.backgroundColor = 0x0000FF;
  auto flow = flowOf({para({span("Ab "), word, gap, span("x")}), para({span("  ", &bg)})}, 500, 300, f);
  ASSERT_TRUE(flow->compose());
  auto bmp = rt().stage().snapshot();
  auto line = flow->getLineAt(0);
  const int rel = word->getAbsoluteStart();
  Rectangle glyphs;
  for (int i = 0; i < 2; ++i) glyphs = glyphs.unite(line->getAtomBoundsIn(line->getAtomIndexAtCharIndex(rel + i), &rt().stage()));
  EXPECT_GT(inked(*bmp, glyphs, true), 200);  // the red Korean word inside its glyph bounds
  Rectangle hiddenBox;
  for (int i = 0; i < 3; ++i) hiddenBox = hiddenBox.unite(line->getAtomBoundsIn(line->getAtomIndexAtCharIndex(rel + 2 + i), &rt().stage()));
  hiddenBox.inflate(-1, -1);
  EXPECT_EQ(inked(*bmp, hiddenBox), 0);  // invisible text takes room but shows nothing
  Rectangle x = line->getAtomBoundsIn(line->getAtomIndexAtCharIndex(rel + 5), &rt().stage());
  EXPECT_GT(x.x, hiddenBox.right());
  EXPECT_GT(inked(*bmp, x), 30);
  // Nothing outside the composed text.
  Rectangle all = flow->area()->contentBounds();
  all.offset(40, 30);
  EXPECT_EQ(inked(*bmp, Rectangle(all.right() + 1, 0, 1024 - all.right() - 1, 768)), 0);
  EXPECT_EQ(inked(*bmp, Rectangle(0, 0, 39, 768)), 0);
  // A background colour fills its text's place on the second line.
  auto l1 = flow->getLineAt(1);
  Rectangle blank = l1->getAtomBoundsIn(0, &rt().stage());
  blank.inflate(-1, -1);
  std::uint32_t p = bmp->getPixel(static_cast<int>(blank.x + blank.width / 2), static_cast<int>(blank.y + blank.height / 2));
  EXPECT_EQ(p, 0x0000FFu);
  // Moving the container moves the text in the next snapshot.
  container->setPosition(40, 330);
  auto moved = rt().stage().snapshot();
  glyphs.offset(0, 300);
  EXPECT_GT(inked(*moved, glyphs, true), 200);
}

namespace {
// The box around the clearly coloured pixels of a region (empty when there are none).
Rectangle inkBox(const BitmapData& bmp, const Rectangle& r) {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  for (int y = std::max(0, static_cast<int>(r.y)); y < std::min(bmp.height(), static_cast<int>(std::ceil(r.bottom()))); ++y)
    for (int x = std::max(0, static_cast<int>(r.x)); x < std::min(bmp.width(), static_cast<int>(std::ceil(r.right()))); ++x) {
      std::uint32_t p = bmp.getPixel(x, y);
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 384) {
        x0 = std::min(x0, x); y0 = std::min(y0, y); x1 = std::max(x1, x); y1 = std::max(y1, y);
      }
    }
  return x1 < 0 ? Rectangle() : Rectangle(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}
}  // namespace

TEST_F(TextTest, SuperscriptsAndSubscriptsAreSmallerAndShifted) {
  container->setPosition(20, 20);
  TextFormat sup, sub;
  sup.baselineShift = BaselineShift::superscript();
  sub.baselineShift = BaselineShift::subscript();
  TextFormat f = fmt(60);
  f.color = 0x000000;
  // "2" plain, raised and lowered, with room between them.
  auto flow = flowOf({para({span("2 "), span("2", &sup), span(" "), span("2", &sub)})}, 600, 300, f);
  ASSERT_TRUE(flow->compose());
  auto line = flow->getLineAt(0);
  auto bmp = rt().stage().snapshot();
  auto column = [&](int ch) {
    Rectangle a = line->getAtomBoundsIn(line->getAtomIndexAtCharIndex(ch), &rt().stage());
    return Rectangle(a.x, 0, a.width, 300);
  };
  const Rectangle plain = inkBox(*bmp, column(0)), raised = inkBox(*bmp, column(2)), lowered = inkBox(*bmp, column(4));
  ASSERT_GT(plain.height, 30);
  ASSERT_GT(raised.height, 0);
  ASSERT_GT(lowered.height, 0);
  EXPECT_NEAR(raised.height / plain.height, 2.0 / 3.0, 0.08);
  EXPECT_NEAR(lowered.height / plain.height, 2.0 / 3.0, 0.08);
  // The plain digit sits on the baseline; the others are moved by a third and a fifth of
  // the size of the text around them.
  EXPECT_NEAR(plain.bottom() - raised.bottom(), 0.33 * 60, 2);
  EXPECT_NEAR(lowered.bottom() - plain.bottom(), 0.2 * 60, 2);
  const double plainAdvance = line->getAtomBounds(0).width;
  EXPECT_NEAR(line->getAtomBounds(line->getAtomIndexAtCharIndex(2)).width, plainAdvance * 2 / 3, 1);
}
