#pragma once
// DesktopDevice: the device of the desktop host. Its keys come from the window (Escape and
// Alt+Left are the back key); exit() ends the window's main loop; keep-awake inhibits the
// desktop's idle while on; an orientation request is answered by resizing the window to
// the other aspect. SIGTERM and SIGINT end the application as exit() does, with the exit
// status 0 and 130 (the shell's code for an interrupt), so the loop unwinds and the views and
// the store close on the way out.
#include <memory>

#include "rt/device/Device.h"

namespace rt {

class DesktopWindow;

class DesktopDevice : public Device {
public:
  DesktopDevice(DeviceProfile profile, DesktopWindow& window);
  ~DesktopDevice() override;

  // Makes one and registers it with the runtime as Device; the window sends it the keys.
  static std::shared_ptr<DesktopDevice> install(Runtime& runtime, DeviceProfile profile, DesktopWindow& window);

protected:
  void onExit(int code) override;
  void onKeepAwake(bool on) override;
  void onOrientationRequest(Orientation wanted) override;

private:
  static int onSignal(void* self, int code);  // a GLib source's answer
  DesktopWindow& m_window;
  unsigned m_inhibit = 0;
  unsigned m_sigterm = 0, m_sigint = 0;
};

}  // namespace rt
