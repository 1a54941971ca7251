// The reading start/stop button on a reading page ("rd"), on the manual clock: the clock
// started and paused, the helper's words per minute, the band reported to the page, the
// grey lock and its end, and the counting of the reading text.
#include "vela/engine/element/activity/VLStartStopBtn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vela/engine/element/activity/ActivityPageKit.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/CommandActions.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/element/activity/VLHelperComp.h"
#include "vela/engine/element/activity/VLHelper.h"
#include "vela/engine/element/activity/VLTimer.h"
#include "vela/widgets/character/ZETOCHAR.h"

using namespace vela;

namespace {

TEST(ReadingText, CleansAndCountsWords) {
  struct Case { std::string text, cleaned; int words; } cases[] = {
      {"one  two\r\nthree", "one two three", 3},
      {"", "", 0},  // an empty text has no words
      {" \t\r\n\xe3\x80\x80", "", 0},
      {"a\rb\nc\r\n\r\nd", "a b c d", 4},
      {"\xe3\x80\x80 하나 둘\t셋 ", "하나 둘\t셋", 2},  // a lone tab stays; the split is at spaces
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VLStartStopBtn::cleanText(c.text), c.cleaned) << c.text;
    EXPECT_EQ(VLStartStopBtn::wordCount(VLStartStopBtn::cleanText(c.text)), c.words) << c.text;
  }
}

