// Lays out 200 styled element boxes on a stage, then composes a moving, turning, fading pose
// for each and draws the stage, as one action tick and frame; reports both times.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "rt/core/Runtime.h"
#include "rt/display/Stage.h"
#include "tests/vela/engine/format/model/GeomTestKit.h"
#include "vela/common/action/utils/AniData.h"

namespace {

using parlo::test::GeomElement;

const char* const kBases[] = {"left-top", "center-middle", "right-bottom", "right-top"};

// Height and its unit are chosen by the same test, i % 3, and must stay in step: multiples of 3
// get 10%, the rest 30 to 69px. The vertical position runs from 0% to 108%, so some boxes are
// placed past the parent's height. Box 12 is left-top at 84px, 108%, 52px wide, 10% high and
// turned by 12 degrees.
std::string styleOf(int i) {
  return "-zeto-position-base:" + std::string(kBases[i % 4]) + ";-zeto-horizontal-position:" + std::to_string(i % 17 * 7) +
         "px;-zeto-vertical-position:" + std::to_string(i % 13 * 9) + "%;width:" + std::to_string(40 + i % 60) +
         "px;height:" + std::to_string(i % 3 ? 30 + i % 40 : 10) + (i % 3 ? "px" : "%") +
         ";padding:4px;transform:rotate(" + std::to_string(i % 45) + "deg) scale(1.1,0.9)";
}

struct Scene {
  std::shared_ptr<GeomElement> parent;
  std::vector<std::shared_ptr<GeomElement>> boxes;
  // The parent has its size before any box is loaded, and each box joins it before taking its own
  // style, which may hold percentages.
  void layout(rt::Stage& stage) {
    parent = rt::make<GeomElement>();
    parent->container = true;
    parent->load("width:1024px;height:768px");
    stage.addChild(parent);
    for (int i = 0; i < 200; ++i) {
      auto b = rt::make<GeomElement>();
      parent->addChildElement(b);
      b->load(styleOf(i));
      // Gives each box a different colour; from box 128 on the sum carries into the next byte
      // (0x204100).
      b->paint(0x204080 + i);
      boxes.push_back(b);
    }
  }
};

void BM_FirstLayoutOf200Boxes(benchmark::State& state) {
  rt::Runtime runtime;
  for (auto _ : state) {
    Scene s;
    s.layout(runtime.stage());
    benchmark::DoNotOptimize(s.boxes.back()->geom->rect());
    state.PauseTiming();
    // The runtime outlives the iterations, so the parent is taken off the stage here; otherwise
    // each pass would lay out beside the boxes of those before it.
    s.parent->removeFromParent();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstLayoutOf200Boxes)->Unit(benchmark::kMillisecond);

void BM_ComposeAndDraw200Boxes(benchmark::State& state) {
  rt::Runtime runtime;
  Scene s;
  s.layout(runtime.stage());
  std::uint32_t t = 0;
  for (auto _ : state) {
    // Counting starts at 1, and each tick differs from the last: the alpha alone alternates
    // between 1 on odd ticks and 0.5 on even ones. Tick 51 moves by 1, turns by 51 degrees about
    // (20, 20) and has alpha 1.
    ++t;
    for (auto& b : s.boxes) {
      b->geom->aniPush(vela::AniData::getInstance(vela::AniData::MOVE, rt::Point(t % 50, 0), std::nullopt, 0, t, -1));
      b->geom->aniPush(vela::AniData::getInstance(vela::AniData::ROTATE, double(t % 360), rt::Point(20, 20), 0, t, -1));
      b->geom->aniPush(vela::AniData::getInstance(vela::AniData::ALPHA, 0.5 + (t % 2) * 0.5, std::nullopt, 0, t, -1));
      // Comes after the three pushes, so that they are composed into one pose per box and tick.
      b->geom->aniApply();
    }
    // The frame is drawn by taking a snapshot, so the cost of making the snapshot is part of the
    // time.
    auto snap = runtime.stage().snapshot();
    benchmark::DoNotOptimize(snap.get());
  }
}
BENCHMARK(BM_ComposeAndDraw200Boxes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
