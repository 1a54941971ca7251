#pragma once
// GtkWebView: a WebKitGTK web view placed over the stage in the desktop window at its
// viewport, shown while it is attached to a stage and has a viewport. Pages run their own
// scripts. A navigation the page starts (a link, a script, a form) asks the navigation policy,
// which raises the cancelable LOCATION_CHANGING with the URI WebKit reports, marked as the
// main frame's only when the main frame's document asked for it; a cancelled one is ignored
// and the page stays. Navigations the application starts (loadURL, reload, history,
// redirects) raise none. "javascript:" URLs are evaluated in the page, as the headless view does.
// The WebKit view is made after the window's first frame (or when first needed), so that the
// window is up before WebKit and its processes start.
// A small page script reports whether a text field of the page has the focus, so that the
// window gives keys to the field before it takes Escape as the back key.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rt/display/CairoHandles.h"
#include "rt/web/WebView.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _GError GError;

namespace rt {

class DesktopWindow;

class GtkWebView : public WebView {
public:
  explicit GtkWebView(DesktopWindow& window);
  ~GtkWebView() override;

  void setViewPort(std::optional<Rectangle> r) override;
  void setStage(const std::shared_ptr<Stage>& stage) override;
  void setHolder(std::weak_ptr<const DisplayObject> holder) override;
  void loadURL(const std::string& url) override;
  void reload() override;
  void stop() override;
  std::string location() const override { return m_location; }
  std::string title() const override;
  int lastStatus() const override { return m_status; }
  bool isHistoryBackEnabled() const override;
  void historyBack() override;
  bool isHistoryForwardEnabled() const override;
  void historyForward() override;
  void evaluate(const std::string& script) override;
  // The page's pixels through WebKit's snapshot (waits for it on the main loop, 3 s at most).
  bool drawViewPortToBitmapData(BitmapData& target) override;
  void dispose() override;

  // --- for the host and tests
  // The WebKit view (made now if it was not yet; null once disposed).
  WebKitWebView* webKitView() { return view(); }
  // Whether WebKit's view has been made yet.
  bool made() const { return m_view != nullptr; }
  bool loading() const;
  // Whether a text field of the shown page has the focus (as the page last reported).
  bool fieldFocused() const { return m_fieldFocused; }
  // Runs a script and hands its result as text to done (on the loop; empty on failure).
  void evaluateForResult(const std::string& script, std::function<void(const std::string&)> done);

private:
  // WebKit's signal handlers (gboolean is int, gpointer is void*).
  static int onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* d, int type, void* self);
  static void onLoadChanged(WebKitWebView*, int event, void* self);
  static int onLoadFailed(WebKitWebView*, int event, char* uri, GError* error, void* self);
  static void onFieldMessage(void* manager, void* result, void* self);
  // The WebKit view, made on first use.
  WebKitWebView* view();
  void applyPlacement();
  void setFieldFocused(bool focused);

  DesktopWindow& m_window;
  GObjectPtr<WebKitWebView> m_viewRef;  // owns the view (null once disposed)
  WebKitWebView* m_view = nullptr;
  std::string m_location;
  std::string m_expected;  // a load the application asked for, not to be asked about
  int m_status = 0;
  bool m_fieldFocused = false;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// Makes the views and keeps track of those still alive.
class GtkWebViewProvider : public WebViewProvider {
public:
  explicit GtkWebViewProvider(DesktopWindow& window);
  ~GtkWebViewProvider() override = default;
  WebViewPtr createWebView() override;
  // Every view made so far that is still alive, in order of making.
  std::vector<std::shared_ptr<GtkWebView>> views() const;

private:
  DesktopWindow& m_window;
  std::vector<std::weak_ptr<GtkWebView>> m_views;
};

}  // namespace rt
