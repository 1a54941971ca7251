// A page of deeply nested containers: each level a clip box with a pixel size, padding and a
// border, holding the next level, the innermost a decorated box.
//  - BM_NestedPageOpen/N: the page made from its document (set-up), loaded and laid out on
//    the stage (layout) and its first frame drawn (draw); reported per phase and in total
//    (aim for 500 levels: under 500 ms in all).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/PageBench.h"
#include "vela/common/util/XMLUtil.h"

namespace {

using parlo::bench::Clock;
using parlo::bench::msSince;
using parlo::bench::PageBench;

std::string nestedDocument(int levels) {
  std::string xml = std::string("<pages xmlns:zeto=\"") + vela::XMLUtil::ZETO_URI +
                    "\"><zeto:page id=\"p\" data-activity='{\"activity_type\":\"nm\"}' "
                    "style=\"width:1024px;height:768px;background-color:#FFFFFF\">";
  for (int i = 0; i < levels; ++i)
    xml += "<zeto:clip id=\"c" + std::to_string(i) + "\" style=\"width:" + std::to_string(1000 - i) + "px;height:" +
           std::to_string(760 - i) + "px;padding:1px;border:1px solid #" + (i % 2 ? "3366CC" : "CC6633") + "\">";
  xml += "<zeto:bgbox id=\"in\" style=\"width:20px;height:20px;background-color:#33AA33\"/>";
  for (int i = 0; i < levels; ++i) xml += "</zeto:clip>";
  return xml + "</zeto:page></pages>";
}

void BM_NestedPageOpen(benchmark::State& state) {
  PageBench& b = PageBench::instance();
  const std::string doc = nestedDocument(int(state.range(0)));
  double setUp = 0, layout = 0, draw = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string error;
    auto page = b.make(doc, &error);
    setUp += msSince(t0);
    auto t1 = Clock::now();
    if (!page || !b.layOut(page)) {
      state.SkipWithError(("the page did not load: " + error).c_str());
      b.close(page);
      return;
    }
    layout += msSince(t1);
    auto t2 = Clock::now();
    b.draw();
    draw += msSince(t2);
    benchmark::ClobberMemory();
    state.PauseTiming();
    b.close(page);
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["setup_ms"] = setUp / n;
  state.counters["layout_ms"] = layout / n;
  state.counters["draw_ms"] = draw / n;
  state.counters["total_ms"] = (setUp + layout + draw) / n;
}

}  // namespace

BENCHMARK(BM_NestedPageOpen)->Arg(100)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
