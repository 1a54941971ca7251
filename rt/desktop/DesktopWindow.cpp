#include "rt/desktop/DesktopWindow.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "rt/core/Event.h"
#include "rt/desktop/GdkKeys.h"
#include "rt/core/Runtime.h"
#include "rt/device/Device.h"
#include "rt/display/StackedAbove.h"
#include "rt/display/Stage.h"

// Last: Xlib's macros (None, Status...) clash with names of ours.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace rt {

namespace {
// XDestroyImage is a macro: a function for the image's handle.
void destroyImage(XImage* image) { XDestroyImage(image); }
}  // namespace

DesktopWindow::DesktopWindow(Runtime& runtime, const std::string& title) : m_runtime(runtime) {
  m_windowRef.reset(GTK_WIDGET(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL))));
  m_window = m_windowRef.get();
  gtk_window_set_title(GTK_WINDOW(m_window), title.c_str());
  m_overlay = gtk_overlay_new();
  m_area = gtk_drawing_area_new();
  gtk_widget_set_can_focus(m_area, TRUE);
  gtk_widget_add_events(m_area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK |
                                    GDK_TOUCH_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
  gtk_container_add(GTK_CONTAINER(m_overlay), m_area);
  gtk_container_add(GTK_CONTAINER(m_window), m_overlay);
  m_top = gtk_drawing_area_new();
  // No window of its own: the overlay's pass-through window is then all there is of it, and
  // clicks reach the views under it.
  gtk_widget_set_has_window(m_top, FALSE);
  gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), m_top);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(m_overlay), m_top, TRUE);
  g_signal_connect(m_top, "draw", G_CALLBACK(onDrawTop), this);
  g_signal_connect(m_area, "draw", G_CALLBACK(onDraw), this);
  g_signal_connect(m_area, "size-allocate", G_CALLBACK(onAllocate), this);
  g_signal_connect(m_area, "button-press-event", G_CALLBACK(onButton), this);
  g_signal_connect(m_area, "button-release-event", G_CALLBACK(onButton), this);
  g_signal_connect(m_area, "motion-notify-event", G_CALLBACK(onMotion), this);
  g_signal_connect(m_area, "leave-notify-event", G_CALLBACK(onLeave), this);
  g_signal_connect(m_area, "touch-event", G_CALLBACK(onTouch), this);
  g_signal_connect(m_window, "key-press-event", G_CALLBACK(onKey), this);
  g_signal_connect(m_window, "key-release-event", G_CALLBACK(onKey), this);
  g_signal_connect(m_window, "delete-event", G_CALLBACK(onDelete), this);
  g_signal_connect(m_overlay, "get-child-position", G_CALLBACK(onChildPosition), this);

  const int s = std::max(1, gtk_widget_get_scale_factor(m_window));
  gtk_window_set_default_size(GTK_WINDOW(m_window), std::max(1, runtime.stage().stageWidth() / s),
                              std::max(1, runtime.stage().stageHeight() / s));
  runtime.setService<DesktopWindow>(std::shared_ptr<DesktopWindow>(this, [](DesktopWindow*) {}));
  runtime.setPresenter([this] {
    gtk_widget_queue_draw(m_area);
    gtk_widget_queue_draw(m_top);
  });
  m_createdAt = std::chrono::steady_clock::now();
  // The loop's steps: frames come every 16.7 ms and posted work must not wait long, so the
  // runtime is stepped every 4 ms; a step with nothing due costs next to nothing.
  m_tick = g_timeout_add(4, &DesktopWindow::onTick, this);
}

DesktopWindow::~DesktopWindow() {
  if (m_tick) g_source_remove(m_tick);
  m_runtime.setPresenter({});
  if (m_runtime.service<DesktopWindow>() == this) m_runtime.setService<DesktopWindow>(nullptr);
  for (auto& [w, n] : m_natives) g_signal_handlers_disconnect_by_data(w, this);
  m_natives.clear();
  gtk_widget_destroy(m_window);
}

DesktopWindow* DesktopWindow::of(Runtime& runtime) { return runtime.service<DesktopWindow>(); }

int DesktopWindow::scale() const { return std::max(1, gtk_widget_get_scale_factor(m_area)); }

void DesktopWindow::show() {
  if (!m_shownAt) m_shownAt = std::chrono::steady_clock::now();
  gtk_widget_show_all(m_window);
  for (auto& [w, n] : m_natives) gtk_widget_set_visible(w, n.rect.has_value());
  gtk_widget_grab_focus(m_area);
}

