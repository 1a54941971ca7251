// Multiple choice on a real page, on the manual clock: the three selection regimes and the
// answer they report, the tap debounce, the check, O and X icons with their fades and the
// selection border on snapshots, the hint in the question text's blank, the correct-answer
// display, restore, the arrow effect's hand-over to the mask, badges, and content faults
// (unknown numbers, empty lists, a thousand options).
#include "vela/engine/element/activity/VLMC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/vela/engine/element/activity/ActivityPageKit.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/component/VLActivityArt.h"
#include "vela/engine/element/VLTextBox.h"
#include "vela/engine/element/activity/VLActivityText.h"
#include "vela/engine/element/activity/VLMCNum.h"

using namespace vela;

namespace {

constexpr int kTop = 100, kSize = 100;
int left(int n) { return 20 + (n - 1) * 120; }
int centreX(int n) { return left(n) + kSize / 2; }
constexpr int kCentreY = kTop + kSize / 2;

// Option n: 100 x 100 px at (20 + 120 (n - 1), 100), white, with optional content.
std::string option(int n, const std::string& inner = "", const std::string& attrs = "") {
  const std::string num = std::to_string(n);
  return "<zeto:mc id=\"activity_mc_" + num + "\" data-mc-num=\"" + num + "\" " + attrs +
         " style=\"-zeto-horizontal-position:" + std::to_string(left(n)) + "px;-zeto-vertical-position:" +
         std::to_string(kTop) + "px;width:100px;height:100px;background-color:#ffffff\">" + inner + "</zeto:mc>";
}

std::string optionSet(int count) {
  std::string s;
  for (int n = 1; n <= count; ++n) s += option(n);
  return s;
}

bool near(std::uint32_t got, std::uint32_t want, int tolerance = 40) {
  for (int shift : {16, 8, 0})
    if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

class MultipleChoice : public parlo::test::ActivityPageTest {
protected:
  void TearDown() override {
    VLActivityArt::restoreDefaults();
    ActivityPageTest::TearDown();
  }
  void tap(int n) {
    runtime->stage().tap(centreX(n), kCentreY);
    runtime->stepFrames(3);
  }
  VLMC& mc(int n) { return child<VLMC>("activity_mc_" + std::to_string(n)); }
  std::set<int> selected(int count) {
    std::set<int> s;
    for (int n = 1; n <= count; ++n)
      if (mc(n).focused()) s.insert(n);
    return s;
  }
  std::string answer() const { return StrUtil::textForm(m_page->activity()->user_inputs()); }
  std::uint32_t px(int x, int y) { return runtime->stage().snapshot()->getPixel(x, y); }
  // Dark pixels (text) inside a stage rectangle.
  int ink(const rt::Rectangle& r) {
    auto shot = runtime->stage().snapshot();
    int n = 0;
    for (int y = int(r.y); y < int(r.y + r.height); ++y)
      for (int x = int(r.x); x < int(r.x + r.width); ++x) n += (shot->getPixel(x, y) & 0xFF) < 0x80;
    return n;
  }
};

// The three regimes: the selection that stays after a series of taps and the answer reported.
TEST_F(MultipleChoice, RegimesSelectAndReportTheSortedNumbers) {
  struct Case {
    const char* name;
    const char* activity;  // added to {"activity_type":"mc", ...}
    std::vector<int> taps;
    std::set<int> selected;
    const char* answer;
    bool correct, complete;
  } cases[] = {
      {"single moves the selection", R"("correct-answer":"2")", {1, 2}, {2}, "2", true, true},
      {"single: a wrong choice", R"("correct-answer":"2")", {3}, {3}, "3", false, true},
      {"single ignores the selected option", R"("correct-answer":"2")", {2, 2}, {2}, "2", true, true},
      {"duplicate: the newest replaces the last", R"("correct-answer":"[1,3]","can-duplicate":true)", {1, 2, 3}, {1, 3},
       "[1,3]", true, true},
      {"duplicate: a second tap unselects", R"("correct-answer":"[1,3]","can-duplicate":1)", {1, 3, 3}, {1}, "[1]",
       false, false},
      {"groups keep one per group", R"("correct-answer":"[2,3]","can-duplicate":true,"mc-related-groups":[2,4])",
       {1, 2, 3}, {2, 3}, "[2,3]", true, true},
      {"no replacement inside groups", R"("correct-answer":"1","can-duplicate":true,"mc-related-groups":[2,4])",
       {1, 3}, {1, 3}, "1", false, true},
      {"return-wrong refuses a wrong option", R"("correct-answer":"2","return-wrong":true)", {1}, {}, "", false, false},
      {"return-wrong takes a correct one", R"("correct-answer":"2","return-wrong":true)", {1, 2}, {2}, "2", true, true},
      {"out-of-order correct numbers", R"("correct-answer":"[3,1]","can-duplicate":true)", {3, 1}, {1, 3}, "[1,3]",
       true, true},
      {"numeric texts are numbers", R"("correct-answer":["3","1"],"can-duplicate":true)", {1, 3}, {1, 3}, "[1,3]",
       true, true},
      {"a survey: complete and wrong", R"("correct-answer":"")", {2}, {2}, "2", false, true},
      {"an empty list is a survey", R"("correct-answer":[])", {3}, {3}, "3", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(build(std::string(R"({"activity_type":"mc",)") + c.activity + "}", optionSet(3))) << error;
    events.clear();
    for (int n : c.taps) tap(n);
    EXPECT_EQ(selected(3), c.selected);
    EXPECT_EQ(answer(), c.answer);
    EXPECT_EQ(m_page->activity()->user_isCorrect(), c.correct);
    EXPECT_EQ(m_page->activity()->user_isAll(), c.complete);
    // The correct answer and the answer of the same selection have one text (restore compares them).
    if (c.correct) {
      EXPECT_EQ(StrUtil::textForm(m_page->activity()->correct_answer()), c.answer);
    }
  }
}

// A stored answer comes back as text; out-of-order or textual correct numbers still match it.
TEST_F(MultipleChoice, RestoreSelectsAStoredNumberAndJudgesByText) {
  struct Case {
    const char* correct;
    const char* stored;
    std::set<int> selected;
    bool judged;
  } cases[] = {
      {R"("2")", "2", {2}, true},
      {R"("2")", "3", {3}, false},
      {R"("[3,1]")", "[1,3]", {}, true},
      {R"(["1","3"])", "[1,3]", {}, true},
      {R"("2")", "abc", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(build(std::string(R"({"activity_type":"mc","correct-answer":)") + c.correct + "}", optionSet(3)));
    m_page->inputAnswer(Json{{"user_inputs", c.stored}}, false);
    EXPECT_EQ(selected(3), c.selected);
    EXPECT_EQ(m_page->activity()->user_isCorrect(), c.judged);
  }
}

// Taps in the frame of an accepted tap and the next one are ignored.
TEST_F(MultipleChoice, ASecondTapBeforeTheSecondFrameIsIgnored) {
  ASSERT_TRUE(build(R"({"activity_type":"mc","correct-answer":"[1,2]","can-duplicate":true})", optionSet(2)));
  runtime->stage().tap(centreX(1), kCentreY);
  runtime->stage().tap(centreX(1), kCentreY);
  EXPECT_TRUE(mc(1).focused());
  runtime->stepFrames(1);
  runtime->stage().tap(centreX(1), kCentreY);
  EXPECT_TRUE(mc(1).focused());
  runtime->stepFrames(1);
  runtime->stage().tap(centreX(1), kCentreY);
  EXPECT_FALSE(mc(1).focused());
}

// What each icon type shows on a tapped option, on the snapshot (icons fitted to 80 % of the
// 100 px box: the O's ring passes 32 px above the centre, the check's disc covers 30 px above
// it, the X crosses the centre).
TEST_F(MultipleChoice, IconsByTypeAndResultView) {
  const std::uint32_t red = 0xE53935, blue = 0x1E5AD2, green = 0x2EAA3C;
  struct Case {
    const char* icon;
    const char* view;
    int tapped;
    std::uint32_t ring, disc, centre;  // 0xFFFFFF where nothing shows
    bool badge = false;
  } cases[] = {
      {"mc-icon-type-check", "now", 1, green, green, green},
      {"mc-icon-type-o", "now", 1, red, 0xFFFFFF, 0xFFFFFF},
      {"mc-icon-type-ox", "now", 2, red, 0xFFFFFF, 0xFFFFFF},
      {"mc-icon-type-ox", "now", 1, 0xFFFFFF, 0xFFFFFF, blue},
      {"mc-icon-type-ox", "confirm", 1, red, 0xFFFFFF, 0xFFFFFF},  // O on every selection
      {"mc-icon-type-ox", "now", 2, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, true},
      {"none-such", "now", 2, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.icon) + " " + c.view + " " + std::to_string(c.tapped));
    const std::string badge = "<zeto:mcnum style=\"-zeto-horizontal-position:0px;width:20px;height:20px\"/>";
    const std::string set = c.badge ? option(1, badge) + option(2, badge) : optionSet(2);
    ASSERT_TRUE(build(std::string(R"({"activity_type":"mc","correct-answer":"2","mc_icon":")") + c.icon +
                          R"(","activity_result_view":")" + c.view + R"("})",
                      set))
        << error;
    tap(c.tapped);
    runtime->advance(300);
    const int x = centreX(c.tapped);
    EXPECT_TRUE(near(px(x, kCentreY - 32), c.ring)) << std::hex << px(x, kCentreY - 32);
    EXPECT_TRUE(near(px(x, kCentreY - 24), c.disc)) << std::hex << px(x, kCentreY - 24);
    EXPECT_TRUE(near(px(x, kCentreY), c.centre)) << std::hex << px(x, kCentreY);
  }
}

// O and X with the result view "now": the X fades in over T, holds 2T, fades out over T and
// goes; 3 frames after the tap the wrong option no longer counts as selected (its border goes)
// while the recorded answer still holds it.
TEST_F(MultipleChoice, TheWrongXFadesAndTheOptionLetsGo) {
  const std::uint32_t blue = 0x1E5AD2;
  ASSERT_TRUE(build(R"({"activity_type":"mc","correct-answer":"2","mc_icon":"mc-icon-type-ox",)"
                    R"("activity_result_view":"now","mc_icon_fadein":200,"line-thick":4,"line-color":"0x00AA00"})",
                    optionSet(2)));
  runtime->stage().tap(centreX(1), kCentreY);
  EXPECT_TRUE(near(px(centreX(1), kCentreY), 0xFFFFFF));  // alpha 0 at the tap
  EXPECT_TRUE(near(px(left(1) - 2, kCentreY), 0x00AA00));  // the selection border, round the box
  runtime->advance(100);                                    // sin(pi/4): part way
  const std::uint32_t mid = px(centreX(1), kCentreY);
  EXPECT_FALSE(near(mid, 0xFFFFFF, 20));
  EXPECT_FALSE(near(mid, blue, 20));
  runtime->advance(100);
  EXPECT_TRUE(near(px(centreX(1), kCentreY), blue));
  EXPECT_FALSE(mc(1).focused());
  EXPECT_TRUE(near(px(left(1) - 2, kCentreY), 0xFFFFFF));
  EXPECT_EQ(answer(), "1");
  runtime->advance(390);  // held for 2T
  EXPECT_TRUE(near(px(centreX(1), kCentreY), blue));
  runtime->advance(250);  // faded out over T and taken off
  EXPECT_TRUE(near(px(centreX(1), kCentreY), 0xFFFFFF));
  // A correct choice keeps its O.
  tap(2);
  runtime->advance(2000);
  EXPECT_TRUE(near(px(centreX(2), kCentreY - 32), 0xE53935));
}

TEST_F(MultipleChoice, WithoutFadeTimeIconsShowAtOnceAndTheXStaysOneSecond) {
  ASSERT_TRUE(build(R"({"activity_type":"mc","correct-answer":"2","mc_icon":"mc-icon-type-ox",)"
                    R"("activity_result_view":"now","mc_icon_fadein":0})",
                    optionSet(2)));
  runtime->stage().tap(centreX(1), kCentreY);
  EXPECT_TRUE(near(px(centreX(1), kCentreY), 0x1E5AD2));
  runtime->advance(990);
  EXPECT_TRUE(near(px(centreX(1), kCentreY), 0x1E5AD2));
  runtime->advance(30);
  EXPECT_TRUE(near(px(centreX(1), kCentreY), 0xFFFFFF));
}

// The hint writes the chosen (or, with "activity_only_correct", the correct) option's text into
// the question text's first blank, at once or after its delay.
TEST_F(MultipleChoice, TheHintFillsTheFirstBlank) {
  const std::string groups =
      R"("groups":[{"id":"activity_mc_1","data":[{"id":"t1","type":"text"}]},)"
      R"({"id":"activity_mc_2","data":[{"id":"t2","type":"translation"}]}])";
  const std::string question =
      "<zeto:activitytext id=\"q\" data-quiz-question-text=\"true\" data-activity-style=\"-zeto-box-type:underline\" "
      "src=\"Pick {            } now\" style=\"-zeto-vertical-position:300px;width:700px;height:80px;font-size:30px;"
      "color:#000000\"/>";
  const std::string texts = option(1, "<div id=\"t1\" style=\"width:100px;height:40px;font-size:20px\">i</div>") +
                            option(2, "<div id=\"t2\" style=\"width:100px;height:40px;font-size:20px\">WWWWW</div>");
  struct Case {
    const char* extra;
    int tapped;
    int delay;
    bool wide;  // the blank shows the wide text
  } cases[] = {
      {"", 2, 0, true},
      {"", 1, 0, false},
      {R"(,"activity_only_correct":"y")", 1, 0, true},
      {R"(,"activity_show_hint_delay":500)", 2, 500, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tapped) + c.extra);
    ASSERT_TRUE(build(R"({"activity_type":"mc","correct-answer":"2","activity_show_hint":"y",)" + groups + c.extra + "}",
                      question + texts))
        << error;
    auto boxes = child<VLActivityText>("q").getVLBoxs();
    ASSERT_FALSE(boxes.empty());
    const rt::Rectangle blank = *boxes.front()->getGlobalRect();
    const int before = ink(blank);
    tap(c.tapped);
    if (c.delay) {
      runtime->advance(c.delay - 60);
      EXPECT_EQ(ink(blank), before);
      runtime->advance(60);
    }
    const int shown = ink(blank) - before;
    if (c.wide) {
      EXPECT_GT(shown, 150);
    } else {
      EXPECT_TRUE(shown > 0 && shown < 100) << shown;
    }
  }
}

