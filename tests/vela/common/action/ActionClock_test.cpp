#include "vela/common/action/ActionManager.h"

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include "rt/core/Trace.h"
#include "rt/device/Device.h"
#include "rt/device/DeviceEvents.h"
#include "rt/device/HeadlessDevice.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/common/action/ActionTestKit.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/action/TimePlayer.h"
#include "vela/common/action/event/ActionEvent.h"

namespace {

using parlo::test::ProgressAction;
using parlo::test::StandInPlayer;
using parlo::test::TestTarget;
using vela::Action;
using vela::ActionManager;
using vela::ActionPageManager;
using vela::LoadState;
using vela::TimePlayer;

const std::vector<std::string> kKinds = {"fade", "move", "wait", "rotate"};

// The action clock on the manual clock, with pages of the test kinds.
class Clock : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ProgressAction::registerFor(kKinds);
    ActionManager::initInstance(&rt().stage());
  }
  void TearDown() override {
    ActionManager::clearManager(false);
    for (auto& p : pages) p->unloadMe();
    ActionManager::releaseInstance();
    ProgressAction::unregister(kKinds);
    RuntimeTest::TearDown();
  }
  // A page of the given "data-action" texts, one element (target) each, on its own clock
  // unless a player is given.
  ActionPageManager& page(const std::vector<std::string>& texts, std::shared_ptr<vela::IActionPlayer> player = nullptr) {
    pages.push_back(std::make_unique<ActionPageManager>());
    ActionPageManager& pm = *pages.back();
    std::vector<std::shared_ptr<Action>> all;
    for (const auto& text : texts) {
      targets.push_back(std::make_unique<TestTarget>());
      for (auto& a : ActionManager::getActions(targets.back().get(), text, &pm)) all.push_back(a);
    }
    pm.loadMe(all, player ? player : std::make_shared<TimePlayer>());
    return pm;
  }
  ProgressAction* action(ActionPageManager& pm, std::size_t i) { return static_cast<ProgressAction*>(pm.actions()[i].get()); }

  std::vector<std::unique_ptr<TestTarget>> targets;
  std::vector<std::unique_ptr<ActionPageManager>> pages;
};

TEST_F(Clock, DataActionTextBecomesActionsOrNone) {
  TestTarget t;
  ActionPageManager pm;
  rt::TraceCapture trace;
  struct { const char* text; std::size_t count; bool traced; } cases[] = {
      {"", 0, false},
      {"[]", 0, false},
      {R"([{"type":"fade","unic":"a"},{"type":"move","unic":"b"}])", 2, false},
      {R"([{"type":"fade"},{"type":"warp"},7,{"type":"move"}])", 2, true},
      {R"({"type":"fade"})", 0, true},
      {R"([{"type":"fade"},)", 0, true},
      {"not json at all", 0, true},
  };
  for (const auto& c : cases) {
    rt::TraceCapture one;
    auto list = ActionManager::getActions(&t, c.text, &pm);
    EXPECT_EQ(list.size(), c.count) << c.text;
    EXPECT_EQ(!one.text().empty(), c.traced) << c.text << ": " << one.text();
    for (auto& a : list) a->unloadAction();
  }
  // Nesting far past the parse limit is refused as text that does not parse, not walked.
  const std::string deep = "[" + std::string(10000, '[') + std::string(10000, ']') + "]";
  {
    rt::TraceCapture one;
    EXPECT_TRUE(ActionManager::getActions(&t, deep, &pm).empty());
    EXPECT_NE(one.text().find("not a JSON array"), std::string::npos) << one.text().substr(0, 200);
  }
  auto two = ActionManager::getActions(&t, R"([{"type":"fade","unic":"a"},{"type":"move","unic":"b"}])", &pm);
  EXPECT_EQ(two[0]->info()->unic(), "a");
  EXPECT_EQ(two[1]->info()->unic(), "b");
}

