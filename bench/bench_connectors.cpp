// Routes and draws 1,000 connector lines between random boxes; reports the time per line.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "rt/display/Graphics.h"
#include "vela/common/draw/LineInfo.h"

namespace {

// Builds a fixed set of connectors once, then times repeated passes that draw them all into one
// shared Graphics. Setup stays outside the timed loop, so random generation and allocation don't
// count towards the figures.
const char* const kSides[] = {"left", "right", "top", "bottom"};

struct Case {
  std::shared_ptr<vela::LineInfo> line;
  rt::Rectangle startBox, endBox;
  rt::Matrix startM, endM;
};

std::vector<Case> makeCases(int n) {
  // The constant seed gives every run of a build the same cases, so its timings can be compared.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(0, 1000), size(20, 200);
  // Both bounds are inclusive, so they must match the last indexes of kSides and caps.
  std::uniform_int_distribution<int> side(0, 3), cap(0, 2);
  const char* caps[] = {"none", "arraw", "line_arraw"};
  std::vector<Case> out;
  for (int i = 0; i < n; ++i) {
    Case c;
    c.startBox = rt::Rectangle(0, 0, size(rng), size(rng));
    c.endBox = rt::Rectangle(0, 0, size(rng), size(rng));
    // Boxes start at the origin; only this translation places them.
    c.startM = rt::Matrix(1, 0, 0, 1, pos(rng), pos(rng));
    c.endM = rt::Matrix(1, 0, 0, 1, pos(rng), pos(rng));
    vela::LineDesc d;
    d.type = "connection";
    d.lineWidth = 2;
    d.lineStyle = i % 2 ? "dashed" : "solid";
    d.startCap = caps[cap(rng)];
    d.endCap = caps[cap(rng)];
    auto s = std::make_shared<vela::LinePointObj>(c.startBox, c.startM, kSides[side(rng)], std::nullopt);
    auto e = std::make_shared<vela::LinePointObj>(c.endBox, c.endM, kSides[side(rng)], std::nullopt);
    c.line = std::make_shared<vela::LineInfo>(d, s, e);
    out.push_back(std::move(c));
  }
  return out;
}

void BM_RouteAndDraw1000Connectors(benchmark::State& state) {
  std::vector<Case> cases = makeCases(1000);
  rt::Graphics g;
  for (auto _ : state) {
    for (auto& c : cases) {
      c.line->draw(&g, true, true, true, true);
      benchmark::DoNotOptimize(g.recorded());
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  // Inverting the rate gives seconds per line: 10 iterations in 0.05 s is 200,000 lines per
  // second, reported as 5 microseconds.
  state.counters["time_per_line"] =
      benchmark::Counter(double(state.iterations()) * 1000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RouteAndDraw1000Connectors)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
