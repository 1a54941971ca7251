// The application on the desktop host, under its own Xvfb, against the sample service: WebKit
// shows the pages, clicks come through the X server (xdotool), dialogs are GTK's.
#include "app/desktop/DesktopRunner.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include "app/DI_Razudiza.h"
#include "app/s/ZButton.h"
#include "app/s/ZLabel.h"
#include "app/views/MainView.h"
#include "rt/core/Runtime.h"
#include "rt/desktop/DesktopHost.h"
#include "rt/desktop/DesktopWindow.h"
#include "rt/desktop/GtkDialogs.h"
#include "app/mobile/AlertView.h"
#include "rt/desktop/GtkWebView.h"
#include "rt/display/Stage.h"
#include "rt/core/Trace.h"
#include "rt/image/ImageCodec.h"
#include "rt/mic/Microphone.h"
#include "rt/mic/WavFileMicSource.h"
#include "vela/engine/VLViewBox.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#include "rt/files/FileSystem.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/XvfbEnvironment.h"
#include "vela/engine/Vela.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/activity/VLActivityText.h"
#include "vela/engine/element/activity/VLMCard.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/activity/VLStartStopBtn.h"
#include "vela/engine/element/activity/VLTalkBox.h"
#include "vela/engine/element/activity/VLTalkScript.h"
#include "vela/widgets/progressbar/ZETOPROGRESS.h"

// Last: Xlib's macros (None, Status...) clash with names of ours.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace {

class DesktopRunnerTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!parlo::test::XvfbEnvironment::ready()) GTEST_SKIP() << "no X server (Xvfb) could be started";
    server = std::make_unique<parlo::test::SampleServer>(serviceOptions());
    app::DesktopOptions o;
    o.host = server->service().baseUrl();
    o.profile.language = "en";
    o.profile.version = "2.3.1";
    o.profile.screenWidth = 800;
    o.profile.screenHeight = 600;
    o.permissionNotice = false;
    o.appDir = appDir();
    o.storageDir = parlo::test::tempDir("storage");
    runner = std::make_unique<app::DesktopRunner>(o, log);
    runner->start();
    ASSERT_TRUE(until([&] { return runner->application().preinited() && runner->application().webviewShown(); }, 30000))
        << log.str();
    ASSERT_TRUE(until([&] { return view().location().find("/index.asp") != std::string::npos && !view().loading() &&
                             !view().title().empty(); }, 30000))
        << view().location() << "\n" << log.str();
  }
  // The application's packaged data: none but what a test gives.
  virtual std::string appDir() { return parlo::test::tempDir("appdir"); }
  virtual parlo::service::ServiceOptions serviceOptions() { return {}; }
  void TearDown() override {
    runner.reset();
    rt::FileSystem::setApplicationDirectory({});
    rt::FileSystem::setApplicationStorageDirectory({});
    server.reset();
  }

  // Runs the loop until pred holds, asking it every 50 ms (a screenshot at a time).
  bool until(const std::function<bool()>& pred, int ms = 15000) { return parlo::test::untilOnWindow(window(), pred, ms); }
  rt::DesktopWindow& window() { return runner->host().window(); }
  rt::GtkWebView& view() { return runner->view(false); }

  // A script's result, as text, in the main page (eval) or in a given web view's page.
  std::string eval(const std::string& script) { return evalIn(view(), script); }
  std::string evalIn(rt::GtkWebView& v, const std::string& script) {
    // The answer may come after the wait gave up: both sides share it.
    auto answer = std::make_shared<std::optional<std::string>>();
    v.evaluateForResult(script, [answer](const std::string& r) { *answer = r; });
    until([&] { return answer->has_value(); }, 10000);
    return answer->value_or("");
  }
  std::string out() { return eval("document.getElementById('out').textContent"); }

  // Clicks the main page's link whose href holds what, through the X server at its place on screen.
  void clickLink(const std::string& what) {
    clickInPage(view(), "(function(){var r=document.querySelector('a[href*=\"" + what +
                        "\"]');r.scrollIntoView({block:'center'});r=r.getBoundingClientRect();return Math.round(r.left+8)+' '+Math.round(r.top+r.height/2);})()");
  }
  // Clicks through the X server at the point of a web view's page that a script of the page
  // answers ("x y", from the view's top left).
  void clickInPage(rt::GtkWebView& v, const std::string& placeScript) {
    const std::string place = evalIn(v, placeScript);
    std::istringstream in(place);
    int x = 0, y = 0;
    ASSERT_TRUE(in >> x >> y) << place;
    const rt::Rectangle a = window().nativeAllocation(GTK_WIDGET(v.webKitView()));
    pointerTo(a.x + x, a.y + y);
    xdotool({"click", "1"});
  }

  // Runs xdotool with these arguments and waits for it: input through the X server.
  void xdotool(std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>(PARLO_XDOTOOL)};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    GPid pid = 0;
    ASSERT_TRUE(g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                              nullptr));
    // The flag outlives a wait that gives up: the watch may still fire after it.
    auto exited = new std::shared_ptr<bool>(std::make_shared<bool>(false));
    std::shared_ptr<bool> done = *exited;
    g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, [](GPid p, gint, gpointer flag) {
      **static_cast<std::shared_ptr<bool>*>(flag) = true;
      g_spawn_close_pid(p);
    }, exited, [](gpointer flag) { delete static_cast<std::shared_ptr<bool>*>(flag); });
    ASSERT_TRUE(until([&] { return *done; }, 10000));
  }
  // Moves the X pointer to a point of the window (window pixels).
  void pointerTo(double x, double y) {
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(window().widget()), &ox, &oy);
    xdotool({"mousemove", std::to_string(ox + int(x)), std::to_string(oy + int(y))});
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

