/*
 * Puts a WebKitGTK view over the stage and turns its signals into the runtime's web-view events.
 * view() makes the native view once, after the window's first frame or at the first call that
 * needs it; until then the setters only store their values. A navigation passes onDecidePolicy,
 * where listeners may refuse it, then onLoadChanged or onLoadFailed, which record the state and
 * dispatch the result. Asynchronous answers return through Pending, which drops them when the view
 * is gone. The provider makes the views and keeps only weak references.
 */
#include "rt/desktop/GtkWebView.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/desktop/DesktopWindow.h"
#include "rt/desktop/WebKit.h"
#include "rt/device/Device.h"
#include "rt/display/CairoHandles.h"
#include "rt/net/UrlCodec.h"
#include "rt/web/LocationChangeEvent.h"

namespace rt {

namespace {

// WebKit's functions, once a view exists (the view is made only when they loaded).
const WebKit& wk() { return *WebKit::load(); }

// WebKit's functions come from the loaded table, so the release goes through wk() as well.
struct ScriptUnref {
  void operator()(WebKitUserScript* s) const { wk().webkit_user_script_unref(s); }
};

// Hands a WebKit completion back to a view that may be gone by then.
struct Pending {
  std::weak_ptr<EventDispatcher> view;
  std::function<void(GObject*, GAsyncResult*)> done;
};

// Takes ownership of data, so the record is freed even when the view is gone; done is then not
// called, and whoever waits for it hears nothing.
void finishPending(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> p(static_cast<Pending*>(data));
  if (p->view.lock()) p->done(source, result);
}

// "page#top" gives "page"; without a '#' find returns npos and the whole string is kept. Null
// gives an empty string.
std::string withoutFragment(const char* uri) {
  std::string s = uri ? uri : "";
  return s.substr(0, s.find('#'));
}

// WebKit tells the policy neither which frame navigates nor which document asked. The request's
// referrer names the asking document: the main frame's document asks with its own address
// (the service's pages keep the default referrer policy, which sends it whole to their own
// origin); a sub-frame's document sends its own address, its origin or nothing. So only a
// referrer equal to the page shown counts as the main frame's.
bool askedByMainDocument(WebKitWebView* view, WebKitURIRequest* request) {
  // Null for a request that is not HTTP; such a request, like one without a referrer, does not
  // count as the main frame's. The fragments are cut below because a referrer carries none while
  // the shown address may.
  SoupMessageHeaders* headers = wk().webkit_uri_request_get_http_headers(request);
  const char* referrer = headers ? wk().soup_message_headers_get_one(headers, "Referer") : nullptr;
  const char* shown = wk().webkit_web_view_get_uri(view);
  return referrer && *referrer && shown && withoutFragment(referrer) == withoutFragment(shown);
}

// Tells the host whether the page's focus is in a text field: on every focus change, and once
// the page is up. Inputs that take no text (buttons, boxes) are not fields.
constexpr const char* kFieldFocusScript = R"JS((function () {
  var noText = /^(button|checkbox|radio|submit|reset|image|file|range|color|hidden)$/;
  function report() {
    var e = document.activeElement, field = false;
    if (e) field = e.isContentEditable || e.tagName === 'TEXTAREA' || e.tagName === 'SELECT' ||
        (e.tagName === 'INPUT' && !noText.test((e.type || '').toLowerCase()));
    try { window.webkit.messageHandlers.parloField.postMessage(field); } catch (x) {}
  }
  document.addEventListener('focusin', report, true);
  document.addEventListener('focusout', function () { setTimeout(report, 0); }, true);
  window.addEventListener('load', report);
})();)JS";

}  // namespace

GtkWebView::GtkWebView(DesktopWindow& window) : m_window(window) {
  // WebKit (and with the first view, its web and network processes) starts once the window's
  // first frame is out, unless the view is needed before.
  std::weak_ptr<int> alive = m_alive;
  // The callback does not keep the view alive; the token is tested before this is used.
  m_window.afterFirstFrame([this, alive] {
    if (!alive.expired()) view();
  });
}

