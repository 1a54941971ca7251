#pragma once
// Camera: one capture device whose pictures go to a Video display, and CameraService, the
// runtime's list of capture devices. A camera captures while a display is attached: frames
// arrive on the loop thread at the capture mode's size and rate, opaque ARGB32.
//
// CameraService::get() answers the service registered with the runtime; without one, a
// service with no devices (the "not supported" case).
#include <memory>
#include <string>
#include <vector>

namespace rt {

class Runtime;
class Video;

enum class CameraPosition { Unknown, Front, Back };

class Camera {
public:
  virtual ~Camera() = default;

  virtual std::string name() const = 0;
  virtual CameraPosition position() const { return CameraPosition::Unknown; }

  // The capture size and rate. With favorArea off, a device that has no mode of that size
  // keeps the rate and takes the nearest size; on, it keeps the size. Sizes below 1 become 1.
  virtual void setMode(int width, int height, double fps, bool favorArea);
  // Bandwidth in bytes per second (0: no limit) and picture quality 0..100 (0: any).
  virtual void setQuality(int bandwidth, int quality);
  int width() const { return m_width; }
  int height() const { return m_height; }
  double fps() const { return m_fps; }
  int bandwidth() const { return m_bandwidth; }
  int quality() const { return m_quality; }

  // Attaches the display that shows the pictures (none detaches and stops capturing).
  virtual void attach(std::shared_ptr<Video> display) = 0;
  bool attached() const { return m_display.lock() != nullptr; }
  // Pictures delivered to a display so far.
  int framesShown() const { return m_framesShown; }

protected:
  // The mode changed while capturing: the device restarts at it.
  virtual void modeChanged() {}

  int m_width = 160, m_height = 120;
  double m_fps = 15;
  int m_bandwidth = 16384, m_quality = 0;
  std::weak_ptr<Video> m_display;
  int m_framesShown = 0;
};

using CameraPtr = std::shared_ptr<Camera>;

class CameraService {
public:
  virtual ~CameraService() = default;
  // The devices in the device's order.
  virtual std::vector<CameraPtr> cameras() = 0;
  bool isSupported() { return !cameras().empty(); }
  // The device's default camera (the first), or none.
  CameraPtr defaultCamera();

  // The runtime's service; a service without devices when none is registered.
  static CameraService& get(Runtime& runtime);
  static CameraService& get();
};

}  // namespace rt