TEST_F(DesktopRunnerTest, KeysGoToAFocusedPageFieldBeforeTheBackKey) {
  // A text field in the index page, with the keyboard focus; the page records the keys it gets.
  eval("var f = document.createElement('input'); f.id = 'field'; document.body.appendChild(f);"
       "f.addEventListener('keydown', function (e) { document.getElementById('out').textContent = 'key ' + e.key; });"
       "f.focus(); 1");
  gtk_widget_grab_focus(GTK_WIDGET(view().webKitView()));
  ASSERT_TRUE(until([&] { return view().fieldFocused() && window().fieldHasFocus(); }, 10000));
  parlo::test::sendKey(window().widget(), GDK_KEY_Escape);
  EXPECT_TRUE(until([&] { return out() == "key Escape"; }, 10000)) << out();
  EXPECT_TRUE(runner->host().dialogs().openDialogs().empty()) << "Escape in a field asked to quit\n" << log.str();
  EXPECT_EQ(log.str().find("back:"), std::string::npos) << log.str();
  // Out of the field, Escape is the back key again: at the index it asks to quit.
  eval("document.getElementById('field').blur(); 1");
  ASSERT_TRUE(until([&] { return !view().fieldFocused() && !window().fieldHasFocus(); }, 10000));
  parlo::test::sendKey(window().widget(), GDK_KEY_Escape);
  EXPECT_TRUE(until([&] { return !runner->host().dialogs().openDialogs().empty(); }, 10000)) << log.str();
}

// Relative luminance and contrast ratio of screen colours (0xRRGGBB).
double luminance(std::uint32_t c) {
  auto lin = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin((c >> 16) & 0xFF) + 0.7152 * lin((c >> 8) & 0xFF) + 0.0722 * lin(c & 0xFF);
}
double contrast(std::uint32_t a, std::uint32_t b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a button shows on the screen: its face (the commonest colour inside it) and its label's
// ink (the colour inside it that stands out most from the face).
struct ButtonLook {
  std::uint32_t face = 0, ink = 0;
  double ratio() const { return contrast(face, ink); }
};

TEST_F(DesktopRunnerTest, StudyButtonsKeepTheirLabelReadableWhenHoveredAndPressed) {
  clickLink("viewactivity/?data=%7B%22idx%22%3A%221%22");
  auto& app = runner->application();
  ASSERT_TRUE(until([&] { return app.atViewShown() && app.mainView()->pageShown(); }, 30000)) << log.str();
  auto bar = std::dynamic_pointer_cast<rt::Sprite>(app.mainView()->getChildByName("bottomenu"));
  ASSERT_TRUE(bar);
  auto next = std::dynamic_pointer_cast<app::ZButton>(bar->getChildByName("btn_next"));
  ASSERT_TRUE(next && next->visible());
  const rt::Rectangle r = next->getBounds(&runner->runtime().stage());
  const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
  auto look = [&] {
    ButtonLook l;
    auto shot = window().screenshot();
    if (!shot) return l;
    std::map<std::uint32_t, int> counts;
    for (int y = int(r.y) + 3; y < int(r.y + r.height) - 3; ++y)
      for (int x = int(r.x) + 3; x < int(r.x + r.width) - 3; ++x) ++counts[shot->getPixel(x, y) & 0xFFFFFF];
    int most = 0;
    for (auto [c, n] : counts)
      if (n > most) most = n, l.face = c;
    for (auto [c, n] : counts)
      if (contrast(c, l.face) > contrast(l.ink, l.face)) l.ink = c;
    return l;
  };
  auto near = [](std::uint32_t a, std::uint32_t b) {
    for (int s : {0, 8, 16})
      if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 24) return false;
    return true;
  };
  const ButtonLook normal = look();
  ButtonLook l;
  // Hovered, then pressed: the label keeps its light blue, on a face dark enough to read it.
  pointerTo(cx, cy);
  ASSERT_TRUE(until([&] { return next->getCurrentSkinState() == app::Button::STATE_OVER; }, 10000));
  EXPECT_TRUE(until([&] { l = look(); return l.ratio() >= 4.5 && near(l.ink, 0x76D2FF); }, 5000))
      << std::hex << "hovered: face " << l.face << " ink " << l.ink << std::dec << " ratio " << l.ratio();
  xdotool({"mousedown", "1"});
  ASSERT_TRUE(until([&] { return next->getCurrentSkinState() == app::Button::STATE_DOWN; }, 10000));
  EXPECT_TRUE(until([&] { l = look(); return l.ratio() >= 4.5 && near(l.ink, 0x76D2FF); }, 5000))
      << std::hex << "pressed: face " << l.face << " ink " << l.ink << std::dec << " ratio " << l.ratio();
  // Released and left: the button looks as it did before.
  xdotool({"mouseup", "1"});
  pointerTo(cx, r.y - 150);
  EXPECT_TRUE(until([&] { return next->getCurrentSkinState() == app::Button::STATE_UP; }, 10000))
      << next->getCurrentSkinState();
  EXPECT_TRUE(until([&] { l = look(); return near(l.face, normal.face) && !near(l.ink, 0x76D2FF); }, 5000))
      << std::hex << "released: face " << l.face << " ink " << l.ink << " was " << normal.face;
  // Leaving the window ends the hover too.
  pointerTo(cx, cy);
  ASSERT_TRUE(until([&] { return next->getCurrentSkinState() == app::Button::STATE_OVER; }, 10000));
  xdotool({"mousemove", "1270", "1010"});
  EXPECT_TRUE(until([&] { return next->getCurrentSkinState() == app::Button::STATE_UP; }, 10000));
}