// Methods that need the engine call this rather than test m_view. Null means that WebKit did not
// load or the view was disposed; a disposed view is not made again. The zoom is the screen's DPI /
// 160 / window scale, at least 0.25: 320 DPI at scale 2 gives 1.0, and 40 DPI at scale 2 gives
// 0.125, raised to 0.25.
WebKitWebView* GtkWebView::view() {
  if (m_view || m_disposed) return m_view;
  if (!WebKit::load()) return nullptr;  // traced: the view stays empty
  // The new widget's reference is floating; sinking it makes m_viewRef an owner, independent of
  // the window's container.
  m_viewRef.reset(reinterpret_cast<WebKitWebView*>(g_object_ref_sink(wk().webkit_web_view_new())));
  m_view = m_viewRef.get();
  WebKitSettings* settings = wk().webkit_web_view_get_settings(m_view);
  wk().webkit_settings_set_media_playback_requires_user_gesture(settings, m_mediaNeedsUserAction);
  wk().webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  wk().webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Pages are laid out in CSS pixels of 1/160 inch of the device's screen, as on the device.
  if (auto* device = Runtime::current().service<Device>())
    if (device->screenDPI() > 0)
      wk().webkit_web_view_set_zoom_level(m_view, std::max(0.25, device->screenDPI() / 160.0 / m_window.scale()));
  g_signal_connect(m_view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(m_view, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(m_view, "load-failed", G_CALLBACK(onLoadFailed), this);
  WebKitUserContentManager* content = wk().webkit_web_view_get_user_content_manager(m_view);
  // Connected before the name is registered, so no message arrives unheard. The name in the
  // signal, in the registration and in the script must stay the same.
  g_signal_connect(content, "script-message-received::parloField", G_CALLBACK(onFieldMessage), this);
  wk().webkit_user_content_manager_register_script_message_handler(content, "parloField");
  // Injected into the top frame of each document at its start, before the page's own scripts. The
  // content manager takes its own reference, so ours is released at the end of the scope.
  std::unique_ptr<WebKitUserScript, ScriptUnref> script(wk().webkit_user_script_new(
      kFieldFocusScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
      nullptr));
  wk().webkit_user_content_manager_add_script(content, script.get());
  m_window.addNative(GTK_WIDGET(m_view));
  // Applies the stage, view port and holder that were set before the view existed, when
  // applyPlacement returned early.
  applyPlacement();
  return m_view;
}

// A message without a value counts as no field focused.
void GtkWebView::onFieldMessage(void*, void* result, void* p) {
  JSCValue* v = wk().webkit_javascript_result_get_js_value(static_cast<WebKitJavascriptResult*>(result));
  static_cast<GtkWebView*>(p)->setFieldFocused(v && wk().jsc_value_to_boolean(v));
}

void GtkWebView::setFieldFocused(bool focused) {
  if (m_disposed) return;
  m_fieldFocused = focused;
  m_window.setFieldFocused(GTK_WIDGET(m_view), focused);
}

GtkWebView::~GtkWebView() { dispose(); }

// Also run by the destructor, so it must not dispatch or call shared_from_this, which throws
// there.
void GtkWebView::dispose() {
  if (m_disposed) return;
  m_disposed = true;
  m_stage.reset();
  m_viewPort.reset();
  if (!m_view) return;
  // Disconnected before stop_loading, because stopping a load emits load-failed and its handler
  // calls shared_from_this. The content manager is a separate object with its own handler, hence
  // the second call.
  g_signal_handlers_disconnect_by_data(m_view, this);
  g_signal_handlers_disconnect_by_data(wk().webkit_web_view_get_user_content_manager(m_view), this);
  wk().webkit_web_view_stop_loading(m_view);
  m_window.removeNative(GTK_WIDGET(m_view));
  gtk_widget_destroy(GTK_WIDGET(m_view));
  m_view = nullptr;
  m_viewRef.reset();
}

// Called after each change of stage, view port or holder. Without a live stage the window gets no
// rectangle, whatever view port is stored. The media setting is written again because it may have
// changed since the view was made.
void GtkWebView::applyPlacement() {
  if (m_disposed || !m_view) return;
  wk().webkit_settings_set_media_playback_requires_user_gesture(wk().webkit_web_view_get_settings(m_view),
                                                           m_mediaNeedsUserAction);
  m_window.placeNative(GTK_WIDGET(m_view), m_stage.lock() ? m_viewPort : std::nullopt, m_holder);
}

void GtkWebView::setHolder(std::weak_ptr<const DisplayObject> holder) {
  WebView::setHolder(std::move(holder));
  applyPlacement();
}

void GtkWebView::setViewPort(std::optional<Rectangle> r) {
  WebView::setViewPort(r);
  applyPlacement();
}

void GtkWebView::setStage(const std::shared_ptr<Stage>& stage) {
  WebView::setStage(stage);
  applyPlacement();
}

void GtkWebView::loadURL(const std::string& url) {
  if (m_disposed) return;
  // Runs in the page now shown and starts no load, so m_expected stays as it is. For example,
  // "javascript:f(%22a%22)" runs f("a").
  if (url::scheme(url) == "javascript") {
    // Percent-decoded before it runs, as a browser does with a javascript: URL.
    evaluate(url::decodeLenient(url.substr(url.find(':') + 1)));
    return;
  }
  if (!view()) {
    ErrorEvent e(ErrorEvent::ERROR, "no web engine: " + WebKit::why(), 0);
    dispatchEvent(e);
    return;
  }
  // Marks the coming navigation as the application's own; onDecidePolicy uses the mark up and lets
  // it through without LOCATION_CHANGING. It must be set before the load starts.
  m_expected = url;
  wk().webkit_web_view_load_uri(m_view, url.c_str());
}

// Does nothing until a first document was committed, which is when m_location is filled.
void GtkWebView::reload() {
  if (m_disposed || !m_view || m_location.empty()) return;
  wk().webkit_web_view_reload(m_view);
}

void GtkWebView::stop() {
  if (m_view) wk().webkit_web_view_stop_loading(m_view);
}

std::string GtkWebView::title() const {
  const char* t = m_view ? wk().webkit_web_view_get_title(m_view) : nullptr;
  return t ? t : "";
}

bool GtkWebView::isHistoryBackEnabled() const { return m_view && wk().webkit_web_view_can_go_back(m_view); }
bool GtkWebView::isHistoryForwardEnabled() const { return m_view && wk().webkit_web_view_can_go_forward(m_view); }

void GtkWebView::historyBack() {
  if (isHistoryBackEnabled()) wk().webkit_web_view_go_back(m_view);
}

void GtkWebView::historyForward() {
  if (isHistoryForwardEnabled()) wk().webkit_web_view_go_forward(m_view);
}

bool GtkWebView::loading() const { return m_view && wk().webkit_web_view_is_loading(m_view); }

// No completion is passed, so the script's result and its errors are dropped.
void GtkWebView::evaluate(const std::string& script) {
  if (!view()) return;
  wk().webkit_web_view_evaluate_javascript(m_view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

// Without an engine, done is called at once with an empty string; otherwise it is called later,
// from the completion. A script that fails also gives an empty string, so the caller cannot tell
// it from an empty result. If the view goes first, done is not called.
void GtkWebView::evaluateForResult(const std::string& script, std::function<void(const std::string&)> done) {
  if (!view()) {
    done({});
    return;
  }
  // Ownership passes to finishPending, which WebKit calls when the script ends.
  auto* p = new Pending{weak_from_this(), [done](GObject* source, GAsyncResult* result) {
                          GError* error = nullptr;
                          GObjectPtr<JSCValue> v(
                              wk().webkit_web_view_evaluate_javascript_finish(reinterpret_cast<WebKitWebView*>(source), result, &error));
                          std::unique_ptr<GError, FreeWith<g_error_free>> failed(error);
                          std::string text;
                          if (v) {
                            std::unique_ptr<char, FreeWith<g_free>> s(wk().jsc_value_to_string(v.get()));
                            text = s ? s.get() : "";
                          }
                          done(text);
                        }};
  wk().webkit_web_view_evaluate_javascript(m_view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                      &finishPending, p);
}

// Returning TRUE tells WebKit that the decision was made here. The order matters: the navigations
// that need no question are let through first, then javascript: addresses are run, and only what
// is left is put to the listeners.
gboolean GtkWebView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* d, int type, gpointer p) {
  auto* self = static_cast<GtkWebView*>(p);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;  // responses: WebKit's default
  auto keep = self->shared_from_this();
  WebKitNavigationAction* action =
      wk().webkit_navigation_policy_decision_get_navigation_action(reinterpret_cast<WebKitNavigationPolicyDecision*>(d));
  WebKitURIRequest* request = wk().webkit_navigation_action_get_request(action);
  const char* raw = wk().webkit_uri_request_get_uri(request);
  const std::string uri = raw ? raw : "";
  const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (!newWindow) {
    WebKitNavigationType kind = wk().webkit_navigation_action_get_navigation_type(action);
    // The application's own loads, history, reloads and redirects are not asked about.
    if (wk().webkit_navigation_action_is_redirect(action) || kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD ||
        kind == WEBKIT_NAVIGATION_TYPE_RELOAD) {
      wk().webkit_policy_decision_use(d);
      return TRUE;
    }
    // The mark serves one navigation: it is cleared here, so a later one that the page starts is
    // asked about. Redirects, history steps and reloads return above and leave it in place.
    if (!self->m_expected.empty() && kind == WEBKIT_NAVIGATION_TYPE_OTHER) {
      self->m_expected.clear();
      wk().webkit_policy_decision_use(d);
      return TRUE;
    }
  }
  if (url::scheme(uri) == "javascript") {
    // The navigation is dropped and the script runs in this view, even when a new window was asked
    // for.
    wk().webkit_policy_decision_ignore(d);
    self->evaluate(url::decodeLenient(uri.substr(uri.find(':') + 1)));
    return TRUE;
  }
  LocationChangeEvent e(Event::LOCATION_CHANGING, uri, true);
  // Read before the dispatch, since a listener may dispose the view and m_view is null after that.
  e.fromMainFrame = askedByMainDocument(self->m_view, request);
  // A listener that disposes the view refuses the navigation too.
  const bool go = self->dispatchEvent(e) && !self->m_disposed;
  if (!go) {
    wk().webkit_policy_decision_ignore(d);
    return TRUE;
  }
  if (newWindow) {
    // A page that opens a window opens it here.
    wk().webkit_policy_decision_ignore(d);
    // loadURL sets m_expected, so the listeners are not asked a second time for the address they
    // just allowed.
    self->loadURL(uri);
    return TRUE;
  }
  wk().webkit_policy_decision_use(d);
  return TRUE;
}

// WebKit reports started, committed and finished in this order. The status is 0 from the start of
// a load until the commit, and stays 0 if the main resource has no response.
void GtkWebView::onLoadChanged(WebKitWebView* view, int event, gpointer p) {
  auto* self = static_cast<GtkWebView*>(p);
  auto keep = self->shared_from_this();
  if (event == WEBKIT_LOAD_STARTED) {
    self->m_status = 0;
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    self->setFieldFocused(false);  // a new document has no focused field yet
    // The address at commit, after redirects, which may differ from the one given to loadURL.
    const char* uri = wk().webkit_web_view_get_uri(view);
    self->m_location = uri ? uri : "";
    self->m_status = 0;
    if (WebKitWebResource* res = wk().webkit_web_view_get_main_resource(view))
      if (WebKitURIResponse* r = wk().webkit_web_resource_get_response(res))
        self->m_status = int(wk().webkit_uri_response_get_status_code(r));
    LocationChangeEvent changed(Event::LOCATION_CHANGE, self->m_location);
    self->dispatchEvent(changed);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    // WebKit signals the finish after load-failed as well, so a failed load can give ERROR and
    // then COMPLETE.
    if (self->m_disposed) return;
    Event complete(Event::COMPLETE);
    self->dispatchEvent(complete);
  }
}

gboolean GtkWebView::onLoadFailed(WebKitWebView*, int, char* uri, GError* error, gpointer p) {
  auto* self = static_cast<GtkWebView*>(p);
  auto keep = self->shared_from_this();
  // A load the page or the policy stopped is no error.
  if (g_error_matches(error, wk().webkit_network_error_quark(), WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, wk().webkit_policy_error_quark(), WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return FALSE;
  trace("web view: ", uri ? uri : "", ": ", error ? error->message : "");
  // Listeners get WebKit's message and its error code as the event's id, or fixed values when no
  // error was given.
  ErrorEvent e(ErrorEvent::ERROR, error ? error->message : "load failed", error ? error->code : 0);
  self->dispatchEvent(e);
  return FALSE;  // WebKit shows its error page
}

// Turns WebKit's asynchronous snapshot into a blocking call by running the window's loop until the
// picture arrives or the wait ends. Returns false, with the target untouched, when there is no
// view port, no engine or no picture.
bool GtkWebView::drawViewPortToBitmapData(BitmapData& target) {
  if (m_disposed || !m_viewPort || m_viewPort->isEmpty() || target.disposed() || !view()) return false;
  // The completion may come after the wait gave up: it fills a state both sides share.
  struct Shot {
    SurfacePtr surface;
    bool finished = false;
  };
  auto state = std::make_shared<Shot>();
  auto* p = new Pending{weak_from_this(), [state](GObject* source, GAsyncResult* result) {
                          state->surface.reset(wk().webkit_web_view_get_snapshot_finish(reinterpret_cast<WebKitWebView*>(source), result, nullptr));
                          state->finished = true;
                        }};
  auto alive = std::weak_ptr<int>(m_alive);
  wk().webkit_web_view_get_snapshot(m_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               &finishPending, p);
  // Other events are handled during the wait and may destroy this view, so alive is tested first
  // after it, before a member is read.
  m_window.runUntil([&] { return state->finished || alive.expired(); }, 3000);
  if (alive.expired() || !state->finished || !state->surface) return false;
  cairo_surface_t* shot = state->surface.get();
  const double w = cairo_image_surface_get_width(shot), h = cairo_image_surface_get_height(shot);
  {
    CairoPtr cr = contextFor(target.surface());
    // Fits the snapshot to the view port: 800 pixels for a view port 400 wide are scaled by 0.5.
    // An empty snapshot skips the division.
    if (w > 0 && h > 0) cairo_scale(cr.get(), m_viewPort->width / w, m_viewPort->height / h);
    cairo_set_source_surface(cr.get(), shot, 0, 0);
    cairo_paint(cr.get());
  }
  cairo_surface_flush(target.surface());
  cairo_surface_mark_dirty(target.surface());
  return true;
}

GtkWebViewProvider::GtkWebViewProvider(DesktopWindow& window) : m_window(window) {}

WebViewPtr GtkWebViewProvider::createWebView() {
  auto view = std::make_shared<GtkWebView>(m_window);
  // Entries of views that are gone are dropped at each creation, so the list does not grow with
  // them.
  m_views.erase(std::remove_if(m_views.begin(), m_views.end(), [](auto& w) { return w.expired(); }), m_views.end());
  m_views.push_back(view);
  return view;
}

// The result holds strong references, so the views in it live at least as long as the caller keeps
// it. They come in order of creation.
std::vector<std::shared_ptr<GtkWebView>> GtkWebViewProvider::views() const {
  std::vector<std::shared_ptr<GtkWebView>> out;
  for (auto& w : m_views)
    if (auto v = w.lock()) out.push_back(v);
  return out;
}

}  // namespace rt
