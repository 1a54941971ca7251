// The application on the desktop host, under its own Xvfb, against the sample service: WebKit
// shows the pages, clicks come through the X server (xdotool), dialogs are GTK's.
#include "app/desktop/DesktopRunner.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/DI_Razudiza.h"
#include "rt/core/Runtime.h"
#include "rt/desktop/DesktopHost.h"
#include "rt/desktop/DesktopWindow.h"
#include "rt/desktop/GtkDialogs.h"
#include "rt/desktop/GtkWebView.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/XvfbEnvironment.h"

namespace {

class DesktopRunnerTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!parlo::test::XvfbEnvironment::ready()) GTEST_SKIP() << "no X server (Xvfb) could be started";
    server = std::make_unique<parlo::test::SampleServer>();
    app::DesktopOptions o;
    o.host = server->service().baseUrl();
    o.profile.language = "en";
    o.profile.version = "2.3.1";
    o.profile.screenWidth = 800;
    o.profile.screenHeight = 600;
    o.permissionNotice = false;
    o.appDir = parlo::test::tempDir("appdir");
    o.storageDir = parlo::test::tempDir("storage");
    runner = std::make_unique<app::DesktopRunner>(o, log);
    runner->start();
    ASSERT_TRUE(until([&] { return runner->application().preinited() && runner->application().webviewShown(); }, 30000))
        << log.str();
    ASSERT_TRUE(until([&] { return view().location().find("/index.asp") != std::string::npos && !view().loading() &&
                             !view().title().empty(); }, 30000))
        << view().location() << "\n" << log.str();
  }
  void TearDown() override {
    runner.reset();
    rt::FileSystem::setApplicationDirectory({});
    rt::FileSystem::setApplicationStorageDirectory({});
    server.reset();
  }

  // Runs the loop until pred holds; pred is asked every 50 ms so that a costly one (a
  // screenshot) leaves the loop free for the web process's messages in between.
  bool until(const std::function<bool()>& pred, int ms = 15000) {
    gint64 next = 0;
    bool held = false;
    window().runUntil([&] {
      if (g_get_monotonic_time() < next) return false;
      next = g_get_monotonic_time() + 50000;
      return held = pred();
    }, ms);
    return held || pred();
  }
  rt::DesktopWindow& window() { return runner->host().window(); }
  rt::GtkWebView& view() { return runner->view(false); }

  // A script's result in the main page, as text.
  std::string eval(const std::string& script) {
    // The answer may come after the wait gave up: both sides share it.
    auto answer = std::make_shared<std::optional<std::string>>();
    view().evaluateForResult(script, [answer](const std::string& r) { *answer = r; });
    until([&] { return answer->has_value(); }, 10000);
    return answer->value_or("");
  }
  std::string out() { return eval("document.getElementById('out').textContent"); }

  // Clicks the page's link whose href holds what, through the X server at its place on screen.
  void clickLink(const std::string& what) {
    std::string rect = eval("(function(){var r=document.querySelector('a[href*=\"" + what +
                            "\"]').getBoundingClientRect();return Math.round(r.left+8)+' '+Math.round(r.top+r.height/2);})()");
    std::istringstream in(rect);
    int x = 0, y = 0;
    ASSERT_TRUE(in >> x >> y) << rect;
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(window().widget()), &ox, &oy);
    rt::Rectangle a = window().nativeAllocation(GTK_WIDGET(view().webKitView()));
    std::string sx = std::to_string(ox + int(a.x) + x), sy = std::to_string(oy + int(a.y) + y);
    const char* argv[] = {PARLO_XDOTOOL, "mousemove", sx.c_str(), sy.c_str(), "click", "1", nullptr};
    GPid pid = 0;
    ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                              &pid, nullptr));
    bool exited = false;
    g_child_watch_add(pid, [](GPid p, gint, gpointer flag) {
      *static_cast<bool*>(flag) = true;
      g_spawn_close_pid(p);
    }, &exited);
    ASSERT_TRUE(until([&] { return exited; }, 10000));
  }

  // Pixels of the window's screenshot inside a window rectangle that match pred.
  int countPixels(const rt::Rectangle& r, const std::function<bool(std::uint32_t)>& pred) {
    auto shot = window().screenshot();
    if (!shot) return -1;
    int n = 0;
    for (int y = int(r.y); y < int(r.y + r.height) && y < shot->height(); ++y)
      for (int x = int(r.x); x < int(r.x + r.width) && x < shot->width(); ++x)
        if (pred(shot->getPixel(x, y))) ++n;
    return n;
  }

  std::ostringstream log;
  std::unique_ptr<parlo::test::SampleServer> server;
  std::unique_ptr<app::DesktopRunner> runner;
};

bool dark(std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) < 80 && ((rgb >> 8) & 0xFF) < 80 && (rgb & 0xFF) < 80; }
bool red(std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) < 40 && (rgb & 0xFF) < 40; }

