#include "app/DI_Razudiza.h"

#include <algorithm>

#include "app/AppMessage.h"
#include "app/Intro2.h"
#include "app/VelaFont.h"
#include "app/data/VocuDataManager.h"
#include "app/mobile/AlertUtil.h"
#include "app/permission/PermissionAlertManager.h"
#include "app/permission/PermissionAlertWin.h"
#include "app/pushnotification/PushNotificationManager.h"
#include "app/s/ZLabel.h"
#include "app/view/WebviewTopMenu.h"
#include "app/view/WebCommand.h"
#include "app/view/WebViewUICom.h"
#include "app/views/MainView.h"
#include "rt/core/Timer.h"
#include "rt/core/Trace.h"
#include "rt/device/Device.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "rt/net/UrlCodec.h"
#include "rt/net/UrlOpener.h"
#include "rt/store/KeyValueStore.h"
#include "rt/web/LocationChangeEvent.h"
#include "vela/common/action/ActionManager.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLLang.h"
#include "vela/engine/Vela.h"
#include "vela/engine/element/activity/VLTalkBox.h"
#include "vela/engine/element/activity/VLTimer.h"
#include "vela/engine/loader/VLFontLoader.h"
#include "vela/engine/recorder/VLExtRecorder.h"
#include "vela/engine/recorder/VLRecord.h"

