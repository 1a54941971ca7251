/*
 * Produces single-colour frames from the runtime's frame hook. Attaching shows one frame
 * immediately, and each pulse then shows another once the due time is reached. The display is held
 * weakly, and its disappearance ends the hook at the next due frame.
 */
#include "rt/camera/HeadlessCamera.h"

#include <cmath>

#include "rt/core/Runtime.h"
#include "rt/video/Video.h"

namespace rt {

HeadlessCamera::HeadlessCamera(std::string name, CameraPosition position, std::uint32_t rgb)
    : m_name(std::move(name)), m_position(position), m_rgb(rgb) {}

HeadlessCamera::~HeadlessCamera() = default;

void HeadlessCamera::attach(std::shared_ptr<Video> display) {
  // Removing the old hook first keeps a second attach from leaving two hooks running.
  m_hook.disconnect();
  m_display = display;
  if (!display) return;
  Runtime& r = Runtime::current();
  m_nextAt = r.getTimer();
  // A weak reference, so the hook does not keep the camera alive.
  std::weak_ptr<HeadlessCamera> weak = weak_from_this();
  m_hook = r.addFrameHook([weak] {
    if (auto self = weak.lock()) self->onPulse();
  });
  showFrame();
}

void HeadlessCamera::onPulse() {
  const int now = Runtime::current().getTimer();
  if (now < m_nextAt) return;
  showFrame();
}

void HeadlessCamera::showFrame() {
  auto display = m_display.lock();
  if (!display) {
    m_hook.disconnect();
    return;
  }
  auto f = std::make_shared<VideoFrame>();
  f->width = m_width;
  f->height = m_height;
  f->timeMs = Runtime::current().getTimer();
  // The OR forces full opacity whatever the top byte of the colour holds.
  f->pixels.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), 0xFF000000u | m_rgb);
  display->setFrame(std::move(f));
  ++m_framesShown;
  // Counted from now, not from the previous due time, so a late pulse delays later frames instead
  // of bunching them. At 15 fps the step is 67 ms.
  m_nextAt = Runtime::current().getTimer() + static_cast<int>(std::lround(1000.0 / m_fps));
}

std::shared_ptr<HeadlessCameraService> HeadlessCameraService::install(Runtime& runtime) {
  auto s = std::make_shared<HeadlessCameraService>();
  runtime.setService<CameraService>(s);
  // Registered under its own type too, so callers can reach addCamera.
  runtime.setService<HeadlessCameraService>(s);
  return s;
}

std::vector<CameraPtr> HeadlessCameraService::cameras() {
  return std::vector<CameraPtr>(m_cameras.begin(), m_cameras.end());
}

std::shared_ptr<HeadlessCamera> HeadlessCameraService::addCamera(const std::string& name, CameraPosition position,
                                                                 std::uint32_t rgb) {
  auto c = std::make_shared<HeadlessCamera>(name, position, rgb);
  m_cameras.push_back(c);
  return c;
}

}  // namespace rt
