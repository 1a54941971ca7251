// Each page of the sample course's books opened cold, and the memory of the whole course walk.
//  - cold open: for every page document of the sample books (one per kind of page), a fresh
//    process starts the engine with its fonts, then opens a book of that one page from the
//    sample service in-process; the time runs from loadBookByURL (the page document not yet
//    fetched or built) to the page's first frame drawn with its pictures and clips; aim: under
//    50 ms; PARLO_BENCH_OUT=DIR keeps each frame as DIR/<book folder>-<entry>-first.png;
//  - the walk: the headless application runs the demo's script (the whole course, every page
//    read, answered where it can be and turned, the speaking pages spoken) against the sample
//    service; its peak resident memory; aim: under 150 MB.
// Usage: bench_page_types            both
//        bench_page_types --cold     only the cold opens
//        bench_page_types --page <book.xml> <entry index>   one cold open (what the first runs)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "bench/BookBench.h"
#include "bench/PageBench.h"
#include "tests/support/SampleServiceFixture.h"
#include "vela/engine/loader/VLActivityLoader.h"
#include "vela/engine/loader/VLFontLoader.h"

namespace fs = std::filesystem;

namespace {

using parlo::bench::Clock;
using parlo::bench::cpuMs;
using parlo::bench::msSince;
using parlo::bench::PageBench;

constexpr double kAimOpenMs = 50.0, kAimWalkMB = 150.0;
constexpr int kRuns = 3;  // processes per page: the median is reported

struct Entry {
  fs::path book;
  int index = 0;
  std::string page, types;
};

// The pages of the sample books, each page document once, in book order.
std::vector<Entry> samplePages() {
  const fs::path content = parlo::test::sourcePath("sample/content");
  std::vector<fs::path> books;
  for (auto& d : fs::directory_iterator(content))
    if (fs::is_regular_file(d.path() / "book.xml")) books.push_back(d.path() / "book.xml");
  std::sort(books.begin(), books.end());
  std::vector<Entry> out;
  std::vector<fs::path> seen;
  for (const fs::path& book : books) {
    pugi::xml_document doc;
    if (!doc.load_file(book.c_str())) continue;
    auto root = doc.document_element();
    const std::string base = root.attribute("data-base-url").value();
    const fs::path folder = base.empty() ? book.parent_path()
                            : base.front() == '/' ? content.parent_path() / base.substr(1)
                                                  : book.parent_path() / base;
    int i = 0;
    for (auto page : root.children("page")) {
      const fs::path file = fs::weakly_canonical(folder / page.attribute("data-base-url").value());
      if (std::find(seen.begin(), seen.end(), file) == seen.end() && fs::is_regular_file(file)) {
        seen.push_back(file);
        out.push_back({book, i, page.attribute("data-base-url").value(), page.attribute("activity_type").value()});
      }
      ++i;
    }
  }
  return out;
}

// One cold open in this process: prints "open <ms>" or "failed <why>".
int coldOpen(const fs::path& bookFile, int index) {
  const fs::path sample = parlo::test::sourcePath("sample");
  PageBench& b = PageBench::instance();
  vela::VLConfig::isPartialLoad = true;
  vela::VLFontLoader::embeded = true;
  vela::Vela::installHooks();
  b.stage().addChild(vela::Vela::vbox().shared());
  b.copyFolder((sample / "content").string(), "/content");
  // Fonts loaded: a text in both scripts laid out and drawn once, as the application has done
  // before any page is asked for (the font configuration read, the faces opened).
  {
    const char* warm = "<pages xmlns:zeto=\"http://parlo.local/vela/\"><zeto:page data-activity='{\"activity_type\":\"nm\"}' "
                       "style=\"width:200px;height:100px\">"
                       "<div style=\"width:200px;height:100px;font-size:20px\">Hello 안녕하세요 <b>bold 굵게</b></div>"
                       "</zeto:page></pages>";
    std::string error;
    auto page = b.make(warm, &error);
    // Without it every open would be timed with the fonts' first loading.
    if (!page || !b.layOut(page)) return std::printf("failed the fonts' page does not open (%s)\n", error.c_str()), 1;
    b.draw();
    b.close(page);
    // The open draws the whole stage, as the application's first frame does.
    b.fitTo(rt::Rectangle(0, 0, PageBench::WIDTH, PageBench::HEIGHT));
  }

  // The one-page book: the sample book's settings, its bases made absolute, the one entry.
  pugi::xml_document doc;
  if (!doc.load_file(bookFile.c_str())) return std::printf("failed cannot read %s\n", bookFile.c_str()), 1;
  auto root = doc.document_element();
  const std::string rel = "/" + fs::relative(bookFile.parent_path(), sample).string();
  for (const char* key : {"data-base-url", "data-common-url"}) {
    auto a = root.attribute(key);
    const std::string v = a.value();
    const std::string path = v.empty() ? rel : v.front() == '/' ? v : rel + "/" + v;
    if (a || std::strcmp(key, "data-base-url") == 0) (a ? a : root.append_attribute(key)).set_value(b.url(path).c_str());
  }
  int i = 0;
  for (auto page = root.child("page"); page;) {
    auto next = page.next_sibling("page");
    if (i++ != index) root.remove_child(page);
    page = next;
  }
  std::ostringstream text;
  doc.save(text);
  b.put("/cold/book.xml", text.str());

  auto t0 = Clock::now();
  const double cpu0 = cpuMs();
  const std::string error = parlo::bench::openBook(b, b.url("/cold/book.xml"));
  if (!error.empty()) return std::printf("failed the book loader answers \"%s\"\n", error.c_str()), 1;
  auto& vbox = vela::Vela::vbox();
  if (vbox.bodys().empty()) return std::printf("failed the book has no slots\n"), 1;
  vbox.setCurBody(vbox.bodys().front().get());
  vbox.gotoPage(1);
  if (!parlo::bench::showCurrent(b)) return std::printf("failed the page did not show within 10 s\n"), 1;
  std::printf("open %.3f cpu %.3f frames %llu\n", msSince(t0), cpuMs() - cpu0,
              static_cast<unsigned long long>(parlo::bench::g_frames));
  // PARLO_BENCH_OUT=DIR keeps the frame, named by the book's folder and the page's entry.
  if (const char* out = std::getenv("PARLO_BENCH_OUT")) {
    const std::string base = std::string(out) + "/" + bookFile.parent_path().filename().string() + "-" + std::to_string(index);
    b.writePng(base + "-first.png");
  }
  // Measured: the process ends here, as a killed application would, without tearing the engine
  // down (its media threads may still be starting).
  std::fflush(stdout);
  std::_Exit(0);
}

// Runs a program to its end; its standard output, and its peak resident memory in MB.
struct Run {
  int status = -1;
  std::string out;
  double peakMB = 0;
};
Run run(const std::vector<std::string>& argv) {
  Run r;
  int pipefd[2];
  if (pipe(pipefd) != 0) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    close(pipefd[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipefd[1]);
  char buf[4096];
  for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) r.out.append(buf, std::size_t(n));
  close(pipefd[0]);
  rusage u{};
  int status = 0;
  wait4(pid, &status, 0, &u);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.peakMB = double(u.ru_maxrss) / 1024.0;
  return r;
}

int coldOpens(const std::string& self) {
  std::printf("each page of the sample books opened cold (median of %d processes; aim: < %.0f ms)\n", kRuns,
              kAimOpenMs);
  int over = 0, failed = 0;
  double slowest = 0;
  for (const Entry& e : samplePages()) {
    std::vector<double> ms, cpu;
    std::string why;
    for (int k = 0; k < kRuns; ++k) {
      Run r = run({self, "--page", e.book.string(), std::to_string(e.index)});
      double v = 0, c = 0;
      if (r.status == 0 && std::sscanf(r.out.c_str(), "open %lf cpu %lf", &v, &c) == 2) {
        ms.push_back(v);
        cpu.push_back(c);
      } else {
        why = r.out.empty() ? "exit " + std::to_string(r.status) : r.out.substr(0, r.out.find('\n'));
        break;
      }
    }
    const std::string name = fs::relative(e.book.parent_path(), parlo::test::sourcePath("sample/content")).string() +
                             ": " + e.page + " " + e.types;
    if (ms.size() < std::size_t(kRuns)) {
      std::printf("  %-58s FAILED (%s)\n", name.c_str(), why.c_str());
      ++failed;
      continue;
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    const double median = ms[ms.size() / 2];
    slowest = std::max(slowest, median);
    if (median >= kAimOpenMs) ++over;
    std::printf("  %-58s %7.2f ms (%6.2f ms of CPU)%s\n", name.c_str(), median, cpu[cpu.size() / 2],
                median >= kAimOpenMs ? "  (over the aim)" : "");
  }
  std::printf("  slowest page: %.2f ms; %d over the aim, %d failed\n", slowest, over, failed);
  return failed ? 1 : 0;
}

// The headless application walks the demo's script against the sample service (served from
// this process).
int walk() {
  const fs::path src = parlo::test::sourcePath("");
  const std::string work = parlo::test::tempDir("bench-walk");
  parlo::service::ServiceOptions o;
  o.root = (src / "sample").string();
  o.streamFromSelf = true;
  parlo::test::SampleServer service(o);
  const std::string host = service.service().baseUrl();
  if (::system((src / "tools/make_sample_media.sh").string().append(" >/dev/null").c_str()) != 0)
    std::printf("  (the sample media could not be made)\n");
  // The script names the learner's recordings relative to the source tree.
  if (chdir(src.c_str()) != 0) return 1;
  auto t0 = Clock::now();
  Run r = run({PARLO_RUNNER_PROGRAM, "--host", host, "--app-dir", (src / "assets").string(), "--storage",
               work + "/storage", "--snapshots", work + "/snapshots", "--lang=en", "--script",
               (src / "tools/demo.txt").string()});
  const double seconds = msSince(t0) / 1000.0;
  fs::remove_all(work);
  if (r.status != 0) {
    std::printf("the course walk: FAILED (the script ended with status %d)\n", r.status);
    return 1;
  }
  std::printf("the course walk (tools/demo.txt, headless, %.1f s): peak memory of the engine process %.1f MB "
              "(aim: < %.0f MB)\n",
              seconds, r.peakMB, kAimWalkMB);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--page") == 0) return coldOpen(argv[2], std::atoi(argv[3]));
  const std::string self = fs::canonical("/proc/self/exe").string();
  int status = coldOpens(self);
  if (!(argc == 2 && std::strcmp(argv[1], "--cold") == 0)) status |= walk();
  return status;
}
