// The application against bad input and dead ends: the command table, the permission notice,
// documents that are not the configuration document, pages that fail, long or deep data.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <vector>

#include "app/AppMessage.h"
#include "app/DI_Razudiza.h"
#include "app/headless/HeadlessRunner.h"
#include "app/permission/PermissionAlertWin.h"
#include "app/s/ZLabel.h"
#include "app/views/MainView.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "rt/image/ImageCodec.h"
#include "rt/net/UrlCodec.h"
#include "rt/store/KeyValueStore.h"
#include "tests/app/AppHarness.h"
#include "vela/engine/VLConfig.h"

namespace parlo::test {
namespace {

using app::DI_Razudiza;

// JSON nested `depth` levels deep: [[[ ... ]]].
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A copy of the sample content whose info.xml the test may rewrite.
std::string sampleCopy() {
  std::string root = tempDir("root");
  std::filesystem::copy(sourcePath("sample"), root, std::filesystem::copy_options::recursive);
  return root;
}
void writeInfo(const std::string& root, const std::string& text) {
  rt::FileSystem::writeFile(root + "/parlo/info.xml", text);
}
std::string sampleInfo() { return *rt::FileSystem::readFile(sourcePath("sample/parlo/info.xml")); }

class AppFaults : public AppHarness {
protected:
  // Starts against a service serving root; returns it.
  std::unique_ptr<SampleServer> serve(const std::string& root) {
    parlo::service::ServiceOptions o;
    o.root = root;
    return std::make_unique<SampleServer>(o);
  }
};

TEST_F(AppFaults, EachPageCommandHasItsOwnHandlerOnTheViewsThatTakeIt) {
  startToIndex();
  const char* mainOrder[] = {"viewactivity", "viewcliping", "viewmustdo", "changephoto", "getpncode", "alert", "confirm",
                             "lang",         "browser",     "setdata",    "getdata",     "gotoupdate", "getappver"};
  const char* popOrder[] = {"close", "viewactivity", "alert", "confirm", "lang", "browser", "setdata", "getdata",
                            "gotoupdate", "getappver"};
  std::vector<std::string> mainNames, popNames;
  for (const auto& c : DI_Razudiza::commandTable()) {
    if (c.main) mainNames.push_back(c.name);
    if (c.pop) popNames.push_back(c.name);
    EXPECT_EQ(app->mainWebView()->hasCommandFunction(c.name), c.main) << c.name;
    EXPECT_EQ(app->popWebView()->hasCommandFunction(c.name), c.pop) << c.name;
  }
  EXPECT_EQ(mainNames, std::vector<std::string>(std::begin(mainOrder), std::end(mainOrder)));
  EXPECT_EQ(popNames, std::vector<std::string>(std::begin(popOrder), std::end(popOrder)));

  // One handler run alone, without a command URL.
  app->doWebviewCommand(*app->mainWebView(), "getappver", vela::Json{{"refunc", "onVer"}});
  EXPECT_EQ(lastEvaluation(mainView()), "onVer('2\\u002e3\\u002e1');");
  std::size_t n = mainView().evaluations().size();
  app->doWebviewCommand(*app->mainWebView(), "getappver", nullptr);  // needs data: nothing
  app->doWebviewCommand(*app->mainWebView(), "nosuchcommand", vela::Json{{"refunc", "onVer"}});
  EXPECT_EQ(mainView().evaluations().size(), n);

  // Field texts: strings and numbers as pages send them; structures are no text.
  vela::Json d = vela::Json::parse(R"({"s":"a","i":12,"f":1.5,"b":true,"n":null,"a":[1],"o":{}})");
  struct Case { const char* field; const char* text; } cases[] = {
      {"s", "a"}, {"i", "12"}, {"f", "1.5"}, {"b", "true"}, {"n", ""}, {"a", ""}, {"o", ""}, {"missing", ""}};
  for (auto& c : cases) EXPECT_EQ(DI_Razudiza::textField(d, c.field), c.text) << c.field;
}

TEST_F(AppFaults, PermissionNoticeIsNotCoveredByTheWebViewAndBackClosesIt) {
  makeApp(true);
  app->start();
  ASSERT_TRUE(rt().waitFor([&] { return app->preinited(); })) << log;
  rt().advance(2100);
  settle();
  rt().advance(20);
  ASSERT_TRUE(app->permissionNoticeShown());
  // The index page has loaded behind it, but its native view is off the stage.
  EXPECT_EQ(mainView().title(), "Parlo");
  EXPECT_FALSE(app->webviewShown());
  EXPECT_EQ(mainView().stage(), nullptr);
  // Back closes the notice (no exit question) and brings the web view back.
  device->pressKey(rt::Keyboard::BACK);
  rt().advance(20);
  EXPECT_FALSE(app->permissionNoticeShown());
  EXPECT_EQ(shown.find("close the app"), std::string::npos) << shown;
  EXPECT_TRUE(app->webviewShown());
  EXPECT_NE(mainView().stage(), nullptr);
  EXPECT_TRUE(app->appcompleted());
}

TEST_F(AppFaults, PermissionNoticeHoldsBackALateIndexPage) {
  parlo::service::Fault held;  // the document comes after the notice
  held.hold = true;
  server->service().setFault(DI_Razudiza::INFO_PATH, held);
  makeApp(true);
  app->start();
  rt().advance(2100);
  rt().advance(20);
  ASSERT_TRUE(app->permissionNoticeShown());
  EXPECT_FALSE(app->preinited());
  server->service().releaseHeld();
  ASSERT_TRUE(rt().waitFor([&] { return app->preinited(); }));
  settle();
  EXPECT_EQ(mainView().title(), "Parlo");  // loaded, not shown over the notice
  EXPECT_FALSE(app->webviewShown());
  EXPECT_EQ(mainView().stage(), nullptr);
  app->permissionNotice()->close();
  EXPECT_TRUE(app->webviewShown());
}

TEST_F(AppFaults, DocumentThatIsNotTheConfigurationDocumentFailsWithRetry) {
  std::string info = sampleInfo();
  std::string blankIndex = info;
  std::size_t a = blankIndex.find("<INDEX>"), b = blankIndex.find("</INDEX>");
  blankIndex.replace(a, b - a, "<INDEX>   ");
  const std::string cases[] = {
      "<!DOCTYPE html><html><head><title>Sign in to the network</title></head><body><p>Accept</p></body></html>",
      "<html><head><title>Portal</title></head><body/></html>",  // well-formed XML too
      R"(<?xml version="1.0"?><Msgs ver="1"><Msg lang="en"><msg_app_exit>Bye?</msg_app_exit></Msg></Msgs>)",
      blankIndex};
  for (const std::string& body : cases) {
    std::string root = sampleCopy();
    writeInfo(root, body);
    auto own = serve(root);
    app.reset();
    shown.clear();
    makeApp(false, own->service().baseUrl());
    app->start();
    ASSERT_TRUE(rt().waitFor([&] { return app->messageShown(); })) << body << "\n" << log;
    EXPECT_FALSE(app->preinited()) << body;
    EXPECT_NE(shown.find("[Retry]"), std::string::npos) << body;
    EXPECT_NE(app->messageLabel()->text().find("cannot be reached"), std::string::npos) << body;
    rt().advance(2100);
    EXPECT_FALSE(app->webviewShown()) << body;
    // The good document on Retry.
    writeInfo(root, info);
    dialogs->answer("0");
    ASSERT_TRUE(rt().waitFor([&] { return app->preinited(); })) << body << "\n" << log;
    settle();
    EXPECT_EQ(mainView().title(), "Parlo") << body;
  }
}

TEST_F(AppFaults, ShellTextsExistBeforeAnyDocument) {
  auto& msg = app::AppMessage::instance();
  msg.reset();
  for (const char* key : {"msg_app_exit", "msg_confirm", "msg_cancel", "tandem_nostudyinfo", "tandem_copy_vocudata",
                          "hv_loading_pick_info", "hv_exit_study", "tandem_cant_book_load"})
    EXPECT_FALSE(msg.getMsg(key).empty()) << key;
  EXPECT_EQ(msg.getMsg("msg_app_exit"), "Are you sure you want to close the app?");
  EXPECT_EQ(msg.getMsg("no_such_key"), "");
}

TEST_F(AppFaults, LongUserinfoIsNotStoredAndNeverBreaksTheIndexUrl) {
  startToIndex();
  const std::string index = server->service().baseUrl() + "/parlo/index.asp?appver=2.3.1";
  vela::Json d = {{"userinfo", "uid=" + std::string(100 * 1024, 'x')}, {"lang", "ko"}};
  mainView().navigate(cmdUrl(server->service().baseUrl(), "setdata", d.dump()));
  EXPECT_EQ(app->getIndexURL(), index);
  EXPECT_EQ(rt::LocalStore::named(DI_Razudiza::STORE_USERINFO).getOr("lang"), "ko");  // the rest is stored
  EXPECT_NE(log.find("userinfo refused"), std::string::npos) << log;
  // The longest userinfo stored is taken.
  std::string longest = "uid=" + std::string(DI_Razudiza::MAX_USERINFO - 4, 'y');
  mainView().navigate(cmdUrl(server->service().baseUrl(), "setdata", vela::Json{{"userinfo", longest}}.dump()));
  EXPECT_EQ(app->getIndexURL(), index + "&" + longest);
  // One stored before the cap existed: left out of the index URL, which still opens.
  rt::LocalStore store = rt::LocalStore::named(DI_Razudiza::STORE_USERINFO);
  store.set("userinfo", "uid=" + std::string(8000, 'z'));
  store.flush();
  EXPECT_EQ(app->getIndexURL(), index);
  app.reset();
  makeApp();
  startToIndex();
  EXPECT_EQ(mainView().title(), "Parlo");
  EXPECT_FALSE(app->pageFailureShown());
}

TEST_F(AppFaults, MainPageThatFailsShowsAMessageWithRetry) {
  struct Case { const char* what; parlo::service::Fault fault; } cases[] = {
      {"414", {0, false, 414}}, {"500", {0, false, 500}}, {"dropped", {0, true, 0}}};
  for (auto& c : cases) {
    app.reset();
    shown.clear();
    server->service().setFault("/parlo/index.asp", c.fault);
    makeApp();
    app->start();
    ASSERT_TRUE(rt().waitFor([&] { return app->preinited(); }));
    rt().advance(2100);
    ASSERT_TRUE(rt().waitFor([&] { return app->pageFailureShown(); })) << c.what << "\n" << log;
    EXPECT_TRUE(app->messageShown()) << c.what;
    EXPECT_NE(app->messageLabel()->text().find("could not be loaded"), std::string::npos);
    EXPECT_NE(shown.find("[Retry]"), std::string::npos) << c.what;
    EXPECT_EQ(mainView().stage(), nullptr) << c.what;  // no blank page over the message
    auto snap = rt().stage().snapshot();
    EXPECT_LT(snap->getPixel(5, 5) & 0xFF, 0x40u) << c.what;  // the dark message layer, not a white page
    server->service().clearFaults();
    dialogs->answer("0");
    rt().advance(20);
    settle();
    EXPECT_FALSE(app->pageFailureShown()) << c.what;
    EXPECT_FALSE(app->messageShown()) << c.what;
    EXPECT_TRUE(app->webviewShown()) << c.what;
    EXPECT_EQ(mainView().title(), "Parlo") << c.what;
    EXPECT_EQ(mainView().location(), app->getIndexURL()) << c.what;
  }
}

TEST_F(AppFaults, RepeatedBackPressesAskOnce) {
  startToIndex();
  for (int i = 0; i < 4; ++i) device->pressKey(rt::Keyboard::BACK);
  rt().advance(20);
  EXPECT_EQ(dialogs->pending().size(), 1u);
  EXPECT_TRUE(app->exitConfirmOpen());
  dialogs->dismissAll();
  rt().advance(20);
  EXPECT_FALSE(app->exitConfirmOpen());
  device->pressKey(rt::Keyboard::BACK);  // asks again after the answer
  rt().advance(20);
  EXPECT_EQ(dialogs->pending().size(), 1u);
}

TEST_F(AppFaults, LanguageCommandIgnoresEmptyCodesAndBoundsTheList) {
  startToIndex();
  const std::string host = server->service().baseUrl();
  mainView().navigate(cmdUrl(host, "lang", R"({"lang":"vi"})"));
  for (const char* bad : {R"({"lang":""})", R"({"lang":null})", R"({"lang":[]})"}) {
    mainView().navigate(cmdUrl(host, "lang", bad));
    EXPECT_EQ(vela::VLConfig::currentLang->code(), "vi") << bad;
    EXPECT_EQ(app::AppMessage::instance().lang(), "vi") << bad;
  }
  const std::size_t builtIn = vela::VLConfig::multiLangs.size();
  for (int i = 0; i < 100; ++i)
    mainView().navigate(cmdUrl(host, "lang", R"({"lang":"x)" + std::to_string(i) + "\"}"));
  EXPECT_EQ(vela::VLConfig::multiLangs.size(), builtIn + DI_Razudiza::MAX_ADDED_LANGS);
  mainView().navigate(cmdUrl(host, "lang", R"({"lang":"en"})"));  // known codes still switch
  EXPECT_EQ(vela::VLConfig::currentLang->code(), "en");
}

TEST_F(AppFaults, DeeplyNestedJsonFromOutsideIsRefused) {
  std::string root = sampleCopy();
  rt::FileSystem::writeFile(root + "/parlo/deep.json", R"({"list":)" + nested(10000) + "}");
  std::string info = sampleInfo();
  std::size_t a = info.find("<GET_VIEW_INFO>"), b = info.find("</GET_VIEW_INFO>");
  info.replace(a, b - a, "<GET_VIEW_INFO>/parlo/deep.json");
  writeInfo(root, info);
  auto own = serve(root);
  makeApp(false, own->service().baseUrl());
  startToIndex();
  const std::string host = own->service().baseUrl();
  const std::string before = mainView().location();

  // A 40 KB deep link.
  device->invoke({"parlo://open?data=" + rt::url::encodeComponent(R"({"idx":)" + nested(20000) + "}")});
  rt().advance(20);
  settle();
  EXPECT_EQ(mainView().location(), before);

  // Command data 10,000 levels deep: no data, and the log keeps a line for it.
  mainView().navigate(cmdUrl(host, "setdata", R"({"userinfo":)" + nested(10000) + "}"));
  EXPECT_FALSE(rt::LocalStore::named(DI_Razudiza::STORE_USERINFO).get("userinfo"));
  EXPECT_NE(log.find("command setdata\n"), std::string::npos) << log.substr(0, 2000);

  // A study-item reply 10,000 levels deep: nothing to study.
  dialogs->queueAnswer("0");
  mainView().navigate(cmdUrl(host, "viewactivity", R"({"idx":"1"})"));
  settle();
  EXPECT_FALSE(app->atViewShown());
  EXPECT_NE(shown.find("\"Not found\""), std::string::npos) << shown;
  EXPECT_TRUE(app->webviewShown());
}

// The runner's options for a fresh application directory and storage on server.
app::RunnerOptions runnerOptions(SampleServer& server) {
  app::RunnerOptions o;
  o.host = server.service().baseUrl();
  o.profile.language = "en";
  o.appDir = tempDir("appdir");
  o.storageDir = tempDir("storage");
  o.permissionNotice = false;
  return o;
}

// Runs fn with a runner on o, then forgets the runner's folders.
template <class Fn>
void withRunner(const app::RunnerOptions& o, std::ostringstream& out, Fn fn) {
  {
    app::HeadlessRunner runner(o, out);
    fn(runner);
  }
  rt::FileSystem::setApplicationDirectory({});
  rt::FileSystem::setApplicationStorageDirectory({});
}

// The runner on a service whose document fails: the script still runs and can answer Retry.
TEST(HeadlessRunnerStartUp, ScriptRunsAfterAFailedDocumentAndAnswersRetry) {
  SampleServer server;
  parlo::service::Fault down;
  down.status = 503;
  server.service().setFault(DI_Razudiza::INFO_PATH, down);
  std::ostringstream out;
  withRunner(runnerOptions(server), out, [&](app::HeadlessRunner& runner) {
    EXPECT_FALSE(runner.start());
    EXPECT_NE(out.str().find("[Retry]"), std::string::npos) << out.str();
    server.service().clearFaults();
    EXPECT_TRUE(runner.runLine("answer 0")) << out.str();
    EXPECT_TRUE(runner.started()) << out.str();
    EXPECT_TRUE(runner.runLine("tap App version")) << out.str();
  });
}

// A late document on a first installation: the copy's start timer runs on the manual clock.
TEST(HeadlessRunnerStartUp, LateDocumentWithSpeechDataToInstallCompletes) {
  SampleServer server;
  parlo::service::Fault slow;
  slow.delayMs = 300;
  server.service().setFault(DI_Razudiza::INFO_PATH, slow);
  app::RunnerOptions o = runnerOptions(server);
  rt::FileSystem::createDirectories(o.appDir + "/vocuData");
  rt::FileSystem::writeFile(o.appDir + "/vocuData/version.txt", "3");
  std::ostringstream out;
  withRunner(o, out, [&](app::HeadlessRunner& runner) {
    EXPECT_TRUE(runner.start()) << out.str();
    EXPECT_NE(out.str().find("speech data installed"), std::string::npos) << out.str();
  });
}

// Start-up moves the clock to each step that waits on it (the copy's start timer at 200 ms, the
// splash's hand-over at 2000 ms) and waits for work only while it runs: with a bound far above
// it, start-up takes what its work takes, and the script begins just after the hand-over.
TEST(HeadlessRunnerStartUp, StartUpEndsWhenItsWorkIsDone) {
  SampleServer server;
  app::RunnerOptions o = runnerOptions(server);
  o.permissionNotice = true;
  o.workTimeoutMs = 60000;
  for (const char* f : {"permissiom_msg.xml", "permissionInfo/info.xml"}) {
    std::string dest = o.appDir + "/" + f;
    rt::FileSystem::createDirectories(dest.substr(0, dest.rfind('/')));
    rt::FileSystem::writeFile(dest, *rt::FileSystem::readFile(sourcePath(std::string("assets/") + f)));
  }
  rt::FileSystem::createDirectories(o.appDir + "/vocuData");
  rt::FileSystem::writeFile(o.appDir + "/vocuData/version.txt", "3");
  std::ostringstream out;
  withRunner(o, out, [&](app::HeadlessRunner& runner) {
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(runner.start()) << out.str();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8)) << out.str();
    const std::string s = out.str();
    for (const char* line : {"[    200 ms] speech data installed", "[   2000 ms] splash done",
                             "[   2000 ms] main web view: page loaded", "[   2001 ms] permission notice shown"})
      EXPECT_NE(s.find(line), std::string::npos) << line << "\n" << s;
    EXPECT_EQ(s.find("still waiting"), std::string::npos) << s;
    EXPECT_TRUE(runner.runLine("close-notice")) << out.str();
    EXPECT_NE(out.str().find("[   2021 ms] > close-notice"), std::string::npos) << out.str();
  });
}

