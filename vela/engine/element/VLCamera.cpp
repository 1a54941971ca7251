/*
 * Shows the live camera picture inside an element. One camera, one video display and one refusal
 * flag are shared by all camera elements of the run, so the display sits in one element at a time
 * and moves to whichever starts last. playElement() leads through the permission step to
 * pickCamera() and start(), which attaches the camera and takes over the display; each later
 * layout fits the display and the capture size to the content box.
 */
#include "vela/engine/element/VLCamera.h"

#include <cmath>

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/display/Shape.h"
#include "rt/permissions/Permissions.h"

namespace vela {

namespace {
struct RunCamera {
  rt::CameraPtr camera;
  std::shared_ptr<rt::Video> display;
  // True while the camera feeds the shared display. It stays true when the display moves to
  // another element, so the camera is not attached again.
  bool attached = false;
  // Once permission is refused, no element asks again until resetRun().
  bool refused = false;
};
RunCamera& run() {
  static RunCamera r;
  return r;
}
const std::shared_ptr<rt::Video>& sharedDisplay() {
  if (!run().display) run().display = rt::make<rt::Video>();
  return run().display;
}
}  // namespace

rt::CameraPtr VLCamera::cameraInUse() { return run().camera; }
const std::shared_ptr<rt::Video>& VLCamera::display() { return sharedDisplay(); }
bool VLCamera::permissionRefused() { return run().refused; }

void VLCamera::resetRun() {
  RunCamera& r = run();
  // The camera is detached and the display taken out of its parent before both references are
  // dropped.
  if (r.camera) r.camera->attach(nullptr);
  if (r.display) r.display->removeFromParent();
  r = RunCamera{};
}

SetupResult VLCamera::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLElement::init(node, owner);
  if (!r.ok()) return r;
  // Only the exact text "N" turns autoplay off.
  m_autoPlay = std::string(node.attribute("autoplay").value()) != "N";
  m_bPlay = m_autoPlay;
  return r;
}

bool VLCamera::load() {
  if (!VLElement::load()) return false;
  contentLoadComplete();
  m_bPlay = m_autoPlay;
  return true;
}

void VLCamera::initElement() {
  VLElement::initElement();
  m_bPlay = m_autoPlay;
}

void VLCamera::playElement(bool flag) {
  VLElement::playElement(flag);
  // Playback starts when asked for, or when m_bPlay still holds autoplay or a playing state
  // remembered by pauseElement().
  if (!(flag || m_bPlay)) {
    m_bPlay = false;
    setPlayState("paused");
    return;
  }
  m_bPlay = true;
  setPlayState("playing");
  if (!rt::CameraService::get().isSupported()) {
    showMessage();
    return;
  }
  permissionStep();
}

void VLCamera::permissionStep() {
  if (run().refused) return;
  auto* permissions = rt::Runtime::current().service<rt::Permissions>();
  // A host without a permission service has nothing to ask.
  if (!permissions || permissions->isGranted(rt::PermissionType::Camera)) {
    pickCamera();
    start();
    return;
  }
  // The answer can come much later, so the element is held weakly: it may be gone or back in the
  // pool by then. A refusal is recorded even so, because it counts for the whole run.
  std::weak_ptr<VLCamera> weak = std::static_pointer_cast<VLCamera>(shared());
  const bool asked = permissions->request(rt::PermissionType::Camera, [weak](rt::PermissionStatus s) {
    if (s != rt::PermissionStatus::Granted) {
      run().refused = true;
      return;
    }
    auto self = weak.lock();
    if (!self || self->inPool()) return;
    self->pickCamera();
    self->start();
  });
  if (!asked) rt::trace("camera: the permission cannot be asked for now");
}

void VLCamera::pickCamera() {
  // The first choice is kept for the run: a front camera if there is one, otherwise the default,
  // which may be none.
  if (run().camera) return;
  auto& service = rt::CameraService::get();
  for (const auto& c : service.cameras())
    if (c->position() == rt::CameraPosition::Front) {
      run().camera = c;
      return;
    }
  run().camera = service.defaultCamera();
}

void VLCamera::start() {
  RunCamera& r = run();
  // Checked again here because the element may have been paused while the permission question was
  // open.
  if (playState() != "playing" || !r.camera) return;
  r.camera->setQuality(0, CAPTURE_QUALITY);
  setCaptureMode();
  if (!r.attached) {
    r.camera->attach(sharedDisplay());
    r.attached = true;
  }
  // Adding the display here takes it from the element that showed it before. The layout then sets
  // its box and the capture size, which the earlier setCaptureMode() call skips while the display
  // is elsewhere.
  if (sharedDisplay()->parent() != this) {
    addNextBG(sharedDisplay());
    myResizeHandler(false);
  }
}

void VLCamera::setCaptureMode() {
  const std::shared_ptr<rt::Video>& d = sharedDisplay();
  if (d->parent() != this) return;
  const rt::Rectangle c = geom()->contentRect();
  d->setPosition(c.x, c.y);
  d->setBox(c.width, c.height);
  RunCamera& r = run();
  if (!r.camera || !stage()) return;
  // The capture size is the box's size on the stage.
  const rt::Point a = localToGlobal(rt::Point(c.x, c.y));
  // Measuring two corners on the stage includes the scaling of all parents: a 320 by 240 box shown
  // at double size asks for 640 by 480. The absolute values cover a mirrored parent.
  const rt::Point b = localToGlobal(rt::Point(c.x + c.width, c.y + c.height));
  r.camera->setMode(static_cast<int>(std::lround(std::abs(b.x - a.x))), static_cast<int>(std::lround(std::abs(b.y - a.y))),
                    CAPTURE_FPS, false);
}

void VLCamera::showMessage() {
  // Created once and kept through the pool, since returnMe() just takes it off the display.
  if (!m_errTxt) {
    m_errTxt = rt::make<rt::TextField>();
    m_errTxt->setText(NOT_SUPPORTED);
  }
  if (m_errTxt->parent() != this) addNextBG(m_errTxt);
  myResizeHandler(false);
}

rt::Point VLCamera::myResizeHandler(bool withChildren, double naturalW, double naturalH) {
  rt::Point r = VLElement::myResizeHandler(withChildren, naturalW, naturalH);
  const rt::Rectangle c = geom()->contentRect();
  const std::shared_ptr<rt::Video>& d = sharedDisplay();
  if (d->parent() == this) {
    rt::Shape* mask = getContentMask();
    // The display is shared, so it must carry the mask of its current element; without one, the
    // previous mask is cleared.
    d->setMask(mask ? mask->shared() : nullptr);
  }
  if (m_errTxt && m_errTxt->parent() == this) {
    m_errTxt->setPosition(c.x, c.y);
    m_errTxt->setWidth(c.width);
    m_errTxt->setHeight(c.height);
  }
  setCaptureMode();
  return r;
}

void VLCamera::pauseElement() {
  // Read before the base pauses, so that a later playElement(false) resumes an element that was
  // playing and leaves a paused one alone.
  m_bPlay = playState() == "playing";
  VLElement::pauseElement();
}

void VLCamera::returnMe() {
  RunCamera& r = run();
  // If another element has taken the display over, it and the camera are left running there.
  // Otherwise clearing the attached flag lets the next start() attach the camera again.
  if (r.display && r.display->parent() == this) {
    r.display->setMask(nullptr);
    r.display->removeFromParent();
    if (r.camera) r.camera->attach(nullptr);
    r.attached = false;
  }
  if (m_errTxt) m_errTxt->removeFromParent();
  VLPooled::returnMe();
}

}  // namespace vela
