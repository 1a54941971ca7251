#pragma once
// A display for the desktop host's tests: one Xvfb for the whole test program (GTK opens its
// display once per process), on a display number the server picks itself (-displayfd), so
// test programs running side by side never collide. Include it in one file of a test program
// built with PARLO_XVFB (the Xvfb program) defined; tests skip when no server could start.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "rt/desktop/DesktopHost.h"
#include "rt/desktop/DesktopWindow.h"
#include "tests/support/XvfbServer.h"

namespace parlo::test {

class XvfbEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    m_server = std::make_unique<XvfbServer>(PARLO_XVFB);
    if (m_server->display().empty()) return;
    setenv("DISPLAY", m_server->display().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    int argc = 0;
    char** argv = nullptr;
    m_ready = rt::DesktopHost::initToolkit(&argc, &argv);
  }
  void TearDown() override { m_server.reset(); }
  static bool ready() { return m_ready; }

private:
  std::unique_ptr<XvfbServer> m_server;
  static inline bool m_ready = false;
};


// A key pressed and released on a window, as the X server would deliver it (through GTK's
// own dispatch, so the focus widget and the window's handlers see it as a real key).
inline void sendKey(GtkWidget* window, guint keyval) {
  GdkDevice* kbd = gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(window)));
  for (GdkEventType t : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* e = gdk_event_new(t);
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    e->key.send_event = TRUE;
    e->key.time = GDK_CURRENT_TIME;
    e->key.keyval = keyval;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(window)), keyval, &keys,
                                          &n) &&
        n > 0)
      e->key.hardware_keycode = guint16(keys[0].keycode);
    g_free(keys);
    gdk_event_set_device(e, kbd);
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
}

// Runs the window's loop until pred holds or ms of real time pass; pred is asked 50 ms after
// it last returned, so that a costly one (a screenshot) leaves the loop free in between for
// the web process's messages and for the window's drawing. (Counted from when pred began, a
// screenshot slower than 50 ms left one loop iteration between two: the runtime's step, due
// again by then, took it, and the drawing, of lower priority, never ran.)
inline bool untilOnWindow(rt::DesktopWindow& window, const std::function<bool()>& pred, int ms) {
  gint64 next = 0;
  bool held = false;
  window.runUntil([&] {
    if (g_get_monotonic_time() < next) return false;
    held = pred();
    next = g_get_monotonic_time() + 50000;
    return held;
  }, ms);
  return held || pred();
}

inline const auto* const g_xvfbEnvironment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

}  // namespace parlo::test
