/*
 * Drives actions of the test kinds through their states by handing each one explicit times, so no
 * result depends on a real clock. The fixture creates actions from JSON, the page manager arms
 * them, and the tests then mix syncs with trigger events and read the state, the computed steps
 * and the target. An action takes a page time and a system time: timed runs follow the first,
 * triggered runs count on the second from the last time synced. Order therefore matters
 * throughout, since a trigger fired before a sync would start from an older time.
 */
#include "vela/common/action/Action.h"

#include <gtest/gtest.h>

#include "rt/core/Trace.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/common/action/ActionTestKit.h"
#include "vela/common/action/ActionCommon.h"
#include "vela/common/action/ActionPageManager.h"

namespace {

using parlo::test::ProgressAction;
using parlo::test::TestTarget;
using vela::Action;
using vela::ActionCommon;
using vela::LoadState;
using Json = nlohmann::ordered_json;

// The same list registers and unregisters the kinds, so a kind named in a test's JSON has to be in
// it.
const std::vector<std::string> kActionKinds = {"fade", "move", "rotate", "wait", "blink"};

// Actions of the test kinds on test targets, in a page manager (not ticking: the tests call
// sync with the times they want, as the clock would).
class LifeCycle : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ProgressAction::registerFor(kActionKinds);
  }
  void TearDown() override {
    // The page lets go of its actions while their kinds and the runtime still exist, hence the
    // reverse of the set-up order.
    page.unloadMe();
    ProgressAction::unregister(kActionKinds);
    RuntimeTest::TearDown();
  }
  // The cast is valid because the kinds are registered through ProgressAction. A failed creation
  // is a non-fatal failure: null is stored and returned, so the test would carry on with it.
  ProgressAction* add(const std::string& json, TestTarget* on = nullptr) {
    auto a = Action::getInstance(on ? on : &target, Json::parse(json), &page);
    EXPECT_TRUE(a) << json;
    actions.push_back(a);
    return static_cast<ProgressAction*>(a.get());
  }
  // Hands the actions to the page and arms them.
  void load() {
    page.loadMe(actions, nullptr);
    page.start();
  }
  // Takes the page time first and the system time second. Timed tests can leave the system time at
  // 0, and triggered ones pass 0 as the page time.
  vela::SyncTime sync(Action* a, std::uint32_t t, std::uint32_t s = 0) { return a->sync(t, s); }

  TestTarget target{false};  // hidden until an action shows it
  // Declared after the target, so it is destroyed before it, and the page never outlives the
  // target its actions point to.
  vela::ActionPageManager page;
  // Shares ownership, which keeps the raw pointers returned by add usable until the list is
  // cleared.
  std::vector<std::shared_ptr<Action>> actions;
};

// One sync and what it should give. A negative duration means the duration is not compared, while
// diff is compared even when it is negative.
struct Step {
  std::uint32_t t;
  std::int32_t diff;
  std::int32_t duration;
  std::uint32_t state;
};

// Each step continues from the state the previous one left, so the list is a single history and
// not a set of separate cases. The clock that is not under test stays at 0.
void runSteps(Action* a, const std::vector<Step>& steps, bool systemTime = false) {
  for (const auto& st : steps) {
    vela::SyncTime r = systemTime ? a->sync(0, st.t) : a->sync(st.t, 0);
    EXPECT_EQ(r.diff, st.diff) << "at " << st.t;
    if (st.duration >= 0) {
      EXPECT_EQ(r.duration, st.duration) << "at " << st.t;
    }
    EXPECT_EQ(a->state(), st.state) << "at " << st.t;
  }
}

