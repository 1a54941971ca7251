#pragma once
// DI_Razudiza: the application. It starts from the service's configuration document,
// installs the speech data, registers for push, configures and starts the page engine,
// hosts the service's pages in a main and a pop-up web view and answers their commands,
// handles the back key and deep links, and requests study items for the study screen.
//
// Screen layers (each shown by adding its group, hidden by removing it): the busy overlay,
// the main web view, the pop-up web view, the study screen and the photo editor. While the permission notice or
// a failure message is up, the web views are held off the stage (native views float over
// everything) and come back when it goes.
//
// The page commands are a table (DI_RazudizaCommands.cpp): one handler per command, each
// registered on the web views that accept it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MediaSigning.h"
#include "app/URLTable.h"
#include "rt/core/Runtime.h"
#include "rt/display/BitmapData.h"
#include "rt/display/Shape.h"
#include "rt/net/HttpRequest.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/recorder/VLRecordKind.h"
#include "rt/core/Connection.h"

namespace app {

class AlertView;
class BitmapDataEditor;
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
  MediaSigning mediaSigning;         // written into the engine's settings at its start
  // The recorder the speaking exercises use: vela::VLRecordKind::TYPE_VOCU (speech evaluation
  // through the device's extensions) or TYPE_ZETO (the in-house pitch recorder).
  std::uint32_t recorderType = vela::VLRecordKind::TYPE_VOCU;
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
  // The longest "userinfo" that setdata stores (it goes into the index URL at every start),
  // and the longest index URL the stored userinfo may make.
  static constexpr std::size_t MAX_USERINFO = 2048;
  static constexpr std::size_t MAX_INDEX_URL = 4096;
  // Languages the pages may add to the engine's list beyond the built-in ones, and the
  // longest language code taken.
  static constexpr std::size_t MAX_ADDED_LANGS = 16;
  static constexpr std::size_t MAX_LANG_CODE = 35;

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
  // A field of a command's data as text: a string as it is, a number or a boolean in its text
  // form, anything else (missing, null, object, array) empty.
  static std::string textField(const vela::Json& data, const char* name);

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
  // The headless host's dialogs and toasts drawn over the stage (null on a host whose
  // platform draws its own).
  const std::shared_ptr<AlertView>& alertView() const { return m_alertView; }
  bool preinited() const { return _preinited; }
  bool appcompleted() const { return _appcompleted; }
  bool onStage() const { return m_onStage; }
  bool viewInfoPending() const { return _isBusyGetViewInfo; }
  // The speech-data copy waits for its start timer (time must pass on the runtime's clock).
  bool copyScheduled() const { return m_copyDelay != 0; }
  // Start-up work in flight off the loop: the configuration document's request, the copy.
  bool documentPending() const { return m_documentPending; }
  bool copyRunning() const { return m_copyRunning; }
  // The earliest start-up step that waits on the clock (the splash's hand-over, the copy's
  // start timer, the completion after the hand-over); none when no step waits on it.
  std::optional<double> startUpTimerDue() const;
  // A main page that could not be loaded: the message with Retry is shown.
  bool pageFailureShown() const { return m_pageFailed; }
  bool exitConfirmOpen() const { return m_exitAsking; }
  const std::string& appFont() const { return m_appFont; }
  PushNotificationManager& push() { return *m_push; }
  // The photo editor (made on the first photo) and whether its layer is shown.
  const std::shared_ptr<BitmapDataEditor>& photoEditor() const { return bmpEdt; }
  bool photoEditorShown() const;
  // The identifier a page may give a new profile photo: it names the uploaded file.
  static bool isPhotoIdx(const std::string& idx);

  // Everything a person would see or hear, one line each (the runner prints it).
  std::function<void(const std::string& line)> onLog;

  // --- layers
  void setWebviewVisible(bool show, const std::string& url = {});
  void setPopWebviewVisible(bool show, const std::string& url = {});
  void setAtViewVisible(bool show, const std::string& mode = {}, const vela::Json& reply = nullptr,
                        const vela::Json& pageData = nullptr);
  void setLanguageFont(const std::optional<std::string>& code = std::nullopt);