// The whole course walked as a learner does on the desktop, the road of the headless demo: each
// study item opened by a click on the index page, every page read for more than a second and
// turned with the study screen's next button, its activity answered with clicks and typing, the
// speaking pages and the dialogues' turns spoken into the microphone (WAV files) and uploaded,
// each result page closed with its own link; the back key pressed once on the way, its question
// answered to stay. Input goes through the X server; the walk waits on what the application
// shows, each wait with a limit. A screenshot of every page is kept in the build folder.
class DesktopCourseWalk : public DesktopRunnerTest {
protected:
  // The real packaged data: the speaking element's skin draws from its clips.
  std::string appDir() override { return parlo::test::sourcePath("assets"); }
  // The video's stream comes from the service itself.
  parlo::service::ServiceOptions serviceOptions() override {
    parlo::service::ServiceOptions o;
    o.streamFromSelf = true;
    return o;
  }

  // A screenshot of the window, numbered in the walk's order.
  void keep(const std::string& name) {
    auto bitmap = window().screenshot();
    ASSERT_TRUE(bitmap);
    char n[16];
    std::snprintf(n, sizeof n, "%02d-", ++m_shot);
    rt::FileSystem::writeFile(m_shots + "/" + n + name + ".png", rt::ImageCodec::encodePng(*bitmap));
  }