// The correct-answer display: a mark on the correct option (over its badge, 1 px larger on
// every side) and its text recoloured, the activity's own colour first.
TEST_F(MultipleChoice, TheCorrectAnswerIsMarkedAndRecoloured) {
  const std::string groups = R"("groups":[{"id":"activity_mc_2","data":[{"id":"t2","type":"text"}]}])";
  const std::string badge = "<zeto:mcnum style=\"-zeto-horizontal-position:0px;width:40px;height:40px\"/>";
  const std::string text = "<div id=\"t2\" style=\"-zeto-vertical-position:50px;width:100px;height:50px;"
                           "font-size:40px;color:#000000\">WW</div>";
  struct Case {
    const char* colour;
    std::uint32_t expected;
    bool badge;
  } cases[] = {{"", 0xFF0000, false}, {R"(,"activity_mc_correct_color":255)", 0x0000FF, false},
               {R"(,"activity_mc_correct_color":16711680)", 0xFF0000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    ASSERT_TRUE(build(R"({"activity_type":"mc","correct-answer":"2",)" + groups + c.colour + "}",
                      option(1) + option(2, (c.badge ? badge : "") + text)))
        << error;
    tap(1);
    m_page->viewCorrectAnswer();
    runtime->advance(400);
    const rt::Rectangle t = *child<VLTextBox>("t2").getGlobalRect();
    int coloured = 0;
    auto shot = runtime->stage().snapshot();
    for (int y = int(t.y); y < int(t.bottom()); ++y)
      for (int x = int(t.x); x < int(t.right()); ++x) coloured += near(shot->getPixel(x, y), c.expected, 30);
    EXPECT_GT(coloured, 30);
    if (c.badge) {
      // The ring of the mark laid over the 42 x 42 box round the badge: radius 16.8 around (20, 20).
      EXPECT_TRUE(near(px(left(2) + 20, kTop + 3), 0xE53935)) << std::hex << px(left(2) + 20, kTop + 3);
    } else {
      EXPECT_TRUE(near(px(centreX(2), kCentreY - 32), 0xE53935));
    }
    EXPECT_TRUE(near(px(centreX(1), kCentreY - 32), 0xFFFFFF));  // the wrong option has none
  }
}

// With the arrow effect the option hands its answer to the mask; the mask blocks the options
// and (without an arrow to fly) reports the answer complete at once.
TEST_F(MultipleChoice, TheArrowEffectReportsThroughTheMask) {
  ASSERT_TRUE(build(R"({"activity_type":"mc","correct-answer":"2","activity_effect":"arrow"})",
                    "<zeto:mask id=\"id_mc_mask\" style=\"-zeto-vertical-position:80px;width:800px;height:200px\"/>" +
                        optionSet(3)))
      << error;
  const rt::Rectangle r = *mc(2).getGlobalRect();
  runtime->stage().tap(r.x + r.width / 2, r.y + r.height / 2);
  runtime->stepFrames(3);
  EXPECT_EQ(answer(), "2");
  EXPECT_TRUE(m_page->activity()->user_isAll());
  EXPECT_EQ(std::count(events.begin(), events.end(), "user_input"), 1);
  EXPECT_TRUE(mc(1).inputBlocked());
}

// With an arrow the answer stays open while the arrow flies (0.6 of the effect time), and is
// reported complete when it arrives.
TEST_F(MultipleChoice, TheArrowFliesBeforeTheAnswerIsComplete) {
  ASSERT_TRUE(build(R"({"activity_type":"mc","correct-answer":"2","activity_effect":"arrow","activity_effect_time":1000})",
                    "<zeto:mask id=\"id_mc_mask\" style=\"-zeto-vertical-position:80px;width:800px;height:200px\"/>" +
                        optionSet(3) +
                        "<zeto:togglebutton id=\"id_mc_arrow\" style=\"-zeto-horizontal-position:380px;"
                        "-zeto-vertical-position:450px;width:20px;height:40px\"/>"))
      << error;
  m_page->playElement(false);
  const rt::Rectangle r = *mc(2).getGlobalRect();
  runtime->stage().tap(r.x + r.width / 2, r.y + r.height / 2);
  runtime->stepFrames(3);
  EXPECT_EQ(answer(), "2");
  EXPECT_FALSE(m_page->activity()->user_isAll());
  EXPECT_TRUE(events.empty() || events.back() != "user_input");
  runtime->advance(300);
  EXPECT_FALSE(m_page->activity()->user_isAll());
  runtime->advance(400);
  EXPECT_TRUE(m_page->activity()->user_isAll());
  EXPECT_TRUE(m_page->activity()->user_isCorrect());
  EXPECT_EQ(std::count(events.begin(), events.end(), "user_input"), 1);
}

// Badges light with their option; one page clip serves every badge, from the first badge's set.
TEST_F(MultipleChoice, BadgesLightWhileSelected) {
  const std::uint32_t orange = 0xFF8F00, checkGreen = 0x43A047;
  auto badged = [](int n, const char* type) {
    return option(n, "<zeto:mcnum style=\"-zeto-horizontal-position:30px;-zeto-vertical-position:30px;"
                     "width:40px;height:40px\"/>",
                  std::string("data-mc-num-type=\"") + type + "\"");
  };
  struct Case {
    const char* first;
    const char* second;
    bool withdrawCheck;
    const char* clip;
    std::uint32_t secondOn;
  } cases[] = {
      {"MC_1", "MC_A", false, "MC_1", orange},
      {"MC_A", "MC_1", false, "MC_A", orange},
      {"MC_G", "MC_G", false, "MC_NUM", checkGreen},
      {"MC_G", "MC_G", true, "MC_A", orange},
      {"", "odd", false, "MC_A", orange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "/" + c.second);
    VLActivityArt::restoreDefaults();
    if (c.withdrawCheck) VLActivityArt::setMaker("MC_CHECK_G", nullptr);
    ASSERT_TRUE(build(R"({"activity_type":"mc","correct-answer":"2","mc_icon":"mc-icon-type-check"})",
                      badged(1, c.first) + badged(2, c.second)))
        << error;
    ASSERT_TRUE(m_page->mc_mov());
    EXPECT_EQ(m_page->mc_mov()->name(), c.clip);
    // The badge's disc, 15 px above its centre; an option with a badge shows no check icon.
    auto disc = [&](int n) { return px(left(n) + 50, kTop + 35); };
    EXPECT_TRUE(near(disc(2), 0xFFFFFF)) << std::hex << disc(2);
    tap(2);
    runtime->advance(400);
    EXPECT_TRUE(near(disc(2), c.secondOn)) << std::hex << disc(2);
    EXPECT_TRUE(near(disc(1), 0xFFFFFF));
    EXPECT_TRUE(near(px(left(2) + 50, kTop + 85), 0xFFFFFF));  // no check icon below the badge
    tap(1);
    EXPECT_TRUE(near(disc(2), 0xFFFFFF));
    m_page->initElement();
    runtime->stepFrames(2);
    EXPECT_TRUE(near(disc(1), 0xFFFFFF));
    ASSERT_TRUE(mc(1).mcNum());
    EXPECT_FALSE(mc(1).mcNum()->isOn());
  }
}

// Content faults end in the page's refusal or in the documented fallback, never a crash.
TEST_F(MultipleChoice, FaultyChoiceDataIsRefusedOrFallsBack) {
  for (const char* num : {"abc", "0", "-1", "", "1x"}) {
    SCOPED_TRACE(num);
    EXPECT_FALSE(build(R"({"activity_type":"mc"})",
                       std::string("<zeto:mc id=\"m\" data-mc-num=\"") + num + "\" style=\"width:10px;height:10px\"/>"));
    EXPECT_NE(error.find(VLMC::NUM_ERROR), std::string::npos) << error;
  }
  EXPECT_FALSE(build(R"({"activity_type":"mc"})", "<zeto:mc id=\"m\" style=\"width:10px;height:10px\"/>"));
  // A badge outside an option, and a number the icon set has no parts for.
  EXPECT_FALSE(build(R"({"activity_type":"mc"})", "<zeto:mcnum style=\"width:10px;height:10px\"/>"));
  EXPECT_FALSE(build(R"({"activity_type":"mc"})",
                     "<zeto:mc data-mc-num=\"99\" data-mc-num-type=\"MC_1\" style=\"width:10px;height:10px\"><zeto:mcnum "
                     "style=\"width:10px;height:10px\"/></zeto:mc>"));
  // No option 1: taps select, nothing is reported.
  ASSERT_TRUE(build(R"({"activity_type":"mc","correct-answer":"2"})", option(2) + option(3)));
  tap(2);
  EXPECT_TRUE(mc(2).focused());
  EXPECT_TRUE(m_page->activity()->user_inputs().is_null());
  EXPECT_TRUE(events.empty());
  // Lists of the wrong kind or empty.
  for (const char* extra : {R"("mc-related-groups":[],"can-duplicate":true,"choice-actions":[])",
                            R"("mc-related-groups":"x","can-duplicate":true,"choice-actions":"y")",
                            R"("mc-related-groups":[1,"a",null],"can-duplicate":true,"choice-actions":[null,5])",
                            R"("groups":[],"activity_show_hint":"y")"}) {
    SCOPED_TRACE(extra);
    ASSERT_TRUE(build(std::string(R"({"activity_type":"mc","correct-answer":"[1,2]",)") + extra + "}", optionSet(3)));
    tap(1);
    tap(2);
    m_page->viewCorrectAnswer();
    EXPECT_FALSE(answer().empty());
  }
}

TEST_F(MultipleChoice, AThousandOptions) {
  std::string set;
  for (int n = 1; n <= 1000; ++n)
    set += "<zeto:mc id=\"activity_mc_" + std::to_string(n) + "\" data-mc-num=\"" + std::to_string(n) +
           "\" style=\"-zeto-horizontal-position:" + std::to_string((n - 1) % 40 * 20) +
           "px;-zeto-vertical-position:" + std::to_string((n - 1) / 40 * 20) + "px;width:18px;height:18px;background-color:#ffffff\"/>";
  ASSERT_TRUE(build(R"({"activity_type":"mc","correct-answer":"[1000,500]","can-duplicate":true})", set)) << error;
  auto at = [](int n) { return rt::Point{double((n - 1) % 40 * 20 + 9), double((n - 1) / 40 * 20 + 9)}; };
  for (int n : {500, 1000}) {
    runtime->stage().tap(at(n).x, at(n).y);
    runtime->stepFrames(3);
  }
  EXPECT_EQ(answer(), "[500,1000]");
  EXPECT_TRUE(m_page->activity()->user_isCorrect());
  m_page->viewCorrectAnswer();
  m_page->initElement();
  EXPECT_FALSE(mc(500).focused());
}

}  // namespace
