/*
 * Carries out exit, keep-awake and orientation requests on the GTK window it refers to. Both
 * signal sources hold this object as a raw pointer, so the destructor removes them, and it gives
 * back an idle inhibit that is still held.
 */
#include "rt/desktop/DesktopDevice.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <utility>

#include "rt/desktop/DesktopWindow.h"

namespace rt {

DesktopDevice::DesktopDevice(DeviceProfile profile, DesktopWindow& window)
    : Device(std::move(profile)), m_window(window) {
  // GLib turns the signals into main-loop sources: the handler runs on the loop thread.
  m_sigterm = g_unix_signal_add(SIGTERM, [](gpointer self) { return onSignal(self, 0); }, this);
  m_sigint = g_unix_signal_add(SIGINT, [](gpointer self) { return onSignal(self, 130); }, this);
}

int DesktopDevice::onSignal(void* self, int code) {
  static_cast<DesktopDevice*>(self)->exit(code);
  // Keeps the source installed, so a repeated signal is handled too and the stored id is still
  // valid when the destructor removes it.
  return G_SOURCE_CONTINUE;
}

DesktopDevice::~DesktopDevice() {
  for (unsigned id : {m_sigterm, m_sigint})
    if (id) g_source_remove(id);
  if (m_inhibit) gtk_application_uninhibit(gtk_window_get_application(GTK_WINDOW(m_window.widget())), m_inhibit);
}

std::shared_ptr<DesktopDevice> DesktopDevice::install(Runtime& runtime, DeviceProfile profile, DesktopWindow& window) {
  auto d = std::make_shared<DesktopDevice>(std::move(profile), window);
  runtime.setService<Device>(d);
  window.setDevice(d.get());
  return d;
}

void DesktopDevice::onExit(int) { m_window.quit(); }

void DesktopDevice::onKeepAwake(bool on) {
  // Only a window that belongs to a GtkApplication can inhibit idle; others stay as they are.
  GtkApplication* app = gtk_window_get_application(GTK_WINDOW(m_window.widget()));
  if (!app) return;
  // The cookie doubles as the state: a second inhibit would overwrite it, and the first could no
  // longer be released. GTK returns 0 on failure, so a later request tries again.
  if (on && !m_inhibit)
    m_inhibit = gtk_application_inhibit(app, GTK_WINDOW(m_window.widget()), GTK_APPLICATION_INHIBIT_IDLE, "studying");
  else if (!on && m_inhibit) {
    gtk_application_uninhibit(app, m_inhibit);
    m_inhibit = 0;
  }
}

void DesktopDevice::onOrientationRequest(Orientation wanted) {
  GtkWindow* w = GTK_WINDOW(m_window.widget());
  int width = 0, height = 0;
  gtk_window_get_size(w, &width, &height);
  const bool landscape = width > height;
  // Swaps the sides: an 800 by 600 window asked for portrait becomes 600 by 800.
  if (landscape != (wanted == Orientation::Landscape)) m_window.resize(height, width);
  postSelf([this, wanted] { applyOrientation(wanted); });
}

}  // namespace rt
