#pragma once
// HeadlessDevice: the device of the headless host and the tests. Key presses, invocations,
// accelerometer samples and turns of the device are scripted; exit and keep-awake are
// recorded; an orientation request is answered on the loop thread (turned, or refused).
#include <memory>
#include <vector>

#include "rt/device/Device.h"

namespace rt {

class HeadlessDevice : public Device {
public:
  explicit HeadlessDevice(DeviceProfile profile = {});

  // Makes one and registers it with the runtime as Device and as HeadlessDevice.
  static std::shared_ptr<HeadlessDevice> install(Runtime& runtime, DeviceProfile profile = {});

  // A key pressed and released; true when a listener consumed it.
  bool pressKey(std::uint32_t keyCode);

  // The accelerometer: absent until made present; a sample arrives on the loop thread.
  void setAccelerometer(bool present) { setAccelerometerPresent(present); }
  void sendAccelerometer(double x, double y, double z);

  // Orientation requests: answered by turning (the default) or refused (no answer at all).
  void setRefuseOrientation(bool refuse) { m_refuseOrientation = refuse; }
  const std::vector<Orientation>& orientationRequests() const { return m_orientationRequests; }
  // The user turns the device: it follows when it auto-orients and the aspect ratio allows.
  void turnDevice(Orientation o);

  // How often keep-awake was switched on and off, in order (true: on).
  const std::vector<bool>& keepAwakeChanges() const { return m_keepAwakeChanges; }

protected:
  void onKeepAwake(bool on) override { m_keepAwakeChanges.push_back(on); }
  void onOrientationRequest(Orientation wanted) override;

private:
  bool m_refuseOrientation = false;
  std::vector<Orientation> m_orientationRequests;
  std::vector<bool> m_keepAwakeChanges;
};

}  // namespace rt
