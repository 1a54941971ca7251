#include <cmath>
#include <functional>

#include "rt/core/Trace.h"
#include "tests/rt/text/TextTestSupport.h"

using namespace rt;
using namespace parlo::test;

namespace {

bool isHangul(char32_t c) { return c >= 0xAC00 && c <= 0xD7A3; }

// Where a greedy breaker puts the line starts: breaks after blanks and between two Hangul
// syllables; a blank takes the face of the character before it. Advances from the font
// files. Returns the starts and each line's width.
struct Expected { std::vector<int> starts; std::vector<double> widths; };
Expected greedyLines(const std::string& text, double px, double width) {
  auto cps = utf8::decode(text);
  // Runs by face: Hangul (and the blanks after it) in the Korean face, the rest in DejaVu.
  std::vector<bool> cjk(cps.size());
  for (size_t i = 0; i < cps.size(); ++i) cjk[i] = isHangul(cps[i]) || (cps[i] == ' ' && i > 0 && cjk[i - 1]);
  std::vector<double> adv;
  for (size_t i0 = 0; i0 < cps.size();) {
    size_t i1 = i0 + 1;
    while (i1 < cps.size() && cjk[i1] == cjk[i0]) ++i1;
    std::u32string run(cps.begin() + static_cast<long>(i0), cps.begin() + static_cast<long>(i1));
    auto a = cjk[i0] ? shapedAdvances(kNotoCjk, 1, run, px, "ko") : shapedAdvances(kDejaVu, 0, run, px, "en");
    adv.insert(adv.end(), a.begin(), a.end());
    i0 = i1;
  }
  auto canBreakBefore = [&](size_t i) {
    return i > 0 && (cps[i - 1] == ' ' || (isHangul(cps[i - 1]) && isHangul(cps[i])));
  };
  Expected e;
  size_t start = 0;
  while (start < cps.size()) {
    size_t lastBreak = 0;
    double w = 0;
    size_t i = start;
    for (; i < cps.size(); ++i) {
      if (i > start && canBreakBefore(i)) lastBreak = i;
      double inked = w + adv[i];
      if (cps[i] != ' ' && inked > width && lastBreak > start) break;
      w = inked;
    }
    size_t end = i < cps.size() ? lastBreak : cps.size();
    // A wrapped line's box ends at its last ink: the blank where it wraps is not counted.
    size_t inked = end;
    if (end < cps.size())
      while (inked > start && cps[inked - 1] == ' ') --inked;
    double lw = 0;
    for (size_t k = start; k < inked; ++k) lw += adv[k];
    e.starts.push_back(static_cast<int>(start));
    e.widths.push_back(lw);
    start = end;
  }
  return e;
}

}  // namespace

TEST_F(TextTest, MixedKoreanAndEnglishBreaksAndLineBounds) {
  // Face 1 of the collection is the Korean one; check the oracle reads the right face.
  ASSERT_NEAR(advanceOf(kNotoCjk, "한", 16, 1), 14.72, 0.01);
  const std::string text = "Reading 한국어 lessons with 발음 and 문장연습하기 every day 매일";
  container->setPosition(30, 40);
  for (double width : {100.0, 150.0, 230.0}) {
    SCOPED_TRACE(width);
    TextFormat f = fmt(16);
    f.locale = "ko";
    auto flow = flowOf({para({span(text)})}, width, CompositionArea::UNLIMITED, f);
    ASSERT_TRUE(flow->compose());
    Expected e = greedyLines(text, 16, width);
    ASSERT_EQ(flow->numLines(), static_cast<int>(e.starts.size()));
    double y = 0;
    for (int i = 0; i < flow->numLines(); ++i) {
      auto line = flow->getLineAt(i);
      EXPECT_EQ(line->absoluteStart(), e.starts[static_cast<size_t>(i)]) << "line " << i;
      EXPECT_EQ(line->missingGlyphCount(), 0);
      Rectangle b = line->boundsIn(&rt().stage());
      EXPECT_NEAR(b.x, 30, 1e-9);
      EXPECT_NEAR(b.y, 40 + y, 1e-6);  // lines follow each other without gaps
      EXPECT_NEAR(b.width, e.widths[static_cast<size_t>(i)], 0.05) << "line " << i;
      // 120% of 16 px; a line with Korean grows to hold both faces' boxes around one baseline.
      EXPECT_GE(b.height, 19.2 - 1e-3);
      EXPECT_LE(b.height, 22.0);
      y += b.height;
    }
    EXPECT_EQ(flow->getLineAt(flow->numLines() - 1)->absoluteStart() +
                  flow->getLineAt(flow->numLines() - 1)->textLength(),
              flow->textLength());
  }
}