TEST_F(LifeCycle, TimedRunFollowsThePageTimeBothWays) {
  auto* fade = add(R"({"type":"fade","stime":100,"duration":500,
                       "returntrigger":"time","return_stime":2000,"returnduration":400})");
  load();
  // The run spans 100 to 600 and the return 2000 to 2400. Both ends are inclusive: 100 is still
  // INITED and 600 still STARTED. In the return diff counts down, so 2100 gives 400 - 100 = 300.
  // The last two steps jump backwards, and the state has to be derived from the time alone.
  runSteps(fade, {
      {100, -1, -1, LoadState::INITED},
      {110, 10, 500, LoadState::STARTED},
      {600, 500, 500, LoadState::STARTED},
      {620, 500, 500, LoadState::FINISH},
      {2100, 300, 400, LoadState::RETURNSTARTED},
      {2401, 0, -1, LoadState::RETURNFINISH},
      {2420, -100, -1, LoadState::RETURNFINISH},
      {2200, 200, 400, LoadState::RETURNSTARTED},   // back into the return
      {300, 200, 500, LoadState::STARTED},          // back into the run
  });
  EXPECT_TRUE(target.shown);
  sync(fade, 80);  // back before the start: rewound, and the target it showed is hidden again
  EXPECT_EQ(fade->state(), LoadState::INITED);
  EXPECT_FALSE(target.shown);
}

TEST_F(LifeCycle, ClickRunsAgainOnlyWhenItsEndPoseIsItsStart) {
  auto* full = add(R"({"type":"rotate","trigger":"click","duration":100,"angle":360})");
  auto* quarter = add(R"({"type":"rotate","trigger":"click","duration":100,"angle":90})");
  load();
  // 150 ms is past the 100 ms run, so both have ended. A turn of 360 looks like no turn and goes
  // back to INITED, ready for a click; a turn of 90 holds its pose in FINISH and refuses one.
  for (auto* a : {full, quarter}) {
    EXPECT_EQ(a->mouseEventHandler("click"), ActionCommon::ACTION_STARTED);
    sync(a, 0, 150);
  }
  EXPECT_EQ(full->state(), LoadState::INITED);
  EXPECT_EQ(quarter->state(), LoadState::FINISH);
  EXPECT_EQ(full->mouseEventHandler("click"), ActionCommon::ACTION_STARTED);
  EXPECT_EQ(quarter->mouseEventHandler("click"), ActionCommon::ACTION_NONE);
  EXPECT_EQ(quarter->mouseEventHandler("event"), ActionCommon::ACTION_NONE);
}

TEST_F(LifeCycle, ReturnDuringTheRunStartsFromThePoseReached) {
  auto* move = add(R"({"type":"move","trigger":"click","returntrigger":"click","duration":1000,"returnduration":1000})");
  load();
  // Sets the system time the click will count from: the run starts at 1000, which makes 1250 a
  // diff of 250.
  sync(move, 0, 1000);
  ASSERT_EQ(move->mouseEventHandler("click"), ActionCommon::ACTION_STARTED);
  runSteps(move, {{1250, 250, 1000, LoadState::STARTED}}, true);
  ASSERT_EQ(move->mouseEventHandler("click"), ActionCommon::ACTION_RETURNED);
  // The return starts from 250, not from the full 1000, although its duration is still reported as
  // 1000. At 1400, 150 ms have gone back and 100 remain; after 1500 nothing is left and the action
  // is armed again.
  runSteps(move, {
      {1250, 250, 1000, LoadState::RETURNSTARTED},  // a quarter of the way, going back
      {1400, 100, 1000, LoadState::RETURNSTARTED},
      {1501, 0, -1, LoadState::INITED},
  }, true);
}

TEST_F(LifeCycle, RestartDuringAReturnContinuesFromItsPose) {
  auto* a = add(R"({"type":"move","unic":"a","trigger":"event","returntrigger":"click","duration":1000,
                    "returnduration":1000})");
  // A wait of zero length ends within its own click, so it serves as a way to start the other
  // action through a chain.
  auto* starter = add(R"({"type":"wait","trigger":"click","duration":0,"nextAction":"a"})");
  load();
  sync(a, 0, 0);
  a->mouseEventHandler("event");
  sync(a, 0, 1000);  // finished
  // Moves the time on before the click, so the return counts from 2000 and not from the end of the
  // run.
  a->sync(0, 2000);
  ASSERT_EQ(a->mouseEventHandler("click"), ActionCommon::ACTION_RETURNED);
  a->sync(0, 2400);  // 400 ms back: the pose of 600 ms into the run
  // Brings the starter to the same time as the returning action, so the restart falls exactly at
  // the pose of 600.
  starter->sync(0, 2400);
  starter->mouseEventHandler("click");
  EXPECT_EQ(a->state(), LoadState::STARTED);
  // The restart picks up at 1000 - 400 = 600. A diff of 0 here would make the target jump back to
  // its start.
  EXPECT_EQ(a->sync(0, 2400).diff, 600);
}