TEST_F(DesktopRunnerTest, IndexPageIsShownByWebKitAtTheViewport) {
  EXPECT_EQ(view().title(), "Parlo");
  // The web view sits at its viewport (stage pixels are window pixels at scale 1).
  ASSERT_TRUE(view().viewPort());
  rt::Rectangle vp = *view().viewPort();
  rt::Rectangle a = window().nativeAllocation(GTK_WIDGET(view().webKitView()));
  EXPECT_NEAR(a.x, vp.x, 1);
  EXPECT_NEAR(a.y, vp.y, 1);
  EXPECT_NEAR(a.width, vp.width, 1);
  EXPECT_NEAR(a.height, vp.height, 1);
  // The page's text reaches the screen...
  EXPECT_TRUE(until([&] { return countPixels(a, dark) > 200; }, 10000));
  // ... and it is WebKit's: the page's own script paints it red, and the screen follows.
  eval("document.body.style.background='rgb(255,0,0)'; 1");
  EXPECT_TRUE(until([&] { return countPixels(a, red) > int(a.width * a.height / 2); }, 10000));
  // Outside the view the stage shows through: no page red there.
  rt::Rectangle above(0, 0, window().nativeAllocation(GTK_WIDGET(view().webKitView())).width, a.y);
  if (above.height > 0) {
    EXPECT_EQ(countPixels(above, red), 0);
  }
}

TEST_F(DesktopRunnerTest, ClickedCommandLinkIsAnsweredInThePage) {
  const std::string before = view().location();
  clickLink("getappver");
  EXPECT_TRUE(until([&] { return out() == "version 2.3.1"; }, 10000)) << out() << "\n" << log.str();
  // The command was cancelled as a navigation: the page stayed.
  EXPECT_EQ(view().location(), before);
}

TEST_F(DesktopRunnerTest, AFrameInsideTheServicePageIssuesNoCommand) {
  // Another site's page, framed by the service's page, navigates itself to a
  // command URL of the service.
  const std::string dir = parlo::test::tempDir("frame");
  const std::string svc = server->service().baseUrl();
  {
    std::ofstream out(dir + "/frame.html");
    out << "<html><body>ad<script>\n"
           "var svc = '" << svc << "';\n"
           "location.href = svc + '/2mgr/setdata/?data=' + encodeURIComponent('{\"nickname\":\"framed\"}');\n"
           "</script></body></html>\n";
  }
  parlo::service::ServiceOptions o;
  o.root = dir;
  parlo::test::SampleServer third(o);
  const std::string before = view().location();
  eval("var f = document.createElement('iframe'); f.src = '" + third.url("/frame.html") +
       "'; document.body.appendChild(f); 1");
  EXPECT_TRUE(until([&] {
    const std::string l = log.str();
    return l.find("refused command setdata (not from the main frame") != std::string::npos;
  }, 15000)) << log.str();
  EXPECT_EQ(log.str().find("command setdata {"), std::string::npos) << log.str();
  EXPECT_EQ(view().location(), before);
  // The page's own script still sends commands.
  eval("location.href = '/2mgr/getappver/?data=' + encodeURIComponent('{\"refunc\":\"onVer\"}'); 1");
  EXPECT_TRUE(until([&] { return out() == "version 2.3.1"; }, 10000)) << out() << "\n" << log.str();
}

TEST_F(DesktopRunnerTest, AlertIsAnsweredThroughAGtkDialog) {
  clickLink("2mgr/alert");
  ASSERT_TRUE(until([&] { return !runner->host().dialogs().openDialogs().empty(); }, 10000)) << log.str();
  GtkWidget* d = runner->host().dialogs().openDialogs().front();
  GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(d), 0);
  ASSERT_NE(ok, nullptr);
  gtk_button_clicked(GTK_BUTTON(ok));
  EXPECT_TRUE(until([&] { return out() == "alert closed hello world"; }, 10000)) << out() << "\n" << log.str();
  EXPECT_TRUE(runner->host().dialogs().openDialogs().empty());
}

TEST_F(DesktopRunnerTest, WebViewFollowsTheResizedWindow) {
  const rt::Rectangle before = *view().viewPort();
  window().resize(1000, 700);
  rt::Stage& stage = runner->runtime().stage();
  ASSERT_TRUE(until([&] { return stage.stageWidth() == 1000 && stage.stageHeight() == 700; }, 10000))
      << stage.stageWidth() << "x" << stage.stageHeight();
  ASSERT_TRUE(until([&] {
    auto vp = view().viewPort();
    rt::Rectangle a = window().nativeAllocation(GTK_WIDGET(view().webKitView()));
    return vp && vp->width != before.width && std::abs(a.width - vp->width) <= 1 && std::abs(a.height - vp->height) <= 1 &&
           std::abs(a.x - vp->x) <= 1 && std::abs(a.y - vp->y) <= 1;
  }, 10000)) << view().viewPort()->width << " was " << before.width;
}

}  // namespace
