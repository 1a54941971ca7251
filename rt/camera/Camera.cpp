/*
 * Normalises and stores the capture settings that the camera classes share, and finds the
 * runtime's device list. A changed mode is passed on through modeChanged, while quality is only
 * stored. Looking up a service that is absent registers an empty one.
 */
#include "rt/camera/Camera.h"

#include <algorithm>

#include "rt/core/Runtime.h"

namespace rt {

namespace {
class NoCameras : public CameraService {
public:
  std::vector<CameraPtr> cameras() override { return {}; }
};
}  // namespace

void Camera::setMode(int width, int height, double fps, bool) {
  width = std::max(1, width);
  height = std::max(1, height);
  // Written as a negation so that NaN also becomes 1.
  if (!(fps > 0)) fps = 1;
  fps = std::min(fps, 120.0);
  if (width == m_width && height == m_height && fps == m_fps) return;
  m_width = width;
  m_height = height;
  m_fps = fps;
  // Called after the fields are stored, because overrides restart from them.
  modeChanged();
}

void Camera::setQuality(int bandwidth, int quality) {
  m_bandwidth = std::max(0, bandwidth);
  m_quality = std::clamp(quality, 0, 100);
}

CameraPtr CameraService::defaultCamera() {
  auto all = cameras();
  return all.empty() ? nullptr : all.front();
}

CameraService& CameraService::get(Runtime& runtime) {
  if (auto* s = runtime.service<CameraService>()) return *s;
  auto none = std::make_shared<NoCameras>();
  runtime.setService<CameraService>(none);
  return *none;
}

CameraService& CameraService::get() { return get(Runtime::current()); }

}  // namespace rt
