#pragma once
// DesktopHost: the runtime's services on a Linux desktop. It opens the window and registers
// the desktop device, WebKitGTK web views, GTK entries as text-input fields, GTK dialogs
// (toasts drawn on the stage), the permission service that grants, a GTK file chooser as the
// photo library, the cameras through GStreamer (the source element from PARLO_CAMERA_SOURCE,
// v4l2src by default), SDL2 sound output and
// microphone (the null sink and no microphone where SDL finds no device), and the desktop's
// URL handler (xdg-open). The runtime runs on the GTK main loop: run() until exit.
#include <memory>
#include <string>

#include "rt/device/DeviceProfile.h"

namespace rt {

class Runtime;
class DesktopWindow;
class DesktopDevice;
class GtkDialogs;
class GtkWebViewProvider;

class DesktopHost {
public:
  // Opens the toolkit's connection to the display; false (with the reason printed) when
  // there is no display.
  static bool initToolkit(int* argc, char*** argv);

  DesktopHost(Runtime& runtime, DeviceProfile profile, const std::string& title = "Parlo");
  ~DesktopHost();
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;

  DesktopWindow& window() { return *m_window; }
  DesktopDevice& device() { return *m_device; }
  GtkDialogs& dialogs() { return *m_dialogs; }
  GtkWebViewProvider& webViews() { return *m_webViews; }
  bool soundDevice() const { return m_soundDevice; }

private:
  Runtime& m_runtime;
  std::unique_ptr<DesktopWindow> m_window;
  std::shared_ptr<DesktopDevice> m_device;
  std::shared_ptr<GtkDialogs> m_dialogs;
  std::shared_ptr<GtkWebViewProvider> m_webViews;
  bool m_soundDevice = false;
};

}  // namespace rt
