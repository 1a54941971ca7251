#pragma once
// WebViewUICom: shows a service page in a native web view kept over its own rectangle,
// turns navigations to command URLs into calls of registered handlers, answers pages with
// "javascript:" calls, and keeps a history of visited locations for the back key.
//
// Commands are accepted only from the main frame of the web view, when the page shown and the
// command URL are both of the service's origin (setCommandOrigin); a frame inside the page
// issues none; the history admits only locations of the history
// host's origin (empty: every location). A page outside it is shown past the history's
// end: back from there returns to the history's last entry, the page it was reached from.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rt/display/Shape.h"
#include "rt/web/WebView.h"
#include "vela/common/util/StrUtil.h"
#include "rt/core/Connection.h"

namespace app {

class WebViewUICom : public rt::Sprite {
public:
  static constexpr const char* DATA_XML = "xml";
  static constexpr const char* DATA_JSON = "json";
  static constexpr const char* DATA_URLVARS = "urlvars";

  using Handler = std::function<void(WebViewUICom& view, const std::string& command, const vela::Json& data)>;

  WebViewUICom();
  ~WebViewUICom() override;
  void init();  // call once after making (rt::make), listens to the web view

  void load(const std::string& url);
  void reload();
  std::string location() const;
  // The last page asked for (by load or a page's own navigation), loaded or not.
  const std::string& requestedURL() const { return m_requested; }
  const rt::WebViewPtr& webView() const { return m_webView; }

  void setCommandSpliter(const std::string& s) { m_commandSpliter = s; }
  void setDataSpliter(const std::string& s) { m_dataSpliter = s; }
  void setHistoryEnableHost(const std::string& s) { m_historyEnableHost = s; }
  void setCommandOrigin(const std::string& s) { m_commandOrigin = s; }
  const std::string& commandOrigin() const { return m_commandOrigin; }
  void setBgColor(std::uint32_t c) { m_bgColor = c; layout(); }
  void setDataType(const std::string& t) { m_dataType = t; }
  const std::string& dataType() const { return m_dataType; }

  void addCommandFunction(const std::string& name, Handler fn) { m_commandFunction[name] = std::move(fn); }
  void removeCommandFunction(const std::string& name) { m_commandFunction.erase(name); }
  bool hasCommandFunction(const std::string& name) const { return m_commandFunction.count(name) != 0; }

  // Calls a page function; nothing is sent when the name is not a plain dotted identifier.
  // Returns the "javascript:" URL sent, or empty.
  std::string callWebviewFunction(const std::string& functionName, const std::vector<std::string>& args = {});

  // True when there is a page to go back to: more than one entry, or one entry while an
  // outside page is shown.
  bool isHistoryBackEnabled() const { return m_historyArray.size() > (m_outsideHistory ? 0u : 1u); }
  void historyBack();
  const std::vector<std::string>& history() const { return m_historyArray; }

  // The component's size; the web view's viewport follows it while on the stage.
  void setSize(double w, double h);
  double componentWidth() const { return m_w; }
  double componentHeight() const { return m_h; }

  // Optional observer of every command seen (accepted or not), for the runner's log.
  std::function<void(const std::string& line)> onLog;

private:
  void layout();
  void onLocationChanging(rt::Event& e);
  void onLocationChange(rt::Event& e);
  void log(const std::string& line) { if (onLog) onLog(line); }

  rt::WebViewPtr m_webView;
  std::string m_commandSpliter = "/2mgr/";
  std::string m_dataSpliter = "?data=";
  std::string m_dataString, m_commandString;
  std::uint32_t m_bgColor = 0xFFFFFF;
  std::string m_dataType = DATA_URLVARS;
  std::vector<std::string> m_historyArray;
  std::string m_historyEnableHost;
  bool m_outsideHistory = false;  // the location shown never entered the history
  std::string m_commandOrigin;
  std::string m_requested;
  std::map<std::string, Handler> m_commandFunction;
  double m_w = 0, m_h = 0;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

using WebViewUIComPtr = std::shared_ptr<WebViewUICom>;

}  // namespace app