void DesktopWindow::addNative(GtkWidget* w) {
  if (m_natives.count(w)) return;
  m_natives[w] = Native{GObjectPtr<GtkWidget>(GTK_WIDGET(g_object_ref(w))), std::nullopt, {}, ++m_nativeSeq};
  gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), w);
  g_signal_connect(w, "event", G_CALLBACK(onNativeEvent), this);
  gtk_overlay_reorder_overlay(GTK_OVERLAY(m_overlay), m_top, -1);  // the top layer stays on top
  gtk_widget_set_visible(w, FALSE);
}

void DesktopWindow::removeNative(GtkWidget* w) {
  auto it = m_natives.find(w);
  if (it == m_natives.end()) return;
  Native gone = std::move(it->second);  // holds the view until it is out of the overlay
  m_natives.erase(it);
  m_focusedFields.erase(w);
  g_signal_handlers_disconnect_by_data(w, this);
  gtk_container_remove(GTK_CONTAINER(m_overlay), w);
}

void DesktopWindow::placeNative(GtkWidget* w, const std::optional<Rectangle>& stageRect,
                                std::weak_ptr<const DisplayObject> holder) {
  auto it = m_natives.find(w);
  if (it == m_natives.end()) return;
  std::optional<Rectangle> r = stageRect;
  if (r && (r->width <= 0 || r->height <= 0)) r.reset();
  it->second.rect = r;
  it->second.holder = std::move(holder);
  gtk_widget_set_visible(w, r.has_value());
  gtk_widget_queue_resize(m_overlay);
  gtk_widget_queue_draw(m_top);
}

GtkWidget* DesktopWindow::nativeOf(GtkWidget* w) const {
  for (; w && w != m_window; w = gtk_widget_get_parent(w)) {
    auto it = m_natives.find(w);
    if (it != m_natives.end()) return it->second.rect && gtk_widget_get_visible(w) ? w : nullptr;
  }
  return nullptr;
}

bool DesktopWindow::above(const Native& a, const Native& b) const {
  auto ha = a.holder.lock(), hb = b.holder.lock();
  Stage& stage = m_runtime.stage();
  const bool ina = ha && ha->stage() == &stage, inb = hb && hb->stage() == &stage;
  if (!inb) return ina || b.seq > a.seq;  // without a holder: just under the native layer
  if (!ina) return false;
  return StackedAbove(stage, ha.get()).holds(hb.get());
}

Point DesktopWindow::stagePoint(double xRoot, double yRoot) const {
  int ox = 0, oy = 0;
  if (GdkWindow* gw = gtk_widget_get_window(m_area)) gdk_window_get_origin(gw, &ox, &oy);
  const double s = scale();
  return Point((xRoot - ox) * s, (yRoot - oy) * s);
}

bool DesktopWindow::stageTakesPointer(GtkWidget* w, const Point& p) const {
  auto it = m_natives.find(w);
  if (it == m_natives.end()) return false;
  Stage& stage = m_runtime.stage();
  DisplayObjectPtr hit = stage.hitObjectAt(p.x, p.y);
  if (!hit) return false;
  auto holder = it->second.holder.lock();
  return StackedAbove(stage, holder.get()).holds(hit.get());
}

// Pointer input over a native view, before the view sees it: where what the stage draws
// above the view takes the pointer, the stage has it and the view never does. A press that
// went to the stage takes its release along.
gboolean DesktopWindow::onNativeEvent(GtkWidget* widget, GdkEvent* e, gpointer p) {
  auto* self = static_cast<DesktopWindow*>(p);
  Stage& stage = self->m_runtime.stage();
  double xr = 0, yr = 0;
  if (!gdk_event_get_root_coords(e, &xr, &yr)) return FALSE;
  switch (e->type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL: break;
    default: return FALSE;
  }
  const bool release = e->type == GDK_BUTTON_RELEASE || e->type == GDK_TOUCH_END || e->type == GDK_TOUCH_CANCEL;
  GtkWidget* native = self->nativeOf(widget);
  const Point at = self->stagePoint(xr, yr);
  const bool toStage = release ? self->m_pressToStage : native && self->stageTakesPointer(native, at);
  if (e->type == GDK_MOTION_NOTIFY || e->type == GDK_TOUCH_UPDATE) {
    if (!native && !self->m_pressToStage) return FALSE;  // the stage's own widgets have it
    if (!toStage && !self->m_pressToStage) {
      // Off what is drawn above: the stage has nothing under the pointer any more.
      if (self->m_motionToStage) stage.pointerMove(-1, -1);
      self->m_motionToStage = false;
      return FALSE;
    }
    self->m_motionToStage = true;
    self->pointerToStage(e, at);
    return TRUE;
  }
  if (!toStage) return FALSE;
  // The page under the veil neither scrolls nor sees other buttons or double clicks.
  if (e->type == GDK_SCROLL || e->type == GDK_2BUTTON_PRESS || e->type == GDK_3BUTTON_PRESS) return TRUE;
  if ((e->type == GDK_BUTTON_PRESS || e->type == GDK_BUTTON_RELEASE) && e->button.button != 1) return TRUE;
  self->m_pressToStage = !release;
  if (!release) gtk_widget_grab_focus(self->m_area);
  self->pointerToStage(e, at);
  return TRUE;
}

