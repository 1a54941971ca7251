// The desktop host's native views under their own Xvfb: the GTK entry keeps the text field's
// rules, the WebKit view's navigation policy is the cancelable location change.
#include "rt/desktop/DesktopHost.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "rt/core/Event.h"
#include "rt/core/Runtime.h"
#include "rt/desktop/DesktopDevice.h"
#include "rt/desktop/DesktopWindow.h"
#include "rt/desktop/GtkDialogs.h"
#include "rt/desktop/GtkPhotoSource.h"
#include "rt/desktop/GtkTextInputField.h"
#include "rt/desktop/GtkWebView.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "rt/web/LocationChangeEvent.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/XvfbEnvironment.h"

namespace {

// Gives a test a runtime on real time and a shown desktop window, with helpers that send keys to
// the window's widget and run its loop. GTK layout and page loads finish on that loop, not inside
// the call that starts them, so tests wait with until() before they check such results.
class DesktopHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The skip returns from SetUp with both pointers still null. The test body is then not run,
    // but TearDown is, where resetting a null pointer does nothing.
    if (!parlo::test::XvfbEnvironment::ready()) GTEST_SKIP() << "no X server (Xvfb) could be started";
    rt::RuntimeOptions o;
    o.manualClock = false;
    o.stageWidth = 640;
    o.stageHeight = 480;
    runtime = std::make_unique<rt::Runtime>(o);
    host = std::make_unique<rt::DesktopHost>(*runtime, rt::DeviceProfile{});
    host->window().show();
  }
  void TearDown() override {
    // The host was built on a reference to the runtime, so it has to go first. Destroying the
    // runtime under a living host would leave that reference dangling.
    host.reset();
    runtime.reset();
  }
  // Runs the window's loop until pred holds, with ms as the limit in milliseconds; tests take a
  // false result as a time-out. A pred that stays false turns the call into a plain wait.
  bool until(const std::function<bool()>& pred, int ms = 10000) { return host->window().runUntil(pred, ms); }

  void key(guint keyval) { parlo::test::sendKey(host->window().widget(), keyval); }
  // One byte becomes one key, so the text must be ASCII: the bytes of a longer UTF-8 character
  // would be sent as separate keys.
  void type(const std::string& ascii) {
    for (char c : ascii) key(gdk_unicode_to_keyval(guint32(c)));
  }

  // Declared before the host, so that even without TearDown the members are destroyed in the right
  // order, host first.
  std::unique_ptr<rt::Runtime> runtime;
  std::unique_ptr<rt::DesktopHost> host;
};

