// Pages set against a web browser: the sample book's first page (its page document in sample/,
// by hand as HTML and CSS with the same texts, pictures and styles in
// bench/data/sample_first_page) and a richer lesson page with both forms in
// bench/data/first_page. Both are served by the sample service in-process, and each form is
// opened by a fresh process that downloads it with its pictures, lays it out and writes its
// pixels to a PNG:
//  - ours: this program again (`--draw`), the engine's page drawn headless;
//  - Chromium: `chromium --headless --screenshot`.
// Reported for each (medians of a few runs after one to warm the disk caches): the time from the
// start of the process to its pixels written, its CPU time, the peak memory of its process tree
// (proportional set size, sampled from /proc every 20 ms, so pages shared between a browser's
// processes count once) and the peak resident size of the process itself (read at its exit);
// then the ratios. Without Chromium only our figures are printed. Ours
// is also timed inside one process, from the page document's download to the drawn bitmap.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "bench/PageBench.h"
#include "vela/engine/loader/VLImgLoader.h"

extern char** environ;

namespace {

using parlo::bench::Clock;
using parlo::bench::msSince;
using parlo::bench::PageBench;

constexpr int kRuns = 5;

// Loads the page document at `url` (its pictures under `base`), draws it and writes `png`.
// Returns the milliseconds from the download's start to the drawn bitmap; negative on failure.
double drawPage(PageBench& b, const std::string& url, const std::string& base, const std::string& png) {
  auto t0 = Clock::now();
  b.setBaseURL(base);
  auto doc = b.fetch(url);
  if (!doc) return -1;
  auto page = b.make(*doc);
  bool ok = page && b.layOut(page);
  if (ok) b.draw();
  double ms = msSince(t0);
  if (ok && !png.empty()) ok = b.writePng(png);
  b.close(page);
  return ok ? ms : -1;
}

// --- processes and their memory -------------------------------------------------------------

// Proportional set size of one process in kB (its resident size when that is not readable).
long pssKB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (f >> key) {
    if (key == "Pss:" && (f >> value)) return value;
    f.ignore(4096, '\n');
  }
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The process and all its descendants, from the children lists of their threads (no pass over
// every process of the machine).
std::vector<pid_t> processTree(pid_t root) {
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(tree[i]) + "/task", ec)) {
      std::ifstream children(task.path() / "children");
      pid_t child = 0;
      while (children >> child)
        if (std::find(tree.begin(), tree.end(), child) == tree.end()) tree.push_back(child);
    }
  }
  return tree;
}

struct RunResult {
  bool ok = false;
  double ms = 0;      // start of the process to its exit
  double cpuMs = 0;   // CPU time of the process and the children it waited for
  double peakMB = 0;  // peak proportional set size of its process tree, sampled
  double hwmMB = 0;   // peak resident size of the process itself, read at its exit
};

constexpr auto kSamplePeriod = std::chrono::milliseconds(20);

// Runs a program to its end with its output discarded. The exit is waited for (the time is
// exact); another thread samples the tree's memory meanwhile, seldom enough not to slow it.
RunResult run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  RunResult r;
  auto t0 = Clock::now();
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return r;
  std::mutex m;
  std::condition_variable cv;
  bool exited = false;
  long peakKB = 0;
  std::thread sampler([&] {
    std::unique_lock lock(m);
    while (!cv.wait_for(lock, kSamplePeriod, [&] { return exited; })) {
      lock.unlock();
      long sum = 0;
      for (pid_t p : processTree(pid)) sum += pssKB(p);
      lock.lock();
      if (!exited) peakKB = std::max(peakKB, sum);  // a pass that overlapped the exit reads less
    }
  });
  int status = 0;
  rusage usage{};
  pid_t done;
  while ((done = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
  }
  r.ms = msSince(t0);
  {
    std::lock_guard lock(m);
    exited = true;
  }
  cv.notify_one();
  sampler.join();
  if (done != pid) return r;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  r.hwmMB = double(usage.ru_maxrss) / 1024.0;
  // A process too short to be sampled: its own peak resident size.
  r.peakMB = peakKB > 0 ? double(peakKB) / 1024.0 : r.hwmMB;
  return r;
}