TEST_F(LifeCycle, PlayOneTimeRefusesFurtherStartsAndSaysSo) {
  auto* once = add(R"({"type":"wait","trigger":"click","duration":100,"playOneTime":true})");
  load();
  EXPECT_EQ(once->mouseEventHandler("click"), ActionCommon::ACTION_STARTED);
  sync(once, 0, 200);
  EXPECT_EQ(once->state(), LoadState::INITED);
  // Counted before the refused click, because an unchanged state alone would not show that no pose
  // was computed.
  const std::size_t steps = once->steps.size();
  EXPECT_EQ(once->mouseEventHandler("click"), ActionCommon::ACTION_NONE);
  EXPECT_EQ(once->state(), LoadState::INITED);
  EXPECT_EQ(once->steps.size(), steps);  // no synchronisation either
  // A refresh lifts the refusal, so the one play is counted per arming.
  once->refresh();
  EXPECT_EQ(once->mouseEventHandler("click"), ActionCommon::ACTION_STARTED);
}

TEST_F(LifeCycle, ChainsStartTheirSuccessorsAllOrInTurn) {
  for (bool seq : {false, true}) {
    // Both modes share one fixture, so the page gives up the first round's actions before the list
    // drops them.
    page.unloadMe();
    actions.clear();
    // The chain holds an empty entry and a unic that no action has. Neither stops the others or
    // uses up a turn: in sequence the third run is b1 again.
    auto* a = add(std::string(R"({"type":"wait","trigger":"click","duration":100,"nextAction":"b1,,b2,nobody",)") +
                  R"("nextActionIsSeq":)" + (seq ? "true" : "false") + "}");
    auto* b1 = add(R"({"type":"wait","unic":"b1","trigger":"event","duration":50})");
    auto* b2 = add(R"({"type":"wait","unic":"b2","trigger":"event","duration":50})");
    load();
    std::vector<std::string> started;
    std::uint32_t s = 0;
    for (int run = 0; run < 3; ++run) {
      a->mouseEventHandler("click");
      s += 200;
      // The states are read before b1 and b2 are synced. They start here at s and last 50 ms, so
      // the syncs at s + 100 end them and leave them ready for the next round.
      a->sync(0, s);  // a finishes and sets off its successors
      std::string now;
      if (b1->state() == LoadState::STARTED) now += "b1";
      if (b2->state() == LoadState::STARTED) now += "b2";
      started.push_back(now);
      b1->sync(0, s + 100);
      b2->sync(0, s + 100);
      s += 100;
    }
    if (seq) EXPECT_EQ(started, (std::vector<std::string>{"b1", "b2", "b1"}));
    else EXPECT_EQ(started, (std::vector<std::string>{"b1b2", "b1b2", "b1b2"}));
  }
}

TEST_F(LifeCycle, AChainEntryNamingAReturnIdReturnsThatAction) {
  // The chain below names the returnunic, so the running action goes into its return instead of
  // being started again.
  auto* r = add(R"({"type":"move","returnunic":"back","trigger":"click","returntrigger":"event","duration":500})");
  auto* w = add(R"({"type":"wait","trigger":"down","duration":0,"nextAction":"back"})");
  load();
  r->mouseEventHandler("click");
  w->mouseEventHandler("down");
  EXPECT_EQ(r->state(), LoadState::RETURNSTARTED);
}

