// A page document at the page size limits: 20,000 elements in about 4 MB (decorated boxes,
// text boxes and boxes with a timed action), a generated stress page rather than an authored
// one.
//  - BM_BigPageOpen: the page made from its document, loaded, laid out and its first frame
//    drawn, then returned. Reported: seconds, the document's size, the heap the page held at
//    its largest (heap_x: in multiples of the document's size; aim: under 20) and the peak
//    resident size of the process.
//  - BM_BigPageTick: one action tick of the open page (every action synchronised, every
//    target composed once).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>

#include "bench/PageBench.h"
#include "tests/vela/engine/StressPage.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"

#include "tests/support/AllocationProbe.h"

namespace {

using parlo::bench::Clock;
using parlo::bench::msSince;
using parlo::bench::PageBench;

// Bytes the program holds on the heap now (outside the sanitizer builds).
double heapBytes() {
  struct mallinfo2 m = mallinfo2();
  return double(m.uordblks + m.hblkhd);
}

// A page document at the limits, just under the size limit.
std::string bigPage() {
  return parlo::test::stressPageDocument(vela::VLBody::maxPageElements, vela::VLBody::maxPageBytes - 1024);
}

void BM_BigPageOpen(benchmark::State& state) {
  PageBench& b = PageBench::instance();
  const std::string doc = bigPage();
  double seconds = 0, heapPeak = 0;
  for (auto _ : state) {
    const double base = heapBytes();
    parlo::test::AllocationProbe probe;
    auto t0 = Clock::now();
    auto page = b.make(doc);
    double peak = heapBytes();
    if (!page || !b.layOut(page)) {
      state.SkipWithError("the page did not load");
      b.close(page);
      return;
    }
    peak = std::max(peak, heapBytes());
    b.draw();
    peak = std::max(peak, heapBytes());
    seconds += msSince(t0) / 1000;
    heapPeak = std::max(heapPeak, parlo::test::AllocationProbe::available() ? double(probe.peakGrowth()) : peak - base);
    state.PauseTiming();
    b.close(page);
    state.ResumeTiming();
  }
  state.counters["doc_MB"] = double(doc.size()) / 1e6;
  state.counters["open_s"] = seconds / double(state.iterations());
  state.counters["heap_MB"] = heapPeak / 1e6;
  state.counters["heap_x"] = heapPeak / double(doc.size());
  state.counters["maxrss_MB"] = parlo::bench::peakRssMB();
}

void BM_BigPageTick(benchmark::State& state) {
  PageBench& b = PageBench::instance();
  auto page = b.make(bigPage());
  auto* vp = dynamic_cast<vela::VLPage*>(page.get());
  if (!vp || !b.layOut(page) || !vp->actionManager()) {
    state.SkipWithError("the page did not load");
    b.close(page);
    return;
  }
  vela::ActionPageManager* am = vp->actionManager();
  am->start();
  am->play();
  std::uint32_t t = 0;
  for (auto _ : state) {
    t += 16;
    am->timeHandler(t);
  }
  state.counters["actions"] = double(am->actions().size());
  b.close(page);
}

}  // namespace

BENCHMARK(BM_BigPageOpen)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_BigPageTick)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
