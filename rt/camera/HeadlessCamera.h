#pragma once
// HeadlessCamera: a capture device without hardware for the headless host and the tests. While
// a display is attached it shows a picture of one colour at the mode's size, one at each
// capture interval of the runtime's clock (so the manual clock paces it).
// HeadlessCameraService: the devices a test or the headless runner declares (none at first).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt/camera/Camera.h"
#include "rt/core/Connection.h"

namespace rt {

class HeadlessCamera : public Camera, public std::enable_shared_from_this<HeadlessCamera> {
public:
  HeadlessCamera(std::string name, CameraPosition position, std::uint32_t rgb);
  ~HeadlessCamera() override;

  std::string name() const override { return m_name; }
  CameraPosition position() const override { return m_position; }
  void attach(std::shared_ptr<Video> display) override;
  void setColor(std::uint32_t rgb) { m_rgb = rgb; }

private:
  void onPulse();
  void showFrame();

  std::string m_name;
  CameraPosition m_position;
  std::uint32_t m_rgb;
  Connection m_hook;
  int m_nextAt = 0;
};

class HeadlessCameraService : public CameraService {
public:
  // Registers a new service (without devices) with the runtime.
  static std::shared_ptr<HeadlessCameraService> install(Runtime& runtime);
  std::vector<CameraPtr> cameras() override;
  std::shared_ptr<HeadlessCamera> addCamera(const std::string& name, CameraPosition position, std::uint32_t rgb);

private:
  std::vector<std::shared_ptr<HeadlessCamera>> m_cameras;
};

}  // namespace rt
