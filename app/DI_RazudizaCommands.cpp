// The page commands of DI_Razudiza: one handler per command, the table that registers them on
// the two web views, the answers sent back to pages, and the study-item request.
#include "app/DI_Razudiza.h"

#include "app/AppMessage.h"
#include "app/mobile/AlertUtil.h"
#include "app/pushnotification/PushNotificationManager.h"
#include "app/view/WebCommand.h"
#include "app/view/WebViewUICom.h"
#include "app/views/MainView.h"
#include "rt/core/Strings.h"
#include "rt/core/Trace.h"
#include "rt/data/Json.h"
#include "rt/device/Device.h"
#include "rt/net/UrlCodec.h"
#include "rt/net/UrlOpener.h"
#include "rt/store/KeyValueStore.h"

namespace app {
namespace {

rt::Device* device() {
  auto* r = rt::Runtime::currentOrNull();
  return r ? r->service<rt::Device>() : nullptr;
}

// "a,b,c" as the arguments of a page function; none for the empty text.
std::vector<std::string> splitParams(const std::string& p) {
  // The empty text is handled apart so that a page function without parameters gets no argument at
  // all. "3,ok" gives the two arguments "3" and "ok".
  return p.empty() ? std::vector<std::string>{} : rt::split(p, ',');
}

}  // namespace

// Handlers read loosely typed page fields through this, so {"idx":"12"} and {"idx":12} both give
// "12". An empty result can mean a missing field as well as an empty text, and callers treat the
// two alike.
std::string DI_Razudiza::textField(const vela::Json& data, const char* name) {
  if (auto s = rt::jsonString(data, name)) return *s;
  // Pages send numbers (idx 12) as often as texts; objects and arrays are no field text.
  const rt::Json* m = rt::jsonMember(data, name);
  return m && (m->is_number() || m->is_boolean()) ? vela::StrUtil::textForm(*m) : std::string();
}

// Each row gives the name, whether the main view accepts it, whether the pop-up accepts it, and
// the handler. The table is built on the first call and shared by registerCommands and
// doWebviewCommand, so a new command needs only a row and its handler.
const std::vector<DI_Razudiza::PageCommand>& DI_Razudiza::commandTable() {
  static const std::vector<PageCommand> table = {
      {"close", false, true, &DI_Razudiza::cmdClose},
      {"viewactivity", true, true, &DI_Razudiza::cmdViewActivity},
      {"viewcliping", true, false, &DI_Razudiza::cmdViewCliping},
      {"viewmustdo", true, false, &DI_Razudiza::cmdViewMustDo},
      {"changephoto", true, false, &DI_Razudiza::cmdChangePhoto},
      {"getpncode", true, false, &DI_Razudiza::cmdGetPnCode},
      {"alert", true, true, &DI_Razudiza::cmdAlert},
      {"confirm", true, true, &DI_Razudiza::cmdConfirm},
      {"lang", true, true, &DI_Razudiza::cmdLang},
      {"browser", true, true, &DI_Razudiza::cmdBrowser},
      {"setdata", true, true, &DI_Razudiza::cmdSetData},
      {"getdata", true, true, &DI_Razudiza::cmdGetData},
      {"gotoupdate", true, true, &DI_Razudiza::cmdGotoUpdate},
      {"getappver", true, true, &DI_Razudiza::cmdGetAppVer}};
  return table;
}

// Both web views must exist before this runs, since each row is added directly to them.
void DI_Razudiza::registerCommands() {
  for (const PageCommand& c : commandTable()) {
    auto run = c.run;
    // The command name passed in is ignored because the captured member pointer already selects
    // the handler. It is copied out of the row, so the handler does not refer back to the loop
    // variable.
    auto handler = [this, run](WebViewUICom& v, const std::string&, const vela::Json& d) { (this->*run)(v, d); };
    if (c.main) com_webview->addCommandFunction(c.name, handler);
    if (c.pop) com_popwebview->addCommandFunction(c.name, handler);
  }
}

// Looks the name up in table order and stops at the first match. The main and pop flags are not
// consulted here; they only decide where registerCommands registers a command.
void DI_Razudiza::doWebviewCommand(WebViewUICom& view, const std::string& command, const vela::Json& data) {
  for (const PageCommand& c : commandTable())
    if (command == c.name) return (this->*c.run)(view, data);
}

void DI_Razudiza::reply(WebViewUICom& view, const vela::Json& data, const std::string& fnField,
                        const std::vector<std::string>& args) {
  // fnField is the name of the field that holds the function's name, not the function itself: with
  // fnField "refunc" and data {"refunc":"onToken"}, the page's onToken is called. A page that
  // names no function gets no answer.
  std::string fn = rt::jsonStringOr(data, fnField);
  if (fn.empty()) return;
  std::string js = view.callWebviewFunction(fn, args);
  if (!js.empty()) log("answer " + js);
}

// A reply sent when a dialog closes, to the page that asked, if its view still exists.
std::function<void()> DI_Razudiza::answerLater(WebViewUICom& view, const vela::Json& data, const char* fnField,
                                               const char* paramsField) {
  // The dialog may stay open longer than the view lives. A weak reference does not prolong the
  // view's life, and the answer is dropped if the view has gone.
  std::weak_ptr<rt::EventDispatcher> viewRef = view.weak_from_this();
  std::string fn = fnField;
  // The arguments are split now, but the function name is looked up in the copied data only when
  // the dialog closes.
  std::vector<std::string> args = splitParams(rt::jsonStringOr(data, paramsField));
  return [this, viewRef, data, fn, args] {
    if (auto v = viewRef.lock()) reply(static_cast<WebViewUICom&>(*v), data, fn, args);
  };
}

// ---------------------------------------------------------------- the commands

void DI_Razudiza::cmdViewActivity(WebViewUICom&, const vela::Json& data) {
  // Data that is not an object is dropped before the request, so it raises no message. The mode
  // decides which fields are sent and later reaches the study screen with the reply.
  if (data.is_object()) getActivityData(MODE_VIEW, data);
}

void DI_Razudiza::cmdViewCliping(WebViewUICom&, const vela::Json& data) {
  if (data.is_object()) getActivityData(MODE_CLIP, data);
}

void DI_Razudiza::cmdViewMustDo(WebViewUICom&, const vela::Json& data) {
  if (data.is_object()) getActivityData(MODE_MUST, data);
}

void DI_Razudiza::cmdChangePhoto(WebViewUICom&, const vela::Json& data) { changePhoto(data); }

void DI_Razudiza::cmdGetPnCode(WebViewUICom& view, const vela::Json& data) {
  // The page's function receives the push token first and the platform name second.
  if (data.is_object()) reply(view, data, "refunc", {m_push->token(), "android"});
}

void DI_Razudiza::cmdClose(WebViewUICom& view, const vela::Json& data) {
  std::string url = rt::jsonStringOr(data, "url");
  // The page's address is taken before the pop-up is hidden, because a relative url in the command
  // is resolved against it below.
  const std::string from = view.location();
  setPopWebviewVisible(false);
  if (url.empty()) return;
  url = rt::url::resolve(from, url);
  // The comparison needs the resolved address: "c.html" sent from /a/b.html has become /a/c.html
  // on that page's host by now. An address of another origin still closes the pop-up but leaves
  // the main view as it was.
  if (WebOrigin::same(url, URL_HOST)) setWebviewVisible(true, url);
  else rt::trace("close: ", url, " is not of the service's origin; it is not opened");
}

void DI_Razudiza::cmdAlert(WebViewUICom& view, const vela::Json& data) {
  if (!data.is_object()) return;
  const std::string msg = textField(data, "msg");
  log("alert: " + msg);
  // The page is answered when the dialog closes, not when this handler returns.
  AlertUtil::_alert(msg, answerLater(view, data, "okfunc", "okparams"));
}

void DI_Razudiza::cmdConfirm(WebViewUICom& view, const vela::Json& data) {
  if (!data.is_object()) return;
  // Both answers are prepared up front, each with its own function and parameter fields. If the
  // page leaves one function out, reply sends nothing for that button.
  AlertUtil::_confirm(textField(data, "msg"), answerLater(view, data, "okfunc", "okparams"),
                      answerLater(view, data, "cancelfunc", "cancelparams"));
}

void DI_Razudiza::cmdLang(WebViewUICom&, const vela::Json& data) {
  if (!data.is_object()) return;
  std::string code = textField(data, "lang");
  // Checked before anything changes, so a refused code leaves both the messages and the font as
  // they were. A code of 35 bytes still passes.
  if (code.empty() || code.size() > MAX_LANG_CODE) {
    rt::trace("lang: the language code is empty or too long; ignored");
    log("lang ignored");
    return;
  }
  AppMessage::instance().setLang(code);
  setLanguageFont(code);
}

void DI_Razudiza::cmdBrowser(WebViewUICom&, const vela::Json& data) {
  std::string url = rt::jsonStringOr(data, "url");
  std::string scheme = rt::url::scheme(url);
  // Unlike cmdClose, this does not resolve the address against the page, so a relative url is
  // refused as well.
  if (scheme != "http" && scheme != "https") {
    rt::trace("browser: only http and https pages are opened; refused ", url);
    log("browser refused " + url);
    return;
  }
  bool opened = rt::UrlOpener::get().open(url, WINDOW_NAME);
  log(std::string("browser ") + (opened ? "opened " : "could not open ") + url);
}

void DI_Razudiza::cmdSetData(WebViewUICom&, const vela::Json& data) {
  if (!data.is_object()) return;
  // getdata opens the store under the same name, which is how a page reads back what it stored
  // here.
  rt::LocalStore store = rt::LocalStore::named(STORE_USERINFO);
  std::size_t stored = 0;
  for (auto& [k, v] : data.items()) {
    std::string text = v.is_string() ? v.get<std::string>() : vela::StrUtil::textForm(v);
    // Only the key "userinfo" is limited: 2048 bytes are stored, 2049 are refused. The loop goes
    // on, so the other items of the same command are still stored and counted.
    if (k == "userinfo" && text.size() > MAX_USERINFO) {
      // It would go into the index URL at every start and make it too long to be served.
      rt::trace("setdata: userinfo of ", text.size(), " bytes refused (at most ", MAX_USERINFO, ")");
      log("setdata: userinfo refused (" + std::to_string(text.size()) + " bytes)");
      continue;
    }
    store.set(k, text);
    store.flush();
    ++stored;
  }
  log("stored " + std::to_string(stored) + " item(s)");
}

void DI_Razudiza::cmdGetData(WebViewUICom& view, const vela::Json& data) {
  if (!data.is_object()) return;
  rt::LocalStore store = rt::LocalStore::named(STORE_USERINFO);
  // The item's name goes through textField, so a page may give it as a number too.
  reply(view, data, "refunc", {store.getOr(textField(data, "item"))});
}

void DI_Razudiza::cmdGotoUpdate(WebViewUICom&, const vela::Json&) {
  std::string id = device() ? device()->applicationId() : std::string();
  // The market scheme is handled by the store app on Android; the id is the application's own
  // package name.
  std::string url = "market://details?id=" + id;
  bool opened = rt::UrlOpener::get().open(url, WINDOW_NAME);
  log(std::string("store page ") + (opened ? "opened " : "could not be opened: ") + url);
}

void DI_Razudiza::cmdGetAppVer(WebViewUICom& view, const vela::Json& data) {
  if (data.is_object()) reply(view, data, "refunc", {device() ? device()->applicationVersion() : std::string()});
}

// ---------------------------------------------------------------- study-item request

void DI_Razudiza::getActivityData(const std::string& mode, const vela::Json& data) {
  AppMessage& msg = AppMessage::instance();
  // One request runs at a time. A second command only shows a toast and leaves the first request
  // and its timer untouched.
  if (_isBusyGetViewInfo) {
    AlertUtil::_toast(msg.getMsg("hv_loading_pick_info"));
    return;
  }
  // Tested before the busy flag is set, so a refusal here does not block later requests.
  if (URL_GET_VIEW_INFO.empty()) {
    rt::trace("study-item request refused: GET_VIEW_INFO is not in the configuration document");
    AlertUtil::_alert(msg.getMsg("tandem_nostudyinfo"));
    return;
  }
  _isBusyGetViewInfo = true;
  rt::URLRequest req(URL_GET_VIEW_INFO);
  const char* viewFields[] = {"idx", "stepidx", "courseidx", "pickidx"};
  const char* otherFields[] = {"idx", "type"};
  // Fields the page left out are still sent, with empty values: {"idx":12} in clip mode gives
  // idx=12 and an empty type.
  if (mode == MODE_VIEW) {
    for (const char* f : viewFields) req.variables.add(f, textField(data, f));
  } else {
    for (const char* f : otherFields) req.variables.add(f, textField(data, f));
  }
  log("request GET " + rt::url::appendQuery(URL_GET_VIEW_INFO, req.variables.toString()));
  m_viewInfoRequest = rt::HttpRequest::create();
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  std::weak_ptr<rt::HttpRequest> requestRef = m_viewInfoRequest;
  m_viewInfoRequest->onComplete = [this, self, requestRef, mode, data](const rt::HttpResponse& r) {
    // A reply counts only while its request is the current one. After a timeout the member is
    // empty or holds a newer request, and a late reply is ignored.
    if (!self.lock() || !m_viewInfoRequest || requestRef.lock() != m_viewInfoRequest) return;
    auto hold = m_viewInfoRequest;  // this call runs inside the request
    // Copied out of the closure, so they do not depend on the handler staying alive while the
    // screens change.
    const std::string itemMode = mode;
    const vela::Json pageData = data;
    // Emptied before viewInfoEnded, which would otherwise clear onComplete, the very handler that
    // is running, and close the request. With the member empty it only resets the flag and the
    // timer.
    m_viewInfoRequest.reset();
    viewInfoEnded();
    // Nesting is bounded here, so the study screen may copy and walk the reply.
    rt::JsonError err;
    std::optional<rt::Json> parsed = r.ok() ? rt::parseJson(r.body, &err) : std::nullopt;
    if (r.ok() && !parsed) rt::trace("study-item reply refused: ", err.message);
    vela::Json reply = parsed ? std::move(*parsed) : vela::Json();
    const rt::Json* list = rt::jsonArray(reply, "list");
    // A failed request, an unreadable reply, a missing list and an empty list all end here with
    // the same message.
    if (!list || list->empty()) {
      if (!r.ok()) rt::trace("study-item request failed: ", r.errorText);
      log("item list: nothing to study");
      AlertUtil::_alert(AppMessage::instance().getMsg("tandem_nostudyinfo"));
      return;
    }
    log("item list: " + std::to_string(list->size()) + " entr" + (list->size() == 1 ? "y" : "ies"));
    // Native web views float over everything, so both are hidden before the study screen is shown.
    setWebviewVisible(false);
    setPopWebviewVisible(false);
    setAtViewVisible(true, itemMode, reply, pageData);
  };
  // Scheduled before load, so a request that ends at once finds a timer to cancel.
  m_viewInfoTimeout = rt::Runtime::current().schedule(VIEW_INFO_TIMEOUT_MS, [this, self] {
    if (!self.lock()) return;
    // The task is already running, so its id is cleared first and viewInfoEnded does not try to
    // cancel it.
    m_viewInfoTimeout = 0;
    rt::trace("study-item request timed out");
    log("study-item request timed out");
    viewInfoEnded();
    AlertUtil::_alert(AppMessage::instance().getMsg("tandem_nostudyinfo"));
  });
  m_viewInfoRequest->load(req);
}

// Ends the request's state for both the reply and the timeout; calling it with nothing pending
// changes nothing.
void DI_Razudiza::viewInfoEnded() {
  _isBusyGetViewInfo = false;
  if (m_viewInfoTimeout) rt::Runtime::current().cancel(m_viewInfoTimeout);
  m_viewInfoTimeout = 0;
  if (m_viewInfoRequest) {
    // The local copy keeps the request alive through close. Its handler is removed first, so
    // closing cannot report a completion.
    auto req = m_viewInfoRequest;
    m_viewInfoRequest.reset();
    req->onComplete = nullptr;
    req->close();
  }
}

}  // namespace app
