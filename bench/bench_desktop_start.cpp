// Start-up of the desktop application set beside a bare GTK window, on an X server of its own
// (Xvfb). Each is started as a fresh process while this program watches the screen:
//  - a bare GTK window (this program again, `--bare-gtk`): the time to its first pixels;
//  - parlo-desktop against the sample service (in-process): the time to its first pixels, to
//    the splash on screen, how long the splash is seen, and when the index page shows, from
//    the start and from the splash's removal.
// Aims: the splash within 500 ms of the start, seen for its whole hold (2000 ms), the index
// within 500 ms of the splash's removal. Medians of a few runs after one to warm the caches.
// `--program PATH` measures another build of the program (an earlier one, to compare);
// `--runs N` takes the medians of N runs (3 by default).
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/PageBench.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbServer.h"

// Last: Xlib's macros clash with names of ours.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using parlo::bench::Clock;
using parlo::bench::msSince;

constexpr unsigned long kSplashBlue = 0x47C2FF;  // the splash's background
constexpr int kWidth = 1024, kHeight = 768;      // the application's default stage

// --- the bare window ------------------------------------------------------------------------

int bareWindow(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(w), kWidth, kHeight);
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                     cairo_set_source_rgb(cr, 0x47 / 255.0, 0xC2 / 255.0, 0xFF / 255.0);
                     cairo_paint(cr);
                     return TRUE;
                   }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(w), area);
  gtk_widget_show_all(w);
  gtk_main();
  return 0;
}

// --- the X server and the screen ------------------------------------------------------------