TEST_F(TextTest, FamiliesResolveLikeABrowserAndHangulTakesTheKoreanFace) {
  // The family draws what it has; a family without a face gives way to the default faces;
  // Hangul that the family lacks comes from the Korean face of the collection, whatever
  // the paragraph's locale.
  const std::string text = "Lesson 1: greetings. \xEC\x9D\xB8\xEC\x82\xAC\xED\x95\x98\xEA\xB8\xB0";  // 인사하기
  struct Case { std::string family, locale, latin, hangul; } cases[] = {
      {"Noto Sans KR", "en-US", "DejaVu Sans", "Noto Sans CJK KR"},
      {"", "en-US", "DejaVu Sans", "Noto Sans CJK KR"},
      {"DejaVu Sans", "en-US", "DejaVu Sans", "Noto Sans CJK KR"},
      {"dejavu sans", "ja", "DejaVu Sans", "Noto Sans CJK KR"},
      {"Noto Sans CJK JP", "en-US", "Noto Sans CJK JP", "Noto Sans CJK JP"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.family + " / " + c.locale);
    TextFormat f = fmt(20, c.family);
    if (c.family.empty()) f.fontFamily.reset();
    f.locale = c.locale;
    auto flow = flowOf({para({span(text)})}, 800, CompositionArea::UNLIMITED, f);
    ASSERT_TRUE(flow->compose());
    ASSERT_EQ(flow->numLines(), 1);
    auto line = flow->getLineAt(0);
    ASSERT_EQ(line->missingGlyphCount(), 0);
    const auto cps = utf8::decode(text);
    for (int a = 0; a < line->atomCount(); ++a) {
      const char32_t ch = cps[static_cast<size_t>(line->getAtomTextBlockBeginIndex(a))];
      if (ch == ' ') continue;  // a blank takes the face of its neighbours
      EXPECT_EQ(line->getAtomFontFamily(a), isHangul(ch) ? c.hangul : c.latin) << "atom " << a;
    }
    flow->removeArea();
  }
}

TEST_F(TextTest, AMissingFamilyIsTracedOnceAndDrawsLikeTheDefaultFace) {
  rt::TraceCapture trace;
  auto count = [&](const std::string& s) {
    size_t n = 0;
    for (size_t at = trace.text().find(s); at != std::string::npos; at = trace.text().find(s, at + 1)) ++n;
    return n;
  };
  container->setPosition(10, 10);
  auto shot = [&](const std::string& family) {
    auto flow = flowOf({para({span("Hamburgefonstiv 12")}), para({span("Hamburgefonstiv 34")})}, 400, 100,
                       fmt(24, family));
    EXPECT_TRUE(flow->compose());
    auto bmp = rt().stage().snapshot();
    flow->removeArea();
    return bmp;
  };
  auto missing1 = shot("Absent Family For Tests");
  auto missing2 = shot("Absent Family For Tests");
  auto deflt = shot("sans-serif");
  auto cjk = shot("Noto Sans CJK KR");
  EXPECT_EQ(count("\"Absent Family For Tests\""), 1u) << trace.text();
  EXPECT_EQ(count("\"sans-serif\""), 0u);
  // Pixel for pixel the default face; another face would differ.
  int sameAsDefault = 0, sameAsCjk = 0, ink = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 420; ++x) {
      const auto p = missing1->getPixel(x, y);
      ink += p != 0xFFFFFFu;
      sameAsDefault += p == deflt->getPixel(x, y) && p == missing2->getPixel(x, y);
      sameAsCjk += p == cjk->getPixel(x, y);
    }
  EXPECT_GT(ink, 500);
  EXPECT_EQ(sameAsDefault, 120 * 420);
  EXPECT_LT(sameAsCjk, 120 * 420 - 200);
}

TEST_F(TextTest, LatinLineHeightFollowsTheFormat) {
  TextFormat f = fmt(20);
  struct Case { std::string lineHeight; double expected; } cases[] = {{"150%", 30}, {"26", 26}, {"100%", 20}};
  for (auto& c : cases) {
    f.lineHeight = LineHeight::parse(c.lineHeight);
    auto flow = flowOf({para({span("minimum illumination millimetre")})}, 120, CompositionArea::UNLIMITED, f);
    ASSERT_TRUE(flow->compose());
    ASSERT_GE(flow->numLines(), 2);
    EXPECT_NEAR(flow->getLineAt(0)->lineHeight(), c.expected, 1e-3) << c.lineHeight;
    EXPECT_NEAR(flow->getLineAt(1)->y(), c.expected, 1e-3) << c.lineHeight;
  }
}

TEST_F(TextTest, EachLineIsAsTallAsItsTallestInlineBoxWithoutAStrut) {
  // A 26 px text box whose second paragraph holds only an 18 px span: that line is 120% of
  // 18 px, not of the paragraph's 26 px (browsers add a strut of the paragraph's font and
  // use the faces' own metrics for "normal"; this layout does neither). Mixed sizes on one
  // line take the tallest box.
  TextFormat f = fmt(26);
  TextFormat small = fmt(18);
  auto flow = flowOf({para({span("Hello \xEB\xAF\xBC\xEC\x88\x98")}), para({span("Minsu: Hello", &small)}),
                      para({span("Big ", nullptr), span("small", &small)})},
                     440, CompositionArea::UNLIMITED, f);
  ASSERT_TRUE(flow->compose());
  ASSERT_EQ(flow->numLines(), 3);
  const double big = 26 * 1.2, little = 18 * 1.2;
  EXPECT_NEAR(flow->getLineAt(0)->lineHeight(), big, 1e-3);
  EXPECT_NEAR(flow->getLineAt(1)->y(), big, 1e-3);
  EXPECT_NEAR(flow->getLineAt(1)->lineHeight(), little, 1e-3);
  EXPECT_NEAR(flow->getLineAt(2)->y(), big + little, 1e-3);
  EXPECT_NEAR(flow->getLineAt(2)->lineHeight(), big, 1e-3);
}

