/*
 * Runs the application's shell: it sequences start-up, stacks the screens and routes the back key,
 * deep links and page failures among them. start() sets off the configuration request and the
 * splash side by side. The document leads through preInit() and, if needed, the speech data copy;
 * the splash leads onto the stage; maybeOpenIndex() opens the first page once both have arrived.
 * Whether a layer is up is read from its parent, with extra flags only while the web views are
 * held off the stage. Scheduled tasks and dialog callbacks check a weak pointer before touching
 * the object.
 */
#include "app/DI_Razudiza.h"

#include "app/camera/BitmapDataEditor.h"

#include <algorithm>

#include "app/AppMessage.h"
#include "app/Intro2.h"
#include "app/VelaFont.h"
#include "app/data/VocuDataManager.h"
#include "app/mobile/AlertUtil.h"
#include "app/mobile/AlertView.h"
#include "app/permission/PermissionAlertManager.h"
#include "app/permission/PermissionAlertWin.h"
#include "app/pushnotification/PushNotificationManager.h"
#include "app/s/Common.h"
#include "app/s/ZLabel.h"
#include "app/view/WebviewTopMenu.h"
#include "app/view/WebCommand.h"
#include "app/view/WebViewUICom.h"
#include "app/views/MainView.h"
#include "rt/core/Timer.h"
#include "rt/core/Trace.h"
#include "rt/data/Json.h"
#include "rt/device/Device.h"
#include "rt/dialogs/HeadlessDialogs.h"
#include "rt/display/Stage.h"
#include "rt/ext/ExtensionContext.h"
#include "rt/files/FileSystem.h"
#include "rt/mic/MicExtension.h"
#include "rt/net/UrlCodec.h"
#include "rt/speech/UtteranceEvaluationExtension.h"
#include "rt/store/KeyValueStore.h"
#include "rt/web/LocationChangeEvent.h"
#include "vela/common/action/ActionManager.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLLang.h"
#include "vela/engine/Vela.h"
#include "vela/engine/element/VLContentElements.h"
#include "vela/engine/element/activity/VLTalkBox.h"
#include "vela/engine/element/activity/VLTimer.h"
#include "vela/engine/loader/VLFontLoader.h"
#include "vela/engine/recorder/VLExtRecorder.h"
#include "vela/engine/recorder/VLRecordKind.h"
#include "vela/engine/recorder/VLZETORecorder.h"