TEST_F(Clock, RegistersPageManagersAsTheViewBoxExpects) {
  ActionPageManager& a = page({});
  ActionPageManager& b = page({});
  ActionManager::setupManager(nullptr);
  EXPECT_TRUE(ActionManager::instance()->pageManagers().empty());
  ActionManager::play();
  EXPECT_EQ(ActionManager::instance()->state(), "playing");
  EXPECT_TRUE(ActionManager::instance()->timer().running());
  ActionManager::setupManager(&a);
  EXPECT_FALSE(ActionManager::instance()->timer().running());
  ActionManager::addPageManager(&b);
  ActionManager::addPageManager(&b);
  EXPECT_EQ(ActionManager::instance()->pageManagers().size(), 2u);
  ActionManager::removePageManager(&a);  // the base page's stays
  EXPECT_EQ(ActionManager::instance()->pageManagers().size(), 2u);
  ActionManager::removePageManager(&b);
  EXPECT_EQ(ActionManager::instance()->pageManagers().size(), 1u);
  ActionManager::clearManager(true);
  EXPECT_TRUE(ActionManager::instance()->pageManagers().empty());
  EXPECT_EQ(ActionManager::instance()->state(), "uninitialized");
  EXPECT_THROW(ActionManager::initInstance(nullptr), std::invalid_argument);
}

TEST_F(Clock, PageClockTimesReachTheActionsEveryTwentyMilliseconds) {
  ActionPageManager& pm = page({R"([{"type":"wait","trigger":"click","duration":100000}])"});
  ActionManager::setupManager(&pm);
  ActionManager::start();
  auto* a = action(pm, 0);
  ASSERT_EQ(a->steps.size(), 1u);  // the tick of start itself
  EXPECT_EQ(a->steps[0].t, 0u);
  EXPECT_EQ(a->steps[0].s, 0u);
  rt().advance(20);
  ASSERT_EQ(a->steps.size(), 2u);
  EXPECT_EQ(a->steps[1].t, 0u);  // the clock's value of the previous tick
  EXPECT_EQ(a->steps[1].s, 20u);
  rt().advance(20);
  EXPECT_EQ(a->steps[2].t, 20u);
  EXPECT_EQ(a->steps[2].s, 40u);
  // Paused: no ticks, and the pause is not counted.
  ActionManager::pause();
  rt().advance(500);
  EXPECT_EQ(a->steps.size(), 3u);
  ActionManager::play();
  rt().advance(20);
  EXPECT_EQ(a->steps.back().t, 40u);
  // play keeps the origin, so the elapsed time ran on through the pause and the saved time
  // comes on top (page turns reset the origin through setupManager, the next test).
  EXPECT_EQ(a->steps.back().s, 560u + 40u);
  EXPECT_EQ(pm.sysTime_last(), 600);
}

TEST_F(Clock, APageTurnResumesFromTheSavedSystemTime) {
  ActionPageManager& pm = page({R"([{"type":"wait","trigger":"click","duration":100000}])"});
  ActionManager::setupManager(&pm);
  ActionManager::start();
  rt().advance(4000);
  ActionManager::pause();
  EXPECT_EQ(pm.sysTime_last(), 4000);
  rt().advance(1234);
  ActionManager::setupManager(&pm);
  ActionManager::addPageManager(&pm);
  pm.play();
  ActionManager::play();
  rt().advance(20);
  auto* a = action(pm, 0);
  EXPECT_EQ(a->steps.back().s, 4000u);  // elapsed 0 at the new origin
}

TEST_F(Clock, TimePlayerCountsOnlyWhilePlayingAndNeverCompletes) {
  TimePlayer clock;
  int completions = 0;
  std::vector<std::string> states;
  clock.addEventListener(vela::ActionPlayerEvent::COMPLETED_ONE, [&](rt::Event&) { ++completions; }).release();
  clock.addEventListener(vela::ActionPlayerEvent::STATE_CHANGE,
                         [&](rt::Event& e) { states.push_back(static_cast<vela::ActionPlayerEvent&>(e).state); }).release();
  {
    rt::TraceCapture trace;
    clock.play();  // no maximum yet: refused, traced, nothing thrown
    EXPECT_TRUE(trace.contains("ActionBlankPlayer.m_duration<=0"));
    EXPECT_EQ(clock.state(), "ready");
  }
  clock.setMaxTime(3000);
  clock.start();
  rt().advance(1000);
  clock.signal();
  EXPECT_EQ(clock.currentTime(), 1000);
  clock.pause();
  rt().advance(700);
  clock.signal();
  clock.play();
  rt().advance(300);
  clock.signal();
  EXPECT_EQ(clock.currentTime(), 1300);
  EXPECT_EQ(clock.duration(), 3000);
  rt().advance(2200);
  clock.signal();
  EXPECT_EQ(clock.currentTime(), 3500);
  EXPECT_EQ(clock.duration(), 3500);
  clock.seekMilliSecond(200);
  EXPECT_EQ(clock.currentTime(), 200);
  clock.stop();
  EXPECT_EQ(clock.currentTime(), 0);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(states, (std::vector<std::string>{"playing", "paused", "playing", "playing", "paused"}));
}