TEST_F(TextTest, SizesPastTheLayoutsRangeComposeAtItsEnds) {
  // Widths, indents, spacing, shifts and line heights from content can be any number; those
  // past what the layout can hold are held at its ends (not a number: none), never converted
  // out of range (which made a huge indent or spacing none at all).
  const double huge = 1e40, nan = std::nan("");
  struct Case { const char* what; double width; std::function<void(TextFormat&)> change; double minX = 0; };
  const Case cases[] = {
      {"area width", huge, [](TextFormat&) {}},
      {"indent", 300, [=](TextFormat& f) { f.textIndent = huge; }, 1e6},
      {"negative indent", 300, [=](TextFormat& f) { f.textIndent = -huge; }},
      {"indent not a number", 300, [=](TextFormat& f) { f.textIndent = nan; }},
      {"tracking", 300, [=](TextFormat& f) { f.tracking = huge; }},
      {"baseline shift", 300, [=](TextFormat& f) { f.baselineShift = BaselineShift{BaselineShift::Kind::Amount, -huge}; }},
      {"line height", 300, [=](TextFormat& f) { f.lineHeight = LineHeight{huge, false}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextFormat f = fmt(20);
    c.change(f);
    auto flow = flowOf({para({span("abcd efgh")})}, c.width, CompositionArea::UNLIMITED, f);
    EXPECT_TRUE(flow->compose());
    ASSERT_GE(flow->numLines(), 1);
    auto l0 = flow->getLineAt(0);
    EXPECT_TRUE(std::isfinite(l0->x()) && std::isfinite(l0->y()) && std::isfinite(l0->lineWidth()));
    EXPECT_GE(l0->x(), c.minX) << "the indent pushes the first line out of any page";
  }
}

TEST_F(TextTest, FormatFieldsPlaceTheLines) {
  // Each case: a change to the flow's format and what it does to the composed lines of
  // "abcd efgh ijkl" (one line at 300 px) and a second paragraph "mnop", in a 300 x 200 area.
  struct Result { int lines; double x0, y0, w0, lastBottom; };
  auto compose = [&](const std::function<void(TextFormat&)>& change, const std::string& first = "abcd efgh ijkl") {
    TextFormat f = fmt(20);
    change(f);
    auto flow = flowOf({para({span(first)}), para({span("mnop")})}, 300, 200, f);
    EXPECT_TRUE(flow->compose());
    auto l0 = flow->getLineAt(0), last = flow->getLineAt(flow->numLines() - 1);
    return Result{flow->numLines(), l0->x(), l0->y(), l0->lineWidth(), last->y() + last->lineHeight()};
  };
  const Result plain = compose([](TextFormat&) {});
  ASSERT_EQ(plain.lines, 2);
  EXPECT_NEAR(plain.x0, 0, 1e-6);
  EXPECT_NEAR(plain.y0, 0, 1e-6);
  const double lh = 24;  // 120% of 20
  EXPECT_NEAR(plain.lastBottom, 2 * lh, 1e-3);

  Result r = compose([](TextFormat& f) { f.verticalAlign = VerticalAlign::Middle; });
  EXPECT_NEAR(r.y0, (200 - 2 * lh) / 2, 1e-3) << "middle";
  r = compose([](TextFormat& f) { f.verticalAlign = VerticalAlign::Bottom; });
  EXPECT_NEAR(r.lastBottom, 200, 1e-3) << "bottom";
  r = compose([](TextFormat& f) { f.verticalAlign = VerticalAlign::Justify; });
  EXPECT_NEAR(r.y0, 0, 1e-3) << "justify";
  EXPECT_NEAR(r.lastBottom, 200, 1e-3) << "justify";

  r = compose([](TextFormat& f) { f.paddingLeft = 15; f.paddingTop = 9; });
  EXPECT_NEAR(r.x0, 15, 1e-6) << "paddings";
  EXPECT_NEAR(r.y0, 9, 1e-6) << "paddings";
  r = compose([](TextFormat& f) { f.marginLeft = 25; f.marginTop = 5; });
  EXPECT_NEAR(r.x0, 25, 1e-6) << "margins";
  EXPECT_NEAR(r.y0, 5, 1e-6) << "margins";
  r = compose([](TextFormat& f) { f.textIndent = 30; });
  EXPECT_NEAR(r.x0, 30, 1e-6) << "indent";
  r = compose([](TextFormat& f) { f.textAlign = TextAlign::Right; });
  EXPECT_NEAR(r.x0 + r.w0, 300, 0.01) << "right";
  r = compose([](TextFormat& f) { f.textAlign = TextAlign::Center; });
  EXPECT_NEAR(r.x0 + r.w0 / 2, 150, 0.01) << "centre";

  r = compose([](TextFormat& f) { f.tracking = 3; });
  EXPECT_NEAR(r.w0 - plain.w0, 3 * 14, 3.5) << "tracking: 3 px after each of 14 characters";

  // Blanks: collapsed runs take the room of one.
  const Result oneBlank = compose([](TextFormat&) {}, "ab cd");
  r = compose([](TextFormat& f) { f.whiteSpaceCollapse = WhiteSpaceCollapse::Collapse; }, "ab    cd");
  EXPECT_NEAR(r.w0, oneBlank.w0, 0.01) << "collapse";
  r = compose([](TextFormat&) {}, "ab    cd");
  EXPECT_GT(r.w0, oneBlank.w0 + 10) << "preserve";

  // Break opportunities: a text too long for the line wraps only where breaks are allowed.
  const std::string longText = "abcd efgh ijkl mnop qrst uvwx yz abcd efgh ijkl";
  EXPECT_GT(compose([](TextFormat&) {}, longText).lines, 2);
  EXPECT_EQ(compose([](TextFormat& f) { f.breakOpportunity = BreakOpportunity::None; }, longText).lines, 2);
  // Pieces without break opportunities stay on one line, also where two of them meet.
  TextFormat noBreak;
  noBreak.breakOpportunity = BreakOpportunity::None;
  auto kept = span("ijkl mnop", &noBreak);
  auto next = span(" qrst", &noBreak);
  auto flow = flowOf({para({span("abcd efgh "), kept, next, span(" uvwx yz")})}, 180, 200, fmt(20));
  ASSERT_TRUE(flow->compose());
  ASSERT_GE(flow->numLines(), 2);
  EXPECT_EQ(flow->findLineIndexAtPosition(kept->getAbsoluteStart()),
            flow->findLineIndexAtPosition(next->getAbsoluteStart() + 4));
  EXPECT_EQ(flow->getLineAt(1)->absoluteStart(), kept->getAbsoluteStart()) << "the break comes before the piece";
}

TEST_F(TextTest, PiecesWithoutBreaksComposeAroundCharactersThatKeepABreak) {
  // A piece without break opportunities that holds a character after which a line may still
  // break (a mandatory break, a zero-width space, a hyphen or divider), followed by a piece
  // in another size (as a box's spacer is), at widths too narrow for the piece and wide
  // enough for all of it.
  struct Case { const char* name; std::string middle; bool collapse; } cases[] = {
      {"vertical tab", "\v", false},          {"form feed", "\f", false},
      {"next line", "\xC2\x85", false},        {"zero-width space", "\xE2\x80\x8B", false},
      {"soft hyphen", "\xC2\xAD", false},      {"divider", "|", false},
      {"en dash", "\xE2\x80\x93", false},      {"hyphen", "\xE2\x80\x90", false},
      {"collapsed blanks", "  ", true},
  };
  for (const auto& c : cases) {
    for (double width : {8.0, 40.0, 70.0, 400.0}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
      TextFormat kept = fmt(12);
      kept.breakOpportunity = BreakOpportunity::None;
      if (c.collapse) kept.whiteSpaceCollapse = WhiteSpaceCollapse::Collapse;
      TextFormat small = fmt(1.5);
      auto piece = span("aaaaaa" + c.middle + "bb", &kept);
      auto flow = flowOf({para({span("x "), piece, span("%", &small)})}, width, CompositionArea::UNLIMITED, fmt(12));
      ASSERT_TRUE(flow->compose());
      ASSERT_GE(flow->numLines(), 1);
      // The lines cover the paragraph, one after the other.
      int next = 0;
      for (int i = 0; i < flow->numLines(); ++i) {
        EXPECT_EQ(flow->getLineAt(i)->absoluteStart(), next) << "line " << i;
        next += flow->getLineAt(i)->textLength();
      }
      EXPECT_EQ(next, flow->textLength());
      if (width == 400) {
        EXPECT_EQ(flow->numLines(), 1) << "a piece that has room stays on its line";
      }
    }
  }
}

TEST_F(TextTest, GlyphBoundsOfASpanAndPointToGlyph) {
  container->setPosition(12, 7);
  auto korean = span("한국어");
  auto flow = flowOf({para({span("First paragraph.")}), para({span("ab "), korean, span(" cd")})},
                     CompositionArea::UNLIMITED, CompositionArea::UNLIMITED, fmt(16));
  ASSERT_TRUE(flow->compose());
  const int start = korean->getAbsoluteStart();
  ASSERT_EQ(start, 17 + 3);
  auto line = flow->findLineAtPosition(start);
  ASSERT_TRUE(line);
  EXPECT_EQ(flow->findLineIndexAtPosition(start), 1);
  const int rel = start - line->paragraphStart();
  const int first = line->getAtomIndexAtCharIndex(rel);
  ASSERT_EQ(first, 3);
  EXPECT_EQ(line->atomCount(), 9);  // "ab 한국어 cd"
  const double hangul = advanceOf(kNotoCjk, "한", 16, 1);
  double x = advanceOf(kDejaVu, "ab ", 16);
  Rectangle spanRect;
  for (int i = 0; i < 3; ++i) {
    Rectangle r = line->getAtomBounds(first + i);
    EXPECT_NEAR(r.x, x, 0.05);
    EXPECT_NEAR(r.width, hangul, 0.01);
    EXPECT_EQ(line->getAtomTextBlockBeginIndex(first + i), rel + i);
    EXPECT_EQ(line->getAtomTextBlockEndIndex(first + i), rel + i + 1);
    x += r.width;
    spanRect = spanRect.unite(line->getAtomBoundsIn(first + i, &rt().stage()));
  }
  EXPECT_NEAR(spanRect.x, 12 + line->x() + advanceOf(kDejaVu, "ab ", 16), 0.05);
  EXPECT_NEAR(spanRect.width, 3 * hangul, 0.05);
  EXPECT_NEAR(spanRect.y, 7 + line->y() + line->getAtomBounds(first).y, 1e-9);

  // Point to glyph and caret placement.
  Rectangle second = line->getAtomBounds(first + 1);
  Point c = line->localToGlobal({second.x + second.width / 2, second.y + second.height / 2});
  EXPECT_EQ(line->getAtomIndexAtPoint(c.x, c.y), first + 1);
  EXPECT_EQ(line->getAtomIndexAtPoint(c.x, c.y + 200), -1);
  EXPECT_EQ(line->caretPositionAtLocalPoint({second.x + second.width * 0.25, 5}), start + 1);
  EXPECT_EQ(line->caretPositionAtLocalPoint({second.x + second.width * 0.75, 5}), start + 2);
  EXPECT_EQ(line->caretPositionAtLocalPoint({-10, 5}), line->absoluteStart());
  EXPECT_EQ(line->caretPositionAtLocalPoint({500, 5}), flow->textLength() - 1);  // before the terminator
  // Through the area, in the container's space: below the text means the last line.
  auto* area = flow->area();
  EXPECT_EQ(area->positionAtPoint({line->x() + second.x + 1, 500}), start + 1);
  EXPECT_EQ(area->positionAtPoint({0.5, 2}), 0);
}

TEST_F(TextTest, RestyleRecomposesFromItsParagraphAndKeepsEarlierLines) {
  const std::string words = "Each line of the script is restyled while the media plays along. ";
  auto target = span("반짝이는 span");
  auto flow = flowOf({para({span(words + words)}), para({span(words), target, span(words)}), para({span(words + words)})},
                     200, CompositionArea::UNLIMITED, fmt(14));
  int updates = 0;
  flow->addEventListener(Event::UPDATE_COMPLETE, [&](Event&) { ++updates; }).release();
  ASSERT_TRUE(flow->compose());
  ASSERT_EQ(updates, 1);
  EXPECT_FALSE(flow->compose());  // nothing changed: no work, no event
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(flow->damageAbsoluteStart(), flow->textLength());

  auto lines = flow->area()->lines();
  auto* p0 = flow->paragraphs()[0];
  auto* p2 = flow->paragraphs()[2];
  std::vector<std::shared_ptr<TextLine>> before0, before2, before1;
  std::vector<Rectangle> bounds0;
  std::vector<double> y2;
  for (auto& l : lines) {
    if (l->paragraph().get() == p0) { before0.push_back(l); bounds0.push_back(l->boundsIn(&rt().stage())); }
    else if (l->paragraph().get() == p2) { before2.push_back(l); y2.push_back(l->y()); }
    else before1.push_back(l);
  }
  const int p1Start = flow->paragraphs()[1]->getAbsoluteStart();
  const int p2StartBefore = p2->getAbsoluteStart();

  TextFormat big = fmt(24);
  big.color = 0xCC0000;
  target->setFormat(big);
  target->setText("반짝이는 longer span");
  EXPECT_EQ(flow->damageAbsoluteStart(), p1Start);
  ASSERT_TRUE(flow->compose());
  EXPECT_EQ(updates, 2);

  std::vector<std::shared_ptr<TextLine>> after0, after2;
  for (auto& l : flow->area()->lines()) {
    EXPECT_EQ(l->parent(), container.get());
    if (l->paragraph().get() == p0) after0.push_back(l);
    if (l->paragraph().get() == p2) after2.push_back(l);
  }
  // Earlier lines are the same objects in the same place.
  ASSERT_EQ(after0.size(), before0.size());
  for (size_t i = 0; i < after0.size(); ++i) {
    EXPECT_EQ(after0[i], before0[i]);
    EXPECT_TRUE(after0[i]->isValid());
    EXPECT_EQ(after0[i]->boundsIn(&rt().stage()), bounds0[i]);
  }
  // The restyled paragraph's old lines are gone; later lines were kept and moved down.
  for (auto& l : before1) {
    EXPECT_FALSE(l->isValid());
    EXPECT_EQ(l->parent(), nullptr);
  }
  ASSERT_EQ(after2.size(), before2.size());
  const double shift = after2[0]->y() - y2[0];
  EXPECT_GT(shift, 0);
  for (size_t i = 0; i < after2.size(); ++i) {
    EXPECT_EQ(after2[i], before2[i]);
    EXPECT_NEAR(after2[i]->y() - y2[i], shift, 1e-9);
  }
  EXPECT_EQ(after2[0]->absoluteStart(), p2StartBefore + 7);  // the text grew by 7
  EXPECT_EQ(flow->findLineAtPosition(p2->getAbsoluteStart()), after2[0]);
  // The restyled span shows in its new size.
  auto line = flow->findLineAtPosition(target->getAbsoluteStart());
  int atom = line->getAtomIndexAtCharIndex(target->getAbsoluteStart() - line->paragraphStart());
  EXPECT_NEAR(line->getAtomBounds(atom).width, advanceOf(kNotoCjk, "반", 24, 1), 0.01);
}

TEST_F(TextTest, LinkClickThatAListenerCancelsRunsNoDefault) {
  std::vector<std::string> navigated;
  LinkElement::setDefaultNavigator([&](const std::string& href, const std::string& target) {
    navigated.push_back(href + " " + target);
  });
  auto link = makeElement<LinkElement>();
  link->setHref("http://127.0.0.1/page");
  link->setTarget("_blank");
  link->addChild(span("here"));
  auto flow = flowOf({para({span("Go "), link, span(" now")})}, 300, 100, fmt(20));
  container->setPosition(50, 60);
  ASSERT_TRUE(flow->compose());
  auto line = flow->getLineAt(0);
  int atom = line->getAtomIndexAtCharIndex(link->getAbsoluteStart() + 1);
  Rectangle r = line->getAtomBoundsIn(atom, &rt().stage());
  const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;

  std::vector<std::string> seen;
  link->addEventListener(FlowElementMouseEvent::ROLL_OVER, [&](Event&) { seen.push_back("over"); }).release();
  link->addEventListener(FlowElementMouseEvent::ROLL_OUT, [&](Event&) { seen.push_back("out"); }).release();
  auto key = link->addEventListener(FlowElementMouseEvent::CLICK, [&](Event& e) {
    seen.push_back("click");
    EXPECT_TRUE(e.cancelable());
    auto* fe = dynamic_cast<FlowElementMouseEvent*>(&e);
    ASSERT_TRUE(fe);
    EXPECT_EQ(fe->flowElement.lock(), link);
    e.preventDefault();
  });
  rt().stage().tap(cx, cy);
  EXPECT_TRUE(navigated.empty());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "click");
  // A click on plain text of the same line is no link click.
  Rectangle plain = line->getAtomBoundsIn(0, &rt().stage());
  rt().stage().pointerMove(plain.x + 2, plain.y + plain.height / 2);
  EXPECT_EQ(seen.back(), "out");
  rt().stage().pointerMove(cx, cy);
  EXPECT_EQ(seen.back(), "over");
  rt().stage().pointerMove(plain.x + 2, plain.y + plain.height / 2);
  EXPECT_EQ(seen.back(), "out");
  size_t clicks = std::count(seen.begin(), seen.end(), "click");
  rt().stage().tap(plain.x + 2, plain.y + plain.height / 2);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "click"), static_cast<long>(clicks));
  // Without the cancelling listener the default navigator runs.
  key.disconnect();
  rt().stage().tap(cx, cy);
  ASSERT_EQ(navigated.size(), 1u);
  EXPECT_EQ(navigated[0], "http://127.0.0.1/page _blank");
  LinkElement::setDefaultNavigator(nullptr);
}