TEST(ReadingText, WordsPerMinuteIsBoundedForEveryDuration) {
  struct Case { int words; long long ms; int wpm; } cases[] = {
      {3, 4000, 45},   {150, 60000, 150}, {45, 30000, 90}, {10, 20000, 30}, {1, 120000, 1},  // 0.5 rounds up
      {1, 0, 60000},   {1, -50, 60000},   // under 1 ms counts as 1 ms
      {2147483647, 1, 2147483647},        // kept within range
      {0, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(VLStartStopBtn::wordsPerMinute(c.words, c.ms), c.wpm) << c.words << " " << c.ms;
}

class ReadingTest : public parlo::test::ActivityPageTest {
protected:
  void SetUp() override {
    ActivityPageTest::SetUp();
    registerCommandKinds();
    ActionManager::initInstance(&runtime->stage());
  }
  void TearDown() override {
    release();
    ActionManager::releaseInstance();
    VLConfig::readWaitTime = -1;
    VLTimer::USE_MILI_SECOND = false;
    ActivityPageTest::TearDown();
  }
  bool fired(const char* unic) const {
    Action* a = m_page->actionManager()->getActionByUnic(unic);
    return a && a->state() >= LoadState::STARTED;
  }
  VLStartStopBtn& page(const std::string& activity, const std::string& text = "<p>one two three</p>",
                       const std::string& btnId = "activity_startstop_btn") {
    VLTimer::USE_MILI_SECOND = true;
    EXPECT_TRUE(build(activity,
                      "<zeto:timer id='t' data-timer-limit='60' style='width:238px;height:30px'/>"
                      "<zeto:helper id='activity_helper' style='-zeto-horizontal-position:300px;width:160px;height:200px'/>"
                      "<div id='activity_read' style='-zeto-vertical-position:300px;width:400px;height:80px;font-size:20px' "
                      "data-action='[{\"type\":\"nextpage\",\"trigger\":\"event\",\"unic\":\"ok\",\"repeat\":0},"
                      "{\"type\":\"nextpage\",\"trigger\":\"event\",\"unic\":\"mid\",\"repeat\":0},"
                      "{\"type\":\"nextpage\",\"trigger\":\"event\",\"unic\":\"bad\",\"repeat\":0}]'>" +
                          text +
                          "</div><zeto:startstopbtn id='" + btnId +
                          "' style='-zeto-horizontal-position:500px;-zeto-vertical-position:400px;width:80px;height:80px'/>"))
        << error;
    m_page->playElement(false);
    VLStartStopBtn& b = *dynamic_cast<VLStartStopBtn*>(m_page->getChildByID(btnId, true));
    toggles.clear();
    for (const char* t : {"toggle_on_off", "toggle_on", "toggle_off", "click_toggle"})
      conns.push_back(b.addEventListener(t, [this](rt::Event& e) { toggles.push_back(e.type()); }));
    return b;
  }
  void tap(VLStartStopBtn& b) {
    rt::Point p = b.localToGlobal({40, 40});
    runtime->stage().tap(p.x, p.y);
  }
  int userInputs() const { return static_cast<int>(std::count(events.begin(), events.end(), "user_input")); }
  std::vector<std::string> toggles;
  std::vector<rt::Connection> conns;
};

TEST_F(ReadingTest, TimesTheReadingAndReportsItsBand) {
  const std::string kActions = R"("correct-action":"ok","middle-action":"mid","wrong-action":"bad")";
  struct Case { std::string activity; const char* band; } cases[] = {
      {R"({"activity_type":"rd",)" + kActions + "}", "bad"},
      {R"({"activity_type":"rd","limit_top":100,"limit_middle":40,)" + kActions + "}", "mid"},
      {R"({"activity_type":"rd","limit_top":45,)" + kActions + "}", "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.activity);
    events.clear();
    VLStartStopBtn& b = page(c.activity);
    VLTimer& clock = child<VLTimer>("t");
    VLHelper& helper = child<VLHelper>("activity_helper");
    runtime->advance(500);
    EXPECT_FALSE(clock.counting());  // a reading page's clock waits for the learner
    tap(b);
    EXPECT_TRUE(b.reading());
    EXPECT_TRUE(clock.counting());
    EXPECT_EQ(helper.getHelpState(), "stand by");
    runtime->advance(4000);
    tap(b);
    EXPECT_FALSE(b.reading());
    EXPECT_FALSE(clock.counting());
    EXPECT_NEAR(static_cast<double>(clock.curTime()), 4000, 20);
    EXPECT_EQ(b.lastWpm(), 45);
    EXPECT_EQ(helper.getHelpState(), "wpm");
    EXPECT_EQ(helper.wpm(), 45);
    EXPECT_EQ(m_page->activity()->user_point(), 45);
    EXPECT_EQ(StrUtil::textForm(m_page->activity()->user_inputs()), "one two three");
    EXPECT_TRUE(m_page->activity()->user_isAll());
    EXPECT_EQ(userInputs(), 1);
    EXPECT_EQ(toggles, (std::vector<std::string>{"toggle_on_off", "toggle_on", "click_toggle", "toggle_on_off",
                                                 "toggle_off", "click_toggle"}));
    for (const char* a : {"ok", "mid", "bad"}) EXPECT_EQ(fired(a), std::string(a) == c.band) << a;
  }
}

TEST_F(ReadingTest, TheHelperShowsTheFigure) {
  VLStartStopBtn& b = page(R"({"activity_type":"rd"})");
  ASSERT_TRUE(parlo::test::settleMedia(*runtime));
  tap(b);
  runtime->advance(4000);
  tap(b);
  runtime->stepFrames(12);
  auto clip = VLHelperComp::sharedClip();
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->currentState(), "wpm");
  EXPECT_EQ(clip->wpmText()->text(), "45");
  EXPECT_DOUBLE_EQ(clip->wpmOverlay()->alpha(), 1);
}

TEST_F(ReadingTest, AnEmptyTextCountsNoWords) {
  VLStartStopBtn& b = page(R"({"activity_type":"rd"})", "");
  tap(b);
  runtime->advance(4000);
  tap(b);
  EXPECT_EQ(b.lastWpm(), 0);
  EXPECT_EQ(m_page->activity()->user_point(), 0);
}

TEST_F(ReadingTest, LocksForTheWaitTimeInGrey) {
  VLStartStopBtn& b = page(R"({"activity_type":"rd","activity_view_correct_time":2})");
  tap(b);
  EXPECT_TRUE(b.locked());
  EXPECT_TRUE(b.greyed());
  // Grey on screen: the stop look's red plate turns to its mean.
  auto snap = runtime->stage().snapshot();
  rt::Point p = b.localToGlobal({10, 40});
  std::uint32_t c = snap->getPixel(static_cast<int>(p.x), static_cast<int>(p.y));
  EXPECT_NEAR(static_cast<int>((c >> 16) & 255), static_cast<int>(c & 255), 3) << std::hex << c;
  EXPECT_NEAR(static_cast<int>((c >> 16) & 255), 116, 4) << std::hex << c;
  toggles.clear();
  runtime->advance(1000);
  tap(b);  // locked: only the first notice; the reading goes on
  EXPECT_EQ(toggles, std::vector<std::string>{"toggle_on_off"});
  EXPECT_TRUE(b.reading());
  runtime->advance(1100);
  EXPECT_FALSE(b.locked());
  EXPECT_FALSE(b.greyed());
  snap = runtime->stage().snapshot();
  c = snap->getPixel(static_cast<int>(p.x), static_cast<int>(p.y));
  EXPECT_GT(static_cast<int>((c >> 16) & 255), static_cast<int>(c & 255) + 80) << std::hex << c;  // red again
  tap(b);
  EXPECT_FALSE(b.reading());

  // The setting overrides the activity: 0 never locks.
  VLConfig::readWaitTime = 0;
  VLStartStopBtn& n = page(R"({"activity_type":"rd","activity_view_correct_time":2})");
  tap(n);
  EXPECT_FALSE(n.locked());
  EXPECT_FALSE(n.greyed());
}

// An earlier start's lock never ends a later start's lock: reset, unload and a new start
// cancel it.
TEST_F(ReadingTest, APendingEndOfLockIsCancelled) {
  VLStartStopBtn* b = &page(R"({"activity_type":"rd","activity_view_correct_time":2})");
  tap(*b);
  runtime->advance(1000);
  m_page->initElement();  // reset: the start look, unlocked
  EXPECT_FALSE(b->reading());
  EXPECT_FALSE(b->locked());
  m_page->playElement(false);
  runtime->advance(500);
  tap(*b);  // a new start at 1.5 s, locked until 3.5 s
  runtime->advance(700);  // past the first start's end of lock
  EXPECT_TRUE(b->locked());
  runtime->advance(1400);
  EXPECT_FALSE(b->locked());

  // A new start after the lock of a stop-less start: stop, start again within the old lock.
  VLConfig::readWaitTime = 1;
  b = &page(R"({"activity_type":"rd"})");
  tap(*b);
  runtime->advance(1100);
  tap(*b);  // stop
  tap(*b);  // start: locked 1 s
  runtime->advance(500);
  EXPECT_TRUE(b->locked());
  // Released while locked: nothing runs later on the pooled element.
  release();
  runtime->advance(2000);
}

TEST_F(ReadingTest, OtherPagesAndIdsAndMissingPartsDoNothingHarmful) {
  VLStartStopBtn* b = &page(R"({"activity_type":"mc"})");
  tap(*b);
  EXPECT_TRUE(toggles.empty());
  EXPECT_FALSE(b->reading());
  b = &page(R"({"activity_type":"rd"})", "<p>x</p>", "other_btn");
  tap(*b);
  EXPECT_TRUE(toggles.empty());

  // Without the text the stop only turns back and pauses the clock.
  EXPECT_TRUE(build(R"({"activity_type":"rd"})",
                    "<zeto:timer id='t' data-timer-limit='60'/><zeto:startstopbtn id='activity_startstop_btn' "
                    "style='width:80px;height:80px'/>"));
  m_page->playElement(false);
  auto& bare = child<VLStartStopBtn>("activity_startstop_btn");
  tap(bare);
  runtime->advance(1000);
  tap(bare);
  EXPECT_FALSE(bare.reading());
  EXPECT_FALSE(child<VLTimer>("t").counting());
  EXPECT_EQ(userInputs(), 0);
  EXPECT_EQ(bare.lastWpm(), -1);
}

}  // namespace
