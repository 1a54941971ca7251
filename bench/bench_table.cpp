// A table of 100 x 100 cells, each with a short Korean and English text and a 1 px border, as
// a word grid is authored.
//  - BM_Table100Load: the table made from its document, loaded, its 10,000 cell texts composed
//    and the rows grown to them on the next frame (reported apart from the resize).
//  - BM_Table100Resize: the loaded table given a new size: both axes distributed in full, every
//    cell placed over its slots, the fills painted and the borders merged and stroked (the
//    cells' texts composed already; aim: under 20 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/PageBench.h"
#include "vela/engine/element/table/VLTable.h"

namespace {

using parlo::bench::Clock;
using parlo::bench::msSince;
using parlo::bench::PageBench;

constexpr int kRows = 100, kColumns = 100;

std::string tableDocument() {
  std::string s = "<root><table style='width:4000px;height:3000px;background-color:#FFFFFF'>";
  for (int r = 0; r < kRows; ++r) {
    s += "<tr>";
    for (int c = 0; c < kColumns; ++c)
      s += "<td style='border-left:1px solid #336699;border-right:1px solid #336699;border-top:1px solid #336699;"
           "border-bottom:1px solid #336699;font-size:12px'>" + std::string(r % 2 ? "사과 " : "apple ") +
           std::to_string(r * kColumns + c) + "</td>";
    s += "</tr>";
  }
  return s + "</table></root>";
}

// Made, loaded and composed: the rows have grown to the texts.
std::shared_ptr<vela::VLElement> openTable(PageBench& b, const std::string& doc) {
  auto t = b.make(doc);
  if (!t || !b.layOut(t)) return nullptr;
  auto* table = static_cast<vela::VLTable*>(t.get());
  for (int i = 0; i < 5 && table->updatePending(); ++i) b.rt().stepFrame();
  return t;
}

void BM_Table100Load(benchmark::State& state) {
  auto& b = PageBench::instance();
  const std::string doc = tableDocument();
  for (auto _ : state) {
    auto t = openTable(b, doc);
    if (!t) {
      state.SkipWithError("the table did not load");
      return;
    }
    state.PauseTiming();
    b.close(t);
    state.ResumeTiming();
  }
  state.counters["cells"] = kRows * kColumns;
}
BENCHMARK(BM_Table100Load)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Table100Resize(benchmark::State& state) {
  auto& b = PageBench::instance();
  auto t = openTable(b, tableDocument());
  if (!t) {
    state.SkipWithError("the table did not load");
    return;
  }
  auto* table = static_cast<vela::VLTable*>(t.get());
  int n = 0;
  for (auto _ : state) {
    // Wider and narrower by turns, so that every column and row moves each time.
    const double w = (n++ % 2) ? 4000 : 4600, h = (n % 2) ? 3000 : 3400;
    table->geom()->chgContentRect(w, h);
    table->changedGeomMatrix();
    table->resized();
  }
  const auto* borders = table->borderCollector();
  state.counters["polylines"] = borders && !borders->groups().empty() ? double(borders->groups()[0]->results().size()) : 0;
  b.close(t);
}
BENCHMARK(BM_Table100Resize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