// A paragraph that goes to another flow shows its lines there once that flow composes; its
// old lines draw where it was until its old flow composes again (as any released
// paragraph's), then that place is blank while the flow's other lines and the moved
// paragraph's new ones draw on.
TEST_F(TextTest, AParagraphMovedToAnotherFlowShowsThereAndLeavesWhenItsOldFlowComposes) {
  TextFormat f = fmt(30);
  f.color = 0x000000;
  auto moving = para({span("Moving")});
  auto flowA = flowOf({para({span("Staying")}), moving}, 400, 200, f);
  ASSERT_TRUE(flowA->compose());
  const Rectangle movingAtA = flowA->getLineAt(1)->boundsIn(&rt().stage());
  const Rectangle staying = flowA->getLineAt(0)->boundsIn(&rt().stage());
  auto other = make<DisplayObjectContainer>();
  other->setPosition(0, 120);
  rt().stage().addChild(other);
  auto flowB = makeElement<TextFlow>();
  flowB->setFormat(f);
  flowB->setArea(std::make_shared<CompositionArea>(other, 400, 80));
  auto dark = [](const BitmapData& shot, const Rectangle& r) {
    int n = 0;
    for (int y = int(r.y); y < int(r.bottom()); ++y)
      for (int x = int(r.x); x < int(r.right()); ++x) n += (shot.getPixel(x, y) & 0xFF) < 128;
    return n;
  };
  ASSERT_GT(dark(*rt().stage().snapshot(), movingAtA), 50);
  flowB->addChild(moving);  // taken from flowA
  ASSERT_TRUE(flowB->compose());
  auto line = flowB->getLineAt(0);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->parent(), other.get());
  const Rectangle movingAtB = line->boundsIn(&rt().stage());
  auto shot = rt().stage().snapshot();
  EXPECT_GT(dark(*shot, movingAtA), 50);
  EXPECT_GT(dark(*shot, movingAtB), 50);
  ASSERT_TRUE(flowA->compose());
  shot = rt().stage().snapshot();
  EXPECT_EQ(dark(*shot, movingAtA), 0);
  EXPECT_GT(dark(*shot, movingAtB), 50);
  EXPECT_GT(dark(*shot, staying), 50);
  EXPECT_EQ(line->parent(), other.get());
  EXPECT_TRUE(line->isValid());
}

