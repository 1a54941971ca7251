// What rich text looks like on a snapshot: justification, decorations, emoji, line boxes,
// and lines whose flow is gone.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "rt/display/BitmapData.h"
#include "tests/rt/text/TextTestSupport.h"

using namespace rt;
using namespace parlo::test;

namespace {

int greyOf(std::uint32_t p) { return (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3; }

// The box around the dark pixels of a region (empty when there are none).
Rectangle darkBox(const BitmapData& bmp, const Rectangle& r, int below = 128) {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  for (int y = std::max(0, static_cast<int>(r.y)); y < std::min(bmp.height(), static_cast<int>(std::ceil(r.bottom()))); ++y)
    for (int x = std::max(0, static_cast<int>(r.x)); x < std::min(bmp.width(), static_cast<int>(std::ceil(r.right()))); ++x)
      if (greyOf(bmp.getPixel(x, y)) < below) {
        x0 = std::min(x0, x); y0 = std::min(y0, y); x1 = std::max(x1, x); y1 = std::max(y1, y);
      }
  return x1 < 0 ? Rectangle() : Rectangle(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// Rows of one pixel column, from y0 to y1, that are not white.
std::vector<int> inkRows(const BitmapData& bmp, int x, int y0, int y1) {
  std::vector<int> rows;
  for (int y = y0; y < y1; ++y)
    if (greyOf(bmp.getPixel(x, y)) < 250) rows.push_back(y);
  return rows;
}

// Underline thickness of a face at a pixel size, read from its font file.
double underlineThickness(const char* file, double px, int faceIndex = 0) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  double t = 0;
  if (FT_New_Face(lib, file, faceIndex, &face) == 0) {
    t = face->underline_thickness * px / face->units_per_EM;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return t;
}

std::shared_ptr<BreakElement> br() { return makeElement<BreakElement>(); }

// A display object of its own that draws a line it holds, at the line's place.
class KeptLineView : public DisplayObject {
public:
  explicit KeptLineView(std::shared_ptr<TextLine> line) : m_line(std::move(line)) {}
  void content(ContentSink& out) const override { m_line->draw(out, m_line->x(), m_line->y()); }
  Rectangle contentBounds(bool) const override {
    return {m_line->x(), m_line->y(), m_line->lineWidth(), m_line->lineHeight()};
  }

private:
  std::shared_ptr<TextLine> m_line;
};

}  // namespace

TEST_F(TextTest, JustifiedTextKeepsLinesBeforeBreaksAndTheLastLineNatural) {
  container->setPosition(20, 20);
  TextFormat f = fmt(20);
  f.textAlign = TextAlign::Justify;
  const std::string korean = "이 바뀌어야 읽기 편합니다.";
  auto flow = flowOf({para({span("Reading every line of a column set flush on both sides takes"), br(), span(korean), br(),
                            span("and the last words of a paragraph stay where they end")})},
                     400, CompositionArea::UNLIMITED, f);
  ASSERT_TRUE(flow->compose());
  // The same text composed on its own, without justification, gives the natural widths.
  TextFormat plain = fmt(20);
  auto natural = flowOf({para({span(korean)}), para({span("and the last words of a paragraph stay where they end")})}, 400,
                        CompositionArea::UNLIMITED, plain);
  ASSERT_TRUE(natural->compose());
  auto bmp = rt().stage().snapshot();
  auto inkOf = [&](const std::shared_ptr<TextLine>& l) {
    Rectangle b = l->boundsIn(&rt().stage());
    return darkBox(*bmp, Rectangle(0, b.y + 2, 1024, b.height - 4));
  };
  const int n = flow->numLines();
  ASSERT_GE(n, 5);
  int koreanLine = flow->findLineIndexAtPosition(flow->getLineAt(0)->absoluteStart() +
                                                 static_cast<int>(utf8::length("Reading every line of a column set flush on both sides takes")) + 2);
  ASSERT_GT(koreanLine, 0);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    Rectangle ink = inkOf(flow->getLineAt(i));
    ASSERT_GT(ink.width, 0);
    EXPECT_NEAR(ink.x, 21, 2);
    const bool endsByBreak = i == koreanLine - 1 || i == koreanLine;
    const bool last = i == n - 1;
    if (!endsByBreak && !last) {
      EXPECT_NEAR(ink.right(), 420, 2);  // wrapped lines reach the right edge
    }
  }
  // The line before the break and the paragraph's last line keep their natural spacing.
  EXPECT_NEAR(flow->getLineAt(koreanLine)->lineWidth(), natural->getLineAt(0)->lineWidth(), 0.01);
  EXPECT_LT(inkOf(flow->getLineAt(koreanLine)).right(), 300);
  auto lastLine = flow->getLineAt(n - 1);
  auto naturalLast = natural->getLineAt(natural->numLines() - 1);
  EXPECT_NEAR(lastLine->lineWidth(), naturalLast->lineWidth(), 0.01);
  EXPECT_LT(inkOf(lastLine).right(), 400);
}

TEST_F(TextTest, UnderlineIsOneSolidStrokeAtOneHeightAcrossFaces) {
  // A fractional position would blur a stroke drawn where the font puts it.
  struct Case { double x, y, size; } cases[] = {{40.3, 30.6, 20}, {40, 30, 32}, {17.8, 60.45, 15}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.size);
    container->setPosition(c.x, c.y);
    TextFormat f = fmt(c.size);
    TextFormat link = fmt(c.size);
    link.textDecoration = TextDecoration::Underline;
    link.color = 0x000000;
    auto flow = flowOf({para({span("Go "), span("Read 한글 now", &link)})}, 600, 200, f);
    ASSERT_TRUE(flow->compose());
    auto bmp = rt().stage().snapshot();
    auto line = flow->getLineAt(0);
    Rectangle box = line->boundsIn(&rt().stage());
    const int baseline = static_cast<int>(std::floor(box.y + line->ascent()));
    const int bottom = static_cast<int>(std::ceil(box.bottom()));
    // The spaces inside the link (one beside Latin, one beside Korean) show the stroke only.
    std::vector<int> rows;
    for (int ch : {7, 10}) {
      Rectangle a = line->getAtomBoundsIn(line->getAtomIndexAtCharIndex(ch), &rt().stage());
      const int x = static_cast<int>(a.x + a.width / 2);
      std::vector<int> r = inkRows(*bmp, x, baseline - 2, bottom);
      ASSERT_FALSE(r.empty()) << "char " << ch;
      if (rows.empty()) rows = r;
      EXPECT_EQ(r, rows) << "char " << ch;  // the same rows under both faces
      for (int y : r) EXPECT_LT(greyOf(bmp->getPixel(x, y)), 40) << "row " << y;  // solid, not grey
    }
    const double expected = std::max(1.0, std::round(underlineThickness(kDejaVu, c.size)));
    EXPECT_EQ(static_cast<double>(rows.size()), expected);
    EXPECT_GT(rows.front(), baseline);
    // Under the Korean glyphs the stroke is at the same rows; nothing under the plain "Go ".
    Rectangle han = line->getAtomBoundsIn(line->getAtomIndexAtCharIndex(8), &rt().stage());
    for (int y : rows) EXPECT_LT(greyOf(bmp->getPixel(static_cast<int>(han.x + 1), y)), 40);
    Rectangle go = line->getAtomBoundsIn(line->getAtomIndexAtCharIndex(2), &rt().stage());
    EXPECT_TRUE(inkRows(*bmp, static_cast<int>(go.x + go.width / 2), baseline - 2, bottom).empty());
    flow->removeArea();
  }
}

TEST_F(TextTest, EmojiDrawInColourFromTheFallbackFace) {
  ASSERT_FALSE(FontRegistry::instance().fallbackFonts().empty());
  container->setPosition(20, 20);
  TextFormat f = fmt(40);
  auto flow = flowOf({para({span("Hi \xF0\x9F\x98\x80 there \xE2\x9D\xA4\xEF\xB8\x8F")})}, 600, 200, f);
  ASSERT_TRUE(flow->compose());
  auto line = flow->getLineAt(0);
  EXPECT_EQ(line->missingGlyphCount(), 0);
  auto bmp = rt().stage().snapshot();
  auto coloured = [&](int ch, bool yellow) {
    Rectangle a = line->getAtomBoundsIn(line->getAtomIndexAtCharIndex(ch), &rt().stage());
    int n = 0;
    for (int y = static_cast<int>(a.y); y < static_cast<int>(a.bottom()); ++y)
      for (int x = static_cast<int>(a.x); x < static_cast<int>(a.right()); ++x) {
        std::uint32_t p = bmp->getPixel(x, y);
        int R = (p >> 16) & 0xFF, G = (p >> 8) & 0xFF, B = p & 0xFF;
        n += yellow ? (R > 200 && G > 150 && B < 100) : (R > 180 && G < 80 && B < 80);
      }
    return n;
  };
  EXPECT_GT(coloured(3, true), 300);     // the grinning face is yellow
  EXPECT_GT(coloured(11, false), 150);   // the heart (with its emoji selector) is red
  // The emoji does not make the line taller than its format asks.
  EXPECT_NEAR(line->lineHeight(), 48, 1e-3);
}

// A space beside an emoji is as wide as the text face's space: the emoji face serves the emoji
// alone, never the spaces around it.
TEST_F(TextTest, SpacesBesideEmojiTakeTheTextFacesAdvance) {
  TextFormat f = fmt(24);
  auto plain = flowOf({para({span("a b")})}, 600, 100, f);
  ASSERT_TRUE(plain->compose());
  const double space = plain->getLineAt(0)->getAtomBoundsIn(1, &rt().stage()).width;
  EXPECT_GT(space, 4);
  EXPECT_LT(space, 12);
  plain->removeArea();
  // "a 👍 b ❤ c": the spaces are characters 1, 3, 5 and 7.
  auto flow = flowOf({para({span("a \xF0\x9F\x91\x8D b \xE2\x9D\xA4 c")})}, 600, 100, f);
  ASSERT_TRUE(flow->compose());
  auto line = flow->getLineAt(0);
  for (int ch : {1, 3, 5, 7}) {
    const Rectangle a = line->getAtomBoundsIn(line->getAtomIndexAtCharIndex(ch), &rt().stage());
    EXPECT_NEAR(a.width, space, 0.5) << "the space at " << ch;
  }
  flow->removeArea();
}

TEST_F(TextTest, LinesAreAsTallAsTheLineHeightWhateverFacesTheyHold) {
  container->setPosition(10, 10);
  struct Case { std::string family; double size; } cases[] = {{"DejaVu Sans", 32}, {"Noto Sans CJK KR", 32}, {"DejaVu Sans", 15}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.family + " " + std::to_string(c.size));
    TextFormat f = fmt(c.size, c.family);
    f.color = 0x000000;
    const double lh = c.size * 1.2;
    // One paragraph a line: Latin, Korean, both, and Latin with an emoji.
    auto flow = flowOf({para({span("Hxx Hxx")}), para({span("한글 텍스트")}), para({span("Hxx 한글")}),
                        para({span("Hxx \xF0\x9F\x98\x80")}), para({span("Hxx")})},
                       900, 700, f);
    ASSERT_TRUE(flow->compose());
    ASSERT_EQ(flow->numLines(), 5);
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(flow->getLineAt(i)->lineHeight(), lh, 1e-3) << "line " << i;
      EXPECT_NEAR(flow->getLineAt(i)->y(), i * lh, 1e-3) << "line " << i;
    }
    // On the snapshot the flat feet of each line's first "H" stand one line height apart.
    auto bmp = rt().stage().snapshot();
    double first = -1;
    for (int i : {0, 2, 3, 4}) {
      auto line = flow->getLineAt(i);
      Rectangle h = line->getAtomBoundsIn(0, &rt().stage());
      Rectangle ink = darkBox(*bmp, h);
      ASSERT_GT(ink.height, 0) << "line " << i;
      if (first < 0) first = ink.bottom();
      EXPECT_NEAR(ink.bottom() - first, i * lh, 1.01) << "line " << i;
    }
    flow->removeArea();
  }
}

