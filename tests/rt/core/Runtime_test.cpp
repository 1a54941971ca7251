// The loop on the manual clock: step order, timers, posted work from other threads.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "rt/core/EventDispatcher.h"
#include "rt/core/Runtime.h"
#include "rt/core/Timer.h"
#include "rt/sound/MediaWorker.h"
#include "tests/support/TestSupport.h"

namespace {

using Log = std::vector<std::string>;

class LoopTest : public parlo::test::RuntimeTest {};

// The callbacks are registered in an order unlike the one expected, so the log can only match if
// the loop itself sorts the phases. Within a phase, timers go by due time and then by order of
// scheduling.
TEST_F(LoopTest, OneStepRunsPostedThenTimersThenFrameThenPresenter) {
  Log log;
  rt().setPresenter([&] { log.push_back("present"); });
  auto a = std::make_shared<rt::EventDispatcher>();
  auto b = std::make_shared<rt::EventDispatcher>();
  b->addEventListener(rt::Event::ENTER_FRAME, [&](rt::Event&) { log.push_back("frame b"); }).release();
  a->addEventListener(rt::Event::ENTER_FRAME, [&](rt::Event&) { log.push_back("frame a"); }).release();
  // A second listener on b keeps b first: dispatchers get the frame in order of first registration.
  b->addEventListener(rt::Event::ENTER_FRAME, [&](rt::Event&) { log.push_back("frame b2"); }).release();
  rt().addFrameHook([&] { log.push_back("hook"); }).release();
  const double frame = rt().frameInterval();
  rt().schedule(frame, [&] { log.push_back("timer at frame (1st)"); });
  // Marks the display as changed from inside a timer, which is what makes the presenter run at the
  // end of this same step.
  rt().schedule(frame - 5, [&] { log.push_back("timer early"); rt().invalidate(); });
  rt().schedule(frame, [&] { log.push_back("timer at frame (2nd)"); });
  // Due 1 ms after the first frame, so the first step must leave it for the second.
  rt().schedule(frame + 1, [&] { log.push_back("timer late"); });
  rt().post([&] { log.push_back("posted"); });

  rt().stepFrame();
  EXPECT_EQ(log, (Log{"posted", "timer early", "timer at frame (1st)", "timer at frame (2nd)", "hook", "frame b",
                      "frame b2", "frame a", "present"}));
  EXPECT_EQ(rt().frameCount(), 1u);

  // Posted work and scheduled timers run once, so only the late timer is left, while the hook and
  // the listeners come back on every step.
  log.clear();
  rt().stepFrame();  // nothing changed: no presenter
  EXPECT_EQ(log, (Log{"timer late", "hook", "frame b", "frame b2", "frame a"}));
}

TEST_F(LoopTest, FramesFollowTheRateWithoutDrift) {
  // At 60 frames a second the interval is 16.67 ms, not a whole number; rounding it per frame
  // would give a wrong count after 1000 ms.
  rt().advance(1000);
  EXPECT_EQ(rt().frameCount(), 60u);
  EXPECT_EQ(rt().getTimer(), 1000);
  // The new rate counts from here: 60 frames so far plus 30 in the next second is 90, and the 91st
  // falls at 2033.33 ms.
  rt().setFrameRate(30);
  rt().advance(1000);
  EXPECT_EQ(rt().frameCount(), 90u);
  rt().stepFrame();
  EXPECT_NEAR(rt().now(), 2000 + 1000.0 / 30, 1e-6);
}

TEST_F(LoopTest, FrameTargetsAddedOrRemovedDuringAFrame) {
  Log log;
  auto a = std::make_shared<rt::EventDispatcher>();
  auto b = std::make_shared<rt::EventDispatcher>();
  auto late = std::make_shared<rt::EventDispatcher>();
  a->addEventListener(rt::Event::ENTER_FRAME, [&](rt::Event&) {
    log.push_back("a");
    // The listener on a runs again in the second frame; without this check it would add another
    // listener to late each time.
    if (!late->hasEventListener(rt::Event::ENTER_FRAME))
      late->addEventListener(rt::Event::ENTER_FRAME, [&](rt::Event&) { log.push_back("late"); }).release();
    // This is the only owner, so b dies while the frame is being handed out. In later frames the
    // pointer is already null and the reset does nothing.
    b.reset();  // destroyed before its turn in this frame
  }).release();
  b->addEventListener(rt::Event::ENTER_FRAME, [&](rt::Event&) { log.push_back("b"); }).release();
  rt().stepFrame();
  // Neither b, which is gone, nor late, which registered during the frame, may be called before
  // the next frame.
  EXPECT_EQ(log, (Log{"a"}));
  log.clear();
  rt().stepFrame();
  EXPECT_EQ(log, (Log{"a", "late"}));
  a->removeAllEventListeners();
  late->removeAllEventListeners();
  log.clear();
  rt().stepFrame();
  EXPECT_TRUE(log.empty());
}

// Records the clock at every tick and at completion.
struct TimerProbe {
  // The listeners keep the address of the probe and of the timer, so a probe must not be copied or
  // moved, and the timer must not tick once its probe is gone.
  explicit TimerProbe(rt::Timer& t) {
    t.addEventListener(rt::TimerEvent::TIMER, [this](rt::Event&) { ticks.push_back(rt::getTimer()); }).release();
    t.addEventListener(rt::TimerEvent::TIMER_COMPLETE, [this, &t](rt::Event&) {
      completes.push_back(rt::getTimer());
      countAtComplete = t.currentCount();
    }).release();
  }
  std::vector<int> ticks;
  std::vector<int> completes;
  // Stays -1 when no completion arrives, which sets that apart from a completion with a count of
  // zero.
  int countAtComplete = -1;
};

// Times are in milliseconds of the manual clock, and a repeat of 0 means the timer has no last
// tick.
struct RepeatCase {
  const char* name;
  double delay;
  int repeat;
  double advance;
  std::vector<int> ticks;
  std::vector<int> completes;
};

TEST_F(LoopTest, TimerTicksAndCompletesByRepeatCount) {
  const RepeatCase cases[] = {
      {"three ticks then complete", 100, 3, 1000, {100, 200, 300}, {300}},
      {"forever", 100, 0, 450, {100, 200, 300, 400}, {}},
      {"not due yet", 250, 1, 249, {}, {}},
      {"one shot", 250, 1, 250, {250}, {250}},
      {"zero delay waits a millisecond", 0, 2, 10, {1, 2}, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh runtime whose clock starts at 0, so the expected ticks can be written
    // as absolute times. The timer is local to the loop body and is gone before the next runtime
    // replaces this one.
    runtime = std::make_unique<rt::Runtime>();
    rt::Timer t(c.delay, c.repeat);
    TimerProbe p(t);
    t.start();
    rt().advance(c.advance);
    EXPECT_EQ(p.ticks, c.ticks);
    EXPECT_EQ(p.completes, c.completes);
    if (!c.completes.empty()) {
      // The last tick is already counted when the completion event is sent.
      EXPECT_EQ(p.countAtComplete, c.repeat);
      EXPECT_FALSE(t.running());
      t.start();  // a completed timer stays stopped until reset
      rt().advance(1000);
      EXPECT_EQ(p.ticks.size(), c.ticks.size());
    }
  }
}

struct ControlCase {
  const char* name;
  std::function<void(rt::Timer&)> at150;  // applied at t=150 to a 100 ms timer with 3 repeats
  std::vector<int> ticks;                 // by t=1000
  std::vector<int> completes;
};

// At t=150 one tick has passed and the next is due at 200. A changed delay counts from 150: with
// 300 ms the two remaining ticks come at 450 and 750, with 20 ms at 170 and 190. Raising the
// repeat count leaves the tick at 200 in place, and lowering it to 1 stops the timer without a
// completion event.
TEST_F(LoopTest, TimerControlWhileRunning) {
  const ControlCase cases[] = {
      {"stop", [](rt::Timer& t) { t.stop(); }, {100}, {}},
      {"stop then start waits a full delay and keeps the count",
       [](rt::Timer& t) { t.stop(); t.start(); }, {100, 250, 350}, {350}},
      {"reset then start counts from zero", [](rt::Timer& t) { t.reset(); t.start(); }, {100, 250, 350, 450}, {450}},
      {"longer delay restarts the wait from now", [](rt::Timer& t) { t.setDelay(300); }, {100, 450, 750}, {750}},
      {"shorter delay", [](rt::Timer& t) { t.setDelay(20); }, {100, 170, 190}, {190}},
      {"repeat count lowered to the count stops it", [](rt::Timer& t) { t.setRepeatCount(1); }, {100}, {}},
      {"repeat count raised", [](rt::Timer& t) { t.setRepeatCount(5); }, {100, 200, 300, 400, 500}, {500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runtime = std::make_unique<rt::Runtime>();
    rt::Timer t(100, 3);
    TimerProbe p(t);
    t.start();
    rt().advance(150);
    c.at150(t);
    // Brings the clock to 1000 whatever the control did, long enough for every expected tick.
    rt().advance(850);
    EXPECT_EQ(p.ticks, c.ticks);
    EXPECT_EQ(p.completes, c.completes);
  }
}

TEST_F(LoopTest, TimerListenersCanStopOrResetIt) {
  rt::Timer t(100, 0);
  int ticks = 0;
  t.addEventListener(rt::TimerEvent::TIMER, [&](rt::Event&) {
    // Stops the timer from its own second tick, at t=200; if the timer rearmed itself after the
    // listener, ticks would go on to t=1000.
    if (++ticks == 2) t.stop();
  }).release();
  t.start();
  rt().advance(1000);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(t.currentCount(), 2);

  // Reset from the last tick: no completion, and the timer can run its repeats again.
  rt::Timer u(100, 2);
  TimerProbe p(u);
  bool resetOnce = false;
  u.addEventListener(rt::TimerEvent::TIMER, [&](rt::Event&) {
    // The flag limits the reset to the first run, so that the second run can reach its completion.
    if (u.currentCount() == 2 && !resetOnce) { resetOnce = true; u.reset(); }
  }).release();
  u.start();
  // Started at 1000, u ticks at 1100 and 1200, and the reset in that last tick sets the count
  // back, so no completion follows. The second start, at 1300, ticks at 1400 and completes at
  // 1500.
  rt().advance(300);
  EXPECT_TRUE(p.completes.empty());
  u.start();
  rt().advance(300);
  EXPECT_EQ(p.completes, (std::vector<int>{1500}));
}

TEST_F(LoopTest, DestroyingARunningTimerCancelsIt) {
  int ticks = 0;
  {
    rt::Timer t(100, 0);
    t.addEventListener(rt::TimerEvent::TIMER, [&](rt::Event&) { ++ticks; }).release();
    t.start();
    // One tick at 100, with the next pending for 200 when the block destroys the timer.
    rt().advance(150);
  }
  rt().advance(1000);
  EXPECT_EQ(ticks, 1);
  // The cleared timeout must not run and the one after it must, so the count goes from 1 to 2.
  auto id = rt::setTimeout([&] { ++ticks; }, 50);
  rt::clearTimeout(id);
  rt::setTimeout([&] { ++ticks; }, 50);
  rt().advance(50);
  EXPECT_EQ(ticks, 2);
}

TEST_F(LoopTest, WorkPostedFromOtherThreadsRunsInOrderBeforeTheNextFrame) {
  std::vector<int> seen;
  std::vector<int> atFrame;
  auto d = std::make_shared<rt::EventDispatcher>();
  // Copies what has arrived by the time the frame is sent, which shows that posted work ran before
  // the frame and not merely in the same step.
  d->addEventListener(rt::Event::ENTER_FRAME, [&](rt::Event&) { atFrame = seen; }).release();
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) rt().post([&seen, i] { seen.push_back(i); });
  });
  // Joining first means all 100 items are queued; seen itself is touched only by the thread that
  // steps the loop.
  worker.join();
  EXPECT_TRUE(seen.empty());  // nothing runs off the loop
  rt().stepFrame();
  ASSERT_EQ(atFrame.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(atFrame[i], i);
}

TEST_F(LoopTest, WaitForRunsPostedWorkWithoutMovingTheClock) {
  int timerRuns = 0;
  // Due after 1 ms of manual time, so it would run if the wait moved the clock.
  rt().schedule(1, [&] { ++timerRuns; });
  std::atomic<bool> go{false};
  bool done = false;
  std::thread worker([&] {
    while (!go) std::this_thread::yield();
    // The inner post is made while the loop is running the outer one, so the wait has to go round
    // again to find it.
    rt().post([&] { rt().post([&] { done = true; }); });  // work that posts more work
  });
  go = true;
  // The 5000 is real time, not clock time. A plain bool is enough for done because it is set and
  // read on this thread.
  EXPECT_TRUE(rt().waitFor([&] { return done; }, 5000));
  worker.join();
  EXPECT_EQ(rt().now(), 0);
  EXPECT_EQ(timerRuns, 0);
  EXPECT_EQ(rt().frameCount(), 0u);
  // A condition that never holds ends the wait after 20 ms with false.
  EXPECT_FALSE(rt().waitFor([] { return false; }, 20));
}

// Work off the loop that ends without posting a result (a media job with nothing to deliver):
// the waiting loop is woken and looks again at once, whichever comes first, wake or wait.
TEST_F(LoopTest, AWakeEndsAWaitWhoseConditionChangedOffTheLoop) {
  rt::MediaWorker& worker = rt::MediaWorker::of(rt());
  // Repeated so that the job ends sometimes before the wait begins and sometimes during it.
  for (int i = 0; i < 50; ++i) {
    std::atomic<bool> release{false};
    // The empty function gives the loop nothing to run, so only a wake can tell the wait that the
    // worker became idle.
    worker.submit([&release](const std::atomic<bool>&) -> std::function<void()> {
      while (!release) std::this_thread::yield();
      return {};
    });
    // Certain to hold, since the job spins until release is set.
    ASSERT_FALSE(worker.idle());
    std::thread opener([&] { release = true; });
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(rt().waitFor([&] { return worker.idle(); }, 20000));
    // The thread refers to release, which belongs to this round, so it must finish before the
    // round ends.
    opener.join();
    // Without the wake the wait runs to its end: 20 s.
    ASSERT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << "job " << i;
  }
  EXPECT_EQ(rt().now(), 0);
}

TEST_F(LoopTest, WaitForArrivalReturnsWithWhatArrivedOrWhenWoken) {
  EXPECT_FALSE(rt().waitForArrival(0));  // nothing queued, no time to wait
  bool ran = false;
  std::thread poster([&] { rt().post([&] { ran = true; }); });
  // True whether the post came before the wait or during it; the work runs on this thread, inside
  // the call.
  EXPECT_TRUE(rt().waitForArrival(20000));
  poster.join();
  EXPECT_TRUE(ran);  // it has run what arrived
  std::thread waker([&] { rt().wake(); });
  auto t0 = std::chrono::steady_clock::now();
  waker.join();  // the wake counts even when it comes before the wait
  EXPECT_TRUE(rt().waitForArrival(20000));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_EQ(rt().frameCount(), 0u);
}

}  // namespace

namespace {

TEST(RuntimeCurrent, ReplacingARuntimeKeepsTheNewOneCurrent) {
  auto first = std::make_unique<rt::Runtime>();
  EXPECT_EQ(rt::Runtime::currentOrNull(), first.get());
  auto second = std::make_unique<rt::Runtime>();
  // The assignment destroys the older runtime while the newer one is already current. A destructor
  // that cleared the current pointer without checking whose it was would leave null here.
  first = std::move(second);  // the older runtime goes after the newer one was made
  EXPECT_EQ(rt::Runtime::currentOrNull(), first.get());
  first.reset();
  EXPECT_EQ(rt::Runtime::currentOrNull(), nullptr);
}

}  // namespace
