// A dialogue line's hint row (lines made while VLConfig::talkUseMoreInfo is on): the box under
// the balloon with the hint look's icon and the translation in the Korean styles, where its parts
// go, the heights of both rows, the focus change, the translation view it replaces, a missing
// translation, and pooled lines made without the row. What shows is checked on snapshots.
#include <gtest/gtest.h>

#include "rt/display/Stage.h"
#include "rt/text/CompositionArea.h"
#include "rt/text/TextFlow.h"
#include "tests/vela/engine/element/activity/TalkLineKit.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLLang.h"

namespace vela {
namespace {

// Colours: the hint look's fill (normal; the focused one must never show), the hint icon, and
// the text colours of the Korean styles.
constexpr std::uint32_t kHintFill = 0xC0C0FF, kHintFocusFill = 0x404040, kHintIcon = 0xFF8000;
constexpr std::uint32_t kKorText = 0x800080, kFocusedKorText = 0x808000, kActKorText = 0x008080;

class TalkHintRow : public talktest::TalkScript {
protected:
  void SetUp() override {
    TalkScript::SetUp();
    VLConfig::talkUseMoreInfo = true;
    VLTalkScript::clearPool();
    // Hint icon 16 x 20.
    put("/h.png", 16, 20, kHintIcon);
    box.h.setup(Json{{"icon", server->url("/h.png")}, {"bgColor_N", "#C0C0FF"}, {"bgColor_F", "#404040"}});
    box.h.load(nullptr, nullptr);
    ASSERT_TRUE(rt().waitFor([&] { return box.h.settled(); }, 10000));
    ASSERT_TRUE(box.h.iconData());
    box.withHint = true;
    box.pTB = 6;
    box.margins = {6, 6, 4, 4};
    // The Korean style's margins frame the hint text: kL 4, kR 6, kT 3, kB 5; one line of text
    // is 20 high, 30 with the flow's insets.
    box.styles = {
        {TalkStyle::Kor, VLStyle::parseString("font-size:20px;line-height:100%;color:#800080;margin-left:4px;"
                                              "margin-right:6px;margin-top:3px;margin-bottom:5px")},
        {TalkStyle::FocusedKor, VLStyle::parseString("font-size:20px;color:#808000")},
        {TalkStyle::ActivityKor, VLStyle::parseString("color:#008080")}};
  }
  void TearDown() override {
    if (line) VLTalkScript::returnInstance(line);
    line.reset();
    VLTalkScript::clearPool();
    VLConfig::talkUseMoreInfo = false;
    VLConfig::currentLang = VLConfig::multiLangs.front();
    box.h.unload();
    TalkScript::TearDown();
  }
  void makeWithHint(const std::string& speaker, double width, const Json& hint = Json{{"en", "Hi {there}"}}) {
    line = VLTalkScript::getInstance(&box);
    line->setup(Json{{"speaker", speaker}, {"script", "안녕"}, {"mp3", "a.mp3"}, {"hint", hint}});
    rt().stage().addChild(line);
    line->load(width);
  }
  // The composed hint text's bounds (insets included) in its layer.
  rt::Rectangle hintText() const { return line->hintFlow()->area()->contentBounds(); }
  // How many pixels of the rectangle have the colour, within a small tolerance.
  int countIn(const rt::Rectangle& r, std::uint32_t rgb) {
    auto snap = rt().stage().snapshot();
    int n = 0;
    for (int y = int(r.y); y < int(r.y + r.height); ++y)
      for (int x = int(r.x); x < int(r.x + r.width); ++x) {
        const std::uint32_t p = snap->getPixel(x, y);
        auto near = [&](int sh) { return std::abs(int((p >> sh) & 255) - int((rgb >> sh) & 255)) <= 12; };
        if (near(16) && near(8) && near(0)) ++n;
      }
    return n;
  }
};

// Balloon row: icon 60 high at pTB 6, so R = 60 and the row is 60 + 1.5 x 6 = 69. Hint box at
// y 69: 3 + max(icon 20, text 30) + 5 = 38 high, kL + 16 + text + kR wide; the row is 38 + 6.
TEST_F(TalkHintRow, TheHintBoxSitsUnderTheBalloonWithItsIconAndTextCentred) {
  for (const char* speaker : {"A", "B"}) {
    SCOPED_TRACE(speaker);
    makeWithHint(speaker, 400);
    ASSERT_TRUE(line->hasHintRow());
    const rt::Rectangle t = hintText();
    ASSERT_NEAR(t.height, 30, 0.5);
    const double bw = 4 + 16 + t.width + 6;
    // A: after the role icon and the gap; B: ending where the gap before the role icon begins.
    const double x = speaker == std::string("A") ? 10 + 40 + 30 : 400 - (bw + 30 + 40 + 10);
    EXPECT_EQ(line->getHeight(), 69 + 38 + 6);
    EXPECT_EQ(line->hintIcon()->x(), x + 4);
    EXPECT_EQ(line->hintIcon()->y(), 69 + 3 + 5);  // centred on the 30-high text
    EXPECT_NEAR(line->hintTextLayer()->x() + t.x, x + 4 + 16, 1e-9);
    EXPECT_NEAR(line->hintTextLayer()->y() + t.y, 69 + 3, 1e-9);
    EXPECT_EQ(line->hintTextLayer()->alpha(), 1);
    EXPECT_EQ(line->textLayer().alpha(), 1);
    // The box's edges: fill just inside, white just outside (corners 4: the ellipse is 8).
    const int l = int(x), r = int(std::ceil(x + bw));
    EXPECT_EQ(px(l + 1, 88), kHintFill);
    EXPECT_EQ(px(l - 2, 88), 0xFFFFFFu);
    EXPECT_EQ(px(r - 2, 88), kHintFill);
    EXPECT_EQ(px(r + 1, 88), 0xFFFFFFu);
    EXPECT_EQ(px(l + 12, 70), kHintFill);
    EXPECT_EQ(px(l + 12, 67), 0xFFFFFFu);  // between the balloon row and the box
    EXPECT_EQ(px(l + 12, 105), kHintFill);
    EXPECT_EQ(px(l + 12, 108), 0xFFFFFFu);
    // The icon over the box, box fill above and below it.
    EXPECT_EQ(px(l + 12, 87), kHintIcon);
    EXPECT_EQ(px(l + 12, 75), kHintFill);
    EXPECT_EQ(px(l + 12, 98), kHintFill);
    // The translation in the Korean styles, inside the box, right of the icon and the inset.
    const rt::Rectangle inBox{x + 4 + 16, 69, bw - 20, 38};
    EXPECT_GT(countIn(inBox, kKorText), 20);
    EXPECT_GT(countIn(inBox, kActKorText), 20);
    EXPECT_EQ(countIn({x + 4 + 16, 69, 5, 38}, kKorText), 0) << "the flow's inset of 5";
    EXPECT_EQ(countIn({0, 108, 400, 40}, kKorText) + countIn({0, 108, 400, 40}, kHintFill), 0);
    // The role icon and the balloon are where they are without the row.
    EXPECT_EQ(px(speaker == std::string("A") ? 30 : 370, 30), speaker == std::string("A") ? 0x00FF00u : 0x0000FFu);
    VLTalkScript::returnInstance(line);
    line.reset();
  }
}

// A hint text narrower than 13 gives no hint row: the line is laid out as one without it.
TEST_F(TalkHintRow, TheHeightCountsTheHintRowOnlyWhenItsTextFits) {
  // Text width T = width - 20 - 40 - 30 - 12; hint text width H = T + 12 - 16 - 10: at 128, T is
  // 26 and H exactly 12.
  struct Case {
    double width;
    double height;
  } cases[] = {{400, 69 + 38 + 6}, {128, 60 + 12}, {120, 60 + 12}, {100, 60 + 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    makeWithHint("A", c.width);
    EXPECT_EQ(line->getHeight(), c.height);
    EXPECT_EQ(line->textLayer().alpha(), 1);
    VLTalkScript::returnInstance(line);
    line.reset();
  }
}

TEST_F(TalkHintRow, FocusRestylesTheHintTextAndTheBoxKeepsItsNormalColours) {
  makeWithHint("A", 400);
  const rt::Rectangle inBox{80, 69, 300, 38};
  ASSERT_GT(countIn(inBox, kKorText), 20);
  const int restacks = box.restacks;
  line->setFocus(true);
  EXPECT_EQ(line->getHeight(), 69 + 38 + 6);
  EXPECT_GT(box.restacks, restacks);
  EXPECT_EQ(px(83, 12), 0xFFFF00u) << "the balloon in its focused colours";
  EXPECT_GT(countIn(inBox, kFocusedKorText), 20);
  EXPECT_EQ(countIn(inBox, kKorText), 0);
  EXPECT_GT(countIn(inBox, kActKorText), 20);
  EXPECT_EQ(px(81, 88), kHintFill);
  EXPECT_EQ(countIn(inBox, kHintFocusFill), 0);
  line->setFocus(false);
  EXPECT_EQ(line->getHeight(), 69 + 38 + 6);
  EXPECT_GT(countIn(inBox, kKorText), 20);
  EXPECT_EQ(countIn(inBox, kFocusedKorText), 0);
  // A recognised text relays the balloon row; the hint row is drawn again under it.
  line->setScriptUser("bye");
  EXPECT_EQ(line->getHeight(), 69 + 38 + 6);
  EXPECT_GT(countIn(inBox, kKorText), 20);
}

TEST_F(TalkHintRow, TheTranslationViewAndTheBalloonsSwitchDoNothing) {
  makeWithHint("A", 400);
  const double balloon = line->balloon().getBounds(line.get()).width;
  line->setViewTrans(true);
  EXPECT_FALSE(line->viewTrans());
  EXPECT_EQ(line->balloon().getBounds(line.get()).width, balloon);
  for (int click : {ITalkScriptBox::PLAY_NONE_TOGGLE, ITalkScriptBox::PLAY_ORG_TOGGLE}) {
    SCOPED_TRACE(click);
    box.click = click;
    const auto b = line->balloon().getBounds(line.get());
    rt().stage().pointerDown(b.x + b.width - 6, b.y + 6);
    rt().stage().pointerUp(b.x + b.width - 6, b.y + 6);
    EXPECT_FALSE(line->viewTrans());
    line->stopAllSound();
  }
  EXPECT_EQ(line->getHeight(), 69 + 38 + 6);
  EXPECT_GT(countIn({80, 69, 300, 38}, kKorText), 20);
}

TEST_F(TalkHintRow, AMissingTranslationShowsAnEmptyHintBox) {
  VLConfig::currentLang = std::make_shared<VLLang>("ja", "Japanese", "Roboto");
  makeWithHint("A", 400, Json{{"en", "Hi {there}"}});
  EXPECT_EQ(line->hint(), "");
  EXPECT_EQ(line->getHeight(), 69 + 38 + 6);
  const rt::Rectangle t = hintText();
  // The empty text is the flow's insets and a space.
  EXPECT_LT(t.width, 20);
  EXPECT_EQ(px(81, 88), kHintFill);
  EXPECT_EQ(px(int(80 + 4 + 16 + t.width + 6) + 2, 88), 0xFFFFFFu);
  EXPECT_EQ(countIn({80, 69, 300, 38}, kKorText), 0);
  // The translation for the language now current, on the next load.
  VLConfig::currentLang = std::make_shared<VLLang>("en", "English", "Roboto");
  line->load(400);
  EXPECT_GT(countIn({80, 69, 300, 38}, kKorText), 20);
}

TEST_F(TalkHintRow, APooledLineMadeWithoutTheRowStaysWithoutIt) {
  VLConfig::talkUseMoreInfo = false;
  VLTalkScript::clearPool();
  makeWithHint("A", 400);
  VLTalkScript* plain = line.get();
  EXPECT_FALSE(line->hasHintRow());
  VLTalkScript::returnInstance(line);
  line.reset();
  VLConfig::talkUseMoreInfo = true;
  makeWithHint("A", 400);
  ASSERT_EQ(line.get(), plain) << "the pool hands the line out again";
  EXPECT_FALSE(line->hasHintRow());
  EXPECT_EQ(line->hintTextLayer(), nullptr);
  EXPECT_EQ(line->getHeight(), 60 + 2 * 6);
  EXPECT_EQ(px(90, 88), 0xFFFFFFu);
  line->setViewTrans(true);
  EXPECT_TRUE(line->viewTrans());
  VLTalkScript::returnInstance(line);
  line.reset();
  // Once the pool is emptied, new lines are made with the row.
  VLTalkScript::clearPool();
  makeWithHint("A", 400);
  EXPECT_TRUE(line->hasHintRow());
  EXPECT_EQ(line->getHeight(), 69 + 38 + 6);
}

}  // namespace
}  // namespace vela