// Lines take pointer input only for links: the lines of a paragraph without one are not
// linked, and the display object that draws the lines listens only while a linked line
// shows; a link put in later recomposes the paragraph into lines that are, and its click
// navigates.
TEST_F(TextTest, OnlyLinesOfAParagraphWithALinkListenForThePointer) {
  std::vector<std::string> navigated;
  LinkElement::setDefaultNavigator([&](const std::string& href, const std::string&) { navigated.push_back(href); });
  auto link = makeElement<LinkElement>();
  link->setHref("http://127.0.0.1/deep");
  link->addChild(span("deep"));
  auto group = makeElement<SpanGroupElement>();
  group->addChild(link);
  auto plain = para({span("Plain words")});
  auto flow = flowOf({plain, para({span("A "), group})}, 300, 200, fmt(20));
  ASSERT_TRUE(flow->compose());
  ASSERT_EQ(flow->numLines(), 2);
  // The lines are drawn by one display object in the container: it listens while a line
  // of a paragraph with a link shows.
  auto listens = [&] {
    std::vector<bool> out;
    const DisplayObject* shown = container->numChildren() ? container->getChildAt(0).get() : nullptr;
    for (const char* t : {MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_UP, MouseEvent::MOUSE_MOVE, MouseEvent::MOUSE_OVER,
                          MouseEvent::MOUSE_OUT, MouseEvent::CLICK})
      out.push_back(shown && shown->hasEventListener(t));
    return out;
  };
  EXPECT_FALSE(flow->getLineAt(0)->linked());
  EXPECT_TRUE(flow->getLineAt(1)->linked());  // a link inside a group counts
  EXPECT_EQ(listens(), std::vector<bool>(6, true));
  flow->removeChildAt(1);
  ASSERT_TRUE(flow->compose());
  EXPECT_EQ(listens(), std::vector<bool>(6, false));

  auto later = makeElement<LinkElement>();
  later->setHref("http://127.0.0.1/later");
  later->addChild(span("later"));
  plain->addChild(later);
  ASSERT_TRUE(flow->compose());
  auto line = flow->getLineAt(0);
  EXPECT_TRUE(line->linked());
  EXPECT_EQ(listens(), std::vector<bool>(6, true));
  Rectangle r = line->getAtomBoundsIn(line->getAtomIndexAtCharIndex(later->getAbsoluteStart() + 1), &rt().stage());
  rt().stage().tap(r.x + r.width / 2, r.y + r.height / 2);
  EXPECT_EQ(navigated, std::vector<std::string>{"http://127.0.0.1/later"});
  LinkElement::setDefaultNavigator(nullptr);
}