TEST_F(DesktopHostTest, EntryKeepsTheFieldsRules) {
  auto field = rt::TextInputField::create({});
  ASSERT_TRUE(std::dynamic_pointer_cast<rt::GtkTextInputField>(field));
  field->attach(&runtime->stage());
  field->setViewPort(rt::Rectangle(20, 30, 300, 40));
  field->setMaxChars(3);
  int changes = 0, focusIn = 0, nexts = 0, handled = 0;
  std::vector<std::uint32_t> downs;
  field->addEventListener(rt::Event::CHANGE, [&](rt::Event&) { ++changes; }).release();
  field->addEventListener(rt::FocusEvent::FOCUS_IN, [&](rt::Event&) { ++focusIn; }).release();
  field->addEventListener(rt::KeyboardEvent::KEY_DOWN, [&](rt::Event& e) {
    auto& k = static_cast<rt::KeyboardEvent&>(e);
    downs.push_back(k.keyCode);
    if (k.charCode == 'x') e.preventDefault();  // a cancelled key types nothing
    if (k.keyCode == rt::Keyboard::NEXT) ++nexts;
  }).release();
  field->setNextFocusHandler([&](rt::TextInputField&) { ++handled; });
  field->assignFocus();
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(focusIn, 1);
  GtkWidget* entry = static_cast<rt::GtkTextInputField&>(*field).entry();
  // The entry gets its size in a layout pass on the loop. The result is ignored because the checks
  // below show the actual numbers if the wait runs out.
  until([&] { return host->window().nativeAllocation(entry).width == 300; });
  rt::Rectangle a = host->window().nativeAllocation(entry);
  EXPECT_EQ(a.x, 20);
  EXPECT_EQ(a.y, 30);
  EXPECT_EQ(a.width, 300);

  type("axbcd");  // x is cancelled; d is over the limit
  EXPECT_EQ(field->text(), "abc");
  // a, b and c give one CHANGE apiece, which makes three; the refused x and d add none.
  EXPECT_EQ(changes, 3);
  EXPECT_FALSE(downs.empty());
  // Text set by the application is kept whole and sends no CHANGE.
  field->setText("hello\nthere");
  // The line break is dropped and the ten remaining letters stay, although the limit is 3:
  // setMaxChars binds typing, not setText.
  EXPECT_EQ(field->text(), "hellothere");
  EXPECT_EQ(changes, 3);
  // The anchor lies after the active end, as when selecting backwards. The two indices keep that
  // direction and are not sorted.
  field->selectRange(4, 1);
  EXPECT_EQ(field->selectionAnchorIndex(), 4);
  EXPECT_EQ(field->selectionActiveIndex(), 1);
  // The return key of a Next field is NEXT, then the next-focus handler.
  key(GDK_KEY_Return);
  EXPECT_EQ(nexts, 1);
  EXPECT_EQ(handled, 1);
  // Detaching takes the focus away and hides the entry but does not destroy it, so the widget can
  // still be queried until dispose().
  field->detach();
  EXPECT_FALSE(field->hasFocus());
  EXPECT_FALSE(gtk_widget_get_visible(static_cast<rt::GtkTextInputField&>(*field).entry()));
  field->dispose();
}

TEST_F(DesktopHostTest, EscapeAndTheWindowsCloseAreTheBackKey) {
  int backs = 0;
  rt::Device& device = host->device();
  device.addEventListener(rt::KeyboardEvent::KEY_DOWN, [&](rt::Event& e) {
    if (static_cast<rt::KeyboardEvent&>(e).keyCode == rt::Keyboard::BACK) {
      ++backs;
      e.preventDefault();  // consumed: the application stays
    }
  }).release();
  key(GDK_KEY_Escape);
  EXPECT_EQ(backs, 1);
  // Closing the window asks the same way; consumed, the window stays up.
  GdkEvent* close = gdk_event_new(GDK_DELETE);
  // gdk_event_free drops a reference on the event's window, so the event needs one of its own.
  // Without g_object_ref the real window would lose a reference that others rely on.
  close->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(host->window().widget())));
  close->any.send_event = TRUE;
  // Dispatches the event before returning, so the counter can be checked at once. GTK destroys a
  // window whose delete event nobody handles, hence the visibility check below.
  gtk_main_do_event(close);
  gdk_event_free(close);
  EXPECT_EQ(backs, 2);
  EXPECT_TRUE(gtk_widget_get_visible(host->window().widget()));
  EXPECT_FALSE(device.hasExited());
  // Keys other than back go to the stage.
  std::vector<std::uint32_t> stageKeys;
  runtime->stage().addEventListener(rt::KeyboardEvent::KEY_DOWN, [&](rt::Event& e) {
    stageKeys.push_back(static_cast<rt::KeyboardEvent&>(e).keyCode);
  }).release();
  key(GDK_KEY_a);
  key(GDK_KEY_Left);
  // A key code names the key, not the character: the lower-case a arrives as 'A'.
  EXPECT_EQ(stageKeys, (std::vector<std::uint32_t>{'A', rt::Keyboard::LEFT}));
  // Unconsumed, the back key exits, which ends the window's loop.
  device.removeAllEventListeners();
  key(GDK_KEY_Escape);
  EXPECT_TRUE(device.hasExited());
  EXPECT_TRUE(host->window().quitting());
}