TEST_F(Clock, EqualStartTimesKeepDocumentOrder) {
  ActionPageManager& pm = page({R"([{"type":"fade","unic":"late","stime":500},{"type":"fade","unic":"x1","stime":100}])",
                                R"([{"type":"fade","unic":"x2","stime":100},{"type":"fade","unic":"first","stime":0}])",
                                R"([{"type":"fade","unic":"x3","stime":100}])"});
  std::vector<std::string> order;
  for (auto& a : pm.actions()) order.push_back(a->info()->unic());
  EXPECT_EQ(order, (std::vector<std::string>{"first", "x1", "x2", "x3", "late"}));
}

TEST_F(Clock, AMediaPageFollowsItsPlayerAndHoldsTheEndWhenFinished) {
  auto player = std::make_shared<StandInPlayer>();
  ActionPageManager& pm = page({R"([{"type":"fade","stime":1000,"duration":500}])"}, player);
  ActionManager::setupManager(&pm);
  ActionManager::start();
  auto* a = action(pm, 0);
  player->time = 1200;
  rt().advance(20);
  EXPECT_EQ(a->steps.back().t, 1200u);
  EXPECT_EQ(a->state(), LoadState::STARTED);
  player->complete();
  player->time = 0;
  rt().advance(20);
  EXPECT_EQ(a->steps.back().t, 10000u);  // the player's duration while finished
  EXPECT_TRUE(pm.finished());
  const int plays = player->playCalls;
  pm.play();  // a finished player is not resumed
  EXPECT_EQ(player->playCalls, plays);
  player->setState("playing");
  rt().advance(20);
  EXPECT_EQ(a->steps.back().t, 0u);
  EXPECT_EQ(a->state(), LoadState::INITED);  // the media started over: rewound
}

TEST_F(Clock, EachTargetComposesOncePerTickLastAppearingFirst) {
  ActionPageManager& pm = page({R"([{"type":"fade","duration":1000},{"type":"move","duration":1000}])",
                                R"([{"type":"fade","duration":1000}])"});
  std::vector<TestTarget*> composed;
  for (auto& t : targets) t->onApply = [&composed](TestTarget& self) { composed.push_back(&self); };
  ActionManager::setupManager(&pm);
  ActionManager::start();
  rt().advance(40);
  ASSERT_EQ(composed.size(), 6u);  // three ticks, two targets
  EXPECT_EQ(composed[0], targets[1].get());
  EXPECT_EQ(composed[1], targets[0].get());
  EXPECT_EQ(targets[0]->lastApplied.size(), 2u);  // both actions' records in one composition
  EXPECT_EQ(rt().renderNeeded(), true);
}

