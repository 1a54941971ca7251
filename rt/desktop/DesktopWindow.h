#pragma once
// DesktopWindow: the desktop host's GTK 3 window. A drawing area shows the stage through the
// Cairo renderer at the window's size and scale factor (stage pixels are device pixels), an
// overlay over it holds the native views (web views, text fields) at stage rectangles, and a
// GLib source drives the runtime's loop on the real clock from the GTK main loop. Pointer,
// touch and key input go to the stage; Escape and Alt+Left are the device's back key, and
// closing the window presses the back key too (the application decides whether to exit).
// A native view may have a holder on the stage, the display object whose place in the stacking
// order it takes; what the stage draws above the holder (a veil, a loading bar, the native
// layer's toasts) is drawn once more in a layer above the native views, where they cover the
// stage, so that nothing of it hides under a web view (a view without a holder lies just
// under the native layer). The pointer over a native view goes to the stage where what is
// drawn above the view takes it (a modal veil), and to the view elsewhere. Keys go to a focused text field first (an entry, or a web page's field): while one has the
// focus, Escape is the field's and not the back key.
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "rt/core/Geom.h"
#include "rt/display/BitmapData.h"
#include "rt/display/CairoHandles.h"

namespace rt {

class Runtime;
class Device;
class DisplayObject;

class DesktopWindow {
public:
  // Needs gtk_init first. The window opens at the stage's size divided by the scale factor.
  DesktopWindow(Runtime& runtime, const std::string& title);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // The window of the runtime (null when no desktop window is up).
  static DesktopWindow* of(Runtime& runtime);

  GtkWidget* widget() const { return m_window; }
  GtkWidget* drawingArea() const { return m_area; }
  // Device pixels per window pixel.
  int scale() const;
  void setDevice(Device* device) { m_device = device; }

  // --- native views over the stage, at stage rectangles (hidden while none is set).
  void addNative(GtkWidget* w);
  void removeNative(GtkWidget* w);
  // holder: the display object whose place in the stage's stacking order the view takes.
  void placeNative(GtkWidget* w, const std::optional<Rectangle>& stageRect,
                   std::weak_ptr<const DisplayObject> holder = {});
  // A native view tells whether a text field inside it has the focus (a web page's field).
  void setFieldFocused(GtkWidget* w, bool focused);
  // Whether the keyboard focus is in a text field (an entry, or a field of a native view).
  bool fieldHasFocus() const;
  // Where a native view is, in window pixels (empty when hidden).
  Rectangle nativeAllocation(GtkWidget* w) const;

  // --- the loop
  void show();
  // Runs the GTK main loop (and so the runtime) until quit().
  void run();
  void quit();
  bool quitting() const { return m_quit; }
  // Runs the main loop until pred() holds or timeoutMs of real time pass; returns pred().
  bool runUntil(const std::function<bool()>& pred, int timeoutMs);
  // One step of the runtime at the real clock's time (the GLib source calls it). The runtime's
  // clock stands still until the window has drawn its first frame (or CLOCK_START_LIMIT_MS
  // after it was shown or, never shown, made): what start-up puts on the stage is
  // on screen for as long as its timers say, however long the window took to come up.
  void pump();
  static constexpr double CLOCK_START_LIMIT_MS = 3000;
  // Whether the runtime's clock follows real time yet.
  bool clockRunning() const { return m_clockRunning; }
  // Runs f once the window's first frame is on the X server (when the clock starts), so that
  // costly set-up (WebKit and its processes) comes after the first pixels; at once when the
  // clock runs already. Calls run in the order they were asked for.
  void afterFirstFrame(std::function<void()> f);

  // --- what the X screen shows of the window (its native views included)
  BitmapDataPtr screenshot() const;
  // Resizes the window (window pixels); the stage follows on the next allocation.
  void resize(int width, int height);

private:
  static gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean onDrawTop(GtkWidget*, cairo_t* cr, gpointer self);
  static void onAllocate(GtkWidget*, GdkRectangle* a, gpointer self);
  static gboolean onButton(GtkWidget*, GdkEventButton* e, gpointer self);
  static gboolean onMotion(GtkWidget*, GdkEventMotion* e, gpointer self);
  static gboolean onLeave(GtkWidget*, GdkEventCrossing* e, gpointer self);
  static gboolean onTouch(GtkWidget*, GdkEventTouch* e, gpointer self);
  static gboolean onKey(GtkWidget*, GdkEventKey* e, gpointer self);
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onNativeEvent(GtkWidget* w, GdkEvent* e, gpointer self);
  static gboolean onChildPosition(GtkOverlay*, GtkWidget* w, GdkRectangle* out, gpointer self);
  static gboolean onTick(gpointer self);

  Runtime& m_runtime;
  Device* m_device = nullptr;
  GObjectPtr<GtkWidget> m_windowRef;  // owns the toplevel
  GtkWidget* m_window = nullptr;
  GtkWidget* m_overlay = nullptr;
  GtkWidget* m_area = nullptr;
  GtkWidget* m_top = nullptr;  // over the native views; takes no input
  // The native views, each held by a reference of the window's own, and where each is.
  struct Native {
    GObjectPtr<GtkWidget> ref;
    std::optional<Rectangle> rect;
    std::weak_ptr<const DisplayObject> holder;
    std::uint64_t seq = 0;  // order of adding: later ones without a holder lie above
  };
  // The native view (shown) that w is or lies in; null for the stage's own widgets.
  GtkWidget* nativeOf(GtkWidget* w) const;
  // Whether native b lies above native a.
  bool above(const Native& a, const Native& b) const;
  // Stage pixels of a point given on the screen.
  Point stagePoint(double xRoot, double yRoot) const;
  // Whether the stage takes the pointer at a stage point over the native view w: what is
  // drawn above w there takes pointer input.
  bool stageTakesPointer(GtkWidget* w, const Point& p) const;
  // Hands a pointer event (button, motion or touch) to the stage at a stage point.
  void pointerToStage(GdkEvent* e, const Point& at);
  std::map<GtkWidget*, Native> m_natives;
  std::set<GtkWidget*> m_focusedFields;
  std::uint64_t m_nativeSeq = 0;
  bool m_pressToStage = false;   // a press over a native view went to the stage: so does its release
  bool m_motionToStage = false;  // the last motion over a native view went to the stage
  guint m_tick = 0;
  bool m_quit = false;
  bool m_pumping = false;
  int m_loopDepth = 0;
  std::chrono::steady_clock::time_point m_start;
  double m_startMs = 0;
  std::chrono::steady_clock::time_point m_createdAt;
  std::optional<std::chrono::steady_clock::time_point> m_shownAt;
  bool m_drawn = false;
  bool m_clockRunning = false;
  std::vector<std::function<void()>> m_afterFirstFrame;
};

}  // namespace rt
