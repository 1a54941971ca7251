// A table of 100 x 100 cells, each with a short Korean and English text and a 1 px border, as
// a word grid is authored.
//  - BM_Table100Load: the table made from its document, loaded, its 10,000 cell texts composed
//    and the rows grown to them on the next frame (reported apart from the resize).
//  - BM_Table100Resize: the loaded table given a new size: both axes distributed in full, every
//    cell placed over its slots, the fills painted and the borders merged and stroked (the
//    cells' texts composed already; aim: under 20 ms).
// With $PARLO_BENCH_OUT set, the tables of the layout examples (unsized, fixed and percentage
// columns, the rounding rest, spans over rows and columns) are also drawn there by the engine
// (tables-ours.png) and, as HTML tables, by headless Chromium when installed
// (tables-chromium.png), to be compared by eye. Where the browser's table layout differs, the
// engine keeps its own rules (33/33/34, the 20 px share of unsized columns, the 10 px minimum).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// One example: where it sits, the table's size and its rows of cells (each a cell's attributes
// and style).
struct Example {
  int x, y, width, height;
  std::vector<std::vector<std::pair<std::string, std::string>>> rows;
};

std::vector<Example> examples() {
  const std::string line = "1px solid #000000";
  auto cell = [&](const std::string& attrs, const std::string& style, const std::string& fill) {
    return std::make_pair(attrs, style + "background-color:" + fill + ";");
  };
  return {
      {20, 20, 300, 40, {{cell("", "", "#FFCCCC"), cell("", "", "#CCFFCC"), cell("", "", "#CCCCFF")}}},
      {20, 80, 300, 40, {{cell("", "width:100px;", "#FFCCCC"), cell("", "width:50px;", "#CCFFCC")}}},
      {20, 140, 100, 40,
       {{cell("", "width:33px;", "#FFCCCC"), cell("", "width:33px;", "#CCFFCC"), cell("", "width:33px;", "#CCCCFF")}}},
      {20, 200, 400, 40, {{cell("", "width:50%;", "#FFCCCC"), cell("", "", "#CCFFCC"), cell("", "", "#CCCCFF")}}},
      {20, 260, 300, 90,
       {{cell("colspan='2'", "", "#FFCCCC"), cell("rowspan='2'", "", "#CCFFCC")},
        {cell("", "", "#CCCCFF"), cell("", "", "#FFFFCC")},
        {cell("colspan='3'", "", "#CCFFFF")}}},
  };
}

std::string sides() {
  std::string s;
  for (const char* side : {"left", "right", "top", "bottom"}) s += std::string("border-") + side + ":1px solid #000000;";
  return s;
}

std::string examplesDocument() {
  std::string s = "<root><zeto:clip xmlns:zeto='http://parlo.local/vela/' style='width:460px;height:370px'>";
  for (const Example& e : examples()) {
    s += "<table style='-zeto-horizontal-position:" + std::to_string(e.x) + "px;-zeto-vertical-position:" +
         std::to_string(e.y) + "px;width:" + std::to_string(e.width) + "px;height:" + std::to_string(e.height) + "px'>";
    for (const auto& row : e.rows) {
      s += "<tr>";
      for (const auto& [attrs, style] : row) s += "<td " + attrs + " style='" + style + sides() + "'/>";
      s += "</tr>";
    }
    s += "</table>";
  }
  return s + "</zeto:clip></root>";
}

std::string examplesHtml() {
  std::string s =
      "<!DOCTYPE html><html><body style='margin:0;background:#FFFFFF'>"
      "<style>table{position:absolute;border-collapse:collapse;table-layout:fixed}"
      "td{border:1px solid #000000;padding:0}</style>";
  for (const Example& e : examples()) {
    s += "<table style='left:" + std::to_string(e.x) + "px;top:" + std::to_string(e.y) + "px;width:" +
         std::to_string(e.width) + "px;height:" + std::to_string(e.height) + "px'>";
    for (const auto& row : e.rows) {
      s += "<tr>";
      for (const auto& [attrs, style] : row) s += "<td " + attrs + " style='" + style + "'></td>";
      s += "</tr>";
    }
    s += "</table>";
  }
  return s + "</body></html>";
}

// Runs a program with its arguments and waits for it; true when it exited with 0.
bool runProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void writePictures(const std::string& out) {
  std::filesystem::create_directories(out);
  auto& b = PageBench::instance();
  auto page = b.make(examplesDocument());
  if (!page || !b.layOut(page)) {
    std::printf("tables: the examples did not load\n");
    return;
  }
  b.rt().stepFrame();
  b.draw();
  b.writePng(out + "/tables-ours.png");
  b.close(page);
  const std::string html = out + "/tables.html";
  b.put("/tables.html", examplesHtml());
  std::filesystem::copy_file(b.root() + "/tables.html", html, std::filesystem::copy_options::overwrite_existing);
  const char* browser = access("/usr/bin/chromium", X_OK) == 0 ? "/usr/bin/chromium" : nullptr;
  if (!browser) {
    std::printf("tables: %s/tables-ours.png (Chromium not installed)\n", out.c_str());
    return;
  }
  const std::string profile = parlo::test::tempDir("bench-table-chromium");
  const bool shot = runProgram({browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                "--no-first-run", "--user-data-dir=" + profile, "--window-size=460,370",
                                "--screenshot=" + out + "/tables-chromium.png", "file://" + html});
  std::printf("tables: %s/tables-ours.png, %s\n", out.c_str(),
              shot ? (out + "/tables-chromium.png").c_str() : "Chromium wrote no screenshot");
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* out = std::getenv("PARLO_BENCH_OUT")) writePictures(out);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
