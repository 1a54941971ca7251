#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "rt/display/BitmapData.h"
#include "rt/text/TextEngine.h"
#include "tests/rt/text/TextTestSupport.h"

using namespace rt;
using namespace parlo::test;

namespace {

// The stage's pixels as bytes, for comparing two snapshots exactly.
std::string stagePixels(rt::Runtime& r) {
  auto bmp = r.stage().snapshot();
  std::string out;
  for (int y = 0; y < bmp->height(); ++y)
    for (int x = 0; x < bmp->width(); ++x) {
      const std::uint32_t p = bmp->getPixel32(x, y);
      out.append(reinterpret_cast<const char*>(&p), sizeof p);
    }
  return out;
}

struct KeptLayoutCase {
  const char* name;
  const char* text;
  double width;
  void (*change)(TextFormat&);
};

}  // namespace

// A paragraph laid out once more from the same text and formats takes the layout made
// before; one that differs in anything that shapes or paints it is laid out for itself, so
// that it shows exactly as it does laid out alone.
TEST_F(TextTest, ParagraphsMetAgainShowAsIfLaidOutAlone) {
  static const char* kText = "Listen and repeat. 안녕하세요? 저는 민수예요.";
  const KeptLayoutCase cases[] = {
      {"same", kText, 160, [](TextFormat&) {}},
      {"colour", kText, 160, [](TextFormat& f) { f.color = 0xCC0000; }},
      {"size", kText, 160, [](TextFormat& f) { f.fontSize = 23; }},
      {"bold", kText, 160, [](TextFormat& f) { f.fontWeight = FontWeight::Bold; }},
      {"tracking", kText, 160, [](TextFormat& f) { f.tracking = 2; }},
      {"alignment", kText, 160, [](TextFormat& f) { f.textAlign = TextAlign::Center; }},
      {"line length", kText, 110, [](TextFormat&) {}},
      {"text", "Listen and repeat. 안녕하세요? 저는 지아예요.", 160, [](TextFormat&) {}},
  };
  auto compose = [&](const char* text, double width, const TextFormat& f) {
    auto flow = flowOf({para({span(text)})}, width, 200, f);
    EXPECT_TRUE(flow->compose());
    return flow;
  };
  TextFormat base = fmt(20);
  base.color = 0x202020;
  for (const KeptLayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextFormat f = base;
    c.change(f);
    // Alone: nothing kept from before.
    TextEngine::forgetLayouts();
    container->removeChildren();
    auto alone = compose(c.text, c.width, f);
    const std::string expected = stagePixels(rt());
    // After the first paragraph was laid out (and shown, then taken away).
    TextEngine::forgetLayouts();
    container->removeChildren();
    auto first = compose(kText, 160, base);
    const std::string firstPixels = stagePixels(rt());
    container->removeChildren();
    auto again = compose(c.text, c.width, f);
    const std::string shown = stagePixels(rt());
    EXPECT_TRUE(shown == expected);
    EXPECT_EQ(again->numLines(), alone->numLines());
    if (std::strcmp(c.name, "same") != 0) {
      EXPECT_FALSE(shown == firstPixels);
    }
  }
  TextEngine::forgetLayouts();
}