  // A click through the X server at the middle of a display object.
  void clickOn(const rt::DisplayObject& o) {
    const rt::Rectangle r = o.getBounds(&runner->runtime().stage());
    pointerTo(r.x + r.width / 2, r.y + r.height / 2);
    xdotool({"click", "1"});
  }
  // The characters of text that the X server's keyboard has no key for (Korean syllables) get
  // spare keycodes of their own, and the walk goes on once GTK's keymap knows them: xdotool then
  // types each with a plain key press. Left to itself it binds such a character to a key just
  // before pressing it, and a window that reads the key before it has seen the new binding
  // loses the character.
  void bindKeysFor(const std::string& text) {
    GdkDisplay* display = gdk_display_get_default();
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    auto known = [keymap](guint keyval) {
      GdkKeymapKey* keys = nullptr;
      gint n = 0;
      const bool found = gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &n) && n > 0;
      g_free(keys);
      return found;
    };
    std::vector<KeySym> missing;
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
      const guint keyval = gdk_unicode_to_keyval(g_utf8_get_char(p));
      if (!known(keyval) && std::find(missing.begin(), missing.end(), keyval) == missing.end())
        missing.push_back(keyval);
    }
    if (missing.empty()) return;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    int low = 0, high = 0, perKey = 0;
    XDisplayKeycodes(x, &low, &high);
    KeySym* map = XGetKeyboardMapping(x, KeyCode(low), high - low + 1, &perKey);
    std::size_t bound = 0;
    for (int code = high; code >= low && bound < missing.size(); --code) {
      const KeySym* syms = map + std::ptrdiff_t(code - low) * perKey;
      if (std::any_of(syms, syms + perKey, [](KeySym k) { return k != NoSymbol; })) continue;
      std::vector<KeySym> row(std::size_t(perKey), missing[bound++]);
      XChangeKeyboardMapping(x, code, perKey, row.data(), 1);
    }
    XFree(map);
    XSync(x, False);
    ASSERT_EQ(bound, missing.size()) << "no spare keycodes left";
    ASSERT_TRUE(until([&] { return std::all_of(missing.begin(), missing.end(), known); }, 10000))
        << "GTK's keymap does not have the new keys";
  }

  // A click on a button of a GTK dialog at its place on the screen.
  void clickDialogButton(GtkWidget* dialog, int response) {
    GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(until([&] { return gtk_widget_get_mapped(b) && gtk_widget_get_allocated_width(b) > 1; }, 10000));
    GtkWidget* top = gtk_widget_get_toplevel(b);
    int x = 0, y = 0, ox = 0, oy = 0;
    gtk_widget_translate_coordinates(b, top, gtk_widget_get_allocated_width(b) / 2,
                                     gtk_widget_get_allocated_height(b) / 2, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    xdotool({"mousemove", std::to_string(ox + x), std::to_string(oy + y), "click", "1"});
  }

  bool shown() {
    auto& app = runner->application();
    return app.atViewShown() && app.mainView() && app.mainView()->pageShown();
  }
  static int page() { return vela::Vela::vbox().getCurrentPage(); }
  // The element of the shown page whose id is id (null when there is none).
  static vela::VLElement* element(const std::string& id) {
    vela::VLBody* body = vela::Vela::vbox().curBody();
    if (!body) return nullptr;
    for (auto it = body->pages().rbegin(); it != body->pages().rend(); ++it)
      if (vela::VLElement* e = (*it)->getChildByID(id, true)) return e;
    return nullptr;
  }
  static vela::VLActivity* activity() {
    vela::VLBody* body = vela::Vela::vbox().curBody();
    return body && !body->pages().empty() ? body->basePage()->activity() : nullptr;
  }
  void clickElement(const std::string& id) {
    vela::VLElement* e = element(id);
    ASSERT_TRUE(e && e->stage()) << "no element " << id << " on page " << page();
    clickOn(*e);
  }

  // Page `number` of the open item is on the screen; the reading time counts from here.
  void arrive(int number) {
    ASSERT_TRUE(until([&] { return page() == number && shown(); }, 30000)) << "page " << number << "\n" << log.str();
    m_shownAt = g_get_monotonic_time();
  }
  // After more than a second on the page, its next button.
  void turn() {
    until([&] { return g_get_monotonic_time() > m_shownAt + 1200000; }, 5000);
    auto bar = std::dynamic_pointer_cast<rt::Sprite>(runner->application().mainView()->getChildByName("bottomenu"));
    ASSERT_TRUE(bar);
    auto next = bar->getChildByName("btn_next");
    ASSERT_TRUE(next && next->visible());
    clickOn(*next);
  }

  // What the microphone hears from now on: a sentence from the sample voices, then silence.
  void hear(const std::string& voice) {
    const std::string path = parlo::test::sourcePath("sample/voices/" + voice);
    ASSERT_TRUE(rt::FileSystem::exists(path)) << path << " is made by tools/make_sample_media.sh";
    rt::Microphone::setDefault(runner->runtime(),
                               std::make_shared<rt::Microphone>(std::make_unique<rt::WavFileMicSource>(path)));
  }
  // The sentence said after a click on the button that starts the page's recorder: the
  // recorder is ready first, and has left its ready state after the click.
  void say(const std::string& voice, const std::string& button = "activity_record") {
    auto* r = dynamic_cast<vela::VLRecord*>(element("activity_record"));
    ASSERT_TRUE(r) << "no recorder on page " << page();
    ASSERT_TRUE(until([&] { return r->recorderState() == vela::VLRecord::STATE_READY; }, 15000))
        << r->recorderState();
    ASSERT_NO_FATAL_FAILURE(hear(voice));
    ASSERT_NO_FATAL_FAILURE(clickElement(button));
    ASSERT_TRUE(until([&] { return r->recorderState() != vela::VLRecord::STATE_READY; }, 10000))
        << "the click on " << button << " started no recording";
  }

  // The shown page's dialogue.
  vela::VLTalkBox* talk() {
    auto* t = dynamic_cast<vela::VLTalkBox*>(element("talk"));
    EXPECT_TRUE(t) << "no dialogue on page " << page();
    return t;
  }
  // The learner's turn is open: the dialogue's recorder is shown and waits for a try.
  void untilTurn() {
    vela::VLTalkBox* t = talk();
    ASSERT_TRUE(t);
    ASSERT_TRUE(until([&] {
      vela::VLRecord* r = t->record();
      return r && r->display() && r->recorderState() == vela::VLRecord::STATE_READY;
    }, 30000)) << "no learner's turn; line " << t->playIdx() << "\n" << log.str();
  }
  // No run of the dialogue plays or is about to.
  void untilComplete() {
    vela::VLTalkBox* t = talk();
    ASSERT_TRUE(t);
    ASSERT_TRUE(until([&] { return t->studyComplete() && !t->bPlay() && !t->stepPending(); }, 30000))
        << "line " << t->playIdx() << "\n" << log.str();
  }
  // Each line of the dialogue spoken by the learner has its score.
  void expectScored(const std::vector<int>& lines) {
    vela::VLTalkBox* t = talk();
    ASSERT_TRUE(t);
    for (int i : lines) EXPECT_GT(t->scripts().at(std::size_t(i))->score(), 0) << "line " << i;
  }

  // The item's result page over the study screen, closed with its own link: the index again.
  void closeResult(const std::string& idx, const std::string& name) {
    rt::GtkWebView& pop = runner->view(true);
    ASSERT_TRUE(until([&] { return pop.location().find("/result.asp?idx=" + idx) != std::string::npos && !pop.loading(); },
                      40000))
        << log.str();
    keep(name);
    ASSERT_NO_FATAL_FAILURE(clickInPage(
        pop, "(function(){var r=[].find.call(document.links,function(a){return a.textContent=='Close';})"
             ".getBoundingClientRect();return Math.round(r.left+8)+' '+Math.round(r.top+r.height/2);})()"));
    ASSERT_TRUE(until([&] {
      return !runner->application().atViewShown() && view().location().find("/index.asp") != std::string::npos;
    }, 20000)) << log.str();
  }

  // The pages of one study item: what the learner does on each before the screenshot.
  struct Page {
    const char* shot;
    std::function<void()> act;
  };
  void walk(const std::string& idx, const std::string& name, const std::vector<Page>& pages) {
    ASSERT_NO_FATAL_FAILURE(clickLink("viewactivity/?data=%7B%22idx%22%3A%22" + idx + "%22"));
    for (std::size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE(pages[i].shot);
      ASSERT_NO_FATAL_FAILURE(arrive(int(i) + 1));
      if (pages[i].act) {
        ASSERT_NO_FATAL_FAILURE(pages[i].act());
      }
      ASSERT_NO_FATAL_FAILURE(keep(pages[i].shot));
      if (i + 1 < pages.size()) {
        ASSERT_NO_FATAL_FAILURE(turn());
      }
    }
    ASSERT_NO_FATAL_FAILURE(closeResult(idx, name + "-result"));
    keep("index");
  }

  // What the application traces from now on, one entry a trace (a trace may hold several
  // lines), until the test ends.
  void captureTraces() {
    m_oldSink = rt::setTraceSink([this](const std::string& line) { m_traces.push_back(line); });
    m_capturing = true;
  }
  void TearDown() override {
    if (m_capturing) rt::setTraceSink(std::move(m_oldSink));
    DesktopRunnerTest::TearDown();
  }

  int m_shot = 0;
  std::string m_shots;
  gint64 m_shownAt = 0;
  std::vector<std::string> m_traces;
  rt::TraceSink m_oldSink;
  bool m_capturing = false;
};