TEST_F(DesktopHostTest, PageNavigationsAskFirstAndScriptsRun) {
  parlo::test::SampleServer server;
  auto view = std::dynamic_pointer_cast<rt::GtkWebView>(rt::WebView::create());
  ASSERT_TRUE(view);
  view->setStage(runtime->stagePtr());
  view->setViewPort(rt::Rectangle(0, 40, 640, 440));
  std::vector<std::string> asked, changed;
  int completes = 0;
  // The listener holds this by reference, so setting it to false later turns the same listener
  // from refusing navigations to allowing them.
  bool cancel = true;
  view->addEventListener(rt::Event::LOCATION_CHANGING, [&](rt::Event& e) {
    asked.push_back(static_cast<rt::LocationChangeEvent&>(e).location);
    if (cancel) e.preventDefault();
  }).release();
  view->addEventListener(rt::Event::LOCATION_CHANGE, [&](rt::Event& e) {
    changed.push_back(static_cast<rt::LocationChangeEvent&>(e).location);
  }).release();
  view->addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { ++completes; }).release();

  // The application's own load is not asked about.
  view->loadURL(server.url("/parlo/login.html"));
  ASSERT_TRUE(until([&] { return completes == 1; }));
  EXPECT_TRUE(asked.empty());
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(view->location(), server.url("/parlo/login.html"));
  EXPECT_EQ(view->lastStatus(), 200);
  // The title is waited for separately, since it need not have arrived when COMPLETE does.
  EXPECT_TRUE(until([&] { return view->title() == "Log in"; })) << view->title();

  // The page's navigation asks with the URI WebKit resolved; cancelled, the page stays.
  view->evaluate("location.href = 'index.html?x=1'");
  ASSERT_TRUE(until([&] { return asked.size() == 1; }));
  // The relative address is resolved against the current page: index.html?x=1 seen from
  // /parlo/login.html becomes /parlo/index.html?x=1.
  EXPECT_EQ(asked[0], server.url("/parlo/index.html?x=1"));
  // Nothing announces that a navigation did not happen. This runs the loop for 300 ms so that a
  // load which slipped through would show up in the location or in the COMPLETE count.
  until([&] { return false; }, 300);
  EXPECT_EQ(view->location(), server.url("/parlo/login.html"));
  EXPECT_EQ(completes, 1);
  // Allowed, it goes.
  cancel = false;
  view->evaluate("document.querySelector('a[href*=index]').click()");
  ASSERT_TRUE(until([&] { return completes == 2; }));
  // The refused script navigation and this click make two questions. The loads the application
  // starts further down must leave the count there.
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(view->location(), server.url("/parlo/index.asp"));
  EXPECT_TRUE(view->isHistoryBackEnabled());

  // A javascript: URL runs in the page, percent-decoded.
  view->loadURL("javascript:document.title%20=%20'a%20b'");
  EXPECT_TRUE(until([&] { return view->title() == "a b"; }));
  // The empty page loads like any page.
  view->loadURL("about:blank");
  // Two pages have completed so far and the script URL does not count as one, so the blank page
  // makes three.
  EXPECT_TRUE(until([&] { return completes == 3; }));
  EXPECT_EQ(view->location(), "about:blank");
  EXPECT_EQ(asked.size(), 2u);
  view->dispose();
}

