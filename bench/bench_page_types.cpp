// Each page type of the sample course opened cold, and the whole course walked:
//  - open: a one-page book of each page document of the course's books, from loadBookByURL to
//    its page drawn: the page document fetched, built, laid out with its pictures and drawn
//    (the process started and its fonts loaded before; the picture cache emptied between
//    opens); aim: under 50 ms each; the median of three opens;
//  - walk: the headless application (this build's tools/parlo) walking the course with the
//    demo's script against the sample service, as a child process: its peak resident memory
//    (aim: under 150 MB) and its run time.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "bench/BookBench.h"
#include "bench/PageBench.h"
#include "vela/engine/loader/VLFontLoader.h"
#include "vela/engine/loader/VLImgLoader.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using parlo::bench::Clock;
using parlo::bench::msSince;
using parlo::bench::PageBench;

struct PageType {
  std::string book, document, types;  // the course book, the page document, its activity types
};

// The pages of the course: every page entry of the study items' books.
std::vector<PageType> coursePages() {
  std::vector<PageType> out;
  for (const char* book : {"item1", "reading", "practice"}) {
    pugi::xml_document doc;
    if (!doc.load_file(parlo::test::sourcePath(std::string("sample/content/") + book + "/book.xml").c_str())) continue;
    const pugi::xml_node root = doc.document_element();
    for (pugi::xml_node e : root.children("page"))
      out.push_back({root.attribute("data-base-url").value(), e.attribute("data-base-url").value(),
                     e.attribute("activity_type").value()});
  }
  return out;
}

#ifdef PARLO_BENCH_BOOKS
// Opens a one-page book of the page cold: ms to its page drawn, or -1.
double openCold(PageBench& b, const PageType& p, int n) {
  const std::string path = "/pt/" + std::to_string(n) + ".xml";
  b.put(path, "<book data-base-url=\"" + b.url(p.book) + "\" activity_page_wdit=\"800\" activity_page_height=\"600\">"
                  "<page data-base-url=\"" + p.document + "\" activity_type='" + p.types + "'/></book>");
  vela::VLImgLoader::clearChahe();
  vela::Vela::instance().unload();
  const auto t0 = Clock::now();
  if (!parlo::bench::openBook(b, b.url(path)).empty()) return -1;
  if (!parlo::bench::showCurrent(b)) return -1;
  return msSince(t0);
}
#endif

// Runs a program to its end; its exit status, peak resident memory (MB) and run time (ms).
struct Run {
  int status = -1;
  double peakMB = 0, ms = 0;
};
Run runChild(std::vector<std::string> args, const std::string& out) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  Run r;
  pid_t pid = -1;
  const auto t0 = Clock::now();
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
    int st = 0;
    rusage use{};
    if (wait4(pid, &st, 0, &use) == pid) {
      r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      r.peakMB = double(use.ru_maxrss) / 1024.0;
    }
  }
  r.ms = msSince(t0);
  posix_spawn_file_actions_destroy(&fa);
  return r;
}

}  // namespace

int main() {
  PageBench& b = PageBench::instance();
  b.copyFolder(parlo::test::sourcePath("sample/content"), "/content");
  const std::vector<PageType> pages = coursePages();
  std::printf("page types of the sample course, each opened cold (aim: under 50 ms)\n");
#ifndef PARLO_BENCH_BOOKS
  std::printf("  not available (the engine has no view box yet)\n");
#else
  vela::VLFontLoader::embeded = true;
  vela::Vela::installHooks();
  b.stage().addChild(vela::Vela::vbox().shared());
  int n = 0;
  double worst = 0;
  for (const PageType& p : pages) {
    std::vector<double> t;
    for (int i = 0; i < 3; ++i) t.push_back(openCold(b, p, ++n));
    std::sort(t.begin(), t.end());
    worst = std::max(worst, t[1]);
    std::printf("  %-28s %-8s %7.1f ms%s\n", p.document.c_str(), p.types.c_str(), t[1],
                t[0] < 0 ? "  (did not open)" : t[1] >= 50 ? "  (over the aim)" : "");
  }
  std::printf("  slowest page type: %.1f ms\n", worst);
#endif

  // The whole walk, as tools/demo.sh runs it, in a child process.
  const std::string bin = PARLO_BINARY_DIR;
  const std::string work = (fs::temp_directory_path() / ("parlo-walk-" + std::to_string(::getpid()))).string();
  fs::create_directories(work);
  std::vector<std::string> service = {bin + "/tools/parlo_service", "--root", parlo::test::sourcePath("sample"),
                                      "--port", "0", "--db", work + "/service.db", "--stream-self"};
  int fds[2];
  if (::pipe(fds) != 0) return 1;
  std::vector<char*> argv;
  for (auto& a : service) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  pid_t servicePid = -1;
  const bool started = posix_spawn(&servicePid, argv[0], &fa, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  std::string line;
  char c;
  while (started && ::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(fds[0]);
  // Its first line names its address: "listening on http://127.0.0.1:PORT ...".
  const std::size_t at = line.find("listening on http://");
  const std::string host = at == std::string::npos ? "" : line.substr(at + 13, line.find(' ', at + 13) - (at + 13));
  if (host.empty()) {
    std::printf("the whole walk: not available (the sample service did not start)\n");
    return 0;
  }
  ::chdir(parlo::test::sourcePath("").c_str());  // the script's paths are the source tree's
  const Run walk = runChild({bin + "/tools/parlo", "--host", host, "--app-dir", parlo::test::sourcePath("assets"),
                             "--storage", work + "/storage", "--snapshots", work + "/shots", "--lang=en", "--script",
                             parlo::test::sourcePath("tools/demo.txt")},
                            work + "/walk.log");
  ::kill(servicePid, SIGTERM);
  ::waitpid(servicePid, nullptr, 0);
  std::printf("the whole walk of the course (tools/demo.txt, headless, on the manual clock): status %d, %.0f ms, "
              "peak resident memory %.1f MB (aim: under 150 MB)\n",
              walk.status, walk.ms, walk.peakMB);
  fs::remove_all(work);
  return 0;
}
