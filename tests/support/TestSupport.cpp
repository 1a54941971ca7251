/*
 * Gives tests scratch folders, measurements of cost and a wait for background media work. Scratch
 * folders collect in one mutex-guarded list, whose destructor deletes them. The media wait
 * alternates between waiting for the worker and running posted continuations until neither leaves
 * work.
 */
#include "tests/support/TestSupport.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "rt/sound/MediaWorker.h"

namespace parlo::test {

std::string sourcePath(const std::string& relative) {
  const char* env = std::getenv("PARLO_SOURCE_DIR");
  std::string base = env && *env ? env : PARLO_SOURCE_DIR;
  return base + "/" + relative;
}

namespace {
struct TempDirs {
  std::mutex mutex;
  std::vector<std::string> dirs;
  ~TempDirs() {
    std::error_code ec;
    for (auto& d : dirs) std::filesystem::remove_all(d, ec);
  }
};
// The function-local static is destroyed at normal exit, and only then are the folders removed.
TempDirs& tempDirs() {
  static TempDirs t;
  return t;
}
}  // namespace

std::int64_t peakMemory() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // Linux reports ru_maxrss in kilobytes.
  return static_cast<std::int64_t>(u.ru_maxrss) * 1024;
}

std::string tempDir(const std::string& tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("parlo-" + tag + "-XXXXXX")).string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated copy.
  buf.push_back('\0');
  char* made = mkdtemp(buf.data());
  std::string dir = made ? made : pattern;
  std::lock_guard<std::mutex> lock(tempDirs().mutex);
  tempDirs().dirs.push_back(dir);
  return dir;
}

bool settleMedia(rt::Runtime& runtime, int timeoutMs) {
  auto& worker = rt::MediaWorker::of(runtime);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // One deadline covers all rounds, so each wait gets only the time left.
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0 || !runtime.waitFor([&] { return worker.idle(); }, left)) return false;
    // A continuation may have been posted as the worker went idle, or may submit more work.
    if (runtime.runPosted() == 0 && worker.idle()) return true;
  }
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void expectLinearCost(const std::function<double(int)>& run, int warm, int small, int large, int rounds,
                      double factor) {
  run(warm);  // warms the allocator and the caches
  double least[2] = {1e300, 1e300};
  for (int round = 0; round < rounds; ++round) {
    least[0] = std::min(least[0], run(small));
    least[1] = std::min(least[1], run(large));
  }
  // With 5000 and 20000 items, linear growth gives a ratio near 4 and quadratic growth one near
  // 16, so a factor of 8 tells them apart.
  EXPECT_LT(least[1], least[0] * factor) << small << " items: " << least[0] << ", " << large << " items: " << least[1];
}

}  // namespace parlo::test
