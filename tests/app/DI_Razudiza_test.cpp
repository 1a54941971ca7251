// The application, headless, against the sample service on 127.0.0.1.
#include "app/DI_Razudiza.h"

#include <gtest/gtest.h>

#include "app/AppMessage.h"
#include "app/Intro2.h"
#include "app/data/VocuDataManager.h"
#include "app/permission/PermissionAlertWin.h"
#include "app/s/ZImage.h"
#include "app/s/ZLabel.h"
#include "app/view/WebviewTopMenu.h"
#include "app/views/MainView.h"
#include "rt/display/Stage.h"
#include "rt/net/Url.h"
#include "rt/net/UrlCodec.h"
#include "tests/app/AppHarness.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/cursors/CustomCursor.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/loader/VLRecorderLoader.h"
#include "vela/engine/loader/VLRtmpURL.h"
#include "vela/engine/recorder/VLExtRecorder.h"
#include "vela/engine/recorder/VLRecordKind.h"
#include "vela/engine/recorder/VLZETORecorder.h"
#include "service/SampleService.h"
#include "vela/engine/Vela.h"

namespace parlo::test {
namespace {

using app::DI_Razudiza;

class App : public AppHarness {};

TEST_F(App, StartsFromTheDocumentAndOpensTheIndexPage) {
  startToIndex();
  const std::string host = server->service().baseUrl();
  EXPECT_EQ(DI_Razudiza::URL_HOST, host);
  EXPECT_EQ(DI_Razudiza::URL_GET_VIEW_INFO, host + "/parlo/api/getActivityData.asp");
  EXPECT_EQ(DI_Razudiza::URL_LMS, host + "/parlo/api/lmssave.asp");
  EXPECT_EQ(DI_Razudiza::MEDIA_SERVER, host + "/activity/zeto_rtmp_url.asp");  // absolute, not prefixed
  EXPECT_EQ(mainView().location(), host + "/parlo/index.asp?appver=2.3.1");
  EXPECT_EQ(mainView().title(), "Parlo");
  EXPECT_FALSE(app->busyShown());
  // The engine was started with the shell's settings.
  EXPECT_TRUE(vela::Vela::inited());
  EXPECT_EQ(vela::Vela::userID, "di_razudiza");
  EXPECT_TRUE(vela::VLConfig::isPartialLoad);
  EXPECT_EQ(vela::VLConfig::mediaServer, DI_Razudiza::MEDIA_SERVER);
  EXPECT_EQ(vela::VLConfig::defaultFormat()->fontFamily, "Noto Sans KR");
  ASSERT_NE(vela::ActionManager::instance(), nullptr);
  EXPECT_TRUE(vela::CustomCursor::present());  // the headless device has mouse cursors
  // The frame-delay pool keeps at most 80 idle entries, however many calls ran.
  ASSERT_TRUE(vela::DelayPool::allocated());
  int ran = 0;
  for (int i = 0; i < 200; ++i) vela::DelayPool::addDelay([&ran] { ++ran; }, 0);
  rt().stepFrames(2);
  EXPECT_EQ(ran, 200);
  EXPECT_EQ(vela::DelayPool::idleCount(), 80u);
  EXPECT_FALSE(vela::ActionManager::instance()->timer().running());
  EXPECT_EQ(rt().stage().align(), rt::StageAlign::TopLeft);
  // No speech data to install: push registration at once.
  ASSERT_EQ(push->initCalls().size(), 1u);
  EXPECT_EQ(push->initCalls()[0], "123456789012");
}

TEST_F(App, PageCommandsAnswerThePage) {
  push->queueToken("<ab cd>");
  startToIndex();
  ASSERT_TRUE(click("App version"));
  EXPECT_EQ(lastEvaluation(mainView()), "onVer('2\\u002e3\\u002e1');");
  EXPECT_EQ(mainView().title(), "Parlo");  // the command did not navigate

  ASSERT_TRUE(click("Push token"));
  EXPECT_EQ(lastEvaluation(mainView()), "onToken('abcd','android');");

  ASSERT_TRUE(click("Read my data"));
  EXPECT_EQ(lastEvaluation(mainView()), "onData('');");  // never stored
  ASSERT_TRUE(click("Save my data"));
  ASSERT_TRUE(click("Read my data"));
  EXPECT_EQ(lastEvaluation(mainView()), "onData('Minji');");
  EXPECT_EQ(app->getIndexURL(), server->service().baseUrl() + "/parlo/index.asp?appver=2.3.1&uid=demo&sessionid=s1");

  dialogs->queueAnswer("0");
  ASSERT_TRUE(click("Say hello"));
  rt().advance(20);
  EXPECT_NE(shown.find("\"Welcome to Parlo!\" [OK]"), std::string::npos) << shown;
  EXPECT_EQ(lastEvaluation(mainView()), "onAlertOk('hello','world');");

  dialogs->queueAnswer(rt::Dialogs::DISMISSED);  // closed without a button: a cancel
  ASSERT_TRUE(click("Ask first"));
  rt().advance(20);
  EXPECT_EQ(lastEvaluation(mainView()), "onNo();");

  ASSERT_TRUE(click("Help site"));
  ASSERT_TRUE(click("Update the app"));
  auto* opener = rt().service<rt::UrlOpener>();
  auto& reqs = static_cast<rt::HeadlessUrlOpener*>(opener)->requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].url, "https://example.org/help");
  EXPECT_EQ(reqs[0].windowName, "dirazudiza");
  EXPECT_EQ(reqs[1].url, "market://details?id=org.parlo.app");