TEST_F(DesktopCourseWalk, TheCourseIsWalkedWithClicksTypingAndTheBackKey) {
  m_shots = std::string(PARLO_BINARY_DIR) + "/desktop-walk";
  rt::FileSystem::deleteTree(m_shots);
  rt::FileSystem::createDirectories(m_shots);
  captureTraces();
  auto& app = runner->application();

  // The page's answer, as the engine keeps it, has changed since `before`.
  auto answered = [&](const std::string& before) {
    return until([&] { return activity() && activity()->user_inputs().dump() != before; }, 10000);
  };
  auto answerNow = [&] { return activity() ? activity()->user_inputs().dump() : std::string(); };

  // "Today's pick": title, reading, multiple choice, a picture page clipped, speaking.
  const std::vector<Page> pick = {
      {"pick-title", {}},
      {"pick-reading", {}},
      {"pick-choice", [&] {
         const std::string before = answerNow();
         clickElement("activity_mc_2");
         EXPECT_TRUE(answered(before)) << "the choice was not taken";
       }},
      {"pick-picture", [&] {
         auto bar = std::dynamic_pointer_cast<rt::Sprite>(app.mainView()->getChildByName("bottomenu"));
         ASSERT_TRUE(bar && bar->getChildByName("btn_clip"));
         clickOn(*bar->getChildByName("btn_clip"));
         EXPECT_TRUE(until([&] { return app.mainView()->isClipped() && !app.mainView()->clippingPending(); }, 15000))
             << log.str();
       }},
      {"pick-speaking", [&] { say("hello.wav"); }},
  };
  ASSERT_NO_FATAL_FAILURE(walk("1", "pick", pick));

  // "Reading and listening": media with their scripts, embeds, find-the-word, the clock, speaking.
  const std::vector<Page> reading = {
      {"reading-media", {}},
      {"reading-embeds", {}},
      {"reading-findword", [&] {
         auto* text = dynamic_cast<vela::VLActivityText*>(vela::Vela::vbox().curBody()->basePage()->question_text());
         ASSERT_TRUE(text);
         for (const char* word : {"만났어요", "친구를"}) {
           auto link = text->findWordLink(word);
           auto bounds = link ? text->linkBounds(*link) : std::nullopt;
           ASSERT_TRUE(bounds) << word;
           pointerTo(bounds->x + bounds->width / 2, bounds->y + bounds->height / 2);
           xdotool({"click", "1"});
           EXPECT_TRUE(until([&] { return text->wordState(*link) != vela::VLActivityText::WordState::Off; }, 10000))
               << word << " not picked";
         }
       }},
      {"reading-clock", [&] {
         auto* button = dynamic_cast<vela::VLStartStopBtn*>(element(vela::VLStartStopBtn::ID));
         ASSERT_TRUE(button);
         clickOn(*button);
         EXPECT_TRUE(until([&] { return button->reading(); }, 10000)) << "the reading did not start";
       }},
      {"reading-speaking", [&] { say("school.wav"); }},
  };
  ASSERT_NO_FATAL_FAILURE(walk("2", "reading", reading));

  // "Practice": typed answers, puzzles, cards, tracing, the dialogue and the role play, and the
  // page of its own record buttons; the back key on the way asks whether to leave, and the
  // learner stays.
  const std::vector<Page> practice = {
      {"practice-typed", [&] {
         // Each blank in turn has the focus, takes the typed answer, and gives the focus on at
         // the return key.
         GtkWindow* top = GTK_WINDOW(gtk_widget_get_toplevel(window().widget()));
         GtkWidget* last = nullptr;
         for (const std::string answer : {"갔어요", "went", "I'm"}) {
           GtkWidget* blank = nullptr;
           ASSERT_TRUE(until([&] {
             blank = gtk_window_get_focus(top);
             return blank && blank != last && GTK_IS_ENTRY(blank) && window().fieldHasFocus();
           }, 10000)) << "no blank has the focus for " << answer;
           ASSERT_NO_FATAL_FAILURE(bindKeysFor(answer));
           xdotool({"type", "--delay", "30", answer});
           EXPECT_TRUE(until([&] { return gtk_entry_get_text(GTK_ENTRY(blank)) == answer; }, 10000))
               << gtk_entry_get_text(GTK_ENTRY(blank));
           xdotool({"key", "Return"});
           last = blank;
         }
         EXPECT_TRUE(until([&] { return activity() && activity()->user_isAll() && activity()->user_isCorrect(); }, 10000))
             << answerNow();
       }},
      {"practice-wordbank", [&] {
         xdotool({"key", "Escape"});
         ASSERT_TRUE(until([&] { return !runner->host().dialogs().openDialogs().empty(); }, 10000)) << log.str();
         keep("practice-leave");
         clickDialogButton(runner->host().dialogs().openDialogs().front(), 1);  // Cancel
         ASSERT_TRUE(until([&] { return runner->host().dialogs().openDialogs().empty(); }, 10000));
         EXPECT_TRUE(shown() && page() == 2) << "the learner stays on the page";
       }},
      {"practice-puzzle", {}},
      {"practice-lines", {}},
      {"practice-memory", [&] {
         auto* card = dynamic_cast<vela::VLMCard*>(element("activity_mg_1"));
         ASSERT_TRUE(card);
         const bool faceUp = card->isFaceUp();
         clickOn(*card);
         EXPECT_TRUE(until([&] { return card->isFaceUp() != faceUp && !card->isFlipping(); }, 10000)) << "not turned";
       }},
      {"practice-story", {}},
      {"practice-tracing", {}},
      // Each line plays, then the learner says it.
      {"practice-talk", [&] {
         for (const char* voice : {"talk_1.wav", "talk_2.wav", "talk_3.wav", "talk_4.wav"}) {
           ASSERT_NO_FATAL_FAILURE(untilTurn());
           ASSERT_NO_FATAL_FAILURE(say(voice));
         }
         ASSERT_NO_FATAL_FAILURE(untilComplete());
         expectScored({0, 1, 2, 3});
       }},
      // Every line is heard, then the learner takes role A, then role B.
      {"practice-roleplay", [&] {
         for (const char* voice : {"talk_1.wav", "talk_3.wav"}) {
           ASSERT_NO_FATAL_FAILURE(untilTurn());
           ASSERT_NO_FATAL_FAILURE(say(voice));
         }
         ASSERT_NO_FATAL_FAILURE(untilComplete());
         expectScored({0, 2});
         ASSERT_NO_FATAL_FAILURE(clickElement("id_btn_b"));
         for (const char* voice : {"talk_2.wav", "talk_4.wav"}) {
           ASSERT_NO_FATAL_FAILURE(untilTurn());
           ASSERT_NO_FATAL_FAILURE(say(voice));
         }
         ASSERT_NO_FATAL_FAILURE(untilComplete());
         expectScored({1, 3});
       }},
      {"practice-speaking", [&] { say("friend.wav", "btn_rec"); }},
  };
  ASSERT_NO_FATAL_FAILURE(walk("3", "practice", practice));

  // Every page's record reached the service once, in order, after more than a second; each
  // item's recording uploaded, and each learner's line of the dialogues.
  const std::map<std::string, int> pagesOf = {{"1", 5}, {"2", 5}, {"3", 10}};
  std::map<std::string, std::vector<int>> sent;
  for (const auto& r : server->service().database().requests("/parlo/api/lmssave.asp")) {
    sent[r.field("idx")].push_back(std::stoi(r.field("page")));
    EXPECT_GT(std::stoi(r.field("learntime")), 1000) << r.field("idx") << " page " << r.field("page");
  }
  for (const auto& [idx, pages] : pagesOf) {
    std::vector<int> all;
    for (int p = 1; p <= pages; ++p) all.push_back(p);
    EXPECT_EQ(sent[idx], all) << "item " << idx;
  }
  std::map<std::string, int> uploads;
  for (const auto& r : server->service().database().requests("/parlo/api/study_record_prc.asp")) {
    EXPECT_TRUE(r.file("pcmFile")) << "an upload carries its audio";
    ++uploads[r.field("idx") + " page " + r.field("page") + " " + r.field("activity_type")];
  }
  EXPECT_EQ(uploads, (std::map<std::string, int>{
                         {"1 page 5 rc", 1}, {"2 page 5 rc", 1}, {"3 page 8 tk", 4}, {"3 page 9 rp", 4}, {"3 page 10 rc", 1}}));
  EXPECT_EQ(server->service().database().clippings("1"), std::vector<int>{4});

  // What the engine traces for information (the faces it registers, the scorer's timing); any
  // other line is a warning.
  // The one known warning: the application's own Korean face (NotoSansKR-Regular.otf) is not
  // installed on these machines, and the CJK collection that stands in has its own family name.
  const char* informational[] = {"font: ", "VLExtRecorder: evaluated in ",
                                 "fonts: no face of the family \"Noto Sans KR\""};
  for (const auto& line : m_traces)
    if (std::none_of(std::begin(informational), std::end(informational),
                     [&](const char* p) { return line.rfind(p, 0) == 0; }))
      ADD_FAILURE() << "traced: " << line;
}

