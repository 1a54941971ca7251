#pragma once
// WebView: a page view floating over the stage at a viewport rectangle (stage pixels).
//
// Events: LocationChangeEvent LOCATION_CHANGING (cancelable; before page-initiated
// navigations only, not before loadURL/reload/historyBack), LocationChangeEvent
// LOCATION_CHANGE (the location has changed), COMPLETE (the page has loaded) and
// ErrorEvent ERROR (the page could not be fetched).
//
// WebView::create() asks the runtime's WebViewProvider (a headless one by default).
#include <memory>
#include <optional>
#include <string>

#include "rt/core/EventDispatcher.h"
#include "rt/core/Geom.h"
#include "rt/display/BitmapData.h"

namespace rt {

class Stage;
class DisplayObject;

class WebView : public EventDispatcher {
public:
  ~WebView() override = default;

  static std::shared_ptr<WebView> create();

  // --- placement: no viewport means nothing is shown.
  virtual void setViewPort(std::optional<Rectangle> r) { m_viewPort = r; }
  std::optional<Rectangle> viewPort() const { return m_viewPort; }
  // Attaches to a stage (null detaches); the view shows only while attached.
  virtual void setStage(const std::shared_ptr<Stage>& stage) { m_stage = stage; }
  std::shared_ptr<Stage> stage() const { return m_stage.lock(); }
  // The display object whose place in the stage's stacking order the view takes: what the
  // stage draws after it stands above the view, where the host can draw over native views.
  // None: the view lies above the stage's content.
  virtual void setHolder(std::weak_ptr<const DisplayObject> holder) { m_holder = std::move(holder); }
  bool mediaPlaybackRequiresUserAction() const { return m_mediaNeedsUserAction; }
  void setMediaPlaybackRequiresUserAction(bool v) { m_mediaNeedsUserAction = v; }

  // --- navigation. A "javascript:" URL is evaluated in the current page.
  virtual void loadURL(const std::string& url) = 0;
  virtual void reload() = 0;
  virtual void stop() = 0;
  virtual std::string location() const = 0;
  virtual std::string title() const = 0;
  // The HTTP status of the page shown (0: none known, such as a local page).
  virtual int lastStatus() const { return 0; }
  virtual bool isHistoryBackEnabled() const = 0;
  virtual void historyBack() = 0;
  virtual bool isHistoryForwardEnabled() const = 0;
  virtual void historyForward() = 0;
  // Runs a script in the current page.
  virtual void evaluate(const std::string& script) = 0;

  // Draws the viewport's content into target (from its top-left); false without a viewport.
  virtual bool drawViewPortToBitmapData(BitmapData& target) = 0;
  // A bitmap of the viewport's size with its content; null without a viewport.
  BitmapDataPtr snapshot();

  virtual void dispose() = 0;
  bool disposed() const { return m_disposed; }

protected:
  std::optional<Rectangle> m_viewPort;
  std::weak_ptr<Stage> m_stage;
  std::weak_ptr<const DisplayObject> m_holder;
  bool m_mediaNeedsUserAction = true;
  bool m_disposed = false;
};

using WebViewPtr = std::shared_ptr<WebView>;

// Makes web views for the runtime (registered with Runtime::setService).
class WebViewProvider {
public:
  virtual ~WebViewProvider() = default;
  virtual WebViewPtr createWebView() = 0;
  // The current runtime's provider; a HeadlessWebViewProvider is made on first use.
  static WebViewProvider& get();
};

}  // namespace rt
