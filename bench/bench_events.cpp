// Dispatches a bubbling event from the leaf of a 20-deep display tree, with a capture and a
// bubble listener on every level.
#include <benchmark/benchmark.h>

#include <vector>

#include "rt/core/Runtime.h"
#include "rt/display/Shape.h"
#include "rt/display/Stage.h"

namespace {

void BM_BubbleThrough20Levels(benchmark::State& state) {
  rt::Runtime runtime;
  std::vector<rt::SpritePtr> chain;
  rt::DisplayObjectContainer* parent = &runtime.stage();
  long calls = 0;
  for (int i = 0; i < 20; ++i) {
    auto s = rt::make<rt::Sprite>();
    s->addEventListener(rt::MouseEvent::CLICK, [&calls](rt::Event&) { ++calls; }, true);
    s->addEventListener(rt::MouseEvent::CLICK, [&calls](rt::Event&) { ++calls; }, false);
    parent->addChild(s);
    parent = s.get();
    chain.push_back(s);
  }
  for (auto _ : state) {
    rt::MouseEvent e(rt::MouseEvent::CLICK, true);
    chain.back()->dispatchEvent(e);
  }
  benchmark::DoNotOptimize(calls);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BubbleThrough20Levels)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