// The pixels of the screen's top-left area (where an unmanaged window opens).
class ScreenWatch {
public:
  explicit ScreenWatch(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {}
  ~ScreenWatch() {
    if (m_display) XCloseDisplay(m_display);
  }
  bool ok() const { return m_display != nullptr; }
  // Counts of pixels in the area: all, of the given colour, dark (text), white.
  struct Counts {
    int all = 0, colour = 0, dark = 0, white = 0, black = 0;
  };
  Counts sample(unsigned long colour) {
    Counts c;
    XImage* img = XGetImage(m_display, DefaultRootWindow(m_display), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (!img) return c;
    for (int y = 0; y < kHeight; y += 8)
      for (int x = 0; x < kWidth; x += 8) {
        const unsigned long p = XGetPixel(img, x, y) & 0xFFFFFF;
        ++c.all;
        if (p == colour) ++c.colour;
        if (p == 0) ++c.black;
        if (p == 0xFFFFFF) ++c.white;
        const int lum = int(((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
        if (lum < 90 && p != 0) ++c.dark;
      }
    XDestroyImage(img);
    return c;
  }

private:
  Display* m_display;
};

pid_t spawn(const std::vector<std::string>& args, const std::string& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  env.push_back("DISPLAY=" + display);
  env.push_back("SDL_AUDIODRIVER=dummy");
  env.push_back("GDK_BACKEND=x11");
  env.push_back("NO_AT_BRIDGE=1");
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// Ends a started program and waits for it (and for the screen to be black again).
void end(pid_t pid, ScreenWatch& screen) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  auto t0 = Clock::now();
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (msSince(t0) > 5000) kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (ScreenWatch::Counts c = screen.sample(0); msSince(t0) < 10000 && c.black < c.all; c = screen.sample(0))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Watches the screen every few milliseconds until done says so or the time is out.
void watch(double timeoutMs, const std::function<bool(double ms)>& step) {
  auto t0 = Clock::now();
  while (msSince(t0) < timeoutMs) {
    if (step(msSince(t0))) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
}

struct AppRun {
  std::optional<double> firstPixels, splashShown, splashGone, indexShown;
};

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--bare-gtk") return bareWindow(argc, argv);
#ifndef PARLO_DESKTOP_PROGRAM
  std::printf("bench_desktop_start: the desktop application is not built\n");
  return 0;
#else
  // An X server with a black root window.
  parlo::test::XvfbServer xvfb("Xvfb", {"-br"});
  if (xvfb.display().empty()) {
    std::printf("bench_desktop_start: no X server (Xvfb) could be started\n");
    return 0;
  }
  ScreenWatch screen(xvfb.display());
  if (!screen.ok()) return 1;
  std::string program = PARLO_DESKTOP_PROGRAM;
  int runCount = 3;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--program") program = argv[i + 1];
    if (std::string(argv[i]) == "--runs") runCount = std::max(1, std::atoi(argv[i + 1]));
  }
  parlo::test::SampleServer server;
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();

  std::vector<double> bare;
  std::vector<AppRun> runs;
  for (int i = 0; i <= runCount; ++i) {
    // The bare window: its first pixels.
    const auto t0 = Clock::now();
    pid_t pid = spawn({self, "--bare-gtk"}, xvfb.display());
    std::optional<double> shown;
    watch(10000, [&](double) {
      if (screen.sample(kSplashBlue).colour > 0) shown = msSince(t0);
      return shown.has_value();
    });
    end(pid, screen);
    if (i > 0 && shown) bare.push_back(*shown);

    // The application.
    const std::string storage = parlo::test::tempDir("bench-desktop-start");
    const auto t1 = Clock::now();
    pid = spawn({program, "--host", server.service().baseUrl(), "--app-dir",
                 parlo::test::sourcePath("assets"), "--storage", storage, "--no-notice", "--lang=en"},
                xvfb.display());
    AppRun r;
    watch(20000, [&](double) {
      const ScreenWatch::Counts c = screen.sample(kSplashBlue);
      const double now = msSince(t1);
      if (!r.firstPixels && c.black < c.all) r.firstPixels = now;
      // The splash: the stage filled with its colour.
      if (!r.splashShown && c.colour > c.all / 2) r.splashShown = now;
      if (r.splashShown && !r.splashGone && c.colour < c.all / 2) r.splashGone = now;
      // The index page: mostly white, with its text.
      if (r.splashGone && !r.indexShown && c.white > c.all / 2 && c.dark > 10) r.indexShown = now;
      return r.indexShown.has_value();
    });
    end(pid, screen);
    std::filesystem::remove_all(storage);
    if (i > 0) runs.push_back(r);
  }

  auto figure = [&](const char* label, const std::function<std::optional<double>(const AppRun&)>& f, double aim,
                    bool atMost) {
    std::vector<double> v;
    for (const auto& r : runs)
      if (auto x = f(r)) v.push_back(*x);
    if (v.size() < runs.size()) {
      std::printf("  %-44s  not seen in %zu of %zu runs\n", label, runs.size() - v.size(), runs.size());
      return false;
    }
    const double m = median(v);
    const bool ok = aim <= 0 || (atMost ? m <= aim : m >= aim);
    std::printf("  %-44s %8.0f ms", label, m);
    if (aim > 0) std::printf("   (aim: %s %.0f ms) %s", atMost ? "at most" : "at least", aim, ok ? "ok" : "MISSED");
    std::printf("\n");
    return ok;
  };
  std::printf("desktop start-up of %s, medians of %d runs (after one to warm the caches):\n", program.c_str(), runCount);
  {
    // The machine's load when the runs ended: the figures are worth what it leaves them.
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    double one = 0, five = 0;
    if (f && std::fscanf(f, "%lf %lf", &one, &five) == 2)
      std::printf("  load average %.1f (1 min), %.1f (5 min) on %u processors\n", one, five,
                  std::thread::hardware_concurrency());
    if (f) std::fclose(f);
  }
  std::printf("  %-44s %8.0f ms\n", "bare GTK window: first pixels", median(bare));
  bool ok = true;
  ok = figure("parlo-desktop: first pixels", [](const AppRun& r) { return r.firstPixels; }, 0, true) && ok;
  ok = figure("parlo-desktop: splash on screen", [](const AppRun& r) { return r.splashShown; }, 500, true) && ok;
  ok = figure("parlo-desktop: splash seen for",
              [](const AppRun& r) -> std::optional<double> {
                if (!r.splashShown || !r.splashGone) return std::nullopt;
                return *r.splashGone - *r.splashShown;
              },
              2000, false) &&
       ok;
  ok = figure("parlo-desktop: index page after the splash",
              [](const AppRun& r) -> std::optional<double> {
                if (!r.splashGone || !r.indexShown) return std::nullopt;
                return *r.indexShown - *r.splashGone;
              },
              500, true) &&
       ok;
  ok = figure("parlo-desktop: index page from the start", [](const AppRun& r) { return r.indexShown; }, 0, true) && ok;
  if (!ok) std::printf("  (an aim was missed)\n");
  return 0;
#endif
}