// One warm-up run, then the medians of kRuns runs; not ok when any run failed or the PNG was
// not written.
RunResult measure(const std::vector<std::string>& args, const std::string& png) {
  std::vector<RunResult> runs;
  for (int i = 0; i <= kRuns; ++i) {
    std::filesystem::remove(png);
    RunResult r = run(args);
    if (!r.ok || !std::filesystem::exists(png)) return {};
    if (i > 0) runs.push_back(r);
  }
  auto median = [&](auto field) {
    std::vector<double> v;
    for (auto& r : runs) v.push_back(r.*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {true, median(&RunResult::ms), median(&RunResult::cpuMs), median(&RunResult::peakMB),
          median(&RunResult::hwmMB)};
}

std::string chromium() {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/"})
    for (const char* name : {"chromium", "chromium-browser"})
      if (access((std::string(dir) + name).c_str(), X_OK) == 0) return std::string(dir) + name;
  return "";
}

std::string selfPath() { return std::filesystem::read_symlink("/proc/self/exe"); }

// A page set against the browser: the source folders served under `served`, the page document
// and the HTML file there, and the size of the browser's window.
struct PageCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> folders;  // source folder -> served path
  const char* served;
  const char* document;  // under served
  const char* html;      // under served
  int width, height;
};

const PageCase kCases[] = {
    {"the sample book's first page (sample/content/item1/pages/p1.xml)",
     {{"sample/content/item1", "/sample"}, {"bench/data/sample_first_page", "/sample/pages"}},
     "/sample", "pages/p1.xml", "pages/page.html", 800, 600},
    {"a lesson page of texts, pictures and decorated boxes (bench/data/first_page)",
     {{"bench/data/first_page", "/lesson"}}, "/lesson", "page.xml", "page.html", 1024, 768},
};

void printFigures(const char* label, const RunResult& r) {
  std::printf("  %-46s %8.2f ms   CPU %7.2f ms   peak %7.1f MB (its main process %7.1f MB)\n", label, r.ms, r.cpuMs,
              r.peakMB, r.hwmMB);
}

// Prints the figures of one page; false when the engine failed on it.
bool compare(PageBench& b, const PageCase& c, const std::string& out, bool keep) {
  for (auto& [source, served] : c.folders) b.copyFolder(parlo::test::sourcePath(source), served);
  const std::string base = b.url(c.served), document = base + "/" + c.document;
  const std::string tag = std::string(c.served).substr(1);
  std::printf("%s, median of %d runs\n", c.name, kRuns);

  // Ours inside this process: the page from its download to its bitmap, pictures not cached.
  std::vector<double> inProcess;
  for (int i = 0; i <= kRuns; ++i) {
    vela::VLImgLoader::clearChahe();
    double ms = drawPage(b, document, base, "");
    if (ms < 0) {
      std::printf("  engine: could not load %s\n", document.c_str());
      return false;
    }
    if (i > 0) inProcess.push_back(ms);
  }
  std::sort(inProcess.begin(), inProcess.end());
  std::printf("  engine, in this process (download to bitmap):  %8.2f ms\n", inProcess[inProcess.size() / 2]);

  // The service answers the other processes from its own threads meanwhile.
  const std::string ourPng = out + "/" + tag + "-ours.png", webPng = out + "/" + tag + "-chromium.png";
  RunResult ours = measure({selfPath(), "--draw", document, base, ourPng}, ourPng);
  if (!ours.ok) {
    std::printf("  engine, own process: FAILED\n");
    return false;
  }
  printFigures("engine, own process (start to pixels):", ours);

  const std::string browser = chromium();
  if (browser.empty()) {
    std::printf("  Chromium: not installed (./setup.sh bench installs it); our figures only\n");
    return true;
  }
  const std::string profile = parlo::test::tempDir("bench-chromium-profile");
  RunResult web = measure({browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                           "--no-first-run", "--disable-extensions", "--user-data-dir=" + profile,
                           "--window-size=" + std::to_string(c.width) + "," + std::to_string(c.height),
                           "--screenshot=" + webPng, base + "/" + c.html},
                          webPng);
  if (!web.ok) {
    std::printf("  Chromium (%s): did not write its screenshot; our figures only\n", browser.c_str());
    return true;
  }
  printFigures("Chromium, headless (start to pixels):", web);
  std::printf("  ratio Chromium / engine:  time %.2f x   CPU %.2f x   peak memory %.2f x\n", web.ms / ours.ms,
              web.cpuMs / ours.cpuMs, web.peakMB / ours.peakMB);
  if (keep) std::printf("  pixels: %s, %s\n", ourPng.c_str(), webPng.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The drawing process: --draw PAGE_URL BASE_URL PNG.
  if (argc == 5 && std::string(argv[1]) == "--draw") {
    PageBench& b = PageBench::instance("", false);
    return drawPage(b, argv[2], argv[3], argv[4]) < 0 ? 1 : 0;
  }
  PageBench& b = PageBench::instance();
  // The pixels of each go to $PARLO_BENCH_OUT when set (to compare them by eye).
  const char* keep = std::getenv("PARLO_BENCH_OUT");
  const std::string out = keep ? keep : parlo::test::tempDir("bench-first-page");
  std::filesystem::create_directories(out);
  bool ok = true;
  for (const PageCase& c : kCases) {
    if (!std::filesystem::exists(parlo::test::sourcePath(c.folders.front().first))) {
      std::printf("%s: not in the source tree\n", c.name);
      continue;
    }
    ok = compare(b, c, out, keep != nullptr) && ok;
  }
  return ok ? 0 : 1;
}
