#pragma once
// VLCamera ("camera"): the live picture of the device's front camera (else its default one)
// in the content box, after the camera permission. One camera and one picture display serve
// every camera element of the run: the picture shows in the element that started last. A
// device without a camera shows "Camera is not supported."; a refused permission shows
// nothing and is not asked for again in the run. "autoplay" "N" (exactly) waits for an
// action to start it.
#include <memory>
#include <string>

#include "rt/camera/Camera.h"
#include "rt/text/TextField.h"
#include "rt/video/Video.h"
#include "vela/engine/element/base/VLElement.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLCamera final : public VLPooled<VLCamera, VLElement> {
public:
  static constexpr const char* TAG = "camera";
  static constexpr const char* NOT_SUPPORTED = "Camera is not supported.";
  static constexpr double CAPTURE_FPS = 12;
  static constexpr int CAPTURE_QUALITY = 50;
  using VLPooled::VLPooled;

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  bool load() override;
  void initElement() override;
  void playElement(bool flag) override;
  void pauseElement() override;
  void returnMe() override;
  IGeomElement::Kind geomKind() const override { return IGeomElement::Kind::Camera; }

  bool wantsToRun() const { return m_bPlay; }
  // The message field, when it was needed.
  rt::TextField* message() const { return m_errTxt.get(); }

  // What the run shares: the camera picked (none before), the picture display, whether the
  // user refused the permission.
  static rt::CameraPtr cameraInUse();
  static const std::shared_ptr<rt::Video>& display();
  static bool permissionRefused();
  // Forgets the run's camera, display and refusal (a new run; tests).
  static void resetRun();

protected:
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;

private:
  void showMessage();
  void permissionStep();
  void pickCamera();
  void start();
  void setCaptureMode();

  bool m_autoPlay = true;
  bool m_bPlay = true;
  std::shared_ptr<rt::TextField> m_errTxt;
};

}  // namespace vela
