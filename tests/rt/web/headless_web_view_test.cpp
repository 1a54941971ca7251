/*
 * Drives a HeadlessWebView against a sample service that serves small test pages over real HTTP,
 * and checks what it reports. The fixture's listeners turn location, completion and error events
 * into lines of a shared log, so a test compares both which events came and their order. Loads
 * finish only while the runtime is being run, so a test starts an action, calls settle() to wait
 * for its end, and then reads the log and the view's state.
 */
#include <gtest/gtest.h>

#include "rt/web/HeadlessWebView.h"
#include "rt/web/LocationChangeEvent.h"
#include "tests/support/SampleServiceFixture.h"

using namespace rt;

namespace {

class HeadlessWebViewTest : public parlo::test::SampleServiceTest {
protected:
  parlo::service::ServiceOptions serviceOptions() const override {
    parlo::service::ServiceOptions o;
    // The service takes its files from this folder, so "/page1.html" names a test page kept beside
    // the tests.
    o.root = parlo::test::sourcePath("tests/data/web");
    return o;
  }
  void SetUp() override {
    SampleServiceTest::SetUp();
    view = std::make_shared<HeadlessWebView>();
    // Both location events are logged in one form, the type, a space and the target, so a test
    // sees "locationChanging X" before "locationChange X" when the page itself navigated.
    for (const char* type : {Event::LOCATION_CHANGING, Event::LOCATION_CHANGE})
      view->addEventListener(type, [this](Event& e) {
        log.push_back(e.type() + " " + static_cast<LocationChangeEvent&>(e).location);
      }).release();
    view->addEventListener(Event::COMPLETE, [this](Event&) {
      log.push_back("complete");
      ++completes;
    }).release();
    view->addEventListener(ErrorEvent::ERROR, [this](Event& e) {
      log.push_back("error " + std::to_string(static_cast<ErrorEvent&>(e).errorID));
      ++errors;
    }).release();
  }
  void TearDown() override {
    // The view goes first, while the runtime and server of the base fixture are still there.
    view.reset();
    SampleServiceTest::TearDown();
  }
  // Waits for the next page (or error) after an action.
  void settle() {
    // Only events after this point count: with 1 complete and 0 errors so far, the wait ends at a
    // sum of 2. It must therefore be called right after the action, before anything else runs the
    // runtime. A timeout ends settle() but not the test that called it.
    int before = completes + errors;
    ASSERT_TRUE(runtime->waitFor([&] { return completes + errors > before; }, 10000));
  }
  // Clears the log, so a test that starts from an open page sees only the events of its own
  // actions.
  void open(const std::string& path) {
    view->loadURL(url(path));
    settle();
    log.clear();
  }
  std::shared_ptr<HeadlessWebView> view;
  std::vector<std::string> log;
  int completes = 0, errors = 0;
};

TEST_F(HeadlessWebViewTest, LoadsAPageAndExposesItsTitleAndLinks) {
  view->loadURL(url("/page1.html"));
  EXPECT_TRUE(view->loading());
  settle();
  // The application's own load raises no LOCATION_CHANGING.
  EXPECT_EQ(log, (std::vector<std::string>{"locationChange " + url("/page1.html"), "complete"}));
  EXPECT_EQ(view->location(), url("/page1.html"));
  EXPECT_EQ(view->title(), "First page");
  EXPECT_EQ(view->lastStatus(), 200);
  ASSERT_EQ(view->links().size(), 3u);
  EXPECT_EQ(view->links()[0].text, "Next & more");
  EXPECT_EQ(view->links()[0].url, url("/page2.html"));
  EXPECT_EQ(view->links()[1].text, "Send command");
  // The escapes of the link stay as they are in the address: "%257B" is neither shortened to "%7B"
  // nor decoded to "{".
  EXPECT_EQ(view->links()[1].url, url("/app/2mgr/getappver/?data=%257B%2522refunc%2522%253A%2522onVer%2522%257D"));
  EXPECT_EQ(view->links()[2].url, "javascript:void(0)");
  EXPECT_NE(view->html().find("<title>First page</title>"), std::string::npos);
}

TEST_F(HeadlessWebViewTest, PageNavigationRaisesCancelableLocationChangingFirst) {
  open("/page1.html");
  int cancelled = 0;
  // Added after the fixture's logging listener, so a cancelled attempt is still written to the
  // log.
  view->addEventListener(Event::LOCATION_CHANGING, [&](Event& e) {
    if (static_cast<LocationChangeEvent&>(e).location.find("/2mgr/") != std::string::npos) {
      e.preventDefault();
      ++cancelled;
    }
  }).release();
  EXPECT_FALSE(view->clickLink("Send command"));
  EXPECT_EQ(cancelled, 1);
  EXPECT_FALSE(view->loading());
  // Runs whatever the click may have queued, so a load started in spite of the cancellation would
  // show up in the log below.
  runtime->runPosted();
  EXPECT_EQ(log, (std::vector<std::string>{"locationChanging " + view->links()[1].url}));
  EXPECT_EQ(view->location(), url("/page1.html"));

  log.clear();
  EXPECT_TRUE(view->clickLink("Next & more"));
  settle();
  EXPECT_EQ(log, (std::vector<std::string>{"locationChanging " + url("/page2.html"),
                                           "locationChange " + url("/page2.html"), "complete"}));
  EXPECT_EQ(view->title(), "두 번째 쪽");
  EXPECT_FALSE(view->clickLink("No such link"));

  // A broken link still shows the server's page, with its status.
  log.clear();
  // Resolved against /page2.html; since ".." cannot climb above the root, the result is
  // /missing.html.
  EXPECT_TRUE(view->navigate("../missing.html"));
  settle();
  EXPECT_EQ(view->location(), url("/missing.html"));
  EXPECT_EQ(view->lastStatus(), 404);
}

TEST_F(HeadlessWebViewTest, RecordsScriptEvaluationsInOrderWithoutNavigating) {
  open("/page1.html");
  view->loadURL("javascript:f('a\\u0027b','c');");
  view->evaluate("g('100%25');");  // a script, not a URL: runs as written
  view->loadURL("javascript:h(%27x%27);");
  view->loadURL("javascript:k('50%',%27y%27);");  // a lone "%" stays, the escapes around it do not
  EXPECT_TRUE(view->clickLink("Script link"));
  EXPECT_EQ(view->evaluations(), (std::vector<std::string>{"f('a\\u0027b','c');", "g('100%25');", "h('x');",
                                                           "k('50%','y');", "void(0)"}));
  runtime->runPosted();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(view->location(), url("/page1.html"));
  EXPECT_EQ(view->history().size(), 1u);
}

TEST_F(HeadlessWebViewTest, GoesBackAndForwardInHistory) {
  EXPECT_FALSE(view->isHistoryBackEnabled());
  open("/page1.html");
  view->clickLink("Next & more");
  settle();
  ASSERT_TRUE(view->isHistoryBackEnabled());
  log.clear();
  view->historyBack();
  settle();
  // Going back raises no locationChanging, like a load made by the application.
  EXPECT_EQ(log, (std::vector<std::string>{"locationChange " + url("/page1.html"), "complete"}));
  EXPECT_EQ(view->location(), url("/page1.html"));
  EXPECT_FALSE(view->isHistoryBackEnabled());
  EXPECT_TRUE(view->isHistoryForwardEnabled());
  view->historyForward();
  settle();
  EXPECT_EQ(view->location(), url("/page2.html"));
  // A new navigation from the middle of the history drops the entries after it.
  view->historyBack();
  settle();
  view->loadURL(url("/page2.html?again"));
  settle();
  // From [page1, page2] at index 0, the new load removes page2 and adds its own address, which
  // leaves two entries and index 1.
  EXPECT_EQ(view->history(), (std::vector<std::string>{url("/page1.html"), url("/page2.html?again")}));
  // Reload keeps the place.
  view->reload();
  settle();
  EXPECT_EQ(view->history().size(), 2u);
  EXPECT_EQ(view->historyIndex(), 1);
}

TEST_F(HeadlessWebViewTest, AFailedFetchIsAnErrorAndKeepsTheLocation) {
  open("/page1.html");
  parlo::test::RefusingPort dead;  // bound, never listening: refuses for the whole test
  const int deadPort = dead.port();
  view->loadURL("http://127.0.0.1:" + std::to_string(deadPort) + "/x.html");
  settle();
  EXPECT_EQ(log, (std::vector<std::string>{"error " + std::to_string(NetError::CONNECTION_REFUSED)}));
  EXPECT_EQ(view->location(), url("/page1.html"));

  // A newer load replaces one in flight: only the newer one reports.
  server->service().setFault("/page2.html", parlo::service::Fault{300, false, 0});
  log.clear();
  view->loadURL(url("/page2.html"));
  view->loadURL("about:blank");
  settle();
  // The condition is never true, so this just runs the runtime for 500 ms, longer than the delay,
  // to let a late answer from page2 appear.
  runtime->waitFor([] { return false; }, 500);
  EXPECT_EQ(log, (std::vector<std::string>{"locationChange about:blank", "complete"}));
  EXPECT_EQ(view->location(), "about:blank");
}

TEST_F(HeadlessWebViewTest, SnapshotShowsAWhiteBoxWithThePageTitle) {
  open("/page1.html");
  EXPECT_EQ(view->snapshot(), nullptr);  // no viewport
  view->setViewPort(Rectangle(10, 20, 240, 120));
  auto bmp = view->snapshot();
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->width(), 240);
  EXPECT_EQ(bmp->height(), 120);
  EXPECT_EQ(bmp->getPixel32(120, 80), 0xFFFFFFFFu);
  int dark = 0;
  // Counts dark pixels in the top 30 rows by their lowest colour byte, which is enough to tell
  // text from a white ground.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 240; ++x)
      if ((bmp->getPixel(x, y) & 0xFF) < 0x80) ++dark;
  EXPECT_GT(dark, 20) << "the title is drawn";
  // Below the title all must be white; two pixels are left out at the sides and the bottom, so an
  // outline there does no harm.
  for (int y = 40; y < 118; ++y)
    for (int x = 2; x < 238; ++x) ASSERT_EQ(bmp->getPixel(x, y), 0xFFFFFFu) << x << "," << y;
}

TEST_F(HeadlessWebViewTest, DisposedViewsIgnoreEverythingAndTheProviderListsViews) {
  view->dispose();
  view->loadURL(url("/page1.html"));
  EXPECT_FALSE(view->navigate(url("/page1.html")));
  EXPECT_FALSE(view->loading());
  EXPECT_TRUE(view->disposed());

  auto made = WebView::create();
  auto* provider = dynamic_cast<HeadlessWebViewProvider*>(&WebViewProvider::get());
  ASSERT_NE(provider, nullptr);
  // Only the view made through WebView::create() is listed; the fixture's own, built directly, is
  // not.
  ASSERT_EQ(provider->views().size(), 1u);
  EXPECT_EQ(provider->views()[0], made);
}

}  // namespace
