#include "app/view/WebViewUICom.h"

#include <gtest/gtest.h>

#include "rt/web/HeadlessWebView.h"
#include "rt/web/LocationChangeEvent.h"
#include "tests/support/SampleServiceFixture.h"

namespace parlo::test {
namespace {

// The main web view's component against the sample service and a second server on another
// port of 127.0.0.1 (another origin).
class WebViewUIComTest : public SampleServiceTest {
protected:
  void SetUp() override {
    SampleServiceTest::SetUp();
    other = std::make_unique<SampleServer>();
    view = rt::make<app::WebViewUICom>();
    view->init();
    view->setDataType(app::WebViewUICom::DATA_JSON);
    view->setCommandOrigin(server->service().baseUrl());
    view->setHistoryEnableHost(server->service().baseUrl());
    view->addCommandFunction("getappver", [this](app::WebViewUICom&, const std::string&, const vela::Json&) {
      ++commands;
    });
  }
  void TearDown() override {
    view.reset();
    other.reset();
    SampleServiceTest::TearDown();
  }
  rt::HeadlessWebView& web() { return static_cast<rt::HeadlessWebView&>(*view->webView()); }
  void settle() {
    ASSERT_TRUE(runtime->waitFor([&] { return !web().loading(); }, 10000));
    runtime->runPosted();
  }
  void open(const std::string& url) {
    view->load(url);
    settle();
  }
  std::string port(SampleServer& s) { return std::to_string(s.port()); }
  // Follows a command link of the page (its navigation is cancelled, so nothing loads).
  void command(const std::string& text) {
    bool found = false;
    for (const auto& l : web().links()) found = found || l.text == text;
    ASSERT_TRUE(found) << text;
    web().clickLink(text);
    runtime->runPosted();
  }

  std::unique_ptr<SampleServer> other;
  app::WebViewUIComPtr view;
  int commands = 0;
};

TEST_F(WebViewUIComTest, APageFetchedFromAnotherHostBehindABackslashIssuesNoCommand) {
  open(url("/parlo/index.asp"));
  command("App version");
  EXPECT_EQ(commands, 1);  // the service's own page

  // Read up to the backslash this names the service; libcurl fetches it from the other
  // server, with "127.0.0.1:<service port>\" as user name and password.
  const std::string tricky = "http://127.0.0.1:" + port(*server) + "\\@127.0.0.1:" + port(*other) + "/parlo/index.asp";
  for (const std::string& u : {tricky, "http://x@127.0.0.1:" + port(*server) + "/parlo/index.asp"}) {
    SCOPED_TRACE(u);
    open(u);
    ASSERT_EQ(web().lastStatus(), 200);
    command("App version");
    EXPECT_EQ(commands, 1);
    // Neither enters the history of service pages.
    EXPECT_EQ(view->history(), std::vector<std::string>{url("/parlo/index.asp")});
  }
  EXPECT_NE(web().location().find("@"), std::string::npos);  // what is shown is what was fetched
}

TEST_F(WebViewUIComTest, ANavigationNotAskedForByTheMainFrameIssuesNoCommand) {
  open(url("/parlo/index.asp"));
  // What a host that knows frames reports for a frame inside the page: cancelled, not run.
  const std::string target = url("/2mgr/getappver/?data=%7B%22refunc%22%3A%22onVer%22%7D");
  for (bool mainFrame : {false, true}) {
    SCOPED_TRACE(mainFrame);
    rt::LocationChangeEvent e(rt::Event::LOCATION_CHANGING, target, true);
    e.fromMainFrame = mainFrame;
    EXPECT_FALSE(web().dispatchEvent(e));
    EXPECT_EQ(commands, mainFrame ? 1 : 0);
  }
}

TEST_F(WebViewUIComTest, BackFromAnOutsidePageReturnsToTheServicePageItWasReachedFrom) {
  open(url("/parlo/index.asp"));
  EXPECT_FALSE(view->isHistoryBackEnabled());
  // One service page, then an outside one: back returns to the service page.
  open(other->url("/parlo/login.asp"));
  EXPECT_TRUE(view->isHistoryBackEnabled());
  view->historyBack();
  settle();
  EXPECT_EQ(view->location(), url("/parlo/index.asp"));
  EXPECT_FALSE(view->isHistoryBackEnabled());

  // index -> login -> outside -> outside: back goes to login, then to index.
  open(url("/parlo/login.asp"));
  open(other->url("/parlo/index.asp"));
  open(other->url("/parlo/login.asp"));
  EXPECT_EQ(view->history(), (std::vector<std::string>{url("/parlo/index.asp"), url("/parlo/login.asp")}));
  view->historyBack();
  settle();
  EXPECT_EQ(view->location(), url("/parlo/login.asp"));
  EXPECT_EQ(view->history(), (std::vector<std::string>{url("/parlo/index.asp"), url("/parlo/login.asp")}));
  view->historyBack();
  settle();
  EXPECT_EQ(view->location(), url("/parlo/index.asp"));
  EXPECT_EQ(view->history(), std::vector<std::string>{url("/parlo/index.asp")});
  EXPECT_FALSE(view->isHistoryBackEnabled());
}

}  // namespace
}  // namespace parlo::test
