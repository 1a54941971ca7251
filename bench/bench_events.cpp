// Dispatches a bubbling event from the leaf of a 20-deep display tree, with a capture and a
// bubble listener on every level; beside it, the same calls made by a plain loop, the floor a
// dispatch can come near, and dispatches from a different leaf each time, which cannot take the
// path of the one before.
#include <benchmark/benchmark.h>

#include <vector>

#include "rt/core/Runtime.h"
#include "rt/display/Shape.h"
#include "rt/display/Stage.h"

namespace {

constexpr int kLevels = 20;

void BM_BubbleThrough20Levels(benchmark::State& state) {
  rt::Runtime runtime;
  std::vector<rt::SpritePtr> chain;
  rt::DisplayObjectContainer* parent = &runtime.stage();
  long calls = 0;
  for (int i = 0; i < kLevels; ++i) {
    auto s = rt::make<rt::Sprite>();
    s->addEventListener(rt::MouseEvent::CLICK, [&calls](rt::Event&) { ++calls; }, true).release();
    s->addEventListener(rt::MouseEvent::CLICK, [&calls](rt::Event&) { ++calls; }, false).release();
    parent->addChild(s);
    parent = s.get();
    chain.push_back(s);
  }
  for (auto _ : state) {
    rt::MouseEvent e(rt::MouseEvent::CLICK, true);
    chain.back()->dispatchEvent(e);
  }
  benchmark::DoNotOptimize(calls);
  // A target's own capture listener does not run: 19 capture calls and 20 at target or bubbling.
  if (calls != (2 * kLevels - 1) * static_cast<long>(state.iterations()))
    state.SkipWithError("listeners did not all run");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BubbleThrough20Levels)->Unit(benchmark::kMicrosecond);

// The same chain with 256 leaves under its last level, dispatched from each in turn: no
// dispatch follows one from the same object, so none can reuse the path of the last.
void BM_BubbleFromChangingTargets20Levels(benchmark::State& state) {
  rt::Runtime runtime;
  std::vector<rt::SpritePtr> chain, leaves;
  rt::DisplayObjectContainer* parent = &runtime.stage();
  long calls = 0;
  auto listen = [&calls](rt::Sprite& s, bool capture) {
    s.addEventListener(rt::MouseEvent::CLICK, [&calls](rt::Event&) { ++calls; }, capture).release();
  };
  for (int i = 0; i < kLevels; ++i) {
    auto s = rt::make<rt::Sprite>();
    listen(*s, true);
    listen(*s, false);
    parent->addChild(s);
    parent = s.get();
    chain.push_back(s);
  }
  for (int i = 0; i < 256; ++i) {
    auto s = rt::make<rt::Sprite>();
    listen(*s, false);
    parent->addChild(s);
    leaves.push_back(s);
  }
  std::size_t next = 0;
  for (auto _ : state) {
    rt::MouseEvent e(rt::MouseEvent::CLICK, true);
    leaves[next]->dispatchEvent(e);
    next = (next + 1) % leaves.size();
  }
  benchmark::DoNotOptimize(calls);
  // 20 capture calls above the leaf, the leaf's own, 20 bubbling.
  if (calls != (2 * kLevels + 1) * static_cast<long>(state.iterations()))
    state.SkipWithError("listeners did not all run");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BubbleFromChangingTargets20Levels)->Unit(benchmark::kMicrosecond);

// The same event and calls by hand: capture from the root down to the target's parent, then
// the target and bubble back up, checking for a stop between levels.
void BM_HandWrittenLoop20Levels(benchmark::State& state) {
  struct Level {
    rt::Listener capture, bubble;
  };
  std::vector<Level> chain;
  long calls = 0;
  for (int i = 0; i < kLevels; ++i)
    chain.push_back({[&calls](rt::Event&) { ++calls; }, [&calls](rt::Event&) { ++calls; }});
  for (auto _ : state) {
    rt::MouseEvent e(rt::MouseEvent::CLICK, true);
    for (int i = 0; i < kLevels - 1 && !e.propagationStopped(); ++i) chain[i].capture(e);
    for (int i = kLevels - 1; i >= 0 && !e.propagationStopped(); --i) chain[i].bubble(e);
    benchmark::DoNotOptimize(e);
  }
  benchmark::DoNotOptimize(calls);
  if (calls != (2 * kLevels - 1) * static_cast<long>(state.iterations()))
    state.SkipWithError("listeners did not all run");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandWrittenLoop20Levels)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
