#pragma once
// The application on the headless host against the sample service on 127.0.0.1: a fresh
// application directory (with chosen speech data) and storage per test, scripted device,
// dialogs and push, and helpers that drive the start-up.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/DI_Razudiza.h"
#include "app/view/WebViewUICom.h"
#include "rt/device/HeadlessDevice.h"
#include "rt/dialogs/HeadlessDialogs.h"
#include "rt/files/FileSystem.h"
#include "rt/net/UrlCodec.h"
#include "rt/net/UrlOpener.h"
#include "rt/permissions/HeadlessPermissions.h"
#include "rt/push/HeadlessPush.h"
#include "rt/web/HeadlessWebView.h"
#include "tests/support/SampleServiceFixture.h"

namespace parlo::test {

// The command URL a service page navigates to: its name and its data as JSON.
inline std::string cmdUrl(const std::string& base, const std::string& name, const std::string& json) {
  return base + "/2mgr/" + name + "/?data=" + rt::url::encodeComponent(json);
}

class AppHarness : public SampleServiceTest {
protected:
  void SetUp() override {
    SampleServiceTest::SetUp();
    appDir = tempDir("appdir");
    storageDir = tempDir("storage");
    rt::FileSystem::setApplicationDirectory(appDir);
    rt::FileSystem::setApplicationStorageDirectory(storageDir);
    for (const char* f : {"permissiom_msg.xml", "permissionInfo/info.xml"}) {
      auto text = rt::FileSystem::readFile(sourcePath(std::string("assets/") + f));
      ASSERT_TRUE(text) << f;
      std::string dest = appDir + "/" + f;
      rt::FileSystem::createDirectories(dest.substr(0, dest.rfind('/')));
      rt::FileSystem::writeFile(dest, *text);
    }
    rt::DeviceProfile profile;
    profile.language = "en";
    profile.version = "2.3.1";
    profile.applicationId = "org.parlo.app";
    device = rt::HeadlessDevice::install(rt(), profile);
    dialogs = rt::HeadlessDialogs::install(rt());
    push = rt::HeadlessPush::install(rt());
    permissions = rt::HeadlessPermissions::install(rt());
    dialogs->setPrinter([this](const std::string& line) { shown += line + "\n"; });
  }
  void TearDown() override {
    app.reset();
    rt::FileSystem::setApplicationDirectory({});
    rt::FileSystem::setApplicationStorageDirectory({});
    SampleServiceTest::TearDown();
  }

  // Speech data in the package and, optionally, already installed.
  void packageVocu(const std::string& version) { writeVocu(appDir, version); }
  void installedVocu(const std::string& version) { writeVocu(storageDir, version); }
  static void writeVocu(const std::string& root, const std::string& version) {
    rt::FileSystem::createDirectories(root + "/vocuData");
    rt::FileSystem::writeFile(root + "/vocuData/version.txt", version);
    rt::FileSystem::writeFile(root + "/vocuData/model.bin", "model of " + root);
  }

  void makeApp(bool notice = false, const std::string& host = {}) {
    app::AppOptions o;
    o.host = host.empty() ? server->service().baseUrl() : host;
    o.senderId = "123456789012";
    o.showPermissionNotice = notice;
    app = rt::make<app::DI_Razudiza>(o);
    app->onLog = [this](const std::string& line) { log += line + "\n"; };
  }

  // Start-up up to the index page loaded in the main web view.
  void startToIndex() {
    if (!app) makeApp();
    app->start();
    ASSERT_TRUE(rt().waitFor([&] { return app->preinited(); })) << log;
    rt().advance(2100);
    ASSERT_TRUE(app->onStage());
    settle();
    ASSERT_TRUE(app->webviewShown());
  }

  rt::HeadlessWebView& mainView() { return static_cast<rt::HeadlessWebView&>(*app->mainWebView()->webView()); }
  rt::HeadlessWebView& popView() { return static_cast<rt::HeadlessWebView&>(*app->popWebView()->webView()); }

  // Waits for page loads and requests in flight, then lets posted answers run.
  void settle() {
    rt().waitFor([&] {
      return !mainView().loading() && !popView().loading() && !app->viewInfoPending();
    });
    rt().advance(20);
  }

  // A link of the current main page, by its text.
  // A link of the current main page, by its text (command links are cancelled, so the
  // result says only whether the page has that link).
  bool click(const std::string& text) {
    bool found = false;
    for (const auto& l : mainView().links()) found = found || l.text == text;
    if (!found) return false;
    mainView().clickLink(text);
    rt().advance(20);
    return true;
  }
  std::string lastEvaluation(rt::HeadlessWebView& v) {
    return v.evaluations().empty() ? std::string() : v.evaluations().back();
  }

  std::string appDir, storageDir;
  std::shared_ptr<rt::HeadlessDevice> device;
  std::shared_ptr<rt::HeadlessDialogs> dialogs;
  std::shared_ptr<rt::HeadlessPush> push;
  std::shared_ptr<rt::HeadlessPermissions> permissions;
  std::shared_ptr<app::DI_Razudiza> app;
  std::string shown, log;
};

}  // namespace parlo::test