// Work that never ends is waited for only up to the bound, then reported; the splash still
// hands over, and a later "wait" picks up the document when it comes.
TEST(HeadlessRunnerStartUp, WorkThatDoesNotEndIsBoundedAndReported) {
  SampleServer server;
  parlo::service::Fault held;
  held.hold = true;
  server.service().setFault(DI_Razudiza::INFO_PATH, held);
  app::RunnerOptions o = runnerOptions(server);
  o.workTimeoutMs = 1000;
  std::ostringstream out;
  withRunner(o, out, [&](app::HeadlessRunner& runner) {
    EXPECT_FALSE(runner.start());
    EXPECT_NE(out.str().find("! still waiting for the configuration document after 1000 ms"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("[   2000 ms] splash done"), std::string::npos) << out.str();
    // What follows is real work that must not race the short bound on a loaded machine.
    runner.setWorkTimeout(60000);
    server.service().releaseHeld();
    EXPECT_TRUE(runner.runLine("wait")) << out.str();
    EXPECT_TRUE(runner.started()) << out.str();
    EXPECT_NE(out.str().find("main web view: page loaded"), std::string::npos) << out.str();
  });
}

// A content author's check of a book: the sample book opened by URL, its pages turned, and a
// book that cannot be loaded reported as such.
TEST(HeadlessRunnerBook, OpensABookByUrlAndTurnsItsPages) {
  SampleServer server;
  std::ostringstream out;
  app::RunnerOptions o = runnerOptions(server);
  o.snapshotDir = tempDir("shots");
  withRunner(o, out, [&](app::HeadlessRunner& runner) {
    EXPECT_FALSE(runner.runLine("next"));  // no book yet
    ASSERT_TRUE(runner.start()) << out.str();
    ASSERT_TRUE(runner.runLine("book " + server.url("/content/item1/book.xml"))) << out.str();
    for (const char* line : {"book opened: 5 pages", "page 1 of 5 (shown)"})
      EXPECT_NE(out.str().find(line), std::string::npos) << line << "\n" << out.str();
    // The screen shows the book's first page (its title box), not the web page under it.
    ASSERT_TRUE(runner.runLine("snapshot book")) << out.str();
    std::optional<std::string> png = rt::FileSystem::readFile(o.snapshotDir + "/book.png");
    ASSERT_TRUE(png);
    rt::DecodedImage shot = rt::ImageCodec::decodePng(*png);
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.bitmap->getPixel(700, 130), 0x1D4E89u);
    // Its pictures have arrived by then: the sun, orange.
    const std::uint32_t sun = shot.bitmap->getPixel(660, 360);
    EXPECT_GT((sun >> 16) & 0xFF, 0xD0u) << std::hex << sun;
    EXPECT_LT(sun & 0xFF, 0x60u) << std::hex << sun;
    struct Step {
      const char* line;
      const char* shows;
    } steps[] = {{"next", "page 2 of 5 (shown)"}, {"goto 5", "page 5 of 5 (shown)"}, {"prev", "page 4 of 5 (shown)"}};
    for (const Step& s : steps) {
      std::size_t from = out.str().size();
      EXPECT_TRUE(runner.runLine(s.line)) << out.str();
      EXPECT_NE(out.str().find(s.shows, from), std::string::npos) << s.line << "\n" << out.str();
    }
    // Page 2's button opens its popup, whose close button closes it.
    ASSERT_TRUE(runner.runLine("goto 2")) << out.str();
    struct Press {
      const char* line;
      std::vector<const char*> notices;
    } presses[] = {{"press more", {"popup_opening", "popup_opened"}}, {"press close", {"popup_closing", "popup_closed"}}};
    for (const Press& p : presses) {
      std::size_t from = out.str().size();
      EXPECT_TRUE(runner.runLine(p.line)) << out.str();
      std::size_t at = from;
      for (const char* n : p.notices) {
        at = out.str().find(std::string("] ") + n + "\n", at);
        EXPECT_NE(at, std::string::npos) << p.line << ": " << n << "\n" << out.str();
      }
    }
    EXPECT_FALSE(runner.runLine("press close"));  // the popup is closed
    for (const char* bad : {"goto 0", "goto 6", "goto two", "book", "press"}) EXPECT_FALSE(runner.runLine(bad)) << bad;
    EXPECT_FALSE(runner.runLine("book " + server.url("/content/none/book.xml")));
    EXPECT_NE(out.str().find("the book cannot be loaded"), std::string::npos) << out.str();
  });
}