// A paragraph of one line met again at another line length shows exactly as it does laid out
// alone there: the same line where it fits, broken where it does not, placed anew where the
// length moves it (centred, right-aligned, right to left).
TEST_F(TextTest, OneLineParagraphsMetAgainAtOtherLengthsShowAsIfLaidOutAlone) {
  static const char* kShort = "Listen and repeat. 안녕";
  const double kUnlimited = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double firstWidth, width;
    int lines;  // laid out alone at `width`: 1 exactly, more at least (unchecked when < 1)
    void (*change)(TextFormat&);
  };
  const Case cases[] = {
      {"wider", 400, 600, 1, [](TextFormat&) {}},
      {"narrower, still fits", 600, 400, 1, [](TextFormat&) {}},
      {"unlimited first", kUnlimited, 400, 1, [](TextFormat&) {}},
      {"unlimited again", 400, kUnlimited, 1, [](TextFormat&) {}},
      {"too narrow", 400, 120, 2, [](TextFormat&) {}},
      {"far too narrow", kUnlimited, 60, 3, [](TextFormat&) {}},
      {"indented", 400, 600, 1, [](TextFormat& f) { f.textIndent = 30; }},
      {"centred", 400, 600, 1, [](TextFormat& f) { f.textAlign = TextAlign::Center; }},
      {"right", 400, 600, 1, [](TextFormat& f) { f.textAlign = TextAlign::Right; }},
      {"end", 400, 600, 1, [](TextFormat& f) { f.textAlign = TextAlign::End; }},
      {"right to left", 400, 600, 1, [](TextFormat& f) { f.direction = Direction::RTL; }},
      {"justified", 400, 600, 1, [](TextFormat& f) { f.textAlign = TextAlign::Justify; }},
  };
  auto compose = [&](double width, const TextFormat& f) {
    auto flow = flowOf({para({span(kShort)})}, width, 200, f);
    EXPECT_TRUE(flow->compose());
    return flow;
  };
  // Just wide enough, and a pixel less: met again after a wide layout, each is as alone.
  TextEngine::forgetLayouts();
  const double natural = compose(kUnlimited, fmt(20))->getLineAt(0)->lineWidth();
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (double d : {-1.5, -0.5, 0.0, 0.5, 1.0, 1.5}) all.push_back({"at the edge", 600, natural + d, -1, [](TextFormat&) {}});
  for (const Case& c : all) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.width));
    TextFormat f = fmt(20);
    c.change(f);
    TextEngine::forgetLayouts();
    container->removeChildren();
    auto alone = compose(c.width, f);
    const std::string expected = stagePixels(rt());
    if (c.lines == 1) {
      EXPECT_EQ(alone->numLines(), 1);
    } else if (c.lines > 1) {
      EXPECT_GE(alone->numLines(), c.lines);
    }
    TextEngine::forgetLayouts();
    container->removeChildren();
    compose(c.firstWidth, f);
    container->removeChildren();
    auto again = compose(c.width, f);
    EXPECT_TRUE(stagePixels(rt()) == expected);
    EXPECT_EQ(again->numLines(), alone->numLines());
    for (int i = 0; i < std::min(alone->numLines(), again->numLines()); ++i) {
      EXPECT_EQ(again->getLineAt(i)->x(), alone->getLineAt(i)->x());
      EXPECT_EQ(again->getLineAt(i)->lineWidth(), alone->getLineAt(i)->lineWidth());
      EXPECT_EQ(again->getLineAt(i)->textLength(), alone->getLineAt(i)->textLength());
    }
  }
  TextEngine::forgetLayouts();
}

// Fonts registered after a paragraph was laid out count for the same paragraph met again.
TEST_F(TextTest, KeptLayoutsFollowTheRegisteredFonts) {
  const std::string text = "iiiiiiii";
  TextFormat mono = fmt(20, "DejaVu Sans Mono");
  auto widthOf = [&] {
    auto flow = flowOf({para({span(text)})}, 1000, 100, mono);
    EXPECT_TRUE(flow->compose());
    return flow->getLineAt(0)->lineWidth();
  };
  const double before = widthOf();
  ASSERT_TRUE(FontRegistry::instance().registerFont("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  const double after = widthOf();
  const char* monoFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  EXPECT_NEAR(after, advanceOf(monoFile, text, 20), 0.5);
  EXPECT_GT(std::abs(after - before), 5.0);  // narrow i's in the default face before
}

// A composed flow's layouts do not serve once the fonts change: shaping ahead lays its
// paragraphs out again, as the next composition will, rather than taking them as done.
TEST_F(TextTest, ShapingAheadAfterTheFontsChangeLaysOutAgain) {
  auto flow = flowOf({para({span("ahead after fonts")}), para({span("second paragraph")})}, 1000, 100,
                     fmt(18, "DejaVu Serif Condensed"));
  ASSERT_TRUE(flow->compose());
  int none = 0;
  EXPECT_TRUE(flow->layOutAhead(none)) << "composed: nothing to shape";
  ASSERT_TRUE(FontRegistry::instance().registerFont("/usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed.ttf"));
  EXPECT_FALSE(flow->layOutAhead(none)) << "the kept layouts were made with the old fonts";
  int plenty = 5;
  EXPECT_TRUE(flow->layOutAhead(plenty));
  EXPECT_EQ(plenty, 3);
}