namespace app {
namespace {

// Listener identities of the application on the shared objects.
enum Key : std::uint64_t { K_INFO_OK = 1, K_INFO_IO, K_INFO_SEC, K_INFO_BAD, K_COPY_OK, K_COPY_ERR, K_KEY, K_INVOKE };
rt::ListenerKey key(const void* self, Key k) { return rt::ListenerKey{self, k}; }

rt::Device* device() {
  auto* r = rt::Runtime::currentOrNull();
  return r ? r->service<rt::Device>() : nullptr;
}

std::string field(const vela::Json& data, const char* name) {
  if (!data.is_object() || !data.contains(name) || data[name].is_null()) return {};
  return vela::StrUtil::textForm(data[name]);
}

const char* const kNoServiceText =
    "The service cannot be reached. Please check your connection and try again.";

}  // namespace

DI_Razudiza::DI_Razudiza(AppOptions options) : m_options(std::move(options)) {
  URL_HOST = URL_INDEX = URL_GET_VIEW_INFO = URL_SET_CLIPPING = URL_RESULT = URL_IMG_UPLOAD = URL_SET_LOGIN =
      URL_LOGIN = URL_PN = URL_REC_DATA = URL_LMS = MEDIA_SERVER = {};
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
  AppMessage::instance().removeListenersOf(this);
  VocuDataManager::instance().removeListenersOf(this);
  if (m_listening)
    if (auto* d = device()) d->removeListenersOf(this);
  auto* r = rt::Runtime::currentOrNull();
  if (r) {
    if (m_viewInfoTimeout) r->cancel(m_viewInfoTimeout);
    if (m_copyDelay) r->cancel(m_copyDelay);
  }
  if (m_viewInfoRequest) m_viewInfoRequest->close();
  AppMessage::instance().reset();
  if (auto* r = rt::Runtime::currentOrNull()) r->stage().removeListenersOf(this);
}

// ---------------------------------------------------------------- start-up

void DI_Razudiza::start() {
  rt::Stage& stage = rt::Runtime::current().stage();
  stage.setColor(0x000000);
  com_webview->init();
  com_popwebview->init();
  layoutScreens();
  std::weak_ptr<rt::EventDispatcher> alive = weak_from_this();
  stage.addEventListener(rt::Event::RESIZE, rt::ListenerKey{this, 100}, [this, alive](rt::Event&) {
    if (alive.lock()) layoutScreens();
  });
  webviewTopmenu->addEventListener(rt::Event::CLOSE, [this](rt::Event&) { onTopMenuClose(); });
  for (auto* v : {com_webview.get(), com_popwebview.get()}) {
    const char* name = v == com_webview.get() ? "main" : "pop-up";
    v->onLog = [this, name](const std::string& line) { log(std::string(name) + " web view: " + line); };
    v->webView()->addEventListener(rt::Event::COMPLETE, [this, v, name](rt::Event&) {
      log(std::string(name) + " web view: page loaded " + v->location());
    });
    v->webView()->addEventListener(rt::ErrorEvent::ERROR, [this, v, name](rt::Event& e) {
      auto* ee = dynamic_cast<rt::ErrorEvent*>(&e);
      log(std::string(name) + " web view: page failed " + (ee ? ee->text : std::string()));
    });
  }
  com_atview->addEventListener(MainView::EV_CLOSE, [this](rt::Event&) {
    setAtViewVisible(false);
    setWebviewVisible(true);
    com_webview->reload();
  });
  com_atview->addEventListener(MainView::EV_COMPLETE, [this](rt::Event&) {
    if (URL_RESULT.empty()) {
      rt::trace("result page refused: RESULT is not in the configuration document");
      return;
    }
    std::string url = URL_RESULT;
    vela::Json vars = com_atview->getDatasForResult();
    if (vars.is_object() && !vars.empty()) {
      rt::URLVariables v;
      for (auto& [k, val] : vars.items()) v.add(k, vela::StrUtil::textForm(val));
      url += "?" + v.toString();
    }
    setPopWebviewVisible(true, url);
  });
  com_atview->addEventListener(MainView::EV_NEEDLOGIN, [this](rt::Event&) {
    setAtViewVisible(false);
    setWebviewVisible(true, URL_LOGIN);
  });
  addEventListener(rt::Event::ADDED_TO_STAGE, [this](rt::Event& e) {
    if (e.target() == this) addedToStage();
  });

  // [preinitialize]
  showBusy("");
  loadInfo();

  // The splash plays; the application goes on the stage when it hands over.
  m_splash = rt::make<Intro2>();
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  m_splash->begin(stage, [this, self] {
    if (!self.lock()) return;
    log("splash done");
    rt::Runtime::current().stage().addChild(std::static_pointer_cast<rt::DisplayObject>(shared_from_this()));
    // The framework reports the application complete after putting it on the stage.
    rt::Runtime::current().schedule(0, [this, self] {
      if (self.lock()) applicationComplete();
    });
  });
}

void DI_Razudiza::showBusy(const std::string& text) {
  m_busyText = text;
  lb_bi->setText(text);
  layoutScreens();
  addChild(g_bi);  // on top of what is shown
  if (!text.empty()) log("busy: " + text);
}

void DI_Razudiza::hideBusy() {
  if (g_bi->parent() == this) removeChild(g_bi.get());
  m_busyText.clear();
  lb_bi->setText("");
}

// Sizes the layers to the stage: the busy overlay (indicator and label in the middle), the
// message layer, the title bar over the main web view, and the two web views.
void DI_Razudiza::layoutScreens() {
  rt::Stage& st = rt::Runtime::current().stage();
  const double w = st.stageWidth(), h = st.stageHeight();
  for (auto* layer : {g_bi.get(), g_msg.get()}) {
    auto& g = layer->graphics();
    g.clear();
    g.beginFill(0x000000, layer == g_bi.get() ? 0.6 : 0.85);
    g.drawRect(0, 0, w, h);
    g.endFill();
  }
  auto& big = bi->graphics();
  big.clear();
  big.lineStyle(6, 0xFFFFFF, 1);
  big.drawCircle(0, 0, 24);
  big.noLine();
  big.beginFill(0xFFFFFF, 1);
  big.drawCircle(0, -24, 6);
  big.endFill();
  bi->setX(w / 2);
  bi->setY(h / 2 - 20);
  const double textW = std::max(0.0, w - 40);
  for (auto& l : {lb_bi, lb_msg}) {
    l->setExplicitWidth(textW);
    l->setX(20);
  }
  lb_bi->validateNow();
  lb_bi->setY(h / 2 + 24);
  lb_msg->validateNow();
  lb_msg->setY(std::max(0.0, (h - lb_msg->componentHeight()) / 2));

  webviewTopmenu->setLayoutSize(w, webviewTopmenu->preferredHeight());
  webviewTopmenu->validateNow();
  const double barH = webviewTopmenu->componentHeight();
  com_webview->setY(barH);
  com_webview->setSize(w, std::max(0.0, h - barH));
  com_popwebview->setSize(w, h);
}

bool DI_Razudiza::busyShown() const { return g_bi->parent() == this; }
bool DI_Razudiza::messageShown() const { return g_msg->parent() == this; }
bool DI_Razudiza::webviewShown() const { return g_webview->parent() == this; }
bool DI_Razudiza::popWebviewShown() const { return g_popwebview->parent() == this; }
bool DI_Razudiza::atViewShown() const { return g_activity->parent() == this; }
bool DI_Razudiza::permissionNoticeShown() const { return m_notice && m_notice->parent() == this; }

void DI_Razudiza::loadInfo() {
  AppMessage& msg = AppMessage::instance();
  msg.addEventListener(rt::Event::COMPLETE, key(this, K_INFO_OK), [this](rt::Event&) { infoArrived(); });
  auto onErr = [this](rt::Event& e) {
    auto* ee = dynamic_cast<rt::ErrorEvent*>(&e);
    infoFailed(ee ? ee->text : e.type());
  };
  msg.addEventListener(rt::ErrorEvent::IO_ERROR, key(this, K_INFO_IO), onErr);
  msg.addEventListener(rt::ErrorEvent::SECURITY_ERROR, key(this, K_INFO_SEC), onErr);
  msg.addEventListener(rt::ErrorEvent::ERROR, key(this, K_INFO_BAD), onErr);
  std::string url = m_options.host + INFO_PATH;
  log("request GET " + url);
  msg.loadInfo(url);
}

void DI_Razudiza::infoFailed(const std::string& text) {
  AppMessage::instance().removeListenersOf(this);
  rt::trace("configuration document failed: ", text);
  log("configuration document failed: " + text);
  hideBusy();
  lb_msg->setText(kNoServiceText);
  layoutScreens();
  addChild(g_msg);
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  AlertUtil::_alert(kNoServiceText, [this, self] {
    if (!self.lock()) return;
    if (g_msg->parent() == this) removeChild(g_msg.get());
    showBusy("");
    loadInfo();
  }, "", "Retry");
}

void DI_Razudiza::infoArrived() {
  AppMessage::instance().removeListenersOf(this);
  hideBusy();
  log("configuration document loaded");
  preInit();
}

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
  msg.setLang("en");