  // browser takes http and https only.
  mainView().navigate(cmdUrl(server->service().baseUrl(), "browser", R"({"url":"file:///etc/passwd"})"));
  EXPECT_EQ(reqs.size(), 2u);
}

TEST_F(App, LanguageCommandChangesMessagesAndEngineLanguage) {
  startToIndex();
  ASSERT_TRUE(click("Korean"));
  EXPECT_EQ(app::AppMessage::instance().lang(), "ko");
  EXPECT_EQ(vela::VLConfig::currentLang->code(), "en");  // Korean learners get English help
  dialogs->queueAnswer("0");
  ASSERT_TRUE(click("Missing pick"));
  settle();
  EXPECT_NE(shown.find("찾을 수 없습니다"), std::string::npos) << shown;
  ASSERT_TRUE(click("Vietnamese"));
  EXPECT_EQ(vela::VLConfig::currentLang->code(), "vi");
  EXPECT_EQ(app->appFont(), "Roboto");
  EXPECT_EQ(app::AppMessage::instance().getMsg("hv_need_login"), "Please log in.");  // English fallback
  mainView().navigate(cmdUrl(server->service().baseUrl(), "lang", R"({"lang":"kr"})"));
  EXPECT_EQ(app::AppMessage::instance().lang(), "ko");
  EXPECT_EQ(vela::VLConfig::currentLang->code(), "kr");  // looked up unmapped, added
}

TEST_F(App, EngineLanguageFollowsTheDevice) {
  struct Case { const char* device; const char* code; const char* font; } cases[] = {
      {"ko", "en", "Roboto"}, {"zh-TW", "zh-Hant", "Noto Sans TC"}, {"de", "de", "Roboto"}, {"vi", "vi", "Roboto"}};
  for (auto& c : cases) {
    device->setLanguage(c.device);
    app.reset();
    makeApp();
    startToIndex();
    EXPECT_EQ(vela::VLConfig::currentLang->code(), c.code) << c.device;
    EXPECT_EQ(app->appFont(), c.font) << c.device;
    EXPECT_EQ(app::AppMessage::instance().lang(), "en") << c.device;
  }
}

TEST_F(App, OutsidePagesCannotIssueCommands) {
  SampleServer other;  // another origin: same host, another port
  startToIndex();
  std::size_t before = mainView().evaluations().size();
  mainView().loadURL(other.url("/parlo/index.asp"));
  settle();
  ASSERT_TRUE(click("App version"));
  ASSERT_TRUE(click("Save my data"));
  EXPECT_EQ(mainView().evaluations().size(), before);
  EXPECT_EQ(app->getIndexURL().find("uid="), std::string::npos);
  EXPECT_NE(log.find("refused command getappver"), std::string::npos) << log;

  // A command URL of another origin from the service's own page.
  mainView().loadURL(app->getIndexURL());
  settle();
  mainView().navigate(cmdUrl(other.url(""), "getappver", R"({"refunc":"onVer"})"));
  EXPECT_EQ(mainView().evaluations().size(), before);
  // A callback name with script in it gets no answer.
  mainView().navigate(cmdUrl(server->service().baseUrl(), "getappver", R"({"refunc":"alert(document.cookie);f"})"));
  EXPECT_EQ(mainView().evaluations().size(), before);
}

TEST_F(App, BackKeyChain) {
  startToIndex();
  // On the index page: the exit confirmation, even with history behind.
  device->pressKey(rt::Keyboard::BACK);
  rt().advance(20);
  EXPECT_NE(shown.find("Are you sure you want to close the app?"), std::string::npos) << shown;
  dialogs->dismissAll();  // unanswered: cancelled, the application stays
  rt().advance(20);
  EXPECT_FALSE(device->hasExited());

  ASSERT_TRUE(click("Log in"));
  settle();
  EXPECT_EQ(mainView().title(), "Log in");
  device->pressKey(rt::Keyboard::BACK);
  settle();
  EXPECT_EQ(mainView().title(), "Parlo");

  app->setPopWebviewVisible(true, DI_Razudiza::URL_RESULT);
  settle();
  device->pressKey(rt::Keyboard::BACK);
  EXPECT_FALSE(app->popWebviewShown());
  settle();
  EXPECT_EQ(popView().location(), "about:blank");
  EXPECT_TRUE(app->webviewShown());

  dialogs->queueAnswer("0");
  device->pressKey(rt::Keyboard::BACK);
  rt().advance(20);
  EXPECT_TRUE(device->hasExited());
}

TEST_F(App, DeepLinksBeforeAndAfterStartUp) {
  device->invoke({"parlo://open?data=" + rt::url::encodeComponent(R"({"idx":12})")});
  startToIndex();
  settle();
  EXPECT_EQ(mainView().location(), DI_Razudiza::URL_SET_LOGIN + "?idx=12");
  device->invoke({"parlo://open?data=" + rt::url::encodeComponent(R"({"idx":"a&b#c"})")});
  rt().advance(20);
  settle();
  EXPECT_EQ(mainView().location(), DI_Razudiza::URL_SET_LOGIN + "?idx=a%26b%23c");
  std::string before = mainView().location();
  device->invoke({"parlo://open?data=not-json"});
  device->invoke({"parlo://open"});
  rt().advance(20);
  EXPECT_EQ(mainView().location(), before);
}

TEST_F(App, StudyItemRequest) {
  startToIndex();
  ASSERT_TRUE(click("Today's pick"));
  settle();
  EXPECT_TRUE(app->atViewShown());
  EXPECT_FALSE(app->webviewShown());
  auto reqs = server->db().requests(parlo::service::SampleService::GET_VIEW_INFO);
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].field("idx"), "1");
  EXPECT_EQ(reqs[0].field("pickidx"), "1");
  EXPECT_EQ(app->mainView()->params()["clickidx"], -1);
  EXPECT_EQ(app->mainView()->reply()["list"].size(), 1u);

  // Back from the study screen: the confirmation, then the main web view again.
  dialogs->queueAnswer("0");
  device->pressKey(rt::Keyboard::BACK);
  rt().advance(20);
  EXPECT_FALSE(app->atViewShown());
  EXPECT_TRUE(app->webviewShown());
  settle();

  // An empty list: "Not found", the page stays.
  dialogs->queueAnswer("0");
  ASSERT_TRUE(click("Missing pick"));
  settle();
  EXPECT_NE(shown.find("\"Not found\""), std::string::npos) << shown;
  EXPECT_TRUE(app->webviewShown());

  // Clippings without a clicked page pass only clickidx 0 and type "p"... and find none.
  ASSERT_TRUE(click("Must do"));
  settle();
  EXPECT_TRUE(app->atViewShown());
  EXPECT_EQ(app->mainView()->params()["type"], "m");
}

TEST_F(App, SecondRequestWhilePendingAndTimeout) {
  startToIndex();
  parlo::service::Fault held;  // never answered while the test looks
  held.hold = true;
  server->service().setFault(parlo::service::SampleService::GET_VIEW_INFO, held);
  ASSERT_TRUE(click("Today's pick"));
  ASSERT_TRUE(click("Today's pick"));
  EXPECT_NE(shown.find("toast \"Loading…\""), std::string::npos) << shown;
  rt().advance(30000);  // no answer in 30 s
  EXPECT_FALSE(app->viewInfoPending());
  EXPECT_NE(shown.find("\"Not found\""), std::string::npos) << shown;
  server->service().clearFaults();
  dialogs->dismissAll();
  ASSERT_TRUE(click("Today's pick"));  // not blocked any more
  settle();
  EXPECT_TRUE(app->atViewShown());
}

TEST_F(App, SpeechDataIsInstalledBeforeTheIndexOpens) {
  packageVocu("3\n");  // a trailing line end still reads 3
  installedVocu("2");
  makeApp();
  app->start();
  ASSERT_TRUE(rt().waitFor([&] { return app->busyShown() && !app->busyText().empty(); }));
  EXPECT_EQ(app->busyText(), "Copying the data for voice recognition…");
  EXPECT_TRUE(device->keepAwake());
  rt().advance(2100);
  ASSERT_TRUE(rt().waitFor([&] { return app->preinited(); }));
  settle();
  EXPECT_FALSE(app->busyShown());
  EXPECT_FALSE(device->keepAwake());
  EXPECT_EQ(app::VocuDataManager::versionOfFolder(storageDir + "/vocuData"), 3);
  EXPECT_EQ(push->initCalls().size(), 1u);  // registered after a copy too
  EXPECT_EQ(mainView().title(), "Parlo");

  // The same numbers again: no copy.
  app.reset();
  makeApp();
  app->start();
  ASSERT_TRUE(rt().waitFor([&] { return app->preinited(); }));
  EXPECT_EQ(log.find("busy: Copying"), log.rfind("busy: Copying"));
}

TEST_F(App, ThePitchRecorderKindMakesThePitchRecorderTheSharedOne) {
  vela::VLRecorderLoader::destroy();
  vela::VLExtRecorder::destroyInstance();
  vela::VLZETORecorder::destroyInstance();
  app::AppOptions o;
  o.host = server->service().baseUrl();
  o.showPermissionNotice = false;
  o.recorderType = vela::VLRecordKind::TYPE_ZETO;
  app = rt::make<app::DI_Razudiza>(o);
  app->onLog = [this](const std::string& line) { log += line + "\n"; };
  startToIndex();
  EXPECT_EQ(vela::VLConfig::redorderType, vela::VLRecordKind::TYPE_ZETO);
  EXPECT_TRUE(vela::VLZETORecorder::exists());
  EXPECT_FALSE(vela::VLExtRecorder::exists());
  vela::VLRecorderLoader::load("", [] {});
  ASSERT_NE(vela::VLRecorderLoader::recorder(), nullptr);
  EXPECT_EQ(vela::VLRecorderLoader::recorder()->version(), "ZETO_20160112");
  vela::VLRecorderLoader::destroy();
  vela::VLZETORecorder::destroyInstance();
  vela::VLConfig::redorderType = vela::VLRecordKind::TYPE_VOCU;
}

TEST_F(App, LateDocumentStillOpensTheIndex) {
  // The service holds the document until the application is on the stage.
  parlo::service::Fault held;
  held.hold = true;
  server->service().setFault(DI_Razudiza::INFO_PATH, held);
  makeApp();
  app->start();
  rt().advance(2100);  // on the stage before the document
  ASSERT_TRUE(app->onStage());
  EXPECT_TRUE(app->busyShown());
  EXPECT_TRUE(app->documentPending());
  // The overlay shows over the black stage.
  auto snap = rt().stage().snapshot();
  EXPECT_NE(snap->getPixel(5, 5), 0x47C2FFu);
  server->service().releaseHeld();
  ASSERT_TRUE(rt().waitFor([&] { return app->preinited(); }));
  settle();
  EXPECT_EQ(mainView().title(), "Parlo");
  EXPECT_EQ(vela::VLConfig::mediaServer, DI_Razudiza::MEDIA_SERVER);
}

TEST_F(App, SplashShowsUntilItHandsOver) {
  makeApp();
  app->start();
  rt().advance(100);
  auto snap = rt().stage().snapshot();
  EXPECT_EQ(snap->getPixel(5, 5), 0x47C2FFu);
  // The name under the circle: blue ink on the white card, centred, as wide as a 34 px
  // bold word (not placeholder boxes or an empty band).
  const double s = std::min({1.0, rt().stageWidth() / app::Intro2::SPLASH_W, rt().stageHeight() / app::Intro2::SPLASH_H});
  const double left = (rt().stageWidth() - app::Intro2::SPLASH_W * s) / 2;
  const double top = (rt().stageHeight() - app::Intro2::SPLASH_H * s) / 2;
  int x0 = snap->width(), x1 = -1, ink = 0;
  for (int y = int(top + 0.7 * app::Intro2::SPLASH_H * s); y < int(top + 0.88 * app::Intro2::SPLASH_H * s); ++y)
    for (int x = int(left) + 2; x < int(left + app::Intro2::SPLASH_W * s) - 2; ++x) {
      std::uint32_t p = snap->getPixel(x, y);
      if (p == 0xFFFFFFu || (p >> 16) > 0xE0 || (p & 0xFF) < 0xE0) continue;
      ++ink;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
    }
  EXPECT_GT(ink, 300);
  EXPECT_GT(x1 - x0, 70 * s) << "ink from " << x0 << " to " << x1;
  EXPECT_NEAR((x0 + x1) / 2.0, left + app::Intro2::SPLASH_W * s / 2, 4);
  EXPECT_FALSE(app->onStage());
  rt().advance(2000);
  EXPECT_TRUE(app->onStage());
}

TEST_F(App, UnreachableDocumentIsReportedWithARetry) {
  // The connection closes before the document arrives, until the service comes back.
  server->fault(parlo::service::SampleService::INFO, "drop");
  makeApp();
  app->start();
  ASSERT_TRUE(rt().waitFor([&] { return shown.find("cannot be reached") != std::string::npos; })) << log;
  EXPECT_NE(shown.find("[Retry]"), std::string::npos);
  EXPECT_FALSE(app->busyShown());
  server->service().clearFaults();
  dialogs->answer("0");
  ASSERT_TRUE(rt().waitFor([&] { return app->preinited(); })) << log;
}

TEST_F(App, MissingUrlKeysAreNeverRequested) {
  std::string root = tempDir("root");
  rt::FileSystem::createDirectories(root + "/parlo");
  for (const char* f : {"index.asp"})
    rt::FileSystem::writeFile(root + "/parlo/" + f, *rt::FileSystem::readFile(sourcePath(std::string("sample/parlo/") + f)));
  std::string info = *rt::FileSystem::readFile(sourcePath("sample/parlo/info.xml"));
  std::size_t a = info.find("<GET_VIEW_INFO>"), b = info.find("</GET_VIEW_INFO>");
  info.replace(a, b - a, "<GET_VIEW_INFO>");  // empty value
  rt::FileSystem::writeFile(root + "/parlo/info.xml", info);
  parlo::service::ServiceOptions o;
  o.root = root;
  SampleServer own(o);
  makeApp(false, own.service().baseUrl());
  startToIndex();
  EXPECT_EQ(DI_Razudiza::URL_GET_VIEW_INFO, "");
  dialogs->queueAnswer("0");
  ASSERT_TRUE(click("Today's pick"));
  settle();
  EXPECT_TRUE(own.db().requests(parlo::service::SampleService::GET_VIEW_INFO).empty());
  EXPECT_TRUE(own.db().requests("/parlo/api/getActivityData.aspnull").empty());
  EXPECT_NE(shown.find("\"Not found\""), std::string::npos);
}

TEST_F(App, PermissionNoticeIsShownOnce) {
  makeApp(true);
  app->start();
  ASSERT_TRUE(rt().waitFor([&] { return app->preinited(); })) << log;
  rt().advance(2100);
  settle();
  rt().advance(20);
  ASSERT_TRUE(app->permissionNoticeShown());
  EXPECT_EQ(app->permissionNotice()->essentialRows().size(), 2u);
  rt::Rectangle r = app->permissionNotice()->closeIconBounds();
  rt().stage().tap(r.x + 2, r.y + 2);
  EXPECT_FALSE(app->permissionNoticeShown());
  app.reset();
  makeApp(true);
  startToIndex();
  rt().advance(20);
  EXPECT_FALSE(app->permissionNoticeShown());
}

// Pixels of a snapshot inside a label's rectangle that are near white (light ink on the dark
// overlay).
int lightInk(const rt::BitmapData& snap, app::ZLabel& label) {
  rt::Point a = label.localToGlobal(rt::Point(0, 0));
  int n = 0;
  for (int y = std::max(0, int(a.y)); y < std::min(snap.height(), int(a.y + label.componentHeight())); ++y)
    for (int x = std::max(0, int(a.x)); x < std::min(snap.width(), int(a.x + label.componentWidth())); ++x)
      if ((snap.getPixel(x, y) & 0xFF) > 0xC0) ++n;
  return n;
}

TEST_F(App, BusyLabelShowsItsText) {
  packageVocu("3");
  makeApp();
  app->start();
  ASSERT_TRUE(rt().waitFor([&] { return app->busyShown() && !app->busyText().empty(); }));
  // The application as it will show (the splash still covers the stage).
  rt::BitmapData snap(rt().stageWidth(), rt().stageHeight(), false, 0xFF000000);
  snap.draw(*app);
  EXPECT_EQ(app->busyLabel()->text(), "Copying the data for voice recognition…");
  EXPECT_GT(lightInk(snap, *app->busyLabel()), 100);
  // Away from the indicator and the label, the overlay is plain.
  EXPECT_LT(snap.getPixel(5, 5) & 0xFF, 0x40u);
  rt().advance(2100);
  ASSERT_TRUE(rt().waitFor([&] { return !app->busyShown(); }));
}

TEST_F(App, FailureMessageIsOnScreenUntilRetry) {
  // The connection closes before the document arrives; after Retry the document is held, so
  // the retried request is still on its way when the screen is looked at.
  server->fault(DI_Razudiza::INFO_PATH, "drop");
  makeApp();
  app->start();
  ASSERT_TRUE(rt().waitFor([&] { return app->messageShown(); })) << log;
  rt().advance(2100);
  ASSERT_TRUE(app->messageShown());
  EXPECT_NE(app->messageLabel()->text().find("cannot be reached"), std::string::npos);
  auto snap = rt().stage().snapshot();
  EXPECT_GT(lightInk(*snap, *app->messageLabel()), 200);
  server->fault(DI_Razudiza::INFO_PATH, "hold");
  dialogs->answer("0");  // Retry: the message goes, the busy overlay comes back
  rt().advance(20);
  EXPECT_FALSE(app->messageShown());
  EXPECT_TRUE(app->busyShown());
  EXPECT_TRUE(app->documentPending());
}

TEST_F(App, TitleBarBackImage) {
  startToIndex();
  const std::string host = server->service().baseUrl();
  auto bar = app->topMenu();
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->title(), "");
  // The bar stands over the main web view, which begins below it.
  EXPECT_GT(bar->componentHeight(), 0);
  ASSERT_TRUE(mainView().viewPort());
  EXPECT_EQ(mainView().viewPort()->y, std::floor(bar->componentHeight() + 0.5));
  auto tapBack = [&] {
    rt::Point c = bar->img_close()->localToGlobal(rt::Point(bar->img_close()->componentWidth() / 2,
                                                             bar->img_close()->componentHeight() / 2));
    rt().stage().tap(c.x, c.y);
    settle();
  };
  // On any page but the login page: the login page.
  tapBack();
  EXPECT_EQ(mainView().location(), host + "/parlo/login.asp");
  // On the login page with a way back: one page back.
  tapBack();
  EXPECT_EQ(mainView().location(), host + "/parlo/index.asp?appver=2.3.1");
  // Again on the index page: the login page.
  tapBack();
  EXPECT_EQ(mainView().location(), host + "/parlo/login.asp");
}

TEST_F(App, StoredUserinfoGoesIntoTheIndexUrlOnlyWhenWellFormed) {
  struct Case { const char* text; bool ok; } cases[] = {
      {"uid=demo&sessionid=s1", true}, {"uid=", true},           {"a=b=c", true},
      {"", false},                     {"uid", false},           {"=x", false},
      {"uid=demo&", false},            {"&uid=demo", false},     {"uid=de mo", false},
      {"uid=demo#top", false},         {"uid=demo\n&x=1", false}, {"uid=\x01", false},
      {"uid=demo\x7f", false},         {"uid=demo&&x=1", false}, {"uid=demo\t", false}};
  for (const auto& c : cases) EXPECT_EQ(DI_Razudiza::isQueryFragment(c.text), c.ok) << "\"" << c.text << "\"";

  startToIndex();
  const std::string index = server->service().baseUrl() + "/parlo/index.asp?appver=2.3.1";
  for (const char* bad : {"uid=demo#evil", "uid=a b", "uid=demo&x"}) {
    vela::Json d = {{"userinfo", bad}};
    mainView().navigate(cmdUrl(server->service().baseUrl(), "setdata", d.dump()));
    EXPECT_EQ(app->getIndexURL(), index) << bad;
  }
  mainView().navigate(cmdUrl(server->service().baseUrl(), "setdata", R"({"userinfo":"uid=7&lang=ko"})"));
  EXPECT_EQ(app->getIndexURL(), index + "&uid=7&lang=ko");
}

TEST_F(App, CloseLoadsOnlyPagesOfTheService) {
  startToIndex();
  const std::string host = server->service().baseUrl();
  struct Case { std::string url; bool opened; } cases[] = {
      {"https://evil.example/parlo/index.asp", false},
      {"//evil.example/x", false},  // scheme-relative: another host
      {"http://127.0.0.1:1/parlo/index.asp", false},  // same host, another port
      {"javascript:alert(1)", false},
      {"/parlo/login.asp", true},
      {host + "/parlo/index.asp?from=close", true}};
  for (const auto& c : cases) {
    mainView().loadURL(host + "/parlo/index.asp?appver=2.3.1");
    settle();
    app->setPopWebviewVisible(true, host + "/parlo/result.asp");
    settle();
    ASSERT_TRUE(app->popWebviewShown());
    vela::Json d = {{"url", c.url}};
    popView().navigate(cmdUrl(host + "/parlo", "close", d.dump()));
    settle();
    EXPECT_FALSE(app->popWebviewShown()) << c.url;  // the pop-up closes either way
    if (c.opened) EXPECT_EQ(mainView().location(), rt::url::resolve(host + "/parlo/result.asp", c.url)) << c.url;
    else EXPECT_EQ(mainView().location(), host + "/parlo/index.asp?appver=2.3.1") << c.url;
  }
  // Without data the close command only hides the pop-up.
  const std::string before = mainView().location();
  app->setPopWebviewVisible(true, host + "/parlo/result.asp");
  settle();
  popView().clickLink("Close");
  settle();
  EXPECT_FALSE(app->popWebviewShown());
  EXPECT_EQ(mainView().location(), before);
}

// The results page fits the view it is in: reached from the index in the main web view (which
// ignores the close command) it links back plainly; opened in the pop-up when a study item is
// complete, its links close the pop-up.
std::string pathOf(const std::string& url) {
  auto u = rt::Url::parse(url);
  return u ? u->path() : std::string();
}

TEST_F(App, ResultsPageLinksWorkInTheViewThatShowsIt) {
  startToIndex();
  const std::string host = server->service().baseUrl();
  const std::string index = mainView().location();
  ASSERT_TRUE(click("Results"));
  settle();
  ASSERT_EQ(mainView().lastStatus(), 200) << mainView().location();
  for (const auto& l : mainView().links())
    EXPECT_EQ(l.url.find("/2mgr/close/"), std::string::npos) << l.text << ": a close link in the main web view";
  // The main web view still ignores a close command.
  const std::string results = mainView().location();
  mainView().navigate(cmdUrl(host + "/parlo", "close", R"({"url":"/parlo/login.asp"})"));
  settle();
  EXPECT_EQ(mainView().location(), results);
  EXPECT_TRUE(app->webviewShown());
  ASSERT_TRUE(click("Back to start"));
  settle();
  EXPECT_EQ(pathOf(mainView().location()), pathOf(index));

  // A finished study item opens the result page in the pop-up; its links close it.
  struct Case { const char* link; std::string mainAfter; } cases[] = {
      {"Back to start", host + "/parlo/index.asp"}, {"Close", ""}};
  for (const auto& c : cases) {
    mainView().loadURL(host + "/parlo/index.asp?appver=2.3.1");
    settle();
    rt::Event complete(app::MainView::EV_COMPLETE);
    app->mainView()->dispatchEvent(complete);
    settle();
    ASSERT_TRUE(app->popWebviewShown()) << c.link;
    EXPECT_EQ(pathOf(popView().location()), "/parlo/result.asp");
    popView().clickLink(c.link);  // a command link: the shell takes it and cancels the navigation
    settle();
    EXPECT_FALSE(app->popWebviewShown()) << c.link;
    EXPECT_EQ(mainView().location(), c.mainAfter.empty() ? host + "/parlo/index.asp?appver=2.3.1" : c.mainAfter)
        << c.link;
  }
}

// The media-URL service signs with words of its own; the shell's settings carry them to the
// engine, whose signed request the service then accepts. They never reach the log.
class AppMediaSigning : public AppHarness {
protected:
  static constexpr const char* HEAD = "svcHead8";
  static constexpr const char* TAIL = "svcTail09";
  parlo::service::ServiceOptions serviceOptions() const override {
    parlo::service::ServiceOptions o;
    o.mediaSignHead = HEAD;
    o.mediaSignTail = TAIL;
    return o;
  }
  void TearDown() override {
    vela::VLConfig::mediaSignHead = vela::VLConfig::DEFAULT_MEDIA_SIGN_HEAD;
    vela::VLConfig::mediaSignTail = vela::VLConfig::DEFAULT_MEDIA_SIGN_TAIL;
    vela::VLRtmpURL::resetDiff();
    AppHarness::TearDown();
  }
  // The streaming address the engine gets for path, or the error's text.
  std::string streamingAddress(const std::string& path) {
    vela::VLRtmpURL req;
    std::string result;
    bool done = false;
    req.addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { result = req.url(), done = true; }).release();
    req.addEventListener(rt::ErrorEvent::ERROR, [&](rt::Event& e) {
      result = "error " + static_cast<rt::ErrorEvent&>(e).text;
      done = true;
    }).release();
    req.load(path);
    EXPECT_TRUE(rt().waitFor([&] { return done; }, 10000));
    return result;
  }
};

TEST_F(AppMediaSigning, TheShellsSigningWordsReachTheSignedRequest) {
  app::AppOptions o;
  o.host = server->service().baseUrl();
  o.showPermissionNotice = false;
  vela::VLRtmpURL::resetDiff();
  o.mediaSigning = {HEAD, TAIL};  // the engine's default words would be refused ("bad signature")
  app = rt::make<app::DI_Razudiza>(o);
  app->onLog = [this](const std::string& line) { log += line + "\n"; };
  startToIndex();
  ASSERT_TRUE(vela::VLConfig::bModifyMediaURL);
  EXPECT_EQ(streamingAddress("/video/a.mp4"), "rtmp://127.0.0.1/vod/video/a.mp4");
  auto reqs = server->db().requests(parlo::service::SampleService::MEDIA_URL);
  ASSERT_EQ(reqs.size(), 2u);  // the time request, then the signed one
  EXPECT_FALSE(reqs[1].hasField("isTime"));
  for (const char* word : {HEAD, TAIL}) {
    EXPECT_EQ(log.find(word), std::string::npos) << log;
    EXPECT_EQ(shown.find(word), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace parlo::test