// WebKit starts after the window's first frame: views made before it wait for it, placed as
// they were asked to be, unless one is needed earlier (a load).
TEST_F(DesktopHostTest, WebViewsAreMadeAfterTheFirstFrame) {
  parlo::test::SampleServer server;
  auto waiting = std::dynamic_pointer_cast<rt::GtkWebView>(rt::WebView::create());
  // The two views differ in one thing that matters: this one is given a URL and so cannot wait,
  // while the other is merely placed.
  auto needed = std::dynamic_pointer_cast<rt::GtkWebView>(rt::WebView::create());
  ASSERT_TRUE(waiting && needed);
  waiting->setStage(runtime->stagePtr());
  waiting->setViewPort(rt::Rectangle(10, 20, 300, 200));
  // Nothing has run the loop since the window was shown, so its first frame is still to come. Had
  // it been drawn already, there would be no waiting to observe.
  ASSERT_FALSE(host->window().clockRunning());
  EXPECT_FALSE(waiting->made());
  int completes = 0;
  needed->addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { ++completes; }).release();
  needed->loadURL(server.url("/parlo/login.html"));
  EXPECT_TRUE(needed->made());
  // Making one view early does not bring the other forward.
  EXPECT_FALSE(waiting->made());

  ASSERT_TRUE(until([&] { return host->window().clockRunning(); }));
  EXPECT_TRUE(waiting->made());
  // The rectangle was set before the native view existed, so it has to be remembered and applied
  // once the view is made. The native pointer is asked for after made() holds, because it is null
  // before that.
  EXPECT_TRUE(until([&] { return host->window().nativeAllocation(GTK_WIDGET(waiting->webKitView())).width == 300; }));
  const rt::Rectangle a = host->window().nativeAllocation(GTK_WIDGET(waiting->webKitView()));
  EXPECT_EQ(a.x, 10);
  EXPECT_EQ(a.y, 20);
  EXPECT_TRUE(until([&] { return completes == 1; }));
  // One made after the first frame is made at once; one disposed before it never is.
  auto later = std::dynamic_pointer_cast<rt::GtkWebView>(rt::WebView::create());
  EXPECT_TRUE(later->made());
  waiting->dispose();
  needed->dispose();
  later->dispose();
}

// A view disposed, or gone, before the first frame is never made.
TEST_F(DesktopHostTest, AViewGoneBeforeTheFirstFrameIsNeverMade) {
  auto disposed = std::dynamic_pointer_cast<rt::GtkWebView>(rt::WebView::create());
  auto gone = std::dynamic_pointer_cast<rt::GtkWebView>(rt::WebView::create());
  auto kept = std::dynamic_pointer_cast<rt::GtkWebView>(rt::WebView::create());
  disposed->dispose();
  // Lets the view go without dispose(). The host must not keep it alive, or it would still be made
  // at the first frame.
  gone.reset();
  ASSERT_TRUE(until([&] { return host->window().clockRunning(); }));
  EXPECT_FALSE(disposed->made());
  EXPECT_EQ(disposed->webKitView(), nullptr);
  EXPECT_TRUE(kept->made());
  // Two of the three views are still listed. Disposing does not take a view off the list while the
  // test holds it; the released one has dropped out.
  EXPECT_EQ(host->webViews().views().size(), 2u);
  kept->dispose();
}

}  // namespace

namespace {

TEST_F(DesktopHostTest, PhotoLibraryIsAGtkFileChooser) {
  auto* source = dynamic_cast<rt::GtkPhotoSource*>(runtime->service<rt::PhotoSource>());
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->isSupported(rt::PhotoMode::Library));
  EXPECT_FALSE(source->isSupported(rt::PhotoMode::Camera));  // no camera application here
  const std::string path = parlo::test::tempDir("chooser") + "/face.png";
  // Begins with the PNG signature but holds no image, which is enough because nothing here decodes
  // it. The CR, LF and non-ASCII bytes would reveal any text conversion on the way to readAll().
  const std::string bytes = "\x89PNG\r\n\x1a\n not really a picture";
  ASSERT_TRUE(rt::FileSystem::writeFile(path, bytes));

