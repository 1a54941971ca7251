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
  PageBench::OpenTimes times;
  for (auto _ : state) {
    std::string error;
    auto page = b.openTimed(doc, times, &error);
    if (!page) {
      state.SkipWithError(("the page did not load: " + error).c_str());
      return;
    }
    benchmark::ClobberMemory();
    state.PauseTiming();
    b.close(page);
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["setup_ms"] = times.setUp / n;
  state.counters["layout_ms"] = times.layout / n;
  state.counters["draw_ms"] = times.draw / n;
  state.counters["total_ms"] = (times.setUp + times.layout + times.draw) / n;
}

}  // namespace

BENCHMARK(BM_NestedPageOpen)->Arg(100)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
