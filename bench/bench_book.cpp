// A 40-page book opened from the sample service in-process, as the study screen opens one:
//  - open: from loadBookByURL to the first page shown (the first slot current, its page
//    document loaded with its pictures and drawn to a bitmap); aim: at most 20 ms; beside it the
//    CPU the process spent and the frames stepped (waiting for downloads steps none);
//  - turn: one frame of a page turn (the flipper's step and the drawing; the first one the
//    frame between the request and the first tick, tick 0 in the list) and the three frames
//    after it, the median, p90, p99 and slowest, and the slowest first and last frames of a
//    turn, and what the slowest frames drew (layers and their pixels); aim: every frame at most
//    4 ms. Beside them the turn's request itself (the call that starts the turn, in the frame
//    of the tap), where the page left is drawn into its layer unless it was kept.
// The book is made here from the sample book's pages (repeated to 40; the bench's first page
// when the sample book is not there) with partial loading on, so that it opens with one
// request and each slot fetches its page when first needed. Where the engine cannot open
// books yet, the benchmark says so.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/BookBench.h"
#include "bench/PageBench.h"
#include "rt/core/Event.h"
#include "rt/display/Renderer.h"
#include "rt/net/NetworkService.h"
#include "vela/engine/loader/VLActivityLoader.h"
#include "vela/engine/loader/VLFontLoader.h"
#include "vela/engine/loader/VLImgLoader.h"


namespace {

using parlo::bench::Clock;
using parlo::bench::cpuMs;
using parlo::bench::msSince;
using parlo::bench::PageBench;
#ifdef PARLO_BENCH_BOOKS
using parlo::bench::openBook;
using parlo::bench::showCurrent;
#endif

constexpr int kPages = 40;

// CPU time of the calling thread (the loop's), in ms: a frame's own work, apart from the time
// a loaded machine gives to others and from the work of threads off the loop.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The median, p90, p99 and largest of the values, sorted here.
std::string spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))]; };
  char line[160];
  std::snprintf(line, sizeof line, "%8.2f ms median, p90 %.2f, p99 %.2f, %.2f ms slowest of %zu frames",
                v[v.size() / 2], at(0.90), at(0.99), v.back(), v.size());
  return line;
}
constexpr int kRuns = 5;
constexpr int kLookFrames = 40;  // the frames between a turn and the next tap

std::string readFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The page documents the book repeats and the folder they resolve their content in (served as
// the book's base): the sample book's (the first book document under sample/ whose entries'
// pages exist), else the bench's page.
struct Source {
  std::vector<std::pair<std::string, std::string>> pages;  // the document, its activity types
  std::filesystem::path folder;
};

Source bookSource() {
  namespace fs = std::filesystem;
  const fs::path sample = parlo::test::sourcePath("sample");
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(sample, ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename() != "book.xml") continue;
    pugi::xml_document doc;
    if (!doc.load_file(it->path().c_str())) continue;
    auto root = doc.document_element();
    std::string base = root.attribute("data-base-url").value();
    fs::path folder = base.empty() ? it->path().parent_path()
                      : base.front() == '/' ? sample / base.substr(1)
                                            : it->path().parent_path() / base;
    Source s{{}, folder};
    for (auto entry : root.children()) {
      fs::path page = folder / entry.attribute("data-base-url").value();
      if (fs::is_regular_file(page)) s.pages.emplace_back(readFile(page), entry.attribute("activity_type").value());
    }
    if (!s.pages.empty()) return s;
  }
  const fs::path bench = parlo::test::sourcePath("bench/data/first_page");
  return {{{readFile(bench / "page.xml"), "[\"nm\"]"}}, bench};
}

