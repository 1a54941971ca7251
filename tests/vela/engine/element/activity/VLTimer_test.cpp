// The activity clock on its page, on the manual clock: counting in milliseconds and in
// seconds, the remaining-time and limit events, time-out, the retry tap and its try limit,
// autoplay, counting up, absurd limits, the dial fed in seconds and the faces on screen.
#include "vela/engine/element/activity/VLTimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vela/engine/element/activity/ActivityPageKit.h"
#include "vela/common/action/IActionPlayer.h"
#include "vela/widgets/timer/ZETOTimer.h"
#include "vela/widgets/timer/ZETOTimer_small.h"

using namespace vela;

namespace {

class ClockTest : public parlo::test::ActivityPageTest {
protected:
  void SetUp() override {
    ActivityPageTest::SetUp();
    saved = VLTimer::USE_MILI_SECOND;
  }
  void TearDown() override {
    VLTimer::USE_MILI_SECOND = saved;
    ActivityPageTest::TearDown();
  }
  VLTimer& clock(const std::string& attrs, const std::string& type = "mc", bool play = true) {
    conns.clear();  // the last page's clock goes back to its pool
    EXPECT_TRUE(build(R"({"activity_type":")" + type + R"(","correct-answer":"1"})",
                      "<zeto:timer id='t' style='width:238px;height:30px' " + attrs + "/>"))
        << error;
    EXPECT_TRUE(parlo::test::settleMedia(*runtime));  // the face's artwork takes the taps
    m_page->resized();
    VLTimer& t = child<VLTimer>("t");
    times.clear();
    completed = 0;
    conns.push_back(t.addEventListener(ActionPlayerEvent::CURRENT_TIME_CHANGE, [this](rt::Event& e) {
      times.push_back(static_cast<long long>(static_cast<ActionPlayerEvent&>(e).time));
    }));
    conns.push_back(t.addEventListener(ActionPlayerEvent::COMPLETED_ONE, [this](rt::Event& e) {
      EXPECT_EQ(static_cast<ActionPlayerEvent&>(e).time, 0);
      ++completed;
    }));
    if (play) m_page->playElement(false);
    return t;
  }
  void tapClock() {
    rt::Point p = m_page->getChildByID("t", true)->localToGlobal({119, 15});
    runtime->stage().tap(p.x, p.y);
  }
  int userInputs() const {
    int n = 0;
    for (const auto& e : events) n += e == "user_input";
    return n;
  }
  bool saved = false;
  std::vector<long long> times;
  int completed = 0;
  std::vector<rt::Connection> conns;
};

TEST_F(ClockTest, CountsMillisecondsAndTimesOutAtTheLimit) {
  VLTimer::USE_MILI_SECOND = true;
  VLTimer& t = clock("data-timer-limit='30'");
  runtime->advance(1000);
  ASSERT_FALSE(times.empty());
  // Every changed frame carries 30 s minus the elapsed milliseconds, falling.
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_LT(times[i], times[i - 1]);
  EXPECT_EQ(times.back(), 30000 - t.curTime());
  EXPECT_TRUE(t.counting());
  EXPECT_FALSE(t.retryOffered());
  runtime->advance(29100);
  EXPECT_EQ(completed, 1);
  EXPECT_GE(t.curTime(), 30000);
  EXPECT_GT(times.back(), 0);
  EXPECT_FALSE(t.counting());
  EXPECT_TRUE(t.retryOffered());  // no try limit
  EXPECT_FALSE(m_page->activity()->canUserInput());
  EXPECT_TRUE(m_page->activity()->user_isAll());
  EXPECT_EQ(userInputs(), 1);
  EXPECT_DOUBLE_EQ(t.barFace()->barX(), -t.barFace()->barLength());  // the full bar gone
  runtime->advance(5000);
  EXPECT_EQ(completed, 1);  // once
}

TEST_F(ClockTest, CountsWholeSecondsWithOneEventASecond) {
  VLTimer::USE_MILI_SECOND = false;
  VLTimer& t = clock("data-timer-limit='30'");
  runtime->advance(30050);
  std::vector<long long> want;
  for (long long s = 30; s >= 1; --s) want.push_back(s * 1000);
  // The first frame shows 0 elapsed: 30 s left; then one event a second down to 1 s.
  EXPECT_EQ(times, want);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(t.curTime(), 30);
}

TEST_F(ClockTest, RetriesByTapWhileTriesRemain) {
  VLTimer::USE_MILI_SECOND = true;
  struct Case { const char* limit; int offered; } cases[] = {{"3", 2}, {"0", 5}, {"1", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    VLTimer& t = clock(std::string("data-timer-limit='2' data-retry-limit='") + c.limit + "'");
    int offered = 0;
    for (int round = 0; round < 5; ++round) {
      EXPECT_EQ(t.tryCount(), static_cast<std::uint32_t>(std::min(round, offered) + 1));
      runtime->advance(2100);
      ASSERT_FALSE(t.counting());
      if (!t.retryOffered()) break;
      ++offered;
      tapClock();
      EXPECT_FALSE(t.retryOffered());
      EXPECT_TRUE(m_page->activity()->canUserInput());  // the page starts again
      EXPECT_EQ(t.curTime(), -1);
      runtime->stepFrames(2);
      EXPECT_TRUE(t.counting());  // autoplay
    }
    EXPECT_EQ(offered, c.offered);
  }
}

TEST_F(ClockTest, APageRetryOrResetStartsTheTriesAgain) {
  VLTimer::USE_MILI_SECOND = true;
  VLTimer& t = clock("data-timer-limit='1' data-retry-limit='3'");
  runtime->advance(1100);
  tapClock();
  EXPECT_EQ(t.tryCount(), 2u);
  runtime->advance(1100);
  m_page->retry();  // the page's own retry button, not the clock
  EXPECT_EQ(t.tryCount(), 1u);
  EXPECT_TRUE(t.counting());
  // An answer the page closes stops the clock through the same retry offer.
  m_page->clickUnknown();
  EXPECT_FALSE(t.counting());
  EXPECT_TRUE(t.retryOffered());
}

TEST_F(ClockTest, AutoplayAndReadingPages) {
  VLTimer::USE_MILI_SECOND = true;
  VLTimer* t = &clock("data-timer-limit='10' autoplay='n'");
  runtime->advance(500);
  EXPECT_FALSE(t->counting());
  EXPECT_TRUE(times.empty());
  t->geom()->doPlayStop(true, 0, 0, 1);  // an action's play command
  runtime->advance(500);
  EXPECT_TRUE(t->counting());
  t->geom()->doPlayStop(false, 0, 0, 1);
  const long long shown = t->curTime();
  runtime->advance(2000);
  EXPECT_EQ(t->curTime(), shown);
  t->playElement(false);  // it has counted before: it goes on from the value shown
  runtime->advance(100);
  EXPECT_NEAR(static_cast<double>(t->curTime()), static_cast<double>(shown + 100), 20);

  for (const char* autoplay : {"y", ""}) {
    t = &clock(std::string("data-timer-limit='10' autoplay='") + autoplay + "'");
    runtime->advance(100);
    EXPECT_TRUE(t->counting()) << autoplay;
  }
  // A reading page's clock waits for the learner, whatever autoplay says.
  t = &clock("data-timer-limit='10'", "rd");
  runtime->advance(300);
  EXPECT_FALSE(t->counting());
  EXPECT_EQ(t->barFace()->cur(), 0);
  t->playElement(true);
  runtime->advance(300);
  EXPECT_TRUE(t->counting());
}

TEST_F(ClockTest, PauseTimerKeepsTheStartTimePauseElementDropsIt) {
  VLTimer::USE_MILI_SECOND = true;
  VLTimer& t = clock("data-timer-limit='100'");
  runtime->advance(1000);
  t.pauseTimer();
  runtime->advance(1000);
  t.playElement(true);
  runtime->advance(20);
  EXPECT_GE(t.curTime(), 2000);  // the paused second counts too
  t.pauseElement();
  const long long shown = t.curTime();
  runtime->advance(1000);
  t.playElement(true);
  runtime->advance(20);
  EXPECT_LT(t.curTime(), shown + 100);
}

TEST_F(ClockTest, CountsUpWithoutALimitAndSurvivesAbsurdOnes) {
  VLTimer::USE_MILI_SECOND = true;
  VLTimer* t = &clock("data-timer-limit='0'");
  runtime->advance(5000);
  EXPECT_TRUE(times.empty());
  EXPECT_EQ(completed, 0);
  EXPECT_TRUE(t->counting());
  EXPECT_GE(t->curTime(), 4900);

  for (const char* bad : {"-5", "abc", "1e3"}) {
    t = &clock(std::string("data-timer-limit='") + bad + "' data-retry-limit='" + bad + "'");
    EXPECT_EQ(t->limit(), 0u) << bad;
    EXPECT_EQ(t->tryLimit(), 0u) << bad;
  }
  // The largest limit, in milliseconds, passes 2^31: the remaining time stays exact.
  t = &clock("data-timer-limit='2147483647' data-icon-type='iconType02'");
  EXPECT_EQ(t->limit(), 2147483647u);
  runtime->advance(1000);
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(times.back(), 2147483647000LL - t->curTime());
  EXPECT_GT(times.back(), 2147483640000LL);
  EXPECT_EQ(t->dialFace()->digits(), VLTimer::USE_MILI_SECOND ? ZETOTimer_small::timeText(2147483647LL - t->curTime() / 1000)
                                                                : "");
  EXPECT_EQ(completed, 0);
  EXPECT_TRUE(t->counting());
}

TEST_F(ClockTest, TheDialReadsSecondsWhenCountingMilliseconds) {
  VLTimer::USE_MILI_SECOND = true;
  VLTimer& t = clock("data-timer-limit='90' data-icon-type='iconType02'");
  ASSERT_TRUE(t.dialFace());
  EXPECT_FALSE(t.barFace());
  EXPECT_EQ(t.dialFace()->digits(), "01:30");
  runtime->advance(30500);
  EXPECT_EQ(t.dialFace()->digits(), "01:00");
  EXPECT_NEAR(t.dialFace()->handRotation(), 120, 0.5);
  EXPECT_FALSE(t.dialFace()->resetShown());
  runtime->advance(60000);
  EXPECT_EQ(t.dialFace()->digits(), "00:00");
  EXPECT_TRUE(t.dialFace()->resetShown());  // the retry look
  tapClock();
  EXPECT_FALSE(t.dialFace()->resetShown());

  // Any other face name gives the bar.
  VLTimer& other = clock("data-icon-type='iconType07'");
  EXPECT_TRUE(other.barFace());
  EXPECT_EQ(other.componentType(), VLTimer::ICON_BAR);
}

TEST_F(ClockTest, TheBarSlidesOnScreen) {
  VLTimer::USE_MILI_SECOND = true;
  ASSERT_TRUE(parlo::test::settleMedia(*runtime));
  VLTimer& t = clock("data-timer-limit='60'");
  ASSERT_TRUE(parlo::test::settleMedia(*runtime));
  m_page->resized();
  auto green = [](std::uint32_t c) { return ((c >> 8) & 255) > ((c >> 16) & 255) + 40; };
  rt::Point o = t.localToGlobal({0, 0});
  const int y = static_cast<int>(o.y) + 17;
  const int left = static_cast<int>(o.x) + 36 + 50, right = static_cast<int>(o.x) + 36 + 180;
  runtime->advance(100);
  auto snap = runtime->stage().snapshot();
  EXPECT_TRUE(green(snap->getPixel(left, y))) << std::hex << snap->getPixel(left, y);
  EXPECT_TRUE(green(snap->getPixel(right, y))) << std::hex << snap->getPixel(right, y);
  runtime->advance(30000);  // half the time: the bar's right half has slid out
  snap = runtime->stage().snapshot();
  EXPECT_TRUE(green(snap->getPixel(left, y)));
  EXPECT_FALSE(green(snap->getPixel(right, y))) << std::hex << snap->getPixel(right, y);
}

TEST_F(ClockTest, APageHoldsOneClock) {
  EXPECT_FALSE(build(R"({"activity_type":"mc"})", "<zeto:timer id='a'/><zeto:timer id='b'/>"));
  EXPECT_FALSE(error.empty());
  VLTimer& t = clock("data-timer-limit='5'");
  EXPECT_EQ(m_page->timer(), &t);
}

}  // namespace