TEST_F(DesktopRunnerTest, AToastStandsAboveTheWebView) {
  rt::Rectangle page = window().nativeAllocation(GTK_WIDGET(view().webKitView()));
  eval("document.body.style.background='rgb(255,0,0)'; 1");
  ASSERT_TRUE(until([&] { return countPixels(page, red) > int(page.width * page.height / 2); }, 10000));
  runner->runtime().service<rt::Dialogs>()->toast("Saved to your clippings", 1);
  auto& alerts = *runner->application().alertView();
  ASSERT_TRUE(until([&] { return !alerts.toastBounds().isEmpty(); }, 5000));
  const rt::Rectangle t = alerts.toastBounds();
  // The toast lies over the page...
  ASSERT_TRUE(page.contains(t.x, t.y) && page.contains(t.right() - 1, t.bottom() - 1)) << t.x << "," << t.y << " " << t.width << "x" << t.height;
  // ... and the screen shows it there: a dark pill with white text, not the page's red.
  const rt::Rectangle inside(t.x + 12, t.y + 4, t.width - 24, t.height - 8);
  EXPECT_TRUE(until([&] {
    return countPixels(inside, red) == 0 && countPixels(inside, dark) > int(inside.width * inside.height / 2);
  }, 5000)) << "red " << countPixels(inside, red) << " dark " << countPixels(inside, dark);
  // The page still shows around it.
  const rt::Rectangle beside(page.x, page.y, page.width, std::max(1.0, t.y - page.y - 4));
  EXPECT_GT(countPixels(beside, red), int(beside.width * beside.height / 2));
}