TEST_F(LifeCycle, RewindOfATimedActionRewindsWhatItSetOff) {
  auto* a = add(R"({"type":"wait","stime":100,"duration":100,"nextAction":"b"})");
  auto* b = add(R"({"type":"wait","unic":"b","trigger":"event","duration":100,"nextAction":"c"})");
  auto* c = add(R"({"type":"fade","unic":"c","trigger":"event","duration":100})");
  load();
  // Both clocks are passed because the first action follows the page time while its successors
  // count system time.
  a->sync(150, 150);
  a->sync(250, 250);  // a finishes: b starts
  // Page time stands still while the system time passes 350, the end of the second action's 100
  // ms.
  b->sync(250, 400);  // b finishes: c starts
  ASSERT_EQ(c->state(), LoadState::STARTED);
  // Only the first action is synced. The other two change state inside this call, the last of them
  // two links down the chain.
  a->sync(50, 450);   // the page went back before a's start
  EXPECT_EQ(a->state(), LoadState::INITED);
  EXPECT_EQ(b->state(), LoadState::INITED);
  EXPECT_EQ(c->state(), LoadState::INITED);
}

TEST_F(LifeCycle, SequentialActionKeepsItsSuccessorsOnRewind) {
  auto* a = add(R"({"type":"wait","stime":100,"duration":100,"nextAction":"b","nextActionIsSeq":true})");
  auto* b = add(R"({"type":"fade","unic":"b","trigger":"event","duration":1000})");
  load();
  a->sync(150, 150);
  a->sync(250, 250);
  ASSERT_EQ(b->state(), LoadState::STARTED);
  // The same jump back as in the plain chain, but a sequential action leaves what it started
  // running.
  a->sync(50, 300);
  EXPECT_EQ(b->state(), LoadState::STARTED);
}

TEST_F(LifeCycle, ZeroLengthWaitFinishesWithinItsStart) {
  auto* w = add(R"({"type":"wait","unic":"w","trigger":"event","duration":0,"nextAction":"next"})");
  auto* next = add(R"({"type":"fade","unic":"next","trigger":"event","duration":300})");
  load();
  EXPECT_EQ(page.getActionByUnic("w")->mouseEventHandler("event"), ActionCommon::ACTION_STARTED);
  EXPECT_EQ(w->state(), LoadState::INITED);
  EXPECT_EQ(next->state(), LoadState::STARTED);
  ASSERT_FALSE(next->steps.empty());  // its first pose was computed in the same call
  EXPECT_EQ(next->steps.back().r.diff, 0);
}

TEST_F(LifeCycle, ACycleOfZeroLengthWaitsIsCarriedOverTicks) {
  add(R"({"type":"wait","unic":"a","trigger":"event","duration":0,"nextAction":"b"})");
  auto* b = add(R"({"type":"wait","unic":"b","trigger":"event","duration":0,"nextAction":"a"})");
  load();
  // Returns: the cycle goes no deeper than a bound within one call.
  EXPECT_EQ(page.getActionByUnic("a")->mouseEventHandler("event"), ActionCommon::ACTION_STARTED);
  // What is left of the cycle waits as one deferred start, not as one for each round already made.
  EXPECT_EQ(page.deferredCount(), 1u);
  const std::size_t first = b->steps.size();
  EXPECT_LE(first, static_cast<std::size_t>(Action::MAX_CHAIN_DEPTH));
  // Each tick carries it on by a bounded amount.
  page.timeHandler(20);
  EXPECT_EQ(page.deferredCount(), 1u);
  // The lower bound shows that the tick does move the cycle on, the upper one that a tick cannot
  // run it without end.
  EXPECT_GT(b->steps.size(), first);
  EXPECT_LE(b->steps.size(), first + Action::MAX_CHAIN_DEPTH + 2);
  // Stopping the page ends it.
  page.stop();
  EXPECT_EQ(page.deferredCount(), 0u);
}

