// A dialogue line: the record it reads from its group, where its icons, balloon and text go for
// a given width, its text's paragraphs, brace spans and formats, the recognised text and its
// difference marks; what shows is checked on rendered snapshots.
#include "vela/engine/element/activity/VLTalkScript.h"

#include <gtest/gtest.h>

#include "rt/text/FlowElement.h"
#include "rt/text/TextFlow.h"
#include "tests/vela/engine/element/activity/TalkLineKit.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivityGroup.h"

namespace vela {
namespace {

using talktest::TalkScript;

TEST(TalkScriptRecord, GroupGivesALineOnlyWithASpeakerAScriptAndAudio) {
  auto group = [](const std::string& text, bool audio, Json tr = nullptr) {
    Json data = Json::array({Json{{"type", "text"}, {"src", text}}});
    if (audio) data.push_back(Json{{"type", "audio"}, {"src", "a/1.mp3"}, {"data-break-word", "안 녕"}});
    if (!tr.is_null()) data.push_back(Json{{"type", "translation"}, {"src", tr}});
    return VLActivityGroup(Json{{"id", "id_talk_script_0"}, {"data", data}});
  };
  struct Case {
    std::string text;
    bool audio;
    bool line;
    std::string speaker, script;
  } cases[] = {
      {"A: 안녕하세요", true, true, "A", "안녕하세요"},
      {" B \u3000: 네, 반가워요 \u3000", true, true, "B", "네, 반가워요"},
      {"A: x: y", true, true, "A", "x: y"},
      {"C: 안녕", true, false, "", ""},
      {"안녕", true, false, "", ""},
      {"A:  \u3000", true, false, "", ""},
      {"A: 안녕", false, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = VLTalkScript::group2obj(group(c.text, c.audio));
    ASSERT_EQ(r.has_value(), c.line);
    if (!r) continue;
    EXPECT_EQ((*r)["speaker"], c.speaker);
    EXPECT_EQ((*r)["script"], c.script);
    EXPECT_EQ((*r)["mp3"], "a/1.mp3");
    EXPECT_EQ((*r)["pronounce"], "안 녕");
    EXPECT_EQ((*r)["hint"], Json::object());
  }
  EXPECT_EQ((*VLTalkScript::group2obj(group("A: a", true, Json{{"en", "hi"}})))["hint"]["en"], "hi");
  EXPECT_EQ((*VLTalkScript::group2obj(group("A: a", true, "{\"ja\":\"やあ\"}")))["hint"]["ja"], "やあ");
  EXPECT_EQ((*VLTalkScript::group2obj(group("A: a", true, "{bad")))["hint"], Json::object());
}

// A pooled line handed out again is drawn where its new box puts it: the place and fade its
// last box gave it do not come along (the icon of a reused line was drawn off its row).
TEST_F(TalkScript, AReusedLineStartsAtTheOriginOpaque) {
  make("A", "Hi", 300);
  line->setPosition(40, 200);
  line->setAlpha(0.5);
  auto* first = line.get();
  VLTalkScript::returnInstance(line);
  line = VLTalkScript::getInstance(&box);
  ASSERT_EQ(line.get(), first) << "the pool hands the line out again";
  EXPECT_EQ(line->x(), 0);
  EXPECT_EQ(line->y(), 0);
  EXPECT_EQ(line->alpha(), 1);
  line->setup(Json{{"speaker", "A"}, {"script", "Hi"}, {"mp3", "a.mp3"}});
  rt().stage().addChild(line);
  line->load(300);
  EXPECT_EQ(px(30, 30), 0x00FF00u) << "the role icon on the line's row";
}

TEST_F(TalkScript, SpeakerAHasTheIconLeftAndTheBalloonTailPointingAtIt) {
  box.margins = {6, 6, 4, 4};
  make("A", "Hi", 300);
  ASSERT_GT(line->getHeight(), 0);
  // Icon at (10, 5), 40 x 60; balloon from x 80 (10 + 40 + 30), y 5, its tail at (50, 35).
  // The balloon's bounds run from the tail's point to the body's right edge.
  const auto b = line->balloon().getBounds(line.get());
  EXPECT_NEAR(b.x, 50, 1);
  EXPECT_EQ(px(30, 30), 0x00FF00u);   // role icon
  EXPECT_EQ(px(83, 8), 0xFF0000u);    // balloon body, near its top left corner
  EXPECT_EQ(px(76, 20), 0xFF0000u);   // the tail, between icon and body
  EXPECT_EQ(px(70, 32), 0xFFFFFFu);   // below the tail
  EXPECT_EQ(px(int(b.x + b.width) + 3, 10), 0xFFFFFFu);
  EXPECT_EQ(px(int(b.x + b.width) - 3, 10), 0xFF0000u);
  EXPECT_EQ(line->textLayer().x(), 86);
  EXPECT_EQ(line->textLayer().y(), 9);
  // Row: the icon is the tallest part, so 60 + 2 x 5.
  EXPECT_EQ(line->getHeight(), 70);
  line->setFocus(true);
  EXPECT_EQ(px(83, 8), 0xFFFF00u);
  line->setFocus(false);
  EXPECT_EQ(px(83, 8), 0xFF0000u);
}

TEST_F(TalkScript, SpeakerBMirrorsTheRowWithTheLearnerIconLeftOfTheBalloon) {
  box.my = std::make_shared<rt::BitmapData>(20, 20, true, 0xFF000000u);
  box.margins = {6, 6, 4, 4};
  make("B", "Hi", 300);
  ASSERT_GT(line->getHeight(), 0);
  const auto b = line->balloon().getBounds(line.get());
  EXPECT_EQ(px(270, 30), 0x0000FFu);  // role icon at 250..290
  EXPECT_EQ(px(224, 20), 0x00FFFFu);  // the tail points right at (250, 35)
  EXPECT_EQ(px(230, 33), 0xFFFFFFu);
  EXPECT_NEAR(b.x + b.width, 250, 1);  // the body's left edge is the bounds' left
  EXPECT_EQ(px(int(b.x) + 4, 8), 0x00FFFFu);  // body, near its top left corner
  EXPECT_EQ(px(int(b.x) - 3, 10), 0xFFFFFFu);
  // The learner icon sits left of the balloon, centred on the 60-high row content.
  EXPECT_EQ(line->myIconLayer().y(), 5 + 20);
  EXPECT_NEAR(line->myIconLayer().x() + 20, b.x, 1);
}

TEST_F(TalkScript, NarrowLinesGetAnEmptyBalloonRowInsteadOfNoHeight) {
  box.margins = {0, 0, 3, 3};
  // Text width = width - 20 - 40 - 30: 110, 12, 0 and below 0.
  struct Case {
    double width;
    bool text;
  } cases[] = {{200, true}, {102, false}, {90, false}, {50, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    make("A", "A long line of speech that wraps", c.width);
    EXPECT_EQ(line->textLayer().getBounds(line.get()).width > 1, c.text);
    EXPECT_EQ(line->getHeight(), 60 + 2 * 5);
    if (c.text) {
      EXPECT_LE(line->textLayer().getBounds(line.get()).width, 110.5);
    }
    VLTalkScript::returnInstance(line);
    line.reset();
  }
  // Without icons or paddings the empty row still has a height.
  box.a.unload();
  box.pTB = 0;
  box.margins = {};
  make("A", "x", 10);
  EXPECT_GT(line->getHeight(), 0);
}

TEST_F(TalkScript, AWidthChangeLaysTheLineOutAgainAndKeepsTheScore) {
  make("A", "Hi", 300);
  line->setScore(80);
  const int before = box.restacks;
  line->resize(250);
  EXPECT_EQ(line->width(), 250);
  EXPECT_GT(box.restacks, before);
  EXPECT_GT(line->getHeight(), 0);
  EXPECT_EQ(line->score(), 80);
  VLTalkScript::returnInstance(line);
  EXPECT_EQ(line->score(), -1);
  EXPECT_EQ(line->box(), nullptr);
  EXPECT_EQ(line->width(), -1);
  // The pool hands the same line out again.
  auto again = VLTalkScript::getInstance(&box);
  EXPECT_EQ(again, line);
}

TEST_F(TalkScript, TheTranslationViewShowsTheCurrentLanguagesTextInTheBalloon) {
  line = VLTalkScript::getInstance(&box);
  line->setup(Json{{"speaker", "A"}, {"script", "Hi"}, {"hint", Json{{"en", "Hello, how are you"}}}});
  rt().stage().addChild(line);
  line->load(300);
  EXPECT_EQ(line->hint(), "Hello, how are you");
  const double scriptWidth = line->balloon().getBounds(line.get()).width;
  line->setViewTrans(true);
  EXPECT_TRUE(line->viewTrans());
  EXPECT_GT(line->getHeight(), 0);
  EXPECT_GT(line->balloon().getBounds(line.get()).width, scriptWidth + 20);
  line->setViewTrans(false);
  EXPECT_NEAR(line->balloon().getBounds(line.get()).width, scriptWidth, 0.01);
  line->setViewTrans(true);
  VLTalkScript::returnInstance(line);
  EXPECT_FALSE(line->viewTrans());
}

TEST_F(TalkScript, HidingAFocusedLineUnfocusesItAndEveryCallRestacks) {
  make("A", "Hi", 300);
  line->setFocus(true);
  const int before = box.restacks;
  line->setLineVisible(false);
  EXPECT_FALSE(line->focused());
  line->setLineVisible(true);
  line->setLineVisible(true);
  EXPECT_GE(box.restacks, before + 3);
}

// The spans of each paragraph of a built flow: text, and "*" after the text of a brace span.
std::vector<std::vector<std::string>> spansOf(const rt::TextFlow& flow) {
  std::vector<std::vector<std::string>> out;
  for (const auto& p : flow.children()) {
    out.emplace_back();
    for (const auto& e : static_cast<rt::FlowGroupElement&>(*p).children()) {
      auto* span = dynamic_cast<rt::SpanElement*>(e.get());
      out.back().push_back(span ? span->text() + (span->styleName() == VLTalkScript::ACTIVITY_STYLE_NAME ? "*" : "")
                                : std::string("?"));
    }
  }
  return out;
}

TEST(TalkScriptText, BracesMarkActivitySpansAndLineBreaksMakeParagraphs) {
  using P = std::vector<std::vector<std::string>>;
  struct Case {
    std::string text;
    P spans;
  } cases[] = {
      {"Hello {world}!", {{"Hello ", "world*", "!"}}},
      {"plain", {{"plain"}}},
      {"{x}", {{"x*"}}},
      {"{a{b}c}", {{"a{b*", "c}"}}},
      {"open {x", {{"open {x"}}},
      {"a}b{c}{d", {{"a}b", "c*", "{d"}}},
      {"a\n\nb", {{"a"}, {" "}, {"b"}}},
      {"1\r\n2\n\r3\r4\n", {{"1"}, {"2"}, {"3"}, {"4"}, {" "}}},
      {"", {{" "}}},
  };
  rt::TextFormat flowFmt;
  flowFmt.fontSize = 16.0;
  rt::TextFormat act;
  act.color = 0xFF0000u;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto flow = rt::makeElement<rt::TextFlow>();
    VLTalkScript::buildText(*flow, c.text, flowFmt, act);
    EXPECT_EQ(spansOf(*flow), c.spans);
    for (const auto& p : flow->children())
      for (const auto& e : static_cast<rt::FlowGroupElement&>(*p).children())
        EXPECT_EQ(e->format().color.has_value(), e->styleName() == VLTalkScript::ACTIVITY_STYLE_NAME);
  }
  // Top margins: none on the first paragraph nor on an empty one; 0.48 x the flow's font size
  // on the others, the text engine's default size when the flow has none.
  for (auto [size, gap] : {std::pair<std::optional<double>, double>{16.0, 7.68}, {std::nullopt, 0.48 * 12}}) {
    rt::TextFormat f;
    f.fontSize = size;
    auto flow = rt::makeElement<rt::TextFlow>();
    VLTalkScript::buildText(*flow, "a\n\nb\nc", f, {});
    ASSERT_EQ(flow->numChildren(), 4);
    EXPECT_FALSE(flow->getChildAt(0)->format().marginTop.has_value());
    EXPECT_FALSE(flow->getChildAt(1)->format().marginTop.has_value());
    EXPECT_NEAR(flow->getChildAt(2)->format().marginTop.value_or(-1), gap, 1e-9);
    EXPECT_NEAR(flow->getChildAt(3)->format().marginTop.value_or(-1), gap, 1e-9);
    EXPECT_EQ(flow->format().fontSize, size);
  }
}

TEST(TalkScriptText, TheFormatRuleKeepsTheBasesFamilyLineHeightAndIndent) {
  rt::TextFormat base;
  base.fontFamily = "Base Sans";
  base.lineHeight = rt::LineHeight{150, true};
  base.textIndent = 3.0;
  base.marginLeft = 12.0;
  rt::TextFormat focused;
  focused.fontFamily = "Focus Serif";
  focused.fontSize = 20.0;
  focused.color = 0x0000FFu;
  focused.lineHeight = rt::LineHeight{200, true};
  focused.marginTop = 9.0;
  focused.textAlign = rt::TextAlign::Center;
  const rt::TextFormat f = VLTalkScript::flowFormat(base, focused);
  EXPECT_EQ(f.fontFamily, "Base Sans");
  EXPECT_EQ(f.lineHeight, (rt::LineHeight{150, true}));
  EXPECT_EQ(f.textIndent, 3.0);
  EXPECT_EQ(f.fontSize, 20.0);
  EXPECT_EQ(f.color, 0x0000FFu);
  EXPECT_EQ(f.textAlign, rt::TextAlign::Left);
  for (auto m : {f.marginLeft, f.marginRight, f.marginTop, f.marginBottom}) EXPECT_EQ(m, 0.0);
  for (auto pad : {f.paddingLeft, f.paddingRight, f.paddingTop, f.paddingBottom}) EXPECT_EQ(pad, 5.0);
  // A base without a line height takes the focused style's away too.
  EXPECT_FALSE(VLTalkScript::flowFormat(rt::TextFormat(), focused).lineHeight.has_value());

  rt::TextFormat act;
  act.fontFamily = "Act Mono";
  act.fontSize = 30.0;
  act.color = 0x00FF00u;
  act.marginLeft = act.paddingTop = 4.0;
  const rt::TextFormat a = VLTalkScript::activityFormat(base, f, act);
  EXPECT_EQ(a.fontFamily, "Base Sans");
  EXPECT_EQ(a.fontSize, 20.0);
  EXPECT_EQ(a.color, 0x00FF00u);
  for (auto m : {a.marginLeft, a.marginRight, a.marginTop, a.marginBottom, a.paddingLeft, a.paddingRight,
                 a.paddingTop, a.paddingBottom})
    EXPECT_EQ(m, 0.0);
}

TEST(TalkScriptText, CheckDifferentMarksTheWordsThatAreNotInTheReference) {
  const std::string red = "<font color='#ff0000'>";
  struct Case {
    std::string r, u, marks;
  } cases[] = {
      {"I like apples", "i like pears", "i like " + red + "pears</font>"},
      {"Hello", "HELLO", "Hello"},
      {"Hello, world!", "hello world", "Hello, world!"},
      {"", "hi", ""},
      {"hi", "", ""},
      {"a\tb", "A  c", "A " + red + "</font> " + red + "c</font>"},
      // Hangul, and digits with Hangul: letters and digits of every script count.
      {"안녕하세요", "감사합니다", red + "감사합니다</font>"},
      {"안녕하세요.", "안녕 하세요", "안녕하세요."},
      {"사과 좋아요", "사과 싫어요", "사과 " + red + "싫어요</font>"},
      {"3개 주세요", "4개 주세요", red + "4개</font> 주세요"},
      {"?!", "...", "?!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.r + " / " + c.u);
    EXPECT_EQ(VLTalkScript::checkDifferent(c.r, c.u), c.marks);
  }
}

// Text colours of the box's styles, on balloons red (normal) and yellow (focused).
constexpr std::uint32_t kBase = 0x000080, kFocused = 0x008000, kAct = 0x800000, kKor = 0x800080,
                        kFocusedKor = 0x808000, kActKor = 0x008080;

class TalkScriptLook : public TalkScript {
protected:
  void SetUp() override {
    TalkScript::SetUp();
    auto style = [](std::uint32_t rgb) {
      char buf[80];
      std::snprintf(buf, sizeof buf, "font-size:28px;font-weight:bold;color:#%06X", rgb);
      return VLStyle::parseString(buf);
    };
    box.styles = {{TalkStyle::Base, style(kBase)},       {TalkStyle::Focused, style(kFocused)},
                  {TalkStyle::Activity, style(kAct)},    {TalkStyle::Kor, style(kKor)},
                  {TalkStyle::FocusedKor, style(kFocusedKor)}, {TalkStyle::ActivityKor, style(kActKor)}};
  }
  // How many pixels of the balloon's area have the colour (within a small tolerance).
  int count(std::uint32_t rgb) {
    auto snap = rt().stage().snapshot();
    const auto b = line->balloon().getBounds(line.get());
    int n = 0;
    for (int y = int(b.y); y < int(b.y + b.height); ++y)
      for (int x = int(b.x); x < int(b.x + b.width); ++x) {
        const std::uint32_t p = snap->getPixel(x, y);
        auto near = [](std::uint32_t a, std::uint32_t c, int sh) { return std::abs(int((a >> sh) & 255) - int((c >> sh) & 255)) <= 12; };
        if (near(p, rgb, 16) && near(p, rgb, 8) && near(p, rgb, 0)) ++n;
      }
    return n;
  }
  // The colours of the balloon's text, as a mask over the six styles.
  std::string shown() {
    std::string out;
    for (auto [name, rgb] : {std::pair<const char*, std::uint32_t>{"base", kBase}, {"focused", kFocused},
                             {"act", kAct}, {"kor", kKor}, {"focusedKor", kFocusedKor}, {"actKor", kActKor}})
      if (count(rgb) > 20) out += std::string(out.empty() ? "" : " ") + name;
    return out;
  }
};

TEST_F(TalkScriptLook, TheLineShowsItsTextInTheBoxsStylesAndTheTranslationInTheKoreanOnes) {
  line = VLTalkScript::getInstance(&box);
  line->setup(Json{{"speaker", "A"}, {"script", "Hi {you}"}, {"hint", Json{{"en", "Ho {me}"}}}});
  rt().stage().addChild(line);
  line->load(400);
  EXPECT_EQ(shown(), "base act");
  line->setFocus(true);
  EXPECT_EQ(px(83, 8), 0xFFFF00u);
  EXPECT_EQ(shown(), "focused act");
  line->setViewTrans(true);
  EXPECT_EQ(shown(), "focusedKor actKor");
  line->setFocus(false);
  EXPECT_EQ(shown(), "kor actKor");
  // Without Korean styles the translation takes the box's own.
  box.styles.erase(TalkStyle::Kor);
  box.styles.erase(TalkStyle::ActivityKor);
  line->setViewTrans(false);
  line->setViewTrans(true);
  EXPECT_EQ(shown(), "base act");
  line->setFocus(true);
  EXPECT_EQ(shown(), "act focusedKor");
}

TEST_F(TalkScriptLook, TheTextSitsInsideInsetsOfFiveAndLaterParagraphsGetATopMargin) {
  box.styles = {{TalkStyle::Base, VLStyle::parseString("font-size:40px;color:#000080;line-height:100%")}};
  // Rows: pTB 5 + max(icon 60, 5 + lines + 5) + 5; lines of 40, a margin of 0.48 x 40 above
  // every paragraph after the first that is not empty.
  struct Case {
    const char* text;
    double height;
  } cases[] = {{"Hi", 70}, {"Hi\nHo", 10 + 10 + 80 + 19.2}, {"Hi\n\nHo", 10 + 10 + 120 + 19.2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    make("A", c.text, 400);
    EXPECT_NEAR(line->getHeight(), c.height, 1);
    // Icon 40 at x 10, gap 30: the balloon starts at 80 and its glyphs 5 further.
    auto snap = rt().stage().snapshot();
    int left = 1000;
    for (int y = 5; y < int(line->getHeight()); ++y)
      for (int x = 70; x < 200; ++x)
        if (snap->getPixel(x, y) == 0x000080u) left = std::min(left, x);
    EXPECT_GE(left, 85);
    EXPECT_LE(left, 90);
    VLTalkScript::returnInstance(line);
    line.reset();
  }
}

TEST_F(TalkScriptLook, RecognisedTextReplacesTheScriptInTheNormalLook) {
  VLConfig::recorderMiddlePoint = 70;
  make("A", "Hello {there}", 500);
  line->setFocus(true);
  const double scriptWidth = line->balloon().getBounds(line.get()).width;
  const int restacks = box.restacks;
  // An empty text on a line that shows the script changes nothing.
  line->setScriptUser("");
  EXPECT_EQ(box.restacks, restacks);
  EXPECT_EQ(line->scriptUser(), "");

  line->setScriptUser("hello where are you");
  EXPECT_EQ(line->scriptUser(), "hello where are you");
  EXPECT_EQ(line->diff(), "hello <font color='#ff0000'>where</font> <font color='#ff0000'>are</font> "
                          "<font color='#ff0000'>you</font>");
  EXPECT_GT(line->balloon().getBounds(line.get()).width, scriptWidth + 20);
  // The normal look even on a focused line: the box's own style, no activity spans.
  EXPECT_EQ(shown(), "base");
  EXPECT_EQ(line->score(), -1);

  line->setScriptUser(VLTalkScript::NOT_RECGNIZE);
  EXPECT_EQ(line->scriptUser(), "인식실패");
  EXPECT_EQ(line->diff(), "인식실패");
  EXPECT_GT(count(kBase), 20);

  // The learner said the line: the script shows again and the score is the middle threshold.
  line->setScriptUser("Hello, there.");
  EXPECT_EQ(line->scriptUser(), "");
  EXPECT_EQ(line->diff(), "");
  EXPECT_EQ(line->score(), 70);
  EXPECT_NEAR(line->balloon().getBounds(line.get()).width, scriptWidth, 0.5);
  line->setScriptUser("bye");
  line->setScriptUser("");
  EXPECT_EQ(line->scriptUser(), "");
  EXPECT_EQ(line->diff(), "");
  EXPECT_NEAR(line->balloon().getBounds(line.get()).width, scriptWidth, 0.5);
  VLConfig::recorderMiddlePoint = -1;
}

}  // namespace
}  // namespace vela