namespace app {
namespace {

// Listener identities of the application on the shared objects.
enum Key : std::uint64_t { K_INFO_OK = 1, K_INFO_IO, K_INFO_SEC, K_INFO_BAD, K_COPY_OK, K_COPY_ERR, K_KEY, K_INVOKE };
rt::ListenerKey key(const void* self, Key k) { return rt::ListenerKey{self, k}; }

// Null when there is no runtime or it offers no device service, so callers test the result before
// using it.
rt::Device* currentDevice() {
  auto* r = rt::Runtime::currentOrNull();
  return r ? r->service<rt::Device>() : nullptr;
}

// Shown when the configuration document has failed, so this text cannot be taken from that
// document.
const char* const kNoServiceText =
    "The service cannot be reached. Please check your connection and try again.";
const char* const kPageFailedText = "This page could not be loaded. Please check your connection and try again.";
const char* const kRetryText = "Retry";

}  // namespace

DI_Razudiza::DI_Razudiza(AppOptions options) : m_options(std::move(options)) {
  URL_HOST = URL_INDEX = URL_GET_VIEW_INFO = URL_SET_CLIPPING = URL_RESULT = URL_IMG_UPLOAD = URL_SET_LOGIN =
      URL_LOGIN = URL_PN = URL_REC_DATA = URL_LMS = MEDIA_SERVER = {};
  // AppMessage is shared across the process; a document and language left by an earlier
  // application object are dropped before this one starts.
  AppMessage::instance().reset();
  m_push = PushNotificationManager::create();
  g_bi = rt::make<rt::Sprite>();
  g_webview = rt::make<rt::Sprite>();
  g_popwebview = rt::make<rt::Sprite>();
  g_activity = rt::make<rt::Sprite>();
  g_msg = rt::make<rt::Sprite>();
  bi = rt::make<rt::Sprite>();
  lb_bi = rt::make<ZLabel>();
  lb_msg = rt::make<ZLabel>();
  webviewTopmenu = rt::make<WebviewTopMenu>();
  UIComponent::resetDefaultStyles();
  for (auto& l : {lb_bi, lb_msg}) {
    // The multiplication turns the integer colour into a double, so that is the type setStyle()
    // receives.
    l->setStyle("color", 0xFFFFFF * 1.0);
    l->setStyle("textAlign", std::string("center"));
    l->setFontSize(24);
  }
  g_bi->addChild(bi);
  g_bi->addChild(lb_bi);
  g_msg->addChild(lb_msg);
  com_webview = rt::make<WebViewUICom>();
  com_popwebview = rt::make<WebViewUICom>();
  com_atview = rt::make<MainView>();
  g_webview->addChild(webviewTopmenu);
  g_webview->addChild(com_webview);
  g_popwebview->addChild(com_popwebview);
  g_activity->addChild(com_atview);
}

DI_Razudiza::~DI_Razudiza() {
  if (m_alertView) m_alertView->detach();
  m_conns.clear();  // nothing calls the application while it goes
  auto* r = rt::Runtime::currentOrNull();
  // The runtime may be gone before the application. A task id of 0 means that nothing is
  // scheduled, which is why the tasks zero their id when they run.
  if (r) {
    if (m_viewInfoTimeout) r->cancel(m_viewInfoTimeout);
    if (m_copyDelay) r->cancel(m_copyDelay);
    if (m_completeCall) r->cancel(m_completeCall);
  }
  if (m_viewInfoRequest) m_viewInfoRequest->close();
  AppMessage::instance().reset();
}

// ---------------------------------------------------------------- start-up

void DI_Razudiza::start() {
  rt::Stage& stage = rt::Runtime::current().stage();
  stage.setColor(0x000000);
  // Without the platform's own dialogs (the headless host), the application draws them.
  if (auto* dialogs = rt::Runtime::current().service<rt::HeadlessDialogs>())
    m_alertView = AlertView::attach(stage, *dialogs);
  com_webview->init();
  com_popwebview->init();
  layoutScreens();
  std::weak_ptr<rt::EventDispatcher> alive = weak_from_this();
  // The number 100 keeps this listener's key apart from those of the Key enum, which run from 1 to
  // 8.
  m_conns += stage.addEventListener(rt::Event::RESIZE, rt::ListenerKey{this, 100}, [this, alive](rt::Event&) {
    if (alive.lock()) layoutScreens();
  });
  m_conns += webviewTopmenu->addEventListener(rt::Event::CLOSE, [this](rt::Event&) { onTopMenuClose(); });
  for (auto* v : {com_webview.get(), com_popwebview.get()}) {
    const char* name = v == com_webview.get() ? "main" : "pop-up";
    v->onLog = [this, name](const std::string& line) { log(std::string(name) + " web view: " + line); };
    const bool isMain = v == com_webview.get();
    m_conns += v->webView()->addEventListener(rt::Event::COMPLETE, [this, v, name, isMain](rt::Event&) {
      log(std::string(name) + " web view: page loaded " + v->location());
      // A page answered with an HTTP error still reports COMPLETE, so the status is checked here
      // as well. A 404 in the main view counts as a failure; in the pop-up view it is only logged
      // as loaded.
      const int status = v->webView()->lastStatus();
      if (isMain && status >= 400) mainPageFailed(v->location(), "HTTP status " + std::to_string(status));
    });
    m_conns += v->webView()->addEventListener(rt::ErrorEvent::ERROR, [this, v, name, isMain](rt::Event& e) {
      auto* ee = dynamic_cast<rt::ErrorEvent*>(&e);
      log(std::string(name) + " web view: page failed " + (ee ? ee->text : std::string()));
      // Passes on the address that was asked for, so that Retry loads the page that failed.
      if (isMain) mainPageFailed(v->requestedURL(), ee ? ee->text : std::string("error"));
    });
  }
  com_atview->onLog = [this](const std::string& line) { log(line); };
  // The page behind was loaded before the study began, so it is reloaded when the study screen
  // closes.
  m_conns += com_atview->addEventListener(MainView::EV_CLOSE, [this](rt::Event&) {
    setAtViewVisible(false);
    setWebviewVisible(true);
    com_webview->reload();
  });
  // The result page opens in the pop-up view over the study screen, which stays in place. Result
  // variables, if there are any, follow RESULT after a "?"; otherwise RESULT is opened as it
  // stands.
  m_conns += com_atview->addEventListener(MainView::EV_COMPLETE, [this](rt::Event&) {
    if (URL_RESULT.empty()) {
      rt::trace("result page refused: RESULT is not in the configuration document");
      return;
    }
    std::string url = URL_RESULT;
    if (std::optional<rt::URLVariables> vars = com_atview->getDatasForResult()) url += "?" + vars->toString();
    setPopWebviewVisible(true, url);
  });
  // With no LOGIN address, showWebLayer() receives an empty url and brings back the main view with
  // the page it already holds.
  m_conns += com_atview->addEventListener(MainView::EV_NEEDLOGIN, [this](rt::Event&) {
    setAtViewVisible(false);
    setWebviewVisible(true, URL_LOGIN);
  });
  // The target check keeps an event that bubbles up from a child from being taken for the
  // application's own arrival on the stage.
  m_conns += addEventListener(rt::Event::ADDED_TO_STAGE, [this](rt::Event& e) {
    if (e.target() == this) addedToStage();
  });

  // [preinitialize]
  showBusy("");
  // Comes after the overlay is up, because infoArrived() and infoFailed() take it down; an answer
  // delivered during the request would otherwise leave the overlay standing.
  loadInfo();

  // The splash plays; the application goes on the stage when it hands over.
  m_splash = rt::make<Intro2>();
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  m_splash->begin(stage, [this, self] {
    if (!self.lock()) return;
    log("splash done");
    rt::Runtime::current().stage().addChild(std::static_pointer_cast<rt::DisplayObject>(shared_from_this()));
    // The framework reports the application complete after putting it on the stage.
    m_completeCall = rt::Runtime::current().schedule(0, [this, self] {
      if (!self.lock()) return;
      // The task has run, so neither the destructor nor startUpTimerDue() should deal with its id
      // again.
      m_completeCall = 0;
      applicationComplete();
    });
  });
}

// The text is set before the layout because the label is measured there. An empty text leaves the
// indicator alone. A second call while the overlay is up replaces the text.
void DI_Razudiza::showBusy(const std::string& text) {
  m_busyText = text;
  lb_bi->setText(text);
  layoutScreens();
  addChild(g_bi);  // on top of what is shown
  if (!text.empty()) log("busy: " + text);
}

// With the overlay already down this only clears the text, so callers need not ask first.
void DI_Razudiza::hideBusy() {
  if (g_bi->parent() == this) removeChild(g_bi.get());
  m_busyText.clear();
  lb_bi->setText("");
}

// Sizes the layers to the stage: the busy overlay (indicator and label in the middle), the
// message layer, the title bar over the main web view, and the two web views. The root is
// scaled by the density class over 160, so everything inside is laid out in units of
// 1/160 inch and the stage is (stage pixels / root scale) units across.
void DI_Razudiza::layoutScreens() {
  const double r = Common::rootScale();
  setScaleX(r);
  setScaleY(r);
  // At a density class of 320 the root scale is 2, so a stage 1080 pixels wide is 540 units
  // across.
  const rt::Rectangle units = Common::_getDeviceRect();
  const double w = units.width, h = units.height;
  for (auto* layer : {g_bi.get(), g_msg.get()}) {
    auto& g = layer->graphics();
    // This method runs again at every resize and text change; without clearing, the translucent
    // rectangles would pile up and darken the layer.
    g.clear();
    g.beginFill(0x000000, layer == g_bi.get() ? 0.6 : 0.85);
    g.drawRect(0, 0, w, h);
    g.endFill();
  }
  auto& big = bi->graphics();
  big.clear();
  big.lineStyle(6, 0xFFFFFF, 1);
  // The ring and its dot are drawn around the sprite's own origin, so setting x and y below places
  // the centre of the ring and not a corner.
  big.drawCircle(0, 0, 24);
  big.noLine();
  big.beginFill(0xFFFFFF, 1);
  big.drawCircle(0, -24, 6);
  big.endFill();
  bi->setX(w / 2);
  bi->setY(h / 2 - 20);
  // Leaves 20 units at either side: 360 across gives 320 for the text. A stage narrower than 40
  // gives 0 and not a negative width.
  const double textW = std::max(0.0, w - 40);
  for (auto& l : {lb_bi, lb_msg}) {
    l->setExplicitWidth(textW);
    l->setX(20);
  }
  lb_bi->validateNow();
  lb_bi->setY(h / 2 + 24);
  // The label must be laid out at its new width before its height is read. With h 640 and a label
  // 60 high, y becomes 290; a label taller than the stage starts at 0, so its beginning stays
  // visible.
  lb_msg->validateNow();
  lb_msg->setY(std::max(0.0, (h - lb_msg->componentHeight()) / 2));

  webviewTopmenu->setLayoutSize(w, webviewTopmenu->preferredHeight());
  webviewTopmenu->validateNow();
  // The main view gets what the title bar leaves: with h 640 and a bar of 48 it starts at 48 and
  // is 592 high. The pop-up view takes the full height and covers the bar.
  const double barH = webviewTopmenu->componentHeight();
  com_webview->setY(barH);
  com_webview->setSize(w, std::max(0.0, h - barH));
  com_popwebview->setSize(w, h);
}

// Gives the earliest of the splash's hand-over, the delayed copy and the completion call, or none
// if nothing is waiting. With a hand-over at 1200 and a copy due at 900 the answer is 900. Network
// requests do not count.
std::optional<double> DI_Razudiza::startUpTimerDue() const {
  const rt::Runtime& r = rt::Runtime::current();
  std::optional<double> due = m_splash ? m_splash->handOverAt() : std::nullopt;
  for (rt::Runtime::TaskId id : {m_copyDelay, m_completeCall})
    if (auto d = id ? r.dueTime(id) : std::nullopt; d && (!due || *d < *due)) due = d;
  return due;
}

// Shown means attached to this object. Until the splash hands over, a layer can be attached while
// the application itself is not yet on the stage.
bool DI_Razudiza::busyShown() const { return g_bi->parent() == this; }
bool DI_Razudiza::messageShown() const { return g_msg->parent() == this; }
bool DI_Razudiza::webviewShown() const { return g_webview->parent() == this; }
bool DI_Razudiza::popWebviewShown() const { return g_popwebview->parent() == this; }
bool DI_Razudiza::atViewShown() const { return g_activity->parent() == this; }
bool DI_Razudiza::permissionNoticeShown() const { return m_notice && m_notice->parent() == this; }

// Runs at start-up and again for every Retry. It relies on infoArrived() and infoFailed() having
// removed the listeners of the round before; otherwise one answer would be handled several times.
void DI_Razudiza::loadInfo() {
  AppMessage& msg = AppMessage::instance();
  m_conns += msg.addEventListener(rt::Event::COMPLETE, key(this, K_INFO_OK), [this](rt::Event&) { infoArrived(); });
  auto onErr = [this](rt::Event& e) {
    auto* ee = dynamic_cast<rt::ErrorEvent*>(&e);
    infoFailed(ee ? ee->text : e.type());
  };
  m_conns += msg.addEventListener(rt::ErrorEvent::IO_ERROR, key(this, K_INFO_IO), onErr);
  m_conns += msg.addEventListener(rt::ErrorEvent::SECURITY_ERROR, key(this, K_INFO_SEC), onErr);
  m_conns += msg.addEventListener(rt::ErrorEvent::ERROR, key(this, K_INFO_BAD), onErr);
  std::string url = m_options.host + INFO_PATH;
  log("request GET " + url);
  // Set before the request goes out, since the handlers clear it and could run before loadInfo()
  // returns.
  m_documentPending = true;
  msg.loadInfo(url);
}

void DI_Razudiza::infoFailed(const std::string& text) {
  // Drops the listeners for the other outcomes too, not just the one that fired, so that Retry can
  // register a fresh set.
  AppMessage::instance().removeListenersOf(this);
  m_documentPending = false;
  rt::trace("configuration document failed: ", text);
  log("configuration document failed: " + text);
  hideBusy();
  showMessage(kNoServiceText, [this] {
    showBusy("");
    loadInfo();
  });
}

void DI_Razudiza::infoArrived() {
  AppMessage::instance().removeListenersOf(this);
  m_documentPending = false;
  hideBusy();
  log("configuration document loaded");
  preInit();
}

// Takes over the document's addresses, then decides whether start-up can go on. If speech data
// must be installed, _preinited stays false until copyFinished(); otherwise it is set at once. The
// device's keys and deep links are listened to from here on, so they are not handled while the
// document is still outstanding.
void DI_Razudiza::preInit() {
  AppMessage& msg = AppMessage::instance();
  URLTable t = URLTable::fromMessage(msg);
  URL_HOST = t.host;
  URL_INDEX = t.index;
  URL_GET_VIEW_INFO = t.getViewInfo;
  URL_SET_CLIPPING = t.setClipping;
  URL_RESULT = t.result;
  URL_IMG_UPLOAD = t.imgUpload;
  URL_SET_LOGIN = t.setLogin;
  URL_LOGIN = t.login;
  URL_PN = t.pn;
  URL_REC_DATA = t.recData;
  URL_LMS = t.lms;
  MEDIA_SERVER = t.mediaServer;
  // Shell messages are in English whatever the device's language; setLanguageFont() changes the
  // engine's language and the font but not this setting.
  msg.setLang("en");

  VocuDataManager& vocu = VocuDataManager::instance();
  if (vocu.checkNeedCopyFile()) {
    showBusy(msg.getMsg("tandem_copy_vocudata"));
    // Stays on across the delay and the copy; copyFinished() turns it off whether the copy worked
    // or not.
    if (auto* d = currentDevice()) d->setKeepAwake(true);
    std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
    // Starting the copy in a later task lets the busy overlay put up above be drawn first.
    m_copyDelay = rt::Runtime::current().schedule(200, [this, self] {
      if (!self.lock()) return;
      m_copyDelay = 0;
      copyVocuDataFile();
    });
  } else {
    _preinited = true;
    checkPushNotification();
  }

  if (auto* d = currentDevice()) {
    m_conns += d->addEventListener(rt::KeyboardEvent::KEY_DOWN, key(this, K_KEY), [this](rt::Event& e) { onKeyDown(e); });
    m_conns += d->addEventListener(rt::InvokeEvent::INVOKE, key(this, K_INVOKE), [this](rt::Event& e) { onInvoke(e); });
  }

  // A document that arrives after the application went on the stage: the engine and the web
  // views take the document's values now.
  if (m_onStage) {
    initVLConfig();
    initWebview();
    // While a copy is outstanding this returns without opening anything, and copyFinished() asks
    // again.
    maybeOpenIndex();
  }
}

void DI_Razudiza::copyVocuDataFile() {
  VocuDataManager& vocu = VocuDataManager::instance();
  m_conns += vocu.addEventListener(rt::Event::COMPLETE, key(this, K_COPY_OK), [this](rt::Event&) { copyFinished(true); });
  m_conns += vocu.addEventListener(rt::ErrorEvent::ERROR, key(this, K_COPY_ERR), [this](rt::Event&) { copyFinished(false); });
  // Set before the call, as copyFinished() clears it: if the copy reported its end before
  // copyFile() returned, setting it afterwards would leave it true for good.
  m_copyRunning = true;
  vocu.copyFile();
}

// A failed copy does not stop start-up. The user sees a toast, and both outcomes then set
// _preinited, without which the index page would never open.
void DI_Razudiza::copyFinished(bool ok) {
  VocuDataManager::instance().removeListenersOf(this);
  m_copyRunning = false;
  hideBusy();
  if (ok) {
    log("speech data installed");
  } else {
    log("speech data could not be installed");
    AlertUtil::_toast("The voice recognition data could not be installed.");
  }
  _preinited = true;
  appCompleteStep();
  if (auto* d = currentDevice()) d->setKeepAwake(false);
  checkPushNotification();
  maybeOpenIndex();
}

void DI_Razudiza::checkPushNotification() { m_push->init(m_options.senderId); }

// Acts on the first arrival only. The document may still be outstanding; the engine and the web
// views then start with empty addresses, and preInit() makes the same calls again with the real
// ones.
void DI_Razudiza::addedToStage() {
  if (m_onStage) return;
  m_onStage = true;
  initVLConfig();
  initWebview();
  maybeOpenIndex();
}

// Called from preInit(), copyFinished() and addedToStage(), which can come in different orders;
// the call that finds both conditions met opens the page. If the splash ends first, _preinited is
// still false and nothing happens until the document or the copy is done. m_indexOpened keeps
// later calls from loading the index over the page the user is on.
void DI_Razudiza::maybeOpenIndex() {
  if (!_preinited || !m_onStage || m_indexOpened) return;
  m_indexOpened = true;
  std::string url = getIndexURL();
  if (url.empty()) {
    rt::trace("index page refused: INDEX is not in the configuration document");
    setWebviewVisible(true);
    return;
  }
  setWebviewVisible(true, url);
}

// Can run twice: on reaching the stage and again for a document that arrives later. The settings
// block runs the first time only, while Vela::init() is repeated to hand over the current media
// server.
void DI_Razudiza::initVLConfig() {
  using vela::VLConfig;
  rt::Stage& stage = rt::Runtime::current().stage();
  if (!m_engineStarted) {
    vela::VLExtRecorder::zetoPath =
        rt::FileSystem::pathToFileUrl(rt::FileSystem::applicationStorageDirectory() + "/" + VocuDataManager::FOLDER);
    // The device's speech evaluation and microphone capture, unless the host or a test has
    // put its own in place; the recorder opens their contexts when it is made.
    if (!rt::ExtensionContext::isRegistered(rt::speech::UtteranceEvaluationExtension::ID)) rt::registerSpeechEvaluation();
    if (!rt::ExtensionContext::isRegistered(rt::MicExtension::ID)) rt::registerMicExtension();
    VLConfig::redorderType = m_options.recorderType;
    if (VLConfig::redorderType == vela::VLRecordKind::TYPE_ZETO) vela::VLZETORecorder::getInstance();
    else vela::VLExtRecorder::getInstance();
    VelaFont::registerAll();
    vela::VLTimer::USE_MILI_SECOND = true;
    VLConfig::recorderAutoUpload = true;
    VLConfig::recorderUI = VLConfig::UI_SMALL;
    VLConfig::recorderGraphColor_record = 0xFF0000;
    VLConfig::recorderGraphColor_standard = 0x0000FF;
    VLConfig::isPartialLoad = true;
    VLConfig::mcUseClick = true;
    vela::VLTalkBox::NEXT_AUTO = true;
    VLConfig::extraLenForSA = 5;
    VLConfig::extraCharForSA = "\xE2\x80\x80";  // U+2000
    // The codes must be those that setLanguageFont() looks up, hence "zh-Hans" and not "zh-CN".
    // The "en" entry is needed by the look-up just below and by "ko", which is turned into "en".
    VLConfig::multiLangs = {std::make_shared<vela::VLLang>("zh-Hans", "중(간체)", "Noto Sans SC"),
                            std::make_shared<vela::VLLang>("ja", "일어", "Noto Sans JP"),
                            std::make_shared<vela::VLLang>("zh-Hant", "중(번체)", "Noto Sans TC"),
                            std::make_shared<vela::VLLang>("en", "영어", "Roboto"),
                            std::make_shared<vela::VLLang>("vi", "베트남어", "Roboto")};
    VLConfig::currentLang = vela::VLLang::getLangByCode(VLConfig::multiLangs, "en");
    VLConfig::defaultFormat()->fontFamily = "Roboto";
    VLConfig::defaultFormat()->fontSize = 16;
    VLConfig::defaultFont_eng = "Roboto";
    VLConfig::useDeviceFonts = false;
    VLConfig::puzzleSameWidth_def = true;
    VLConfig::bActiveKeyboardDoneKey = true;
    VLConfig::drawingShowArrow = true;
    VLConfig::bModifyMediaURL = true;
    VLConfig::mediaSignHead = m_options.mediaSigning.head;
    VLConfig::mediaSignTail = m_options.mediaSigning.tail;
    VLConfig::bResetFlip = false;
    VLConfig::talkBlinkTime = 50;
    VLConfig::myRecordVolume = 3;
    vela::VLFontLoader::embeded = true;
    vela::Vela::userID = "di_razudiza";
    vela::ActionManager::attachToEngine();
    vela::VLContentElements::install();
  }
  vela::Vela::init(stage, {.defaultFont = DEFAULT_FONT, .hostURL = HOST_URL, .mediaServer = MEDIA_SERVER,
                           .bModifyMediaURL = true, .bResetFlip = false});
  // Only the first run takes the language from the device; a repeat for a late document keeps the
  // one in force.
  if (!m_engineStarted) {
    m_engineStarted = true;
    setLanguageFont();
  }
}

// Without a code the device's language is used, with its two Chinese codes mapped; a code passed
// in is not mapped. A language missing from the engine's list is added with the name and font of
// its message set, or with its code as the name and Roboto if it has none. For example, "fr"
// without a message set becomes the entry fr, fr, Roboto and counts towards MAX_ADDED_LANGS.
void DI_Razudiza::setLanguageFont(const std::optional<std::string>& code) {
  using vela::VLConfig;
  std::string c;
  if (code) {
    c = *code;
  } else {
    c = currentDevice() ? currentDevice()->language() : "en";
    if (c == "zh-CN") c = "zh-Hans";
    else if (c == "zh-TW") c = "zh-Hant";
  }
  if (c == "ko") c = "en";
  auto lang = vela::VLLang::getLangByCode(VLConfig::multiLangs, c);
  // The limit concerns additions only: a language already in the list can still be chosen after it
  // is reached.
  if (!lang && m_addedLangs >= MAX_ADDED_LANGS) {
    // Pages cannot grow the engine's list without end; the language stays as it is.
    rt::trace("language ", c, " not added: ", MAX_ADDED_LANGS, " languages were added already");
    log("language " + c + " not added");
    return;
  }
  if (!lang) {
    ++m_addedLangs;
    auto lf = AppMessage::instance().getLangFont(c);
    if (!lf) VLConfig::multiLangs.push_back(std::make_shared<vela::VLLang>(c, c, "Roboto"));
    else VLConfig::multiLangs.push_back(std::make_shared<vela::VLLang>(c, lf->langname, lf->langfont));
    lang = vela::VLLang::getLangByCode(VLConfig::multiLangs, c);
  }
  VLConfig::currentLang = lang;
  m_appFont = lang->font();
  UIComponent::setDefaultStyle("fontFamily", m_appFont);  // the shell's own texts
  log("language " + lang->code() + ", font " + m_appFont);
}

void DI_Razudiza::initWebview() {
  for (auto* v : {com_webview.get(), com_popwebview.get()}) {
    v->setCommandSpliter("/2mgr/");
    v->setDataSpliter("?data=");
    v->setDataType(WebViewUICom::DATA_JSON);
    v->setCommandOrigin(URL_HOST);
  }
  com_webview->setHistoryEnableHost(URL_HOST);
  // The pop-up view gets no history host; onKeyDown() closes it outright and never asks it for a
  // previous page.
  com_popwebview->setHistoryEnableHost("");
  registerCommands();
}

// When the notice is shown, appCompleteStep() is left to its CLOSE handler, so that a deep link
// does not open a page while the notice is being read.
void DI_Razudiza::applicationComplete() {
  if (m_options.showPermissionNotice && PermissionAlertManager::instance().needOpenAlertWin()) {
    showPermissionInfo();
    return;
  }
  appCompleteStep();
}

void DI_Razudiza::showPermissionInfo() {
  PermissionAlertManager::instance().setOpened();
  m_notice = PermissionAlertManager::instance().getWin();
  m_notice->init();
  const rt::Rectangle units = Common::_getDeviceRect();
  m_notice->setSize(units.width, units.height);
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  m_conns += m_notice->addEventListener(rt::Event::OPEN, [this](rt::Event&) { log("permission notice shown"); });
  m_conns += m_notice->addEventListener(rt::Event::CLOSE, [this, self](rt::Event&) {
    if (!self.lock()) return;
    log("permission notice closed");
    // If the main page failed while the notice was up, its message still needs the web views out
    // of the way; they then come back through Retry. mainPageFailed() makes the matching check for
    // the notice.
    if (!m_pageFailed) releaseWebLayers();
    appCompleteStep();
  });
  holdWebLayers();
  addChild(m_notice);
}

// Delivers a deep link that came too early and lets later ones through at once. It is reached from
// the copy as well as from the completion call; a repeat finds _invokedata empty and changes
// nothing.
void DI_Razudiza::appCompleteStep() {
  if (!_invokedata.empty()) handleInvoke();
  _appcompleted = true;
}

// ---------------------------------------------------------------- layers

void DI_Razudiza::setWebviewVisible(bool show, const std::string& url) { showWebLayer(false, show, url); }
void DI_Razudiza::setPopWebviewVisible(bool show, const std::string& url) { showWebLayer(true, show, url); }

// Shows or hides one of the two web views: showing adds its group (unless the web views are held
// off the stage, which then only notes it) and loads a non-empty url; hiding removes the group,
// and the pop-up web view loads "about:blank" so that its page stops.
void DI_Razudiza::showWebLayer(bool pop, bool show, const std::string& url) {
  auto& group = pop ? g_popwebview : g_webview;
  auto& view = pop ? com_popwebview : com_webview;
  bool& held = pop ? m_heldPop : m_heldMain;
  const char* name = pop ? "pop-up" : "main";
  if (show) {
    // Only the place on the stage is postponed: a url given while the views are held is still
    // loaded below.
    if (m_holding) held = true;
    else if (group->parent() != this) addChild(group);
    if (!url.empty()) {
      log(std::string(name) + " web view: open " + url);
      view->load(url);
    }
    return;
  }
  // A held view counts as shown although it has no parent. Hiding it therefore clears its note, so
  // that releaseWebLayers() does not bring it back, and still stops a pop-up page.
  const bool shown = group->parent() == this || (m_holding && held);
  held = false;
  if (!shown) return;
  if (group->parent() == this) removeChild(group.get());
  if (pop) view->load("about:blank");
}

// Takes the web views off the stage while something must be seen and tapped without them (the
// permission notice, a failure message): a native web view would stay over it.
void DI_Razudiza::holdWebLayers() {
  // A second hold, such as a page failing behind the permission notice, would find both groups
  // already off the stage and overwrite the notes with false, and the views would never return.
  if (m_holding) return;
  m_holding = true;
  m_heldMain = g_webview->parent() == this;
  m_heldPop = g_popwebview->parent() == this;
  if (m_heldMain) removeChild(g_webview.get());
  if (m_heldPop) removeChild(g_popwebview.get());
}

void DI_Razudiza::releaseWebLayers() {
  if (!m_holding) return;
  m_holding = false;
  // The main view goes first, so that the pop-up view ends up above it.
  if (m_heldMain) addChild(g_webview);
  if (m_heldPop) addChild(g_popwebview);
  m_heldMain = m_heldPop = false;
}

// The message layer with its text and an alert whose Retry button runs retry once.
void DI_Razudiza::showMessage(const std::string& text, std::function<void()> retry) {
  lb_msg->setText(text);
  layoutScreens();
  addChild(g_msg);
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  AlertUtil::_alert(text, [this, self, retry] {
    if (!self.lock()) return;
    // The layer goes before retry runs, because retry may fail at once and put up a new message,
    // which would be removed if the order were reversed.
    if (g_msg->parent() == this) removeChild(g_msg.get());
    retry();
  }, "", kRetryText);
}

// A main page that could not be loaded never leaves a blank view: the message with Retry
// stands in for the web view until Retry loads the page again.
void DI_Razudiza::mainPageFailed(const std::string& url, const std::string& why) {
  // One failure can be reported more than once, by status and by error event; only the first puts
  // up a message until Retry is pressed.
  if (m_pageFailed) return;
  m_pageFailed = true;
  rt::trace("main web view: ", url, " could not be loaded: ", why);
  log("main web view: page could not be loaded (" + why + ")");
  holdWebLayers();
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  showMessage(kPageFailedText, [this, self, url] {
    // Cleared before the page is loaded again, so that a second failure is shown like the first.
    m_pageFailed = false;
    if (!permissionNoticeShown()) releaseWebLayers();
    if (!url.empty()) {
      log("main web view: open " + url);
      com_webview->load(url);
    }
  });
}

void DI_Razudiza::setAtViewVisible(bool show, const std::string& mode, const vela::Json& reply,
                                   const vela::Json& pageData) {
  if (!show) {
    // Unloads even if the screen is not on the stage, so hiding it twice is allowed.
    com_atview->_unload();
    if (atViewShown()) removeChild(g_activity.get());
    return;
  }
  if (!atViewShown()) addChild(g_activity);
  com_atview->_init(rt::Runtime::current().stage());
  log("study screen shown (" + mode + ")");
  // The screen is already up at this point, so a missing reply unloads and removes it again and
  // leaves only the alert.
  if (reply.is_null()) {
    AlertUtil::_alert(AppMessage::instance().getMsg("tandem_cant_book_load"));
    com_atview->_unload();
    removeChild(g_activity.get());
    return;
  }
  vela::Json data = pageData.is_object() ? pageData : vela::Json::object();
  if (mode == MODE_VIEW) {
    data["clickidx"] = -1;
    com_atview->_load(reply, data);
  } else {
    // A clickidx other than empty or "0" passes the page's data on whole. Otherwise the data is
    // replaced: in MODE_CLIP, {"clickidx":"0","x":1} becomes {"clickidx":0,"type":"p"}, and x is
    // lost. Modes other than clip and view get type "m".
    std::string click = textField(data, "clickidx");
    if (!click.empty() && click != "0") com_atview->_load(reply, data);
    else com_atview->_load(reply, vela::Json{{"clickidx", 0}, {"type", mode == MODE_CLIP ? "p" : "m"}});
  }
}

// ---------------------------------------------------------------- rules

std::string DI_Razudiza::getIndexURL() const {
  if (URL_INDEX.empty()) return {};
  // The version opens the query, so the stored userinfo can be joined with "&". INDEX "I", version
  // 1.2 and userinfo "id=7" give "I?appver=1.2&id=7". A userinfo that is refused is left out and
  // the page still opens.
  std::string url = URL_INDEX + "?appver=" + (currentDevice() ? currentDevice()->applicationVersion() : std::string());
  rt::LocalStore store = rt::LocalStore::named(STORE_USERINFO);
  if (auto info = store.get("userinfo")) {
    if (!isQueryFragment(*info)) rt::trace("the stored userinfo is not a query fragment; it is left out of the index URL");
    else if (url.size() + 1 + info->size() > MAX_INDEX_URL)
      rt::trace("the stored userinfo would make the index URL too long; it is left out");
    else url += "&" + *info;
  }
  return url;
}

// Accepts name=value pairs joined by "&", where the name must not be empty but the value may be.
// "a=1&b=" passes; "=1" fails, and so does "a=1&", whose last pair is empty.
bool DI_Razudiza::isQueryFragment(const std::string& text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t amp = text.find('&', start);
    std::string pair = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    std::size_t eq = pair.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    for (char ch : pair) {
      // A plain char may be signed, and bytes of 0x80 and above would then be negative and fall
      // under the 0x20 test. As unsigned they pass, while spaces, control characters and "#",
      // which would end the query, are refused.
      unsigned char c = static_cast<unsigned char>(ch);
      if (c <= 0x20 || c == 0x7F || ch == '#') return false;
    }
    if (amp == std::string::npos) return true;
    start = amp + 1;
  }
}