TEST_F(TextTest, VerticalTextRunsDownAndStacksRightToLeft) {
  TextFormat f = fmt(20, "Noto Sans CJK JP");
  f.blockProgression = BlockProgression::RL;
  f.locale = "ja";
  f.paddingRight = 6;
  f.paddingTop = 4;
  const std::string text = "日本語の縦書きは右から左へ進みます";  // 17 characters
  auto flow = flowOf({para({span(text)}), para({span("中文")})}, 300, 204, f);
  ASSERT_TRUE(flow->compose());
  ASSERT_EQ(flow->numLines(), 3);  // 200 px of column hold 10 characters of 20 px
  auto l0 = flow->getLineAt(0), l1 = flow->getLineAt(1), l2 = flow->getLineAt(2);
  EXPECT_TRUE(l0->vertical());
  EXPECT_EQ(l1->absoluteStart(), 10);
  EXPECT_NEAR(l0->x() + l0->lineWidth(), 300 - 6, 1e-6);  // the first line at the right
  EXPECT_LE(l1->x() + l1->lineWidth(), l0->x() + 1e-6);   // the next one left of it
  EXPECT_LE(l2->x() + l2->lineWidth(), l1->x() + 1e-6);
  EXPECT_NEAR(l0->y(), 4, 1e-6);
  EXPECT_NEAR(l0->lineHeight(), 200, 0.01);  // ten glyphs of one em each, down the page
  EXPECT_EQ(l0->atomCount(), 10);
  EXPECT_EQ(l0->missingGlyphCount() + l2->missingGlyphCount(), 0);
  for (int i = 0; i < 10; ++i) {
    Rectangle r = l0->getAtomBounds(i);
    EXPECT_NEAR(r.y, 20.0 * i, 0.01);
    EXPECT_NEAR(r.height, 20, 0.01);
    EXPECT_GT(r.width, 15);
  }
  // Point to glyph down the column.
  EXPECT_EQ(l0->atomIndexAtLocalPoint({l0->lineWidth() / 2, 45}), 2);
  EXPECT_EQ(flow->area()->positionAtPoint({l0->x() + 3, 4 + 67}), 3);
  // Content bounds cover the three columns and the paddings.
  Rectangle cb = flow->area()->contentBounds();
  EXPECT_NEAR(cb.right(), 300, 1e-6);
  EXPECT_NEAR(cb.x, l2->x(), 1e-6);
}

