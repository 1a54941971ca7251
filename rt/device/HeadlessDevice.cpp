/*
 * Plays a device by script: install() registers one object under two service types, key presses
 * and turns act within the call, and accelerometer samples and answers to orientation requests are
 * posted to run later.
 */
#include "rt/device/HeadlessDevice.h"

namespace rt {

HeadlessDevice::HeadlessDevice(DeviceProfile profile) : Device(std::move(profile)) {}

std::shared_ptr<HeadlessDevice> HeadlessDevice::install(Runtime& runtime, DeviceProfile profile) {
  auto d = std::make_shared<HeadlessDevice>(std::move(profile));
  runtime.setService<Device>(d);
  runtime.setService<HeadlessDevice>(d);
  return d;
}

bool HeadlessDevice::pressKey(std::uint32_t keyCode) {
  bool consumed = keyDown(keyCode);
  keyUp(keyCode);
  return consumed;
}

void HeadlessDevice::sendAccelerometer(double x, double y, double z) {
  postSelf([this, x, y, z] { sendAccelerometerSample(x, y, z); });
}

void HeadlessDevice::onOrientationRequest(Orientation wanted) {
  // Recorded before the refusal check, so refused requests are listed too.
  m_orientationRequests.push_back(wanted);
  if (m_refuseOrientation) return;
  postSelf([this, wanted] {
    // A later request for the other orientation replaces this one.
    AspectRatio r = aspectRatio();
    // The two comparisons differ when the ratio excludes the wanted side: with Landscape set and a
    // portrait request, true != false returns.
    if (r != AspectRatio::Any && (r == AspectRatio::Landscape) != (wanted == Orientation::Landscape)) return;
    applyOrientation(wanted);
  });
}

void HeadlessDevice::turnDevice(Orientation o) {
  if (!autoOrients()) return;
  AspectRatio r = aspectRatio();
  if (r != AspectRatio::Any && (r == AspectRatio::Landscape) != (o == Orientation::Landscape)) return;
  applyOrientation(o);
}

}  // namespace rt
