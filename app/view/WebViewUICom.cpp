/*
 * Keeps a native web view aligned with a display object and routes its navigation events. init
 * needs the object to be owned by a shared pointer already, as it calls shared_from_this. A
 * starting navigation goes to onLocationChanging, where WebCommand splits the location and
 * WebOrigin checks it before a handler runs; a changed location goes to onLocationChange, which
 * feeds the history that historyBack consumes. Accepted events are passed on as copies to this
 * component's own listeners, and callWebviewFunction carries answers back to the page.
 */
#include "app/view/WebViewUICom.h"

#include <cmath>

#include "app/view/WebCommand.h"
#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/data/Json.h"
#include "rt/data/XmlNode.h"
#include "rt/display/Stage.h"
#include "rt/net/URLVariables.h"
#include "rt/web/LocationChangeEvent.h"

namespace app {

WebViewUICom::WebViewUICom() : m_webView(rt::WebView::create()) {
  m_webView->setMediaPlaybackRequiresUserAction(false);
}

WebViewUICom::~WebViewUICom() {
  // webView() lets others share ownership of the view, so it is taken off the stage here and not
  // left to its release.
  if (m_webView) m_webView->setStage(nullptr);
}

void WebViewUICom::init() {
  // The view takes this component's place in the stage's stacking order.
  m_webView->setHolder(std::static_pointer_cast<const rt::DisplayObject>(shared_from_this()));
  m_conns += m_webView->addEventListener(rt::Event::LOCATION_CHANGING, this, &WebViewUICom::onLocationChanging);
  m_conns += m_webView->addEventListener(rt::Event::LOCATION_CHANGE, this, &WebViewUICom::onLocationChange);
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  m_conns += addEventListener(rt::Event::ADDED_TO_STAGE, [this, self](rt::Event& e) {
    if (e.target() != this) return;
    if (stage()) m_webView->setStage(rt::Runtime::current().stagePtr());
    layout();
  });
  m_conns += addEventListener(rt::Event::REMOVED_FROM_STAGE, [this](rt::Event& e) {
    if (e.target() != this) return;
    m_webView->setStage(nullptr);
  });
}

void WebViewUICom::load(const std::string& url) {
  // A script call is not a page, so requestedURL keeps the page asked for before it.
  if (url.rfind("javascript:", 0) != 0) m_requested = url;
  m_webView->loadURL(url);
}
void WebViewUICom::reload() { m_webView->reload(); }
std::string WebViewUICom::location() const { return m_webView->location(); }

void WebViewUICom::setSize(double w, double h) {
  m_w = w;
  m_h = h;
  layout();
}

void WebViewUICom::layout() {
  auto& g = graphics();
  g.clear();
  if (m_w <= 0 || m_h <= 0) return;
  g.beginFill(m_bgColor, 1);
  g.drawRect(0, 0, m_w, m_h);
  g.endFill();
  // Off the stage only the background is drawn; the ADDED_TO_STAGE listener calls layout again to
  // place the view.
  if (!stage()) return;
  // Mapping both corners carries the ancestors' scale into the viewport: a width of 400 under a
  // scale of 1.5 gives 600.
  rt::Point a = localToGlobal(rt::Point(0, 0));
  rt::Point b = localToGlobal(rt::Point(m_w, m_h));
  auto r = [](double v) { return std::floor(v + 0.5); };
  m_webView->setViewPort(rt::Rectangle(r(a.x), r(a.y), r(b.x - a.x), r(b.y - a.y)));
}

void WebViewUICom::onLocationChanging(rt::Event& e) {
  auto* le = dynamic_cast<rt::LocationChangeEvent*>(&e);
  if (!le) return;
  const std::string target = le->location;
  WebCommand cmd = WebCommand::parse(target, m_commandSpliter, m_dataSpliter);
  if (cmd.isCommand) {
    // Cancelled before any check, so a refused or malformed command does not navigate the view
    // either.
    e.preventDefault();
    e.stopPropagation();
    if (!cmd.valid) return;
    const std::string shown = m_webView->location();
    if (!le->fromMainFrame) {
      // A frame inside the page (another site's, perhaps) speaks for none of the service's pages.
      rt::trace("web view: command \"", cmd.name, "\" refused: it does not come from the main frame of ", shown);
      log("refused command " + cmd.name + " (not from the main frame of " + shown + ")");
      return;
    }
    // An empty command origin refuses every command, so setCommandOrigin must be called before
    // pages can issue any. Both tests are needed: the first covers the page that asks, the second
    // the URL it asks for.
    if (m_commandOrigin.empty() || !WebOrigin::same(shown, m_commandOrigin) ||
        !WebOrigin::same(target, m_commandOrigin)) {
      rt::trace("web view: command \"", cmd.name, "\" refused: the page ", shown,
                " or the command URL is not of the service's origin");
      log("refused command " + cmd.name + " (from " + shown + ")");
      return;
    }
    m_commandString = cmd.name;
    m_dataString = cmd.dataText;
    vela::Json data;  // null: no data
    if (!cmd.dataText.empty()) {
      auto text = WebCommand::decodeData(cmd.dataText);
      if (!text) {
        rt::trace("web view: command \"", cmd.name, "\" dropped: its data cannot be decoded");
        log("dropped command " + cmd.name + " (bad escape)");
        return;
      }
      // JSON or XML text that does not parse leaves data null and the handler is still called, so
      // a handler must expect null even when the URL carried data.
      if (m_dataType == DATA_JSON) {
        rt::JsonError err;
        if (auto parsed = rt::parseJson(*text, &err)) data = std::move(*parsed);  // nesting bounded
        else if (err.code == 1) rt::trace("web view: command \"", cmd.name, "\" data refused: ", err.message);
      } else if (m_dataType == DATA_URLVARS) {
        rt::URLVariables vars(*text);
        data = vela::Json::object();
        for (auto& [k, v] : vars.pairs()) data[k] = v;
      } else if (m_dataType == DATA_XML) {
        // The document is parsed only as a check; the handler receives the decoded text itself.
        if (rt::parseXmlDocument(*text)) data = *text;
      }
    }
    log("command " + cmd.name + (data.is_null() ? std::string() : " " + rt::jsonDump(data)));
    auto it = m_commandFunction.find(cmd.name);
    if (it != m_commandFunction.end()) {
      Handler h = it->second;  // a handler may replace itself
      // A handler may drop the last outside reference to this view. This one keeps the object
      // alive until the handler returns; the event is dispatched after it is released.
      auto keep = shared_from_this();
      h(*this, cmd.name, data);
    }
  } else {
    m_requested = target;
  }
  // Reached by ordinary navigations and accepted commands, whether or not a handler was
  // registered; the refusals above return earlier.
  auto copy = e.clone();
  dispatchEvent(*copy);
}

void WebViewUICom::onLocationChange(rt::Event& e) {
  auto* le = dynamic_cast<rt::LocationChangeEvent*>(&e);
  if (!le) return;
  const std::string& l = le->location;
  // An empty history host admits every location. Otherwise an outside page only sets the flag, and
  // the entries stay as they were.
  m_outsideHistory = !m_historyEnableHost.empty() && !WebOrigin::same(l, m_historyEnableHost);
  // Comparing with the last entry keeps a reload of the same page from adding a second one; an
  // earlier visit further back does not count.
  if (!m_outsideHistory && (m_historyArray.empty() || m_historyArray.back() != l)) m_historyArray.push_back(l);
  auto copy = e.clone();
  dispatchEvent(*copy);
}

std::string WebViewUICom::callWebviewFunction(const std::string& functionName, const std::vector<std::string>& args) {
  auto js = WebScript::call(functionName, args);
  if (!js) {
    rt::trace("web view: no answer sent: \"", functionName, "\" is not a function name");
    log("no answer: bad function name");
    return {};
  }
  m_webView->loadURL(*js);
  return *js;
}

void WebViewUICom::historyBack() {
  // This guard also ensures that an entry is left for back() below, in both cases.
  if (!isHistoryBackEnabled()) return;
  // The last entry is the page shown, unless an outside page is: then it is the page to
  // return to. The page loaded enters the history again when it arrives.
  if (!m_outsideHistory) m_historyArray.pop_back();
  // With [A, B] and B shown, B and then A are removed and A is loaded, so its arrival makes the
  // history [A]. With [A] and an outside page shown, only A is removed before it is loaded.
  std::string prev = m_historyArray.back();
  m_historyArray.pop_back();
  load(prev);
}

}  // namespace app