TEST_F(TextTest, KoreanJapaneseChineseAndLatinShapeWithRegisteredFaces) {
  TextFormat f = fmt(18);
  struct Case { const char* locale; std::string text; } cases[] = {
      {"ko", "한국어를 배웁니다"}, {"ja", "日本語とカタカナ"}, {"zh", "中文简体字"}, {"en", "Latin ffi text"}};
  for (auto& c : cases) {
    f.locale = c.locale;
    auto flow = flowOf({para({span(c.text)})}, CompositionArea::UNLIMITED, CompositionArea::UNLIMITED, f);
    ASSERT_TRUE(flow->compose());
    auto line = flow->getLineAt(0);
    EXPECT_EQ(line->missingGlyphCount(), 0) << c.locale;
    int chars = utf8::length(c.text);
    int covered = 0;
    for (int i = 0; i < line->atomCount(); ++i)
      covered += line->getAtomTextBlockEndIndex(i) - line->getAtomTextBlockBeginIndex(i);
    EXPECT_EQ(covered, chars) << c.locale;
    EXPECT_LE(line->atomCount(), chars);
    EXPECT_GT(line->lineWidth(), 0);
  }
}

TEST_F(TextTest, TreeQueriesAndComputedFormats) {
  auto flow = makeElement<TextFlow>();
  TextFormat ff;
  ff.fontSize = 18;
  ff.color = 0x112233;
  flow->setFormat(ff);
  auto div = makeElement<DivElement>();
  auto p1 = para({span("Hello ")});
  auto group = makeElement<SpanGroupElement>();
  group->setStyleName("typeEng");
  auto word = span("world");
  word->setId("w1");
  word->setStyleName("activityText");
  word->setTypeName("data");
  TextFormat wf;
  wf.fontWeight = FontWeight::Bold;
  word->setFormat(wf);
  group->addChild(word);
  p1->addChild(group);
  TextFormat pf;
  pf.color = 0xFF0000;
  p1->setFormat(pf);
  auto p2 = para({span("두 번째")});
  auto second = span("!");
  second->setStyleName("activityText");
  p2->addChild(second);
  div->addChild(p1);
  flow->addChild(div);
  flow->addChild(p2);
  p2->addChild(makeElement<BreakElement>());

  EXPECT_EQ(flow->getText(), "Hello world\n두 번째!\xE2\x80\xA8");
  EXPECT_EQ(flow->textLength(), 12 + 7);
  auto styled = flow->getElementsByStyleName("activityText");
  ASSERT_EQ(styled.size(), 2u);
  EXPECT_EQ(styled[0], word);
  EXPECT_EQ(styled[1], second);
  EXPECT_EQ(flow->getElementByID("w1"), word);
  EXPECT_EQ(flow->getElementByID("none"), nullptr);
  EXPECT_EQ(word->getAbsoluteStart(), 6);
  EXPECT_EQ(second->getAbsoluteStart(), 12 + 4);
  EXPECT_EQ(word->getElementRelativeStart(group.get()), 0);
  EXPECT_EQ(word->getElementRelativeStart(p2.get()), -1);
  EXPECT_EQ(flow->findLeafAtPosition(7), word.get());
  EXPECT_EQ(flow->findLeafAtPosition(11), word.get());  // the terminator: the paragraph's last leaf
  EXPECT_EQ(word->getTextFlow(), flow.get());
  EXPECT_EQ(word->getParagraph(), p1.get());
  TextFormat c = word->computedFormat();
  EXPECT_EQ(c.color, 0xFF0000u);          // from its paragraph
  EXPECT_EQ(c.fontSize, 18.0);            // from the flow
  EXPECT_EQ(c.fontWeight, FontWeight::Bold);
  EXPECT_EQ(c.fontFamily, "sans-serif");  // default
  EXPECT_EQ(second->computedFormat().color, 0x112233u);
  // Kinds that cannot nest are refused and nothing changes.
  EXPECT_EQ(group->addChild(para({})), nullptr);
  auto link = makeElement<LinkElement>();
  EXPECT_EQ(link->addChild(makeElement<LinkElement>()), nullptr);
  EXPECT_EQ(flow->addChild(span("loose")), nullptr);
  EXPECT_EQ(group->addChild(flow), nullptr);
  EXPECT_EQ(flow->textLength(), 19);
  // Moving an element takes it from its old parent.
  p2->addChild(word);
  EXPECT_EQ(group->numChildren(), 0);
  EXPECT_EQ(word->parent(), p2.get());
}

