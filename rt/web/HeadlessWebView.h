#pragma once
// HeadlessWebView: a web view without a screen. It fetches pages over HTTP (or file:
// URLs) through the network service, keeps the location and a back/forward history,
// records every script it is asked to run (it runs none), and exposes the page's HTML
// and links so that a test or the headless runner can navigate as a link on the page
// would, raising the cancelable LOCATION_CHANGING first.
#include <memory>
#include <string>
#include <vector>

#include "rt/net/NetworkService.h"
#include "rt/web/WebView.h"

namespace rt {

class HeadlessWebView : public WebView {
public:
  struct Link {
    std::string href;  // as written (entities decoded)
    std::string url;   // resolved against the page's location
    std::string text;  // inner text, blanks collapsed
  };

  explicit HeadlessWebView(NetworkService* network = nullptr);
  ~HeadlessWebView() override;

  void loadURL(const std::string& url) override;
  void reload() override;
  void stop() override;
  std::string location() const override { return m_location; }
  std::string title() const override { return m_title; }
  bool isHistoryBackEnabled() const override { return m_index > 0; }
  void historyBack() override;
  bool isHistoryForwardEnabled() const override { return m_index + 1 < int(m_history.size()); }
  void historyForward() override;
  void evaluate(const std::string& script) override;
  bool drawViewPortToBitmapData(BitmapData& target) override;
  void dispose() override;

  // --- what a test or the runner reads and does
  const std::string& html() const { return m_html; }
  const std::vector<Link>& links() const { return m_links; }
  int lastStatus() const override { return m_status; }  // HTTP status of the page (0: none)
  bool loading() const { return m_transfer != 0 || m_pendingLocal; }
  const std::vector<std::string>& evaluations() const { return m_evaluations; }
  const std::vector<std::string>& history() const { return m_history; }
  int historyIndex() const { return m_index; }
  // A navigation started by the page. Returns false when a listener cancelled it.
  bool navigate(const std::string& url);
  // Follows the first link whose text or href (as written or resolved) equals target;
  // false when there is none or the navigation was cancelled.
  bool clickLink(const std::string& target);

  // Page parsing, shared with tests: the <title> and the <a href> links of an HTML text.
  static std::string parseTitle(const std::string& html);
  static std::vector<Link> parseLinks(const std::string& html, const std::string& baseUrl);

private:
  enum class Kind { New, Reload, History };
  void start(const std::string& url, Kind kind, int historyTarget = -1);
  void arrived(const std::string& url, const std::string& body, int status, Kind kind, int historyTarget);
  void failed(const std::string& text, int id);
  void evaluateUrl(const std::string& javascriptUrl);

  NetworkService* m_network;
  std::weak_ptr<const void> m_networkAlive;
  NetworkService::TransferId m_transfer = 0;
  bool m_pendingLocal = false;
  std::uint64_t m_generation = 0;
  std::string m_location;
  std::string m_title;
  std::string m_html;
  int m_status = 0;
  std::vector<Link> m_links;
  std::vector<std::string> m_evaluations;
  std::vector<std::string> m_history;
  int m_index = -1;
};

class HeadlessWebViewProvider : public WebViewProvider {
public:
  WebViewPtr createWebView() override;
  // Every view made so far that is still alive, in order of making.
  std::vector<std::shared_ptr<HeadlessWebView>> views() const;
private:
  std::vector<std::weak_ptr<HeadlessWebView>> m_views;
};

}  // namespace rt