// What the stage draws above a web view's place stands above the web view: the veil behind
// the shell's messages dims the page and takes its clicks, and the loading bar shows over it.
TEST_F(DesktopRunnerTest, AVeilAndTheLoadingBarStandAboveTheWebView) {
  auto& app = runner->application();
  const rt::Rectangle page = window().nativeAllocation(GTK_WIDGET(view().webKitView()));
  eval("document.body.style.background='rgb(255,0,0)'; 1");
  ASSERT_TRUE(until([&] { return countPixels(page, red) > int(page.width * page.height / 2); }, 10000));
  auto dimmedRed = [](std::uint32_t c) {
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 15 && r < 90 && g < 20 && b < 20;
  };
  // The shell's message veil, put over everything as the shell shows it.
  auto veil = std::static_pointer_cast<rt::DisplayObject>(app.messageLabel()->parent()->shared_from_this());
  int veilClicks = 0;
  rt::Connection heard = veil->addEventListener(rt::MouseEvent::CLICK, [&](rt::Event&) { ++veilClicks; });
  app.addChild(veil);
  runner->runtime().invalidate();
  EXPECT_TRUE(until([&] { return countPixels(page, dimmedRed) > int(page.width * page.height / 2); }, 5000))
      << "dimmed " << countPixels(page, dimmedRed) << " red " << countPixels(page, red);
  // A click on the veil where a link of the page lies is the veil's: the page never sees it.
  clickLink("2mgr/alert");
  EXPECT_TRUE(until([&] { return veilClicks == 1; }, 5000)) << veilClicks;
  EXPECT_FALSE(until([&] { return !runner->host().dialogs().openDialogs().empty(); }, 1500)) << log.str();
  app.removeChild(veil.get());
  runner->runtime().invalidate();
  // (the web view's redraw can take seconds on a loaded machine, as at the start; the message
  // says what the screen shows when it does not come back)
  ASSERT_TRUE(until([&] { return countPixels(page, red) > int(page.width * page.height / 2); }, 10000))
      << "red " << countPixels(page, red) << " dimmed " << countPixels(page, dimmedRed) << " of "
      << int(page.width * page.height);

  // The loading bar over the page: its cyan, not the page's red, along its middle.
  vela::ZETOPROGRESS& bar = vela::Vela::progressBar();
  bar.setWidth(300, 16, false);
  bar.setProgressBar(100);
  const double s = app.scaleX();
  bar.setX((page.x + page.width / 2) / s - 150);
  bar.setY((page.y + page.height / 2) / s);
  app.addChild(bar.shared());
  runner->runtime().invalidate();
  const rt::Rectangle b = bar.getBounds(&runner->runtime().stage());
  ASSERT_TRUE(page.contains(b.x, b.y) && page.contains(b.right() - 1, b.bottom() - 1));
  const rt::Rectangle middle(b.x + b.width * 0.2, b.y + b.height / 2 - 2, b.width * 0.6, 4);
  auto cyan = [](std::uint32_t c) { return ((c >> 16) & 0xFF) < 120 && ((c >> 8) & 0xFF) > 150 && (c & 0xFF) > 170; };
  EXPECT_TRUE(until([&] { return countPixels(middle, cyan) > int(middle.width * middle.height * 0.8); }, 5000))
      << "cyan " << countPixels(middle, cyan) << " red " << countPixels(middle, red);
  bar.removeFromParent();
  // With nothing above it, the page takes its clicks again.
  clickLink("2mgr/alert");
  ASSERT_TRUE(until([&] { return !runner->host().dialogs().openDialogs().empty(); }, 10000)) << log.str();
  EXPECT_EQ(veilClicks, 1);
  GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(runner->host().dialogs().openDialogs().front()), 0);
  ASSERT_NE(ok, nullptr);
  gtk_button_clicked(GTK_BUTTON(ok));
  EXPECT_TRUE(until([&] { return out() == "alert closed hello world"; }, 10000)) << out();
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