TEST_F(TextTest, LinesLeaveTheStageWithTheirFlowAndKeepDrawingWhenKept) {
  container->setPosition(20, 20);
  auto kept = make<DisplayObjectContainer>();
  rt().stage().addChild(kept);
  TextFormat f = fmt(30);
  f.color = 0x000000;
  std::shared_ptr<TextLine> moved;
  Rectangle movedBox, otherBox;
  {
    auto flow = flowOf({para({span("Kept line")}), para({span("Other line")})}, 400, 300, f);
    ASSERT_TRUE(flow->compose());
    otherBox = flow->getLineAt(1)->boundsIn(&rt().stage());
    ASSERT_GT(darkBox(*rt().stage().snapshot(), otherBox).width, 50);
    // A paragraph released before the next composition keeps its lines drawing until then.
    flow->removeChildAt(1);
    EXPECT_GT(darkBox(*rt().stage().snapshot(), otherBox).width, 50);
    ASSERT_TRUE(flow->compose());
    EXPECT_EQ(darkBox(*rt().stage().snapshot(), otherBox).width, 0);
    ASSERT_TRUE(flow->addChild(para({span("Other line")})));
    ASSERT_TRUE(flow->compose());
    EXPECT_GT(darkBox(*rt().stage().snapshot(), otherBox).width, 50);
    moved = flow->getLineAt(0);
    auto view = make<KeptLineView>(moved);
    kept->addChild(view);  // a line someone draws elsewhere
    movedBox = view->getBounds(&rt().stage());
    ASSERT_GT(darkBox(*rt().stage().snapshot(), movedBox).width, 50);
  }
  // The flow is gone: its lines left the container; the kept line still draws its glyphs.
  EXPECT_EQ(container->numChildren(), 0);
  auto after = rt().stage().snapshot();
  EXPECT_EQ(darkBox(*after, otherBox).width, 0);
  EXPECT_GT(darkBox(*after, movedBox).width, 50);
  EXPECT_FALSE(moved->isValid());
  EXPECT_EQ(moved->atomCount(), 9);
}