  // --- page commands
  using CommandRun = void (DI_Razudiza::*)(WebViewUICom& view, const vela::Json& data);
  struct PageCommand {
    const char* name;
    bool main, pop;  // accepted by the main / the pop-up web view
    CommandRun run;
  };
  // Every command, in the main web view's registration order ("close" is the pop-up's only).
  static const std::vector<PageCommand>& commandTable();
  // Runs the handler of a command as a page's command URL would (unknown names do nothing).
  void doWebviewCommand(WebViewUICom& view, const std::string& command, const vela::Json& data);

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
  void showWebLayer(bool pop, bool show, const std::string& url);
  void holdWebLayers();
  void releaseWebLayers();
  void mainPageFailed(const std::string& url, const std::string& why);
  void showMessage(const std::string& text, std::function<void()> retry);
  void registerCommands();
  std::function<void()> answerLater(WebViewUICom& view, const vela::Json& data, const char* fnField,
                                    const char* paramsField);
  void reply(WebViewUICom& view, const vela::Json& data, const std::string& fnField, const std::vector<std::string>& args);
  void cmdViewActivity(WebViewUICom& view, const vela::Json& data);
  void cmdViewCliping(WebViewUICom& view, const vela::Json& data);
  void cmdViewMustDo(WebViewUICom& view, const vela::Json& data);
  void cmdChangePhoto(WebViewUICom& view, const vela::Json& data);
  void cmdGetPnCode(WebViewUICom& view, const vela::Json& data);
  void cmdClose(WebViewUICom& view, const vela::Json& data);
  void cmdAlert(WebViewUICom& view, const vela::Json& data);
  void cmdConfirm(WebViewUICom& view, const vela::Json& data);
  void cmdLang(WebViewUICom& view, const vela::Json& data);
  void cmdBrowser(WebViewUICom& view, const vela::Json& data);
  void cmdSetData(WebViewUICom& view, const vela::Json& data);
  void cmdGetData(WebViewUICom& view, const vela::Json& data);
  void cmdGotoUpdate(WebViewUICom& view, const vela::Json& data);
  void cmdGetAppVer(WebViewUICom& view, const vela::Json& data);
  void getActivityData(const std::string& mode, const vela::Json& data);
  // The profile photo (DI_RazudizaPhoto.cpp).
  void changePhoto(const vela::Json& data);
  void startGetImage(const char* mode, const vela::Json& data);
  void photoAcquired(const std::string& type);
  void setBimapEditorVisible(bool show);
  void bmpEdt_completeHandler();
  void bmpEdt_cancelHandler();
  void uploadPhoto(const rt::BitmapDataPtr& bmp, const rt::URLRequest& request, int width = 200, int height = 200);
  void uploadEnded(bool ok);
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
  std::shared_ptr<AlertView> m_alertView;
  std::shared_ptr<PushNotificationManager> m_push;
  std::string m_busyText;
  bool _preinited = false;
  bool _appcompleted = false;
  bool m_onStage = false;
  bool m_engineStarted = false;
  bool m_indexOpened = false;
  bool m_copyRunning = false;
  bool m_documentPending = false;
  std::string _invokedata;
  bool _isBusyGetViewInfo = false;
  rt::HttpRequestPtr m_viewInfoRequest;
  rt::Runtime::TaskId m_viewInfoTimeout = 0;
  rt::Runtime::TaskId m_copyDelay = 0;
  rt::Runtime::TaskId m_completeCall = 0;  // applicationComplete after the hand-over
  std::string m_appFont = "Roboto";
  bool m_exitAsking = false;
  bool m_pageFailed = false;
  bool m_holding = false;                      // the web views are held off the stage
  bool m_heldMain = false, m_heldPop = false;  // what comes back when the hold ends
  std::size_t m_addedLangs = 0;
  std::shared_ptr<BitmapDataEditor> bmpEdt;
  std::shared_ptr<rt::Sprite> g_bmpEdt;
  rt::Connections m_photoConns;   // the acquisition manager's answers
  rt::Connections m_uploadConns;  // the upload's ending
  std::string m_photoDir;         // the temporary folder of the upload running

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace app