// Takes the text between the first "?data=" and a second one, or the end, decodes it and reads idx
// from the JSON. "x?data=%7B%22idx%22%3A%2212%22%7D" decodes to {"idx":"12"} and gives 12. A
// missing marker, bad encoding, bad JSON or an empty idx gives none.
std::optional<std::string> DI_Razudiza::deepLinkIdx(const std::string& link) {
  const std::string marker = "?data=";
  std::size_t at = link.find(marker);
  if (at == std::string::npos) return std::nullopt;
  std::size_t begin = at + marker.size();
  std::size_t end = link.find(marker, begin);
  auto text = rt::url::decodeComponent(link.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
  if (!text) return std::nullopt;
  std::optional<rt::Json> data = rt::parseJson(*text);  // nesting bounded
  if (!data) return std::nullopt;
  std::string idx = textField(*data, "idx");
  if (idx.empty()) return std::nullopt;
  return idx;
}

// ---------------------------------------------------------------- device

void DI_Razudiza::onKeyDown(rt::Event& e) {
  auto* ke = dynamic_cast<rt::KeyboardEvent*>(&e);
  if (!ke) return;
  if (ke->keyCode == rt::Keyboard::MENU || ke->keyCode == rt::Keyboard::SEARCH) {
    e.preventDefault();
    return;
  }
  if (ke->keyCode != rt::Keyboard::BACK) return;
  // Prevented before any layer is looked at, so that the system's own back action does not run
  // alongside the one chosen below. The branches go from the topmost layer down, and one press
  // closes or moves back a single layer.
  e.preventDefault();
  if (photoEditorShown()) {
    log("back: photo editor cancelled");
    bmpEdt->backKey();
  } else if (permissionNoticeShown()) {
    log("back: permission notice closed");
    m_notice->close();
  } else if (popWebviewShown()) {
    log("back: pop-up web view closed");
    setPopWebviewVisible(false);
  } else if (atViewShown()) {
    log("back: study screen");
    com_atview->exitByKeyboardBack();
  } else if (webviewShown()) {
    std::string loc = com_webview->location();
    // A substring test, since the address opened carries the version and perhaps userinfo after
    // INDEX. On the index page, back asks about leaving even if there is history.
    bool onIndex = !URL_INDEX.empty() && loc.find(URL_INDEX) != std::string::npos;
    if (com_webview->isHistoryBackEnabled() && !onIndex) {
      log("back: previous page");
      com_webview->historyBack();
    } else {
      exitConfirm();
    }
  }
}

// One exit confirmation at a time: further back presses while it is open do nothing.
void DI_Razudiza::exitConfirm() {
  if (m_exitAsking) return;
  m_exitAsking = true;
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  AlertUtil::_confirm(
      AppMessage::instance().getMsg("msg_app_exit"),
      [this, self] {
        if (!self.lock()) return;
        m_exitAsking = false;
        log("application exit");
        if (auto* d = currentDevice()) d->exit(0);
      },
      [this, self] {
        if (self.lock()) m_exitAsking = false;
      });
}

// The title bar's back image: on the login page, one page back (or the index page when there
// is no way back); on any other page, the login page.
void DI_Razudiza::onTopMenuClose() {
  std::string loc = com_webview->location();
  if (!URL_LOGIN.empty() && loc.find(URL_LOGIN) != std::string::npos) {
    if (com_webview->isHistoryBackEnabled()) {
      log("title bar back: previous page");
      com_webview->historyBack();
      return;
    }
    // Built anew, so userinfo stored since start-up is part of the address.
    std::string index = getIndexURL();
    if (index.empty()) {
      rt::trace("title bar back refused: INDEX is not in the configuration document");
      return;
    }
    log("title bar back: index page");
    com_webview->load(index);
    return;
  }
  if (URL_LOGIN.empty()) {
    rt::trace("title bar back refused: LOGIN is not in the configuration document");
    return;
  }
  log("title bar back: login page");
  com_webview->load(URL_LOGIN);
}

// Only the first argument is used. Until the application is complete the link just waits, and a
// newer one replaces it.
void DI_Razudiza::onInvoke(rt::Event& e) {
  auto* ie = dynamic_cast<rt::InvokeEvent*>(&e);
  if (!ie || ie->arguments.empty()) return;
  _invokedata = ie->arguments.front();
  log("deep link " + _invokedata);
  if (_appcompleted) handleInvoke();
}

void DI_Razudiza::handleInvoke() {
  std::string link = _invokedata;
  // Emptied before the link is examined, so that a link is tried once, even one that is refused
  // below.
  _invokedata.clear();
  auto idx = deepLinkIdx(link);
  if (!idx) return;
  if (URL_SET_LOGIN.empty()) {
    rt::trace("deep link refused: SET_LOGIN is not in the configuration document");
    return;
  }
  // deepLinkIdx() returned decoded text, so it is encoded again: an idx of "a&b" goes out as
  // "a%26b" and does not start another parameter.
  setWebviewVisible(true, URL_SET_LOGIN + "?idx=" + rt::url::encodeComponent(*idx));
}

}  // namespace app