  VocuDataManager& vocu = VocuDataManager::instance();
  if (vocu.checkNeedCopyFile()) {
    showBusy(msg.getMsg("tandem_copy_vocudata"));
    if (auto* d = device()) d->setKeepAwake(true);
    std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
    m_copyDelay = rt::Runtime::current().schedule(200, [this, self] {
      if (!self.lock()) return;
      m_copyDelay = 0;
      copyVocuDataFile();
    });
  } else {
    _preinited = true;
    checkPushNotification();
  }

  if (auto* d = device()) {
    m_listening = true;
    d->addEventListener(rt::KeyboardEvent::KEY_DOWN, key(this, K_KEY), [this](rt::Event& e) { onKeyDown(e); });
    d->addEventListener(rt::InvokeEvent::INVOKE, key(this, K_INVOKE), [this](rt::Event& e) { onInvoke(e); });
  }

  // A document that arrives after the application went on the stage: the engine and the web
  // views take the document's values now.
  if (m_onStage) {
    initVLConfig();
    initWebview();
    maybeOpenIndex();
  }
}

void DI_Razudiza::copyVocuDataFile() {
  VocuDataManager& vocu = VocuDataManager::instance();
  vocu.addEventListener(rt::Event::COMPLETE, key(this, K_COPY_OK), [this](rt::Event&) { copyFinished(true); });
  vocu.addEventListener(rt::ErrorEvent::ERROR, key(this, K_COPY_ERR), [this](rt::Event&) { copyFinished(false); });
  m_copyStarted = true;
  vocu.copyFile();
}