void DesktopWindow::pointerToStage(GdkEvent* e, const Point& at) {
  Stage& stage = m_runtime.stage();
  const bool touch = e->type == GDK_TOUCH_BEGIN || e->type == GDK_TOUCH_UPDATE || e->type == GDK_TOUCH_END ||
                     e->type == GDK_TOUCH_CANCEL;
  // Touch points get ids from 1; 0 is the mouse.
  const int id = touch ? int(GPOINTER_TO_UINT(e->touch.sequence) % 1000000) + 1 : 0;
  const bool wasTouch = stage.touchInput();
  if (touch) stage.setTouchInput(true);
  switch (e->type) {
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN: stage.pointerDown(at.x, at.y, id); break;
    case GDK_MOTION_NOTIFY:
    case GDK_TOUCH_UPDATE: stage.pointerMove(at.x, at.y, id); break;
    case GDK_BUTTON_RELEASE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL: stage.pointerUp(at.x, at.y, id); break;
    default: break;
  }
  stage.setTouchInput(wasTouch);
}

void DesktopWindow::setFieldFocused(GtkWidget* w, bool focused) {
  if (focused && m_natives.count(w)) m_focusedFields.insert(w);
  else m_focusedFields.erase(w);
}

bool DesktopWindow::fieldHasFocus() const {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(m_window));
  if (!focus || focus == m_area) return false;
  return GTK_IS_EDITABLE(focus) || m_focusedFields.count(focus) > 0;
}

Rectangle DesktopWindow::nativeAllocation(GtkWidget* w) const {
  if (!gtk_widget_get_visible(w)) return {};
  // Overlay children have windows of their own: their allocation is relative to those.
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(w, m_window, 0, 0, &x, &y)) return {};
  return Rectangle(x, y, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w));
}

gboolean DesktopWindow::onChildPosition(GtkOverlay*, GtkWidget* w, GdkRectangle* out, gpointer p) {
  auto* self = static_cast<DesktopWindow*>(p);
  auto it = self->m_natives.find(w);
  if (it == self->m_natives.end() || !it->second.rect) return FALSE;
  // Stage pixels are device pixels: window pixels are that over the scale factor.
  const double s = self->scale();
  const Rectangle& r = *it->second.rect;
  out->x = int(std::floor(r.x / s));
  out->y = int(std::floor(r.y / s));
  out->width = std::max(1, int(std::ceil((r.x + r.width) / s)) - out->x);
  out->height = std::max(1, int(std::ceil((r.y + r.height) / s)) - out->y);
  return TRUE;
}

gboolean DesktopWindow::onDraw(GtkWidget*, cairo_t* cr, gpointer p) {
  auto* self = static_cast<DesktopWindow*>(p);
  const double s = self->scale();
  cairo_save(cr);
  cairo_scale(cr, 1.0 / s, 1.0 / s);
  self->m_runtime.stage().renderTo(cr);
  cairo_restore(cr);
  self->m_drawn = true;
  return TRUE;
}