// A listener of a span that takes its paragraph's group out of the flow and drops the flow:
// the group's listener still runs on a live element, and all of it is gone once the event
// has ended.
TEST_F(TextTest, ElementsTakenOutOfTheFlowMidEventLiveUntilItEnds) {
  auto flow = makeElement<TextFlow>();
  auto p = para({});
  auto group = makeElement<SpanGroupElement>();
  auto word = span("word");
  group->addChild(word);
  p->addChild(group);
  flow->addChild(p);
  std::weak_ptr<FlowElement> gone[] = {flow, p, group};
  FlowElement* g = group.get();
  FlowElement* paragraph = p.get();
  group.reset();
  p.reset();
  std::vector<std::string> heard;
  Connections conns;
  conns += word->addEventListener("x", [&](Event&) {
    heard.push_back("word");
    paragraph->removeFromParent();  // the quiet paragraph, holding the group
    flow.reset();
  });
  conns += g->addEventListener("x", [&](Event& e) {
    heard.push_back(e.currentTarget() == g ? "group" : "?");
    g->setId("still here");
  });
  Event e("x", true);
  word->dispatchEvent(e);
  EXPECT_EQ(heard, (std::vector<std::string>{"word", "group"}));
  conns.clear();
  for (auto& w : gone) EXPECT_TRUE(w.expired());
  EXPECT_EQ(word->parent(), nullptr);
}