void DI_Razudiza::copyFinished(bool ok) {
  VocuDataManager::instance().removeListenersOf(this);
  hideBusy();
  if (ok) {
    log("speech data installed");
  } else {
    log("speech data could not be installed");
    AlertUtil::_toast("The voice recognition data could not be installed.");
  }
  _preinited = true;
  appCompleteStep();
  if (auto* d = device()) d->setKeepAwake(false);
  checkPushNotification();
  maybeOpenIndex();
}

void DI_Razudiza::checkPushNotification() { m_push->init(m_options.senderId); }

void DI_Razudiza::addedToStage() {
  if (m_onStage) return;
  m_onStage = true;
  initVLConfig();
  initWebview();
  maybeOpenIndex();
}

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

void DI_Razudiza::initVLConfig() {
  using vela::VLConfig;
  rt::Stage& stage = rt::Runtime::current().stage();
  if (!m_engineStarted) {
    vela::VLExtRecorder::zetoPath =
        rt::FileSystem::pathToFileUrl(rt::FileSystem::applicationStorageDirectory() + "/" + VocuDataManager::FOLDER);
    vela::VLExtRecorder::getInstance();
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
    VLConfig::bResetFlip = false;
    VLConfig::redorderType = vela::VLRecord::TYPE_VOCU;
    VLConfig::talkBlinkTime = 50;
    VLConfig::myRecordVolume = 3;
    vela::VLFontLoader::embeded = true;
    vela::Vela::userID = "di_razudiza";
    vela::ActionManager::attachToEngine();
  }
  vela::Vela::init(stage, {.defaultFont = DEFAULT_FONT, .hostURL = HOST_URL, .mediaServer = MEDIA_SERVER,
                           .bModifyMediaURL = true, .bResetFlip = false});
  if (!m_engineStarted) {
    m_engineStarted = true;
    setLanguageFont();
  }
}

void DI_Razudiza::setLanguageFont(const std::optional<std::string>& code) {
  using vela::VLConfig;
  std::string c;
  if (code) {
    c = *code;
  } else {
    c = device() ? device()->language() : "en";
    if (c == "zh-CN") c = "zh-Hans";
    else if (c == "zh-TW") c = "zh-Hant";
  }
  if (c == "ko") c = "en";
  auto lang = vela::VLLang::getLangByCode(VLConfig::multiLangs, c);
  if (!lang) {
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
  com_popwebview->setHistoryEnableHost("");
  auto handler = [this](WebViewUICom& v, const std::string& c, const vela::Json& d) { doWebviewCommand(v, c, d); };
  for (const char* c : {"viewactivity", "viewcliping", "viewmustdo", "changephoto", "getpncode", "alert", "confirm",
                        "lang", "browser", "setdata", "getdata", "gotoupdate", "getappver"})
    com_webview->addCommandFunction(c, handler);
  for (const char* c :
       {"close", "viewactivity", "alert", "confirm", "lang", "browser", "setdata", "getdata", "gotoupdate", "getappver"})
    com_popwebview->addCommandFunction(c, handler);
}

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
  rt::Stage& st = rt::Runtime::current().stage();
  m_notice->setSize(st.stageWidth(), st.stageHeight());
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  m_notice->addEventListener(rt::Event::OPEN, [this](rt::Event&) { log("permission notice shown"); });
  m_notice->addEventListener(rt::Event::CLOSE, [this, self](rt::Event&) {
    if (!self.lock()) return;
    log("permission notice closed");
    appCompleteStep();
  });
  addChild(m_notice);
}

void DI_Razudiza::appCompleteStep() {
  if (!_invokedata.empty()) handleInvoke();
  _appcompleted = true;
}

// ---------------------------------------------------------------- layers

void DI_Razudiza::setWebviewVisible(bool show, const std::string& url) {
  if (show) {
    if (!webviewShown()) addChild(g_webview);
    if (!url.empty()) {
      log("main web view: open " + url);
      com_webview->load(url);
    }
  } else if (webviewShown()) {
    removeChild(g_webview.get());
  }
}