// Over each native view, where no other native view lies above it, what the stage draws
// above the view's holder: elsewhere the stage's own drawing shows it.
gboolean DesktopWindow::onDrawTop(GtkWidget* top, cairo_t* cr, gpointer p) {
  auto* self = static_cast<DesktopWindow*>(p);
  Stage& stage = self->m_runtime.stage();
  auto placed = [&](GtkWidget* w, cairo_rectangle_int_t& r) {
    int x = 0, y = 0;
    if (!gtk_widget_get_visible(w) || !gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y)) return false;
    r = {x, y, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w)};
    return true;
  };
  const double s = self->scale();
  for (auto& [w, n] : self->m_natives) {
    cairo_rectangle_int_t r;
    if (!n.rect || !placed(w, r)) continue;
    auto holder = n.holder.lock();
    const StackedAbove over(stage, holder.get());
    if (over.empty()) continue;
    std::unique_ptr<cairo_region_t, FreeWith<cairo_region_destroy>> region(cairo_region_create_rectangle(&r));
    for (auto& [w2, n2] : self->m_natives) {
      cairo_rectangle_int_t r2;
      if (w2 != w && n2.rect && self->above(n, n2) && placed(w2, r2)) cairo_region_subtract_rectangle(region.get(), &r2);
    }
    if (cairo_region_is_empty(region.get())) continue;
    cairo_save(cr);
    for (int i = 0, k = cairo_region_num_rectangles(region.get()); i < k; ++i) {
      cairo_rectangle_int_t part;
      cairo_region_get_rectangle(region.get(), i, &part);
      cairo_rectangle(cr, part.x, part.y, part.width, part.height);
    }
    cairo_clip(cr);
    cairo_scale(cr, 1.0 / s, 1.0 / s);
    over.draw(cr);
    cairo_restore(cr);
  }
  return FALSE;
}

void DesktopWindow::onAllocate(GtkWidget*, GdkRectangle* a, gpointer p) {
  auto* self = static_cast<DesktopWindow*>(p);
  const int s = self->scale();
  Stage& stage = self->m_runtime.stage();
  const int w = a->width * s, h = a->height * s;
  if (w > 0 && h > 0 && (w != stage.stageWidth() || h != stage.stageHeight())) {
    stage.setSize(w, h);
    self->m_runtime.invalidate();
  }
}

gboolean DesktopWindow::onButton(GtkWidget*, GdkEventButton* e, gpointer p) {
  auto* self = static_cast<DesktopWindow*>(p);
  if (e->button != 1 || e->type == GDK_2BUTTON_PRESS || e->type == GDK_3BUTTON_PRESS) return FALSE;
  const double s = self->scale();
  gtk_widget_grab_focus(self->m_area);
  if (e->type == GDK_BUTTON_PRESS) self->m_runtime.stage().pointerDown(e->x * s, e->y * s);
  else self->m_runtime.stage().pointerUp(e->x * s, e->y * s);
  return TRUE;
}

gboolean DesktopWindow::onMotion(GtkWidget*, GdkEventMotion* e, gpointer p) {
  auto* self = static_cast<DesktopWindow*>(p);
  const double s = self->scale();
  self->m_runtime.stage().pointerMove(e->x * s, e->y * s);
  return TRUE;
}

gboolean DesktopWindow::onLeave(GtkWidget*, GdkEventCrossing* e, gpointer p) {
  // The pointer left the stage (for another window, or a native view over it): nothing of
  // the stage is under it any more. A held button keeps its press (GTK's grab sends the rest).
  if (e->mode != GDK_CROSSING_NORMAL || (e->state & GDK_BUTTON1_MASK)) return FALSE;
  auto* self = static_cast<DesktopWindow*>(p);
  self->m_runtime.stage().pointerMove(-1, -1);
  return FALSE;
}

gboolean DesktopWindow::onTouch(GtkWidget*, GdkEventTouch* e, gpointer p) {
  auto* self = static_cast<DesktopWindow*>(p);
  const double s = self->scale();
  self->pointerToStage(reinterpret_cast<GdkEvent*>(e), Point(e->x * s, e->y * s));
  return TRUE;
}

gboolean DesktopWindow::onKey(GtkWidget* window, GdkEventKey* e, gpointer p) {
  auto* self = static_cast<DesktopWindow*>(p);
  const bool down = e->type == GDK_KEY_PRESS;
  // A focused field takes every key, Escape included: GTK hands it to the focus widget.
  if (self->fieldHasFocus()) return FALSE;
  const bool back = e->keyval == GDK_KEY_Escape || ((e->state & GDK_MOD1_MASK) && e->keyval == GDK_KEY_Left);
  if (back) {
    if (self->m_device) {
      if (down) self->m_device->keyDown(Keyboard::BACK);
      else self->m_device->keyUp(Keyboard::BACK);
    }
    return TRUE;
  }
  // A native view with the focus (a field, a page) takes its own keys.
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  if (focus && focus != self->m_area) return FALSE;
  std::uint32_t code = keyCodeOf(e->keyval);
  std::uint32_t ch = gdk_keyval_to_unicode(e->keyval);
  if (!code && !ch) return FALSE;
  if (down) self->m_runtime.stage().keyDown(code, ch);
  else self->m_runtime.stage().keyUp(code, ch);
  return TRUE;
}