TEST_F(Clock, ShakesAreJoltsAboveTheLimitHalfASecondApart) {
  auto device = std::make_shared<rt::HeadlessDevice>();
  rt().setService<rt::Device>(device);
  device->setAccelerometer(true);
  ActionManager::releaseInstance();
  ActionManager::initInstance(&rt().stage());
  ActionPageManager& pm = page({R"([{"type":"wait","trigger":"shake","duration":10}])"});
  ActionManager::setupManager(&pm);
  ActionManager::start();
  ActionManager::pause();  // a page that is registered but paused still gets the shake
  int shakes = 0, samples = 0;
  ActionManager::instance()->addEventListener("shake", [&](rt::Event& e) {
    ++shakes;
    EXPECT_NEAR(static_cast<vela::ActionEvent&>(e).data()["accX"].get<double>(), 2.0, 1e-9);
  }).release();
  ActionManager::instance()->addEventListener(rt::AccelerometerEvent::UPDATE, [&](rt::Event&) { ++samples; }).release();
  auto sample = [&](double x, double y, double z) {
    device->sendAccelerometer(x, y, z);
    rt().runPosted();
  };
  rt().advance(300);
  sample(0, 5, 0);  // too soon after time 0
  rt().advance(300);
  sample(1.2, 5, 0);  // exactly 1.2: not a shake
  sample(3.2, 5, 0);  // a shake
  EXPECT_EQ(shakes, 1);
  EXPECT_EQ(samples, 2);
  EXPECT_EQ(action(pm, 0)->state(), LoadState::STARTED);
  rt().advance(300);
  sample(1, 0, 0);  // 300 ms after the shake, whatever its change
  EXPECT_EQ(shakes, 1);
  EXPECT_EQ(samples, 3);
  EXPECT_NEAR(ActionManager::gravity(), 3.14159265358979 / 2, 1e-9);  // tilted on its side
}

// Pairs of floating actions that protect against overlap, in list order, each tick.
std::vector<std::pair<std::string, std::string>> g_pairs;

TEST_F(Clock, CollisionsAreTreatedForEveryPairInListOrder) {
  ActionPageManager::isProtectedFloat = [](const Action& a) { return a.info()->getBool("protectOverwrap"); };
  ActionPageManager::treatHit = [](Action& a, Action& b) { g_pairs.emplace_back(a.info()->unic(), b.info()->unic()); };
  g_pairs.clear();
  ActionPageManager& pm = page({R"([{"type":"fade","unic":"1","duration":1000,"protectOverwrap":true},
                                    {"type":"fade","unic":"x","duration":1000},
                                    {"type":"fade","unic":"2","duration":1000,"protectOverwrap":true},
                                    {"type":"fade","unic":"3","stime":500,"duration":1000,"protectOverwrap":true},
                                    {"type":"fade","unic":"4","duration":1000,"protectOverwrap":true}])"});
  ActionManager::setupManager(&pm);
  ActionManager::start();
  rt().advance(40);  // page time 20: "3" has not started and shows nothing, so it has no collisions
  g_pairs.clear();
  rt().advance(20);
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(g_pairs, (std::vector<P>{{"1", "2"}, {"1", "4"}, {"2", "4"}}));
  ActionPageManager::isProtectedFloat = nullptr;
  ActionPageManager::treatHit = nullptr;
}

TEST_F(Clock, PuzzleCompletionStartsItsActionOnceEveryPieceIsRight) {
  static bool allRight = false;
  ActionPageManager::isPuzzleAction = [](const Action& a) { return a.info()->type() == "move"; };
  ActionPageManager::isPuzzleCorrect = [](const Action&) { return allRight; };
  pages.push_back(std::make_unique<ActionPageManager>("done"));
  ActionPageManager& pm = *pages.back();
  targets.push_back(std::make_unique<TestTarget>());
  auto list = ActionManager::getActions(targets.back().get(),
      R"([{"type":"move","trigger":"click"},{"type":"wait","unic":"done","trigger":"event","duration":50}])", &pm);
  pm.loadMe(list, std::make_shared<TimePlayer>());
  pm.start();
  pm.startPuzzleEndAction();
  EXPECT_EQ(pm.getActionByUnic("done")->state(), LoadState::INITED);
  allRight = true;
  pm.startPuzzleEndAction();
  EXPECT_EQ(pm.getActionByUnic("done")->state(), LoadState::STARTED);
  ActionPageManager::isPuzzleAction = ActionPageManager::isPuzzleCorrect = nullptr;
}

}  // namespace

// "data-action" text of n actions on one element, each waiting for a click and returning on a
// press, so that each listens to the element.
std::string clickActions(int n) {
  std::string text = "[";
  for (int i = 0; i < n; ++i) {
    if (i) text += ",";
    text += R"({"type":"fade","unic":"a)" + std::to_string(i) + R"(","trigger":"click","returntrigger":"down"})";
  }
  return text + "]";
}

