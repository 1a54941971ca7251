#pragma once
// DI_Razudiza: the application. It starts from the service's configuration document,
// installs the speech data, registers for push, configures and starts the page engine,
// hosts the service's pages in a main and a pop-up web view and answers their commands,
// handles the back key and deep links, and requests study items for the study screen.
//
// Screen layers (each shown by adding its group, hidden by removing it): the busy overlay,
// the main web view, the pop-up web view and the study screen.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/URLTable.h"
#include "rt/core/Runtime.h"
#include "rt/display/Shape.h"
#include "rt/net/HttpRequest.h"
#include "vela/common/util/StrUtil.h"

namespace app {

class Intro2;
class MainView;
class WebviewTopMenu;
class ZLabel;
class PermissionAlertWin;
class PushNotificationManager;
class WebViewUICom;

struct AppOptions {
  std::string host;  // the service's web host, "http://127.0.0.1:8080"
  std::string senderId;
  bool showPermissionNotice = true;  // the permission notice, once per installation
};

class DI_Razudiza : public rt::Sprite {
public:
  static constexpr const char* MODE_VIEW = "view";
  static constexpr const char* MODE_CLIP = "clip";
  static constexpr const char* MODE_MUST = "must";
  static constexpr const char* DEFAULT_FONT = "Noto Sans KR";
  static constexpr const char* HOST_URL = "";
  static constexpr const char* INFO_PATH = "/parlo/info.xml";
  static constexpr const char* STORE_USERINFO = "userinfodata";
  static constexpr const char* WINDOW_NAME = "dirazudiza";
  static constexpr double VIEW_INFO_TIMEOUT_MS = 30000;

  // The URL table (empty until the configuration document has arrived; a key the document
  // lacks stays empty).
  static inline std::string URL_HOST, URL_INDEX, URL_GET_VIEW_INFO, URL_SET_CLIPPING, URL_RESULT, URL_IMG_UPLOAD,
      URL_SET_LOGIN, URL_LOGIN, URL_PN, URL_REC_DATA, URL_LMS;
  static inline std::string MEDIA_SERVER;

  explicit DI_Razudiza(AppOptions options);
  ~DI_Razudiza() override;

  // Runs the start-up: the caller makes the application with rt::make and calls start once.
  void start();

  // --- rules
  // The index page's URL (empty while INDEX is unknown).
  std::string getIndexURL() const;
  // A stored "userinfo" that may go into a URL: "name=value" pairs joined by "&", without
  // "#", blanks or control characters.
  static bool isQueryFragment(const std::string& text);
  // The idx of a deep link ("...?data=<URI-encoded JSON with idx>"), or none.
  static std::optional<std::string> deepLinkIdx(const std::string& link);

  // --- what the application shows (tests and the runner)
  bool busyShown() const;
  const std::string& busyText() const { return m_busyText; }
  // The message shown when the service cannot be reached (until Retry is answered).
  bool messageShown() const;
  const std::shared_ptr<ZLabel>& busyLabel() const { return lb_bi; }
  const std::shared_ptr<ZLabel>& messageLabel() const { return lb_msg; }
  const std::shared_ptr<WebviewTopMenu>& topMenu() const { return webviewTopmenu; }
  bool webviewShown() const;
  bool popWebviewShown() const;
  bool atViewShown() const;
  bool permissionNoticeShown() const;
  const std::shared_ptr<WebViewUICom>& mainWebView() const { return com_webview; }
  const std::shared_ptr<WebViewUICom>& popWebView() const { return com_popwebview; }
  const std::shared_ptr<MainView>& mainView() const { return com_atview; }
  const std::shared_ptr<PermissionAlertWin>& permissionNotice() const { return m_notice; }
  bool preinited() const { return _preinited; }
  bool appcompleted() const { return _appcompleted; }
  bool onStage() const { return m_onStage; }
  bool viewInfoPending() const { return _isBusyGetViewInfo; }
  const std::string& appFont() const { return m_appFont; }
  PushNotificationManager& push() { return *m_push; }

  // Everything a person would see or hear, one line each (the runner prints it).
  std::function<void(const std::string& line)> onLog;

  // --- layers
  void setWebviewVisible(bool show, const std::string& url = {});
  void setPopWebviewVisible(bool show, const std::string& url = {});
  void setAtViewVisible(bool show, const std::string& mode = {}, const vela::Json& reply = nullptr,
                        const vela::Json& pageData = nullptr);
  void setLanguageFont(const std::optional<std::string>& code = std::nullopt);

private:
  void log(const std::string& line) { if (onLog) onLog(line); }
  void showBusy(const std::string& text);
  void hideBusy();
  void layoutScreens();
  void onTopMenuClose();
  void loadInfo();
  void infoArrived();
  void infoFailed(const std::string& text);
  void preInit();
  void copyVocuDataFile();
  void copyFinished(bool ok);
  void checkPushNotification();
  void addedToStage();
  void initVLConfig();
  void initWebview();
  void maybeOpenIndex();
  void applicationComplete();
  void appCompleteStep();
  void showPermissionInfo();
  void onKeyDown(rt::Event& e);
  void onInvoke(rt::Event& e);
  void handleInvoke();
  void exitConfirm();
  void doWebviewCommand(WebViewUICom& view, const std::string& command, const vela::Json& data);
  void reply(WebViewUICom& view, const vela::Json& data, const std::string& fnField, const std::vector<std::string>& args);
  void getActivityData(const std::string& mode, const vela::Json& data);
  void viewInfoEnded();

  AppOptions m_options;
  std::shared_ptr<rt::Sprite> g_bi, g_webview, g_popwebview, g_activity, g_msg;
  std::shared_ptr<rt::Sprite> bi;
  std::shared_ptr<ZLabel> lb_bi, lb_msg;
  std::shared_ptr<WebviewTopMenu> webviewTopmenu;
  std::shared_ptr<WebViewUICom> com_webview, com_popwebview;
  std::shared_ptr<MainView> com_atview;
  std::shared_ptr<Intro2> m_splash;
  std::shared_ptr<PermissionAlertWin> m_notice;
  std::shared_ptr<PushNotificationManager> m_push;
  std::string m_busyText;
  bool _preinited = false;
  bool _appcompleted = false;
  bool m_onStage = false;
  bool m_engineStarted = false;
  bool m_indexOpened = false;
  bool m_listening = false;
  bool m_copyStarted = false;
  std::string _invokedata;
  bool _isBusyGetViewInfo = false;
  rt::HttpRequestPtr m_viewInfoRequest;
  rt::Runtime::TaskId m_viewInfoTimeout = 0;
  rt::Runtime::TaskId m_copyDelay = 0;
  std::string m_appFont = "Roboto";
};

}  // namespace app