// Writes the 40-page book under /book40 of the served folder; returns its URL.
std::string makeBook(PageBench& b) {
  Source s = bookSource();
  b.copyFolder(s.folder.string(), "/book40");
  std::string book = "<book data-base-url=\"" + b.url("/book40") +
                     "\" activity_page_wdit=\"1024\" activity_page_height=\"768\">";
  for (int i = 0; i < kPages; ++i) {
    const std::string path = "pages/p" + std::to_string(i + 1) + ".xml";
    const auto& [document, types] = s.pages[std::size_t(i) % s.pages.size()];
    b.put("/book40/" + path, document);
    book += "<page data-base-url=\"" + path + "\" activity_type='" + types + "'/>";
  }
  b.put("/book40/book.xml", book + "</book>");
  return b.url("/book40/book.xml");
}


}  // namespace

int main() {
  PageBench& b = PageBench::instance();
  vela::VLConfig::isPartialLoad = true;
  const std::string url = makeBook(b);
  std::printf("book of %d pages from the sample service (%s)\n", kPages, url.c_str());
#ifndef PARLO_BENCH_BOOKS
  std::printf("  open to the first page shown: not available (the engine has no view box yet)\n");
  std::printf("  one page-turn frame: not available\n");
  return 0;
#else
  // As the application starts the engine: its fonts are its own, the view box on the stage.
  vela::VLFontLoader::embeded = true;
  vela::Vela::installHooks();
  b.stage().addChild(vela::Vela::vbox().shared());
  std::vector<double> opens, cpu;
  std::uint64_t openFrames = 0;
  for (int i = 0; i <= kRuns; ++i) {
    vela::VLImgLoader::clearChahe();
    parlo::bench::g_frames = 0;
    const double cpu0 = cpuMs();
    auto t0 = Clock::now();
    std::string error = openBook(b, url);
    if (!error.empty()) {
      std::printf("  open to the first page shown: not available (the book loader answers \"%s\")\n",
                  error.c_str());
      std::printf("  one page-turn frame: not available\n");
      return 0;
    }
    auto& vbox = vela::Vela::vbox();
    if (vbox.bodys().empty()) {
      std::printf("  open to the first page shown: FAILED (the book has no slots)\n");
      return 1;
    }
    vbox.setCurBody(vbox.bodys().front().get());
    vbox.gotoPage(1);
    if (!showCurrent(b)) {
      std::printf("  open to the first page shown: FAILED (the first page did not show within 10 s)\n");
      return 1;
    }
    if (i > 0) {  // the first run warms the caches of the process
      opens.push_back(msSince(t0));
      cpu.push_back(cpuMs() - cpu0);
      openFrames = std::max(openFrames, parlo::bench::g_frames);
    }
  }
  std::sort(opens.begin(), opens.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf("  open to the first page shown: %8.2f ms median of %d (aim: <= 20 ms), %.2f ms of CPU, "
              "at most %llu frames stepped\n",
              opens[opens.size() / 2], kRuns, cpu[cpu.size() / 2], static_cast<unsigned long long>(openFrames));

  // Page turns forward: every tick of each turn, stepped and drawn, until the turn has ended.
  // Beside the spread over all frames, the slowest first and last frame of a turn (the work
  // of bringing a page in and of letting the other go).
  auto& vbox = vela::Vela::vbox();
  std::vector<double> frames, befores, firsts, lasts, cpuFrames;
  // Each frame's time with the layers it drew, to tell what the slowest ones spent it on.
  struct Frame {
    double ms, drawMs;
    int turn, tick;
    std::uint64_t layers, pixels;
  };
  std::vector<Frame> spent;
  // The turn's request (the frame of the learner's tap): the work done as the turn starts.
  std::vector<double> requests, requestCpu;
  // A frame comes 24 ms after the last: downloads in flight may arrive in that time, as
  // between the frames of a real turn.
  auto betweenFrames = [] {
    if (rt::NetworkService::get().activeCount() > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(int(vela::VLFlipper::TICK_MS)));
  };
  for (int turn = 0; turn < 10 && vbox.getCurrentPage() < vbox.getTotalPage(); ++turn) {
    // The learner looks at the page a while before tapping: a second of frames, untimed.
    for (int f = 0; f < kLookFrames; ++f) {
      betweenFrames();
      b.rt().advance(vela::VLFlipper::TICK_MS);
      b.draw();
    }
    {
      auto t0 = Clock::now();
      const double c0 = threadCpuMs();
      vbox.flip(true);
      requests.push_back(msSince(t0));
      requestCpu.push_back(threadCpuMs() - c0);
    }
    std::vector<double> ticks;
    // A step is a tick's time (24 ms), or the time to the next frame, where the frame
    // between the request and the first tick is its own step (the pulse of 60 frames a
    // second brings one before the first tick, which comes 24 ms after the request).
    auto step = [&](bool toNextFrame) {
      betweenFrames();  // what downloads bring runs in the frame, timed
      const rt::Renderer::Work w0 = rt::Renderer::work();
      auto t0 = Clock::now();
      const double c0 = threadCpuMs();
      if (toNextFrame) b.rt().stepFrame();
      else b.rt().advance(vela::VLFlipper::TICK_MS);
      auto t1 = Clock::now();
      b.draw();
      ticks.push_back(msSince(t0));
      cpuFrames.push_back(threadCpuMs() - c0);
      const rt::Renderer::Work w1 = rt::Renderer::work();
      spent.push_back({ticks.back(), msSince(t1), turn, int(ticks.size()) - 1, w1.layers - w0.layers, w1.pixels - w0.pixels});
    };
    step(true);
    for (int f = 0; f < 600 && vela::VLFlipper::instance().isFlip(); ++f) step(false);
    // The frames after the turn (the new page shown, its neighbour loading) belong to it too.
    for (int f = 0; f < 3; ++f) step(false);
    if (ticks.size() > 1) {
      befores.push_back(ticks[0]);
      firsts.push_back(ticks[1]);
      lasts.push_back(*std::max_element(ticks.end() - 4, ticks.end()));
      frames.insert(frames.end(), ticks.begin(), ticks.end());
    }
    showCurrent(b);  // the new current page with its pictures, before the next turn
  }
  if (frames.empty()) {
    std::printf("  one page-turn frame: FAILED (no turn ran)\n");
    return 1;
  }
  std::printf("  one page-turn frame: %s (aim: <= 4 ms)\n", spread(frames).c_str());
  std::printf("  its CPU on the loop thread: %s\n", spread(cpuFrames).c_str());
  std::printf("  frames over 4 ms of CPU: %zu of %zu\n",
              static_cast<std::size_t>(std::count_if(cpuFrames.begin(), cpuFrames.end(), [](double ms) { return ms > 4; })),
              cpuFrames.size());
  std::printf("  the frame before a turn's first tick: %.2f ms slowest; its first tick's frame: %.2f ms slowest; "
              "last frames of a turn: %.2f ms slowest\n",
              *std::max_element(befores.begin(), befores.end()), *std::max_element(firsts.begin(), firsts.end()),
              *std::max_element(lasts.begin(), lasts.end()));
  std::printf("  the turn's request (before its first tick): %.2f ms median, %.2f ms slowest, %.2f ms of CPU slowest\n",
              [&] { auto v = requests; std::sort(v.begin(), v.end()); return v[v.size() / 2]; }(),
              *std::max_element(requests.begin(), requests.end()), *std::max_element(requestCpu.begin(), requestCpu.end()));
  std::sort(spent.begin(), spent.end(), [](const Frame& a, const Frame& c) { return a.ms > c.ms; });
  std::uint64_t layers = 0, pixels = 0;
  for (const Frame& f : spent) {
    layers += f.layers;
    pixels += f.pixels;
  }
  std::printf("  layers drawn in all turn frames: %llu, %.2f Mpx\n", static_cast<unsigned long long>(layers),
              double(pixels) / 1e6);
  for (std::size_t i = 0; i < std::min<std::size_t>(5, spent.size()); ++i)
    std::printf("    slow frame: %.2f ms (%.2f drawing), turn %d tick %d, %llu layers drawn, %.2f Mpx\n", spent[i].ms,
                spent[i].drawMs, spent[i].turn, spent[i].tick, static_cast<unsigned long long>(spent[i].layers), double(spent[i].pixels) / 1e6);
  return 0;
#endif
}
