// One tick of the action clock over a page of 500 running actions on 250 elements: every
// action synchronised with the page and system times and pushing one animation record, then
// one composition per element. The target of the action tests stands in for the element
// geometry, so the figure is the action system's own share of a 20 ms tick.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "rt/core/Runtime.h"
#include "tests/vela/common/action/ActionTestKit.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/action/TimePlayer.h"
#include "vela/engine/LoadState.h"

namespace {

using parlo::test::ProgressAction;
using parlo::test::TestTarget;

constexpr int kElements = 250;
const std::vector<std::string> kKinds = {"fade", "move", "blink", "rotate"};

// Half the actions run on page time (long timed fades and endless blinks), half were started
// by taps (long moves with a tap return and a chain).
std::string declarationOf(int i) {
  std::string n = std::to_string(i);
  return R"([{"type":"fade","unic":"f)" + n + R"(","stime":0,"duration":100000000},)"
         R"({"type":"move","unic":"m)" + n + R"(","trigger":"click","returntrigger":"click",)"
         R"("duration":100000000,"nextAction":"f)" + n + R"("}])";
}

void BM_TickOf500RunningActions(benchmark::State& state) {
  rt::Runtime runtime;
  ProgressAction::registerFor(kKinds);
  vela::ActionManager::initInstance(&runtime.stage());
  std::vector<std::unique_ptr<TestTarget>> targets;
  vela::ActionPageManager page;
  std::vector<std::shared_ptr<vela::Action>> actions;
  for (int i = 0; i < kElements; ++i) {
    targets.push_back(std::make_unique<TestTarget>());
    for (auto& a : vela::ActionManager::getActions(targets.back().get(), declarationOf(i), &page))
      actions.push_back(a);
  }
  page.loadMe(actions, std::make_shared<vela::TimePlayer>());
  vela::ActionManager::setupManager(&page);
  vela::ActionManager::start();
  for (auto& a : page.actions()) a->mouseEventHandler("click");
  runtime.advance(100);
  int running = 0;
  for (auto& a : page.actions()) running += a->state() == vela::LoadState::STARTED;
  if (running != 2 * kElements) state.SkipWithError("not every action is running");
  for (auto _ : state) {
    runtime.advance(20);  // one timer tick of the action clock
  }
  int composed = 0;
  for (auto& t : targets) composed += t->nonEmptyApplies;
  benchmark::DoNotOptimize(composed);
  state.counters["actions"] = running;
  vela::ActionManager::clearManager(false);
  page.unloadMe();
  vela::ActionManager::releaseInstance();
  ProgressAction::unregister(kKinds);
}
BENCHMARK(BM_TickOf500RunningActions)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
