#pragma once
// GstCamera: a capture device through GStreamer. The pictures come from a source element (a
// setting: "v4l2src" with its device for a real camera; "videotestsrc" stands in for one),
// converted, scaled and paced to the capture mode in the pipeline, and handed to the attached
// display on the loop thread; the pipeline scales and paces to any mode, so the size and the
// rate both hold. A mode change while capturing restarts the pipeline at the new mode. Pipeline errors are traced; the display then keeps its last picture.
// GstCameraService: the devices of the source setting: for "v4l2src" one camera for each
// /dev/video* node (none where there is no device), for any other source one camera.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "rt/camera/Camera.h"

typedef struct _GstElement GstElement;

namespace rt {

class GstCamera : public Camera, public std::enable_shared_from_this<GstCamera> {
public:
  // source: the source element with its properties, as a pipeline description gives it.
  GstCamera(std::string name, std::string source);
  ~GstCamera() override;

  std::string name() const override { return m_name; }
  void attach(std::shared_ptr<Video> display) override;
  bool capturing() const { return m_pipeline != nullptr; }

private:
  struct Feed;
  void modeChanged() override;
  void start();
  void stopPipeline();
  std::string description() const;

  std::string m_name;
  std::string m_source;
  GstElement* m_pipeline = nullptr;
  std::shared_ptr<Feed> m_feed;
};

class GstCameraService : public CameraService {
public:
  // The source element of the devices ("v4l2src" when empty).
  explicit GstCameraService(std::string source = "v4l2src");
  // Registers a service with the runtime, the source taken from PARLO_CAMERA_SOURCE when set.
  static std::shared_ptr<GstCameraService> install(Runtime& runtime);
  std::vector<CameraPtr> cameras() override;
  const std::string& source() const { return m_source; }

private:
  std::string m_source;
  std::vector<std::shared_ptr<GstCamera>> m_cameras;
  bool m_listed = false;
};

}  // namespace rt