  std::vector<std::string> seen;
  rt::MediaPromisePtr promise;
  auto req = source->request(rt::PhotoMode::Library);
  req->addEventListener(rt::Event::COMPLETE, [&](rt::Event& e) {
    seen.push_back("complete");
    promise = static_cast<rt::PhotoEvent&>(e).promise;
  }).release();
  req->addEventListener(rt::Event::CANCEL, [&](rt::Event&) { seen.push_back("cancel"); }).release();
  ASSERT_TRUE(req->start());
  // A request that is already running refuses a second start.
  EXPECT_FALSE(req->start());
  GtkWidget* chooser = source->openChooser();
  ASSERT_TRUE(chooser);
  ASSERT_TRUE(until([&] { return gtk_widget_get_mapped(chooser); }));
  // The file is chosen in the dialog and its Open button pressed.
  gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), path.c_str());
  // The chooser reads folders asynchronously, so the name set above takes effect some time later,
  // and pressing Open too early would find no file chosen. Until then the name may be null, which
  // the test guards against and g_free accepts.
  ASSERT_TRUE(until([&] {
    gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    const bool chosen = f && path == f;
    g_free(f);
    return chosen;
  }));
  gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT)));
  ASSERT_TRUE(until([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, std::vector<std::string>{"complete"});
  EXPECT_FALSE(source->openChooser());
  ASSERT_TRUE(promise);
  // A promise for a local file is not asynchronous: its bytes can be read right after open(), with
  // no event to wait for.
  EXPECT_FALSE(promise->isAsync());
  promise->open();
  EXPECT_EQ(promise->readAll(), bytes);
  EXPECT_EQ(promise->file(), path);

  // Closed without a file: cancelled.
  seen.clear();
  auto again = source->request(rt::PhotoMode::Library);
  again->addEventListener(rt::Event::CANCEL, [&](rt::Event&) { seen.push_back("cancel"); }).release();
  ASSERT_TRUE(again->start());
  ASSERT_TRUE(source->openChooser());
  gtk_dialog_response(GTK_DIALOG(source->openChooser()), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(until([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, std::vector<std::string>{"cancel"});
  // A request dropped with its chooser open closes it.
  auto dropped = source->request(rt::PhotoMode::Library);
  ASSERT_TRUE(dropped->start());
  EXPECT_TRUE(source->openChooser());
  // This is the last reference to the request, so its destruction is what closes the chooser.
  dropped.reset();
  EXPECT_FALSE(source->openChooser());
}

TEST_F(DesktopHostTest, ASaveIsAFileChooserInSaveMode) {
  auto& dialogs = host->dialogs();
  const std::string folder = parlo::test::tempDir("save");
  std::vector<std::string> saved;
  dialogs.saveFile("90_'학교에 가요'.pcm", {1, 2, 3, 4}, [&](const std::string& p) { saved.push_back(p); });
  ASSERT_EQ(dialogs.openDialogs().size(), 1u);
  GtkWidget* chooser = dialogs.openDialogs().front();
  ASSERT_TRUE(until([&] { return gtk_widget_get_mapped(chooser); }));
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SAVE);
  gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
  EXPECT_STREQ(name, "90_'학교에 가요'.pcm");
  g_free(name);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
  // Changing the folder is asynchronous too. Accepting before the chooser reports the new folder
  // could put the file somewhere else.
  ASSERT_TRUE(until([&] {
    gchar* f = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    const bool there = f && folder == f;
    g_free(f);
    return there;
  }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(until([&] { return !saved.empty(); }));
  EXPECT_EQ(saved, std::vector<std::string>{folder + "/90_'학교에 가요'.pcm"});
  // None of the four bytes is zero, so the literal converts to a string of the full length.
  EXPECT_EQ(rt::FileSystem::readFile(saved[0]), std::string("\x01\x02\x03\x04"));
  // Cancelled: answered with no path.
  saved.clear();
  dialogs.saveFile("b.pcm", {5}, [&](const std::string& p) { saved.push_back(p); });
  // The answered dialog has left the list, so front() is the one just opened.
  gtk_dialog_response(GTK_DIALOG(dialogs.openDialogs().front()), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(until([&] { return !saved.empty(); }));
  EXPECT_EQ(saved, std::vector<std::string>{""});
  EXPECT_TRUE(dialogs.openDialogs().empty());
}

}  // namespace