gboolean DesktopWindow::onDelete(GtkWidget*, GdkEvent*, gpointer p) {
  auto* self = static_cast<DesktopWindow*>(p);
  // Closing asks the application as the back key at the index does: it may confirm and exit.
  if (!self->m_device) {
    self->quit();
    return TRUE;
  }
  self->m_device->keyDown(Keyboard::BACK);
  self->m_device->keyUp(Keyboard::BACK);
  return TRUE;
}

gboolean DesktopWindow::onTick(gpointer p) {
  static_cast<DesktopWindow*>(p)->pump();
  return G_SOURCE_CONTINUE;
}

void DesktopWindow::pump() {
  // A nested main loop (a snapshot being waited for) must not step the runtime inside a step.
  if (m_pumping) return;
  m_pumping = true;
  const auto now = std::chrono::steady_clock::now();
  if (!m_clockRunning) {
    const auto since = m_shownAt ? *m_shownAt : m_createdAt;
    const bool late = std::chrono::duration<double, std::milli>(now - since).count() >= CLOCK_START_LIMIT_MS;
    if (!m_drawn && !late) {
      m_runtime.runPosted();
      m_pumping = false;
      return;
    }
    m_clockRunning = true;
    // The frame goes out to the X server before what waited for it runs.
    gdk_display_flush(gtk_widget_get_display(m_window));
    for (auto& f : std::exchange(m_afterFirstFrame, {})) f();
    m_start = now;  // the clock counts from the frame, what waited for it included
    m_startMs = m_runtime.now();
  }
  double elapsed = std::chrono::duration<double, std::milli>(now - m_start).count();
  double target = m_startMs + elapsed;
  if (target > m_runtime.now()) m_runtime.advance(target - m_runtime.now());
  else m_runtime.runPosted();
  m_pumping = false;
}

void DesktopWindow::afterFirstFrame(std::function<void()> f) {
  if (m_clockRunning) f();
  else m_afterFirstFrame.push_back(std::move(f));
}

void DesktopWindow::run() {
  m_quit = false;
  while (!m_quit) g_main_context_iteration(nullptr, TRUE);
}

void DesktopWindow::quit() {
  m_quit = true;
  g_main_context_wakeup(nullptr);
}

bool DesktopWindow::runUntil(const std::function<bool()>& pred, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    g_main_context_iteration(nullptr, FALSE) || (g_usleep(1000), true);
  }
  return true;
}

BitmapDataPtr DesktopWindow::screenshot() const {
  GdkWindow* gw = gtk_widget_get_window(m_window);
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return nullptr;
  GdkDisplay* display = gdk_window_get_display(gw);
  gdk_display_sync(display);
  const int w = gdk_window_get_width(gw), h = gdk_window_get_height(gw);
  int ox = 0, oy = 0;
  gdk_window_get_origin(gw, &ox, &oy);
  // What the screen shows where the window is, read from the root window: the web views'
  // windows are the web processes' drawing, which a read through GDK's own surfaces misses.
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  std::unique_ptr<XImage, FreeWith<destroyImage>> image(XGetImage(x, GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(gw))), ox, oy,
                            unsigned(w), unsigned(h), AllPlanes, ZPixmap));
  if (!image) return nullptr;
  auto bmp = std::make_shared<BitmapData>(w, h, false, 0xFFFFFFFF);
  cairo_surface_t* s = bmp->surface();
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int yy = 0; yy < h; ++yy) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + yy * stride);
    for (int xx = 0; xx < w; ++xx) row[xx] = 0xFF000000u | (std::uint32_t(XGetPixel(image.get(), xx, yy)) & 0xFFFFFFu);
  }
  cairo_surface_mark_dirty(s);
  return bmp;
}

void DesktopWindow::resize(int width, int height) { gtk_window_resize(GTK_WINDOW(m_window), width, height); }

}  // namespace rt