void DI_Razudiza::setPopWebviewVisible(bool show, const std::string& url) {
  if (show) {
    if (!popWebviewShown()) addChild(g_popwebview);
    if (!url.empty()) {
      log("pop-up web view: open " + url);
      com_popwebview->load(url);
    }
  } else if (popWebviewShown()) {
    removeChild(g_popwebview.get());
    com_popwebview->load("about:blank");
  }
}

void DI_Razudiza::setAtViewVisible(bool show, const std::string& mode, const vela::Json& reply,
                                   const vela::Json& pageData) {
  if (!show) {
    com_atview->_unload();
    if (atViewShown()) removeChild(g_activity.get());
    return;
  }
  if (!atViewShown()) addChild(g_activity);
  com_atview->_init(rt::Runtime::current().stage());
  log("study screen shown (" + mode + ")");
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
    std::string click = field(data, "clickidx");
    if (!click.empty() && click != "0") com_atview->_load(reply, data);
    else com_atview->_load(reply, vela::Json{{"clickidx", 0}, {"type", mode == MODE_CLIP ? "p" : "m"}});
  }
}

// ---------------------------------------------------------------- rules

std::string DI_Razudiza::getIndexURL() const {
  if (URL_INDEX.empty()) return {};
  std::string url = URL_INDEX + "?appver=" + (device() ? device()->applicationVersion() : std::string());
  rt::LocalStore store = rt::LocalStore::named(STORE_USERINFO);
  if (auto info = store.get("userinfo")) {
    if (isQueryFragment(*info)) url += "&" + *info;
    else rt::trace("the stored userinfo is not a query fragment; it is left out of the index URL");
  }
  return url;
}

bool DI_Razudiza::isQueryFragment(const std::string& text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t amp = text.find('&', start);
    std::string pair = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    std::size_t eq = pair.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    for (char ch : pair) {
      unsigned char c = static_cast<unsigned char>(ch);
      if (c <= 0x20 || c == 0x7F || ch == '#') return false;
    }
    if (amp == std::string::npos) return true;
    start = amp + 1;
  }
}