// A page counts as shown once its slot has loaded: while the picture of its background is on
// its way (its page document is in place) the page is reported as not loaded.
TEST(HeadlessRunnerBook, APageIsShownOnlyOnceItHasLoaded) {
  const std::string root = tempDir("site");
  std::filesystem::copy(sourcePath("sample"), root, std::filesystem::copy_options::recursive);
  rt::FileSystem::writeFile(root + "/content/item1/pages/p1.xml",
                            "<?xml version=\"1.0\"?>\n<pages><zeto:page data-base-url='pages' style='width:800px;height:600px' "
                            "data-activity='{\"activity_type\":\"tp\"}'><zeto:bgbox id='paper' "
                            "style=\"width:800px;height:600px;background-image:url('img/sun.png')\"/>"
                            "</zeto:page></pages>\n");
  parlo::service::ServiceOptions so;
  so.root = root;
  SampleServer server(so);
  const std::string sun = "/content/item1/pages/assets/img/sun.png";
  std::ostringstream out;
  withRunner(runnerOptions(server), out, [&](app::HeadlessRunner& runner) {
    ASSERT_TRUE(runner.start()) << out.str();
    runner.setWorkTimeout(300);
    server.fault(sun, "hold");
    EXPECT_TRUE(runner.runLine("book " + server.url("/content/item1/book.xml"))) << out.str();
    EXPECT_GT(server.service().hits(sun), 0u) << out.str();
    EXPECT_NE(out.str().find("page 1 of 5 (not loaded)"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("page 1 of 5 (shown)"), std::string::npos) << out.str();
    runner.setWorkTimeout(60000);
    server.service().clearFaults();
    server.service().releaseHeld();
    EXPECT_TRUE(runner.runLine("next")) << out.str();
    EXPECT_NE(out.str().find("page 2 of 5 (shown)"), std::string::npos) << out.str();
  });
}

}  // namespace
}  // namespace parlo::test