TEST_F(Clock, ActionsPerElementAreCappedAndTheRestTraced) {
  ActionPageManager pm;
  struct { std::size_t cap; int entries; std::size_t kept; bool traced; } cases[] = {
      {3, 3, 3, false},
      {3, 5, 3, true},
      {0, 2, 0, true},
      {ActionManager::MAX_ACTIONS_PER_ELEMENT, 10001, 10000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    ActionManager::setMaxActionsPerElement(c.cap);
    TestTarget t;
    rt::TraceCapture trace;
    auto list = ActionManager::getActions(&t, clickActions(c.entries), &pm);
    EXPECT_EQ(list.size(), c.kept);
    if (!list.empty()) {
      EXPECT_EQ(list.back()->info()->unic(), "a" + std::to_string(c.kept - 1));
    }
    const std::string dropped = "at most " + std::to_string(c.cap) + " actions; " +
                                std::to_string(c.entries - static_cast<int>(c.kept)) + " more entries are dropped";
    EXPECT_EQ(trace.text().find(dropped) != std::string::npos, c.traced) << trace.text().substr(0, 300);
    for (auto& a : list) a->unloadAction();
  }
  ActionManager::setMaxActionsPerElement(ActionManager::MAX_ACTIONS_PER_ELEMENT);
  EXPECT_EQ(ActionManager::maxActionsPerElement(), 10000u);
}

// Building, starting and unloading the actions of one element costs the same per action for
// few and for many: four times the actions take about four times as long, not sixteen.
TEST_F(Clock, ManyActionsOnOneElementOpenAndCloseInLinearTime) {
  ActionManager::setMaxActionsPerElement(1'000'000);
  auto run = [this](int n) {
    const std::string text = clickActions(n);
    const double t0 = parlo::test::threadCpuSeconds();
    ActionPageManager& pm = page({text});
    ActionManager::setupManager(&pm);
    ActionManager::start();
    EXPECT_EQ(pm.actions().size(), static_cast<std::size_t>(n));
    EXPECT_EQ(pm.actions().back()->state(), vela::LoadState::INITED);
    pm.unloadMe();
    ActionManager::setupManager(nullptr);
    const double s = parlo::test::threadCpuSeconds() - t0;
    pages.pop_back();
    return s;
  };
  parlo::test::expectLinearCost(run, 1000, 5000, 20000, 2, 8);
  ActionManager::setMaxActionsPerElement(ActionManager::MAX_ACTIONS_PER_ELEMENT);
}

// A page of many elements side by side, each with a timed action and a zero-length wait set
// off by an event that names a successor the page lacks: opening it (every action finds its
// element's place among its siblings), running the waits (every successor looked up by name)
// and ticking it (every target composed once) cost the same per element for few and for many.
TEST_F(Clock, ManyElementsWithActionsOpenChainAndTickInLinearTime) {
  auto run = [this](int n) {
    auto parent = rt::make<rt::Sprite>();
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i)
      texts.push_back(R"([{"type":"fade","duration":1000},{"type":"wait","unic":"a)" + std::to_string(i) +
                      R"(","trigger":"event","duration":0,"nextAction":"z)" + std::to_string(i) + R"("}])");
    const std::size_t first = targets.size();
    const double t0 = parlo::test::threadCpuSeconds();
    ActionPageManager& pm = page(texts);
    for (std::size_t i = first; i < targets.size(); ++i) parent->addChild(targets[i]->sprite);
    ActionManager::setupManager(&pm);
    ActionManager::start();
    pm.mouseEventHandler(vela::ActionEvent::TGR_EVENT);
    rt().advance(100);
    const double s = parlo::test::threadCpuSeconds() - t0;
    Action* last = pm.getActionByUnic("a" + std::to_string(n - 1));
    EXPECT_TRUE(last && last->info()->unic() == "a" + std::to_string(n - 1));
    EXPECT_EQ(pm.getActionByUnic("z0"), nullptr);
    EXPECT_GT(targets.back()->applyCount, 0);
    EXPECT_EQ(targets.back()->applyCount, targets[first]->applyCount);
    pm.unloadMe();
    ActionManager::setupManager(nullptr);
    pages.pop_back();
    targets.resize(first);
    return s;
  };
  parlo::test::expectLinearCost(run, 500, 2000, 8000, 2, 8);
}