TEST_F(LifeCycle, PlayTimeStartsByRoundedMediaTime) {
  parlo::test::StandInPlayer player;
  target.mediaPlayer = &player;
  // Media times count in hundreds, rounded up: 901 counts as 1000 and starts with no gap, 1250
  // counts as 1300 and starts 300 late.
  struct { double report; std::int32_t gap; } cases[] = {{901, 0}, {1250, 300}};
  for (const auto& c : cases) {
    page.unloadMe();
    actions.clear();
    auto* a = add(R"({"type":"fade","trigger":"play_time","playerTime":1000,"duration":2000})");
    load();
    // Gives the action the system time from which the gap is taken: 5000 - 300 = 4700 for the
    // second case.
    a->sync(0, 5000);
    player.reportTime(c.report);
    EXPECT_EQ(a->state(), LoadState::STARTED) << c.report;
    EXPECT_EQ(a->playerTimeGap(), c.gap);
    EXPECT_EQ(a->startTime(), 5000u - c.gap);  // the run counts from the gap earlier
    EXPECT_EQ(a->steps.back().r.diff, c.gap);
    EXPECT_EQ(a->playerTime(), 1000);
    // Even rounded up to 900 this lies before 1000, so the run is rewound.
    player.reportTime(850);  // the media went back before the player time
    EXPECT_EQ(a->state(), LoadState::INITED) << c.report;
  }
  player.reportTime(700);
  EXPECT_EQ(actions.back()->state(), LoadState::INITED);
  page.unloadMe();  // before its player goes
}

TEST_F(LifeCycle, ElementLoadedStartsOnceTheElementIsLoadedAndShown) {
  TestTarget el(true);
  el.load = LoadState::LOADING;
  auto* a = add(R"({"type":"fade","trigger":"element_loaded","duration":100})", &el);
  load();
  // A diff of -1 means not started. Each sync below changes one condition, so loaded but not on
  // view still waits, and the run counts from the sync at which both hold.
  EXPECT_EQ(a->sync(0, 20).diff, -1);
  el.load = LoadState::LOADED;
  el.viewStage = false;
  EXPECT_EQ(a->sync(0, 40).diff, -1);
  el.viewStage = true;
  EXPECT_EQ(a->sync(0, 60).diff, 0);
  EXPECT_EQ(a->state(), LoadState::STARTED);
  page.unloadMe();  // before its element goes
}

TEST_F(LifeCycle, ClearingPutsTheTargetBackAndRefreshRearms) {
  auto* a = add(R"({"type":"fade","trigger":"click","duration":100,"dragfront":true})");
  auto other = rt::make<rt::Sprite>();
  auto parent = rt::make<rt::Sprite>();
  // The target goes in first, at index 0 and so behind the other sprite; raising it moves it to
  // index 1.
  parent->addChild(target.sprite);
  parent->addChild(other);
  load();
  ASSERT_EQ(parent->getChildIndex(target.sprite.get()), 0);
  a->mouseEventHandler("click");
  EXPECT_EQ(parent->getChildIndex(target.sprite.get()), 1);  // raised when it started
  EXPECT_TRUE(a->trigger().loaded());
  a->clearAction();
  EXPECT_EQ(a->state(), LoadState::UNINITED);
  EXPECT_FALSE(a->trigger().loaded());
  EXPECT_FALSE(target.shown);
  EXPECT_GE(target.clearCount, 1);
  EXPECT_GE(target.actionClearCount, 1);
  page.stop();  // refreshes and restores the stacking order
  // Clearing left the action UNINITED. The stop arms it again without a new load.
  EXPECT_EQ(a->state(), LoadState::INITED);
  EXPECT_EQ(parent->getChildIndex(target.sprite.get()), 0);
}

TEST_F(LifeCycle, RecordsCarryTheRunsTimeStamps) {
  auto* a = add(R"({"type":"fade","stime":100,"duration":200})");
  load();
  a->sync(150, 150);
  // Records only reach lastApplied when the target applies its queue, so this has to follow each
  // sync that is checked.
  target.aniApply();
  ASSERT_EQ(target.lastApplied.size(), 1u);
  // The start stamp is the scheduled 100, not the 150 of the sync that began the run, and -1
  // stands for no player time.
  EXPECT_EQ(target.lastApplied[0].stime, 100u);
  EXPECT_EQ(target.lastApplied[0].ctime, 150u);
  EXPECT_EQ(target.lastApplied[0].ptime, -1);
  a->sync(400, 400);  // finished: the pose holds at the run's end
  target.aniApply();
  // The time stamp is held at 100 + 200 = 300, although the sync came at 400.
  EXPECT_EQ(target.lastApplied[0].ctime, 300u);
  EXPECT_DOUBLE_EQ(target.alpha, 1.0);
}

}  // namespace