std::optional<std::string> DI_Razudiza::deepLinkIdx(const std::string& link) {
  const std::string marker = "?data=";
  std::size_t at = link.find(marker);
  if (at == std::string::npos) return std::nullopt;
  std::size_t begin = at + marker.size();
  std::size_t end = link.find(marker, begin);
  auto text = rt::url::decodeComponent(link.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
  if (!text) return std::nullopt;
  vela::Json data = vela::Json::parse(*text, nullptr, false);
  std::string idx = field(data, "idx");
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
  e.preventDefault();
  if (popWebviewShown()) {
    log("back: pop-up web view closed");
    setPopWebviewVisible(false);
  } else if (atViewShown()) {
    log("back: study screen");
    com_atview->exitByKeyboardBack();
  } else if (webviewShown()) {
    std::string loc = com_webview->location();
    bool onIndex = !URL_INDEX.empty() && loc.find(URL_INDEX) != std::string::npos;
    if (com_webview->isHistoryBackEnabled() && !onIndex) {
      log("back: previous page");
      com_webview->historyBack();
    } else {
      exitConfirm();
    }
  }
}

void DI_Razudiza::exitConfirm() {
  AlertUtil::_confirm(AppMessage::instance().getMsg("msg_app_exit"), [this] {
    log("application exit");
    if (auto* d = device()) d->exit(0);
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

void DI_Razudiza::onInvoke(rt::Event& e) {
  auto* ie = dynamic_cast<rt::InvokeEvent*>(&e);
  if (!ie || ie->arguments.empty()) return;
  _invokedata = ie->arguments.front();
  log("deep link " + _invokedata);
  if (_appcompleted) handleInvoke();
}

void DI_Razudiza::handleInvoke() {
  std::string link = _invokedata;
  _invokedata.clear();
  auto idx = deepLinkIdx(link);
  if (!idx) return;
  if (URL_SET_LOGIN.empty()) {
    rt::trace("deep link refused: SET_LOGIN is not in the configuration document");
    return;
  }
  setWebviewVisible(true, URL_SET_LOGIN + "?idx=" + rt::url::encodeComponent(*idx));
}

// ---------------------------------------------------------------- commands

void DI_Razudiza::reply(WebViewUICom& view, const vela::Json& data, const std::string& fnField,
                        const std::vector<std::string>& args) {
  std::string fn = field(data, fnField.c_str());
  if (fn.empty()) return;
  std::string js = view.callWebviewFunction(fn, args);
  if (!js.empty()) log("answer " + js);
}

void DI_Razudiza::doWebviewCommand(WebViewUICom& view, const std::string& command, const vela::Json& data) {
  const bool hasData = data.is_object();
  auto splitParams = [](const std::string& p) {
    std::vector<std::string> out;
    if (p.empty()) return out;
    std::size_t start = 0;
    while (true) {
      std::size_t c = p.find(',', start);
      out.push_back(p.substr(start, c == std::string::npos ? std::string::npos : c - start));
      if (c == std::string::npos) break;
      start = c + 1;
    }
    return out;
  };
  std::weak_ptr<rt::EventDispatcher> viewRef = view.weak_from_this();
  auto answerLater = [this, viewRef, data](const std::string& fnField, std::vector<std::string> args) {
    return [this, viewRef, data, fnField, args] {
      auto v = viewRef.lock();
      if (v) reply(static_cast<WebViewUICom&>(*v), data, fnField, args);
    };
  };

  if (command == "viewactivity") {
    if (hasData) getActivityData(MODE_VIEW, data);
  } else if (command == "viewcliping") {
    if (hasData) getActivityData(MODE_CLIP, data);
  } else if (command == "viewmustdo") {
    if (hasData) getActivityData(MODE_MUST, data);
  } else if (command == "changephoto") {
    rt::trace("changephoto: the profile photo cannot be changed in this build");
    log("changephoto: not available in this build");
  } else if (command == "getpncode") {
    if (hasData) reply(view, data, "refunc", {m_push->token(), "android"});
  } else if (command == "close") {
    setPopWebviewVisible(false);
    std::string url = field(data, "url");
    if (!url.empty()) {
      url = rt::url::resolve(view.location(), url);
      if (WebOrigin::same(url, URL_HOST)) setWebviewVisible(true, url);
      else rt::trace("close: ", url, " is not of the service's origin; it is not opened");
    }
  } else if (command == "alert") {
    if (!hasData) return;
    log("alert: " + field(data, "msg"));
    AlertUtil::_alert(field(data, "msg"), answerLater("okfunc", splitParams(field(data, "okparams"))));
  } else if (command == "confirm") {
    if (!hasData) return;
    AlertUtil::_confirm(field(data, "msg"), answerLater("okfunc", splitParams(field(data, "okparams"))),
                        answerLater("cancelfunc", splitParams(field(data, "cancelparams"))));
  } else if (command == "lang") {
    if (!hasData) return;
    std::string code = field(data, "lang");
    AppMessage::instance().setLang(code);
    setLanguageFont(code);
  } else if (command == "browser") {
    std::string url = field(data, "url");
    std::string scheme = rt::url::scheme(url);
    if (scheme != "http" && scheme != "https") {
      rt::trace("browser: only http and https pages are opened; refused ", url);
      log("browser refused " + url);
      return;
    }
    bool opened = rt::UrlOpener::get().open(url, WINDOW_NAME);
    log(std::string("browser ") + (opened ? "opened " : "could not open ") + url);
  } else if (command == "setdata") {
    if (!hasData) return;
    rt::LocalStore store = rt::LocalStore::named(STORE_USERINFO);
    for (auto& [k, v] : data.items()) {
      store.set(k, v.is_string() ? v.get<std::string>() : vela::StrUtil::textForm(v));
      store.flush();
    }
    log("stored " + std::to_string(data.size()) + " item(s)");
  } else if (command == "getdata") {
    if (!hasData) return;
    rt::LocalStore store = rt::LocalStore::named(STORE_USERINFO);
    reply(view, data, "refunc", {store.getOr(field(data, "item"))});
  } else if (command == "gotoupdate") {
    std::string id = device() ? device()->applicationId() : std::string();
    std::string url = "market://details?id=" + id;
    bool opened = rt::UrlOpener::get().open(url, WINDOW_NAME);
    log(std::string("store page ") + (opened ? "opened " : "could not be opened: ") + url);
  } else if (command == "getappver") {
    if (hasData) reply(view, data, "refunc", {device() ? device()->applicationVersion() : std::string()});
  }
}

// ---------------------------------------------------------------- study-item request

void DI_Razudiza::getActivityData(const std::string& mode, const vela::Json& data) {
  AppMessage& msg = AppMessage::instance();
  if (_isBusyGetViewInfo) {
    AlertUtil::_toast(msg.getMsg("hv_loading_pick_info"));
    return;
  }
  if (URL_GET_VIEW_INFO.empty()) {
    rt::trace("study-item request refused: GET_VIEW_INFO is not in the configuration document");
    AlertUtil::_alert(msg.getMsg("tandem_nostudyinfo"));
    return;
  }
  _isBusyGetViewInfo = true;
  rt::URLRequest req(URL_GET_VIEW_INFO);
  const char* viewFields[] = {"idx", "stepidx", "courseidx", "pickidx"};
  const char* otherFields[] = {"idx", "type"};
  if (mode == MODE_VIEW) {
    for (const char* f : viewFields) req.variables.add(f, field(data, f));
  } else {
    for (const char* f : otherFields) req.variables.add(f, field(data, f));
  }
  log("request GET " + rt::url::appendQuery(URL_GET_VIEW_INFO, req.variables.toString()));
  m_viewInfoRequest = rt::HttpRequest::create();
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  std::weak_ptr<rt::HttpRequest> requestRef = m_viewInfoRequest;
  m_viewInfoRequest->onComplete = [this, self, requestRef, mode, data](const rt::HttpResponse& r) {
    if (!self.lock() || !m_viewInfoRequest || requestRef.lock() != m_viewInfoRequest) return;
    auto hold = m_viewInfoRequest;  // this call runs inside the request
    const std::string itemMode = mode;
    const vela::Json pageData = data;
    m_viewInfoRequest.reset();
    viewInfoEnded();
    vela::Json reply = r.ok() ? vela::Json::parse(r.body, nullptr, false) : vela::Json();
    bool good = reply.is_object() && reply.contains("list") && reply["list"].is_array() && !reply["list"].empty();
    if (!good) {
      if (!r.ok()) rt::trace("study-item request failed: ", r.errorText);
      log("item list: nothing to study");
      AlertUtil::_alert(AppMessage::instance().getMsg("tandem_nostudyinfo"));
      return;
    }
    log("item list: " + std::to_string(reply["list"].size()) + " entr" + (reply["list"].size() == 1 ? "y" : "ies"));
    setWebviewVisible(false);
    setPopWebviewVisible(false);
    setAtViewVisible(true, itemMode, reply, pageData);
  };
  m_viewInfoTimeout = rt::Runtime::current().schedule(VIEW_INFO_TIMEOUT_MS, [this, self] {
    if (!self.lock()) return;
    m_viewInfoTimeout = 0;
    rt::trace("study-item request timed out");
    log("study-item request timed out");
    viewInfoEnded();
    AlertUtil::_alert(AppMessage::instance().getMsg("tandem_nostudyinfo"));
  });
  m_viewInfoRequest->load(req);
}

void DI_Razudiza::viewInfoEnded() {
  _isBusyGetViewInfo = false;
  if (m_viewInfoTimeout) rt::Runtime::current().cancel(m_viewInfoTimeout);
  m_viewInfoTimeout = 0;
  if (m_viewInfoRequest) {
    auto req = m_viewInfoRequest;
    m_viewInfoRequest.reset();
    req->onComplete = nullptr;
    req->close();
  }
}

}  // namespace app