namespace {

// The program's child processes (its web processes), from the kernel's list.
std::vector<int> childrenOf(int pid) {
  std::vector<int> out;
  GDir* dir = g_dir_open(("/proc/" + std::to_string(pid) + "/task").c_str(), 0, nullptr);
  if (!dir) return out;
  while (const char* task = g_dir_read_name(dir)) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + task + "/children");
    for (int c; in >> c;) out.push_back(c);
  }
  g_dir_close(dir);
  return out;
}

bool running(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits on a real process (not the runtime's clock): polls pred for up to ms.
bool waitFor(const std::function<bool()>& pred, int ms) {
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (!pred()) {
    if (g_get_monotonic_time() > end) return pred();
    g_usleep(50000);
  }
  return true;
}

// The desktop program in a process of its own against the service, in fresh folders beside
// outPath, which takes what it prints; its process id (-1 when it cannot start).
pid_t startDesktopProgram(parlo::test::SampleServer& server, const std::string& outPath) {
  const std::string dir = outPath.substr(0, outPath.rfind('/'));
  const std::string appDir = dir + "/app", storage = dir + "/storage", host = server.service().baseUrl();
  g_mkdir_with_parents(appDir.c_str(), 0700);
  g_mkdir_with_parents(storage.c_str(), 0700);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    execl(PARLO_DESKTOP_PROGRAM, "parlo-desktop", "--host", host.c_str(), "--app-dir", appDir.c_str(), "--storage",
          storage.c_str(), "--no-notice", "--lang=en", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// What the dynamic loader maps before main(): GTK, and neither the web engine nor FFmpeg,
// which the program opens itself later (the engine after the first frame, FFmpeg with media).
// Once the index page shows, the engine is there and FFmpeg still is not.
TEST(DesktopProgram, StartsWithoutTheWebEngineOrTheMediaLibraries) {
  const std::vector<std::string> late = {"libwebkit2gtk", "libjavascriptcoregtk", "libavcodec", "libavformat",
                                         "libswscale", "libswresample"};
  {
    gchar* out = nullptr;
    gint status = 0;
    const char* argv[] = {PARLO_DESKTOP_PROGRAM, nullptr};
    const char* envp[] = {"LD_TRACE_LOADED_OBJECTS=1", nullptr};
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), const_cast<char**>(envp), G_SPAWN_STDERR_TO_DEV_NULL,
                             nullptr, nullptr, &out, nullptr, &status, nullptr));
    const std::string loaded = out ? out : "";
    g_free(out);
    EXPECT_NE(loaded.find("libgtk-3.so"), std::string::npos) << loaded;
#ifndef __SANITIZE_ADDRESS__  // the sanitized tree links them (see parlo_library)
    for (const auto& lib : late) EXPECT_EQ(loaded.find(lib), std::string::npos) << lib << " at start:\n" << loaded;
#else
    (void)late;
#endif
  }
  if (!parlo::test::XvfbEnvironment::ready()) GTEST_SKIP() << "no X server (Xvfb) could be started";
  parlo::test::SampleServer server;
  const std::string outPath = parlo::test::tempDir("program") + "/out.txt";
  const pid_t pid = startDesktopProgram(server, outPath);
  ASSERT_GE(pid, 0);
  const bool shown = waitFor([&] { return readAll(outPath).find("page loaded") != std::string::npos; }, 30000);
  const std::string maps = readAll("/proc/" + std::to_string(pid) + "/maps");
  kill(pid, SIGTERM);
  int status = 0;
  if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20000)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(shown) << readAll(outPath);
  EXPECT_NE(maps.find("libwebkit2gtk-4.1.so"), std::string::npos);
#ifndef __SANITIZE_ADDRESS__
  for (const char* lib : {"libavcodec", "libavformat", "libswscale", "libswresample"}) {
    EXPECT_EQ(maps.find(lib), std::string::npos) << lib << " with no media played";
  }
#endif
}

// The program in its own process, showing the index page, ended by a signal as a terminal or a
// session manager would: it leaves through its own exit path, its web processes go with it.
TEST(DesktopProgram, SignalsEndItCleanly) {
  if (!parlo::test::XvfbEnvironment::ready()) GTEST_SKIP() << "no X server (Xvfb) could be started";
  struct Case {
    int signal;
    int status;
  } cases[] = {{SIGTERM, 0}, {SIGINT, 130}};
  parlo::test::SampleServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    const std::string outPath = parlo::test::tempDir("program") + "/out.txt";
    const pid_t pid = startDesktopProgram(server, outPath);
    ASSERT_GE(pid, 0);
    std::vector<int> children;
    const bool shown = waitFor([&] {
      children = childrenOf(pid);
      return readAll(outPath).find("index.asp") != std::string::npos && !children.empty();
    }, 30000);
    if (!shown) kill(pid, SIGKILL);
    ASSERT_TRUE(shown) << readAll(outPath);
    kill(pid, c.signal);
    int status = 0;
    bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20000);
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "still running after the signal\n" << readAll(outPath);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), c.status) << readAll(outPath);
    EXPECT_NE(readAll(outPath).find("application exited (" + std::to_string(c.status) + ")"), std::string::npos)
        << readAll(outPath);
    for (int child : children) EXPECT_TRUE(waitFor([&] { return !running(child); }, 10000)) << "child " << child;
  }
}

}  // namespace
