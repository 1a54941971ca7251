// The camera preview on the headless host: no camera (the message), a refused permission
// (nothing, and no second question), a granted one (the picture in the box); autoplay "N";
// two previews sharing the one picture.
#include "vela/engine/element/VLCamera.h"

#include <gtest/gtest.h>

#include "rt/camera/HeadlessCamera.h"
#include "rt/display/Stage.h"
#include "rt/permissions/HeadlessPermissions.h"
#include "tests/support/TestSupport.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/element/VLContentElements.h"

namespace {

using rt::HeadlessPermissions;
using rt::PermissionType;
using vela::VLCamera;

// Each camera is one solid colour, neither of them the preview's white background, so a single
// stage pixel tells which camera is shown, or that none is.
constexpr std::uint32_t kFront = 0x00FF00, kBack = 0x0000FF;

class CameraPreview : public parlo::test::RuntimeTest {
protected:
  // The display, the camera in use and the refusal are reached through static calls on VLCamera,
  // so they don't belong to one element. The run is therefore reset here and again in TearDown, to
  // keep one test's outcome from reaching the next.
  void SetUp() override {
    RuntimeTest::SetUp();
    vela::DelayPool::allocateDelay(&rt().stage(), 30, 10);
    vela::VLContentElements::install();
    VLCamera::resetRun();
    permissions = HeadlessPermissions::install(rt());
    cameras = rt::HeadlessCameraService::install(rt());
  }
  // Elements go back newest first, while the delay pool and the runtime still exist.
  void TearDown() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->returnMe();
    made.clear();
    VLCamera::resetRun();
    vela::DelayPool::deallocateDelay();
    RuntimeTest::TearDown();
  }
  // Builds a 160 x 120 preview on the stage, its left edge at x cut to whole pixels, but does not
  // play it. The reference stays good only while made holds the element.
  VLCamera& preview(const std::string& attrs, double x = 0) {
    docs.push_back(std::make_unique<pugi::xml_document>());
    const std::string xml = "<camera style='-zeto-horizontal-position:" + std::to_string(int(x)) +
                            "px;width:160px;height:120px;background-color:#ffffff' " + attrs + "/>";
    EXPECT_TRUE(docs.back()->load_string(xml.c_str()));
    auto m = vela::VLElement::parse(docs.back()->first_child(), nullptr);
    EXPECT_TRUE(m.element);
    made.push_back(m.element);
    rt().stage().addChild(m.element);
    EXPECT_TRUE(m.element->load());
    m.element->resized();
    EXPECT_EQ(m.element->loadState(), vela::LoadState::LOADED) << "counts as loaded at once";
    return static_cast<VLCamera&>(*m.element);
  }
  std::uint32_t pixel(int x, int y) { return rt().stage().snapshot()->getPixel(x, y); }
  // The back camera is added first, so the front one has index 1 and a test can tell choosing the
  // front from taking the first.
  void addCameras() {
    cameras->addCamera("back", rt::CameraPosition::Back, kBack);
    cameras->addCamera("front", rt::CameraPosition::Front, kFront);
  }

  std::shared_ptr<HeadlessPermissions> permissions;
  std::shared_ptr<rt::HeadlessCameraService> cameras;
  // A pugixml node is only a handle into its document, so the documents are kept as long as the
  // test runs.
  std::vector<std::unique_ptr<pugi::xml_document>> docs;
  std::vector<std::shared_ptr<vela::VLElement>> made;
};

TEST_F(CameraPreview, WithoutACameraTheMessageShows) {
  VLCamera& c = preview("");
  c.playElement(false);
  ASSERT_TRUE(c.message());
  EXPECT_EQ(c.message()->text(), "Camera is not supported.");
  EXPECT_EQ(c.message()->parent(), &c);
  EXPECT_EQ(c.message()->width(), 160);
  EXPECT_EQ(permissions->requests(PermissionType::Camera), 0);
  EXPECT_EQ(VLCamera::cameraInUse(), nullptr);
}

TEST_F(CameraPreview, ARefusedPermissionShowsNothingAndIsNotAskedAgain) {
  addCameras();
  // The answer is queued before the play that asks for it; the advance after that play lets it
  // arrive.
  permissions->queueOutcome(PermissionType::Camera, HeadlessPermissions::Outcome::Deny);
  VLCamera& c = preview("");
  c.playElement(false);
  rt().advance(20);
  EXPECT_TRUE(VLCamera::permissionRefused());
  EXPECT_EQ(VLCamera::display()->parent(), nullptr);
  EXPECT_TRUE(!c.message() || !c.message()->parent()) << "no message either";
  EXPECT_EQ(pixel(80, 60), 0xFFFFFF);
  // A second play and a second preview ask nothing more.
  c.pauseElement();
  c.playElement(true);
  // This preview is a different element, so the single request counted below shows that the
  // refusal holds for the whole run and not per element.
  preview("", 200).playElement(false);
  rt().advance(20);
  EXPECT_EQ(permissions->requests(PermissionType::Camera), 1);
  EXPECT_EQ(VLCamera::display()->parent(), nullptr);
}

TEST_F(CameraPreview, AGrantedPermissionShowsTheFrontCameraInTheBox) {
  addCameras();
  permissions->queueOutcome(PermissionType::Camera, HeadlessPermissions::Outcome::Grant);
  VLCamera& c = preview("");
  c.playElement(false);
  rt().advance(20);
  ASSERT_EQ(VLCamera::cameraInUse(), cameras->cameras()[1]) << "the front one";
  EXPECT_EQ(VLCamera::display()->parent(), &c);
  auto cam = VLCamera::cameraInUse();
  EXPECT_EQ(cam->width(), 160);
  EXPECT_EQ(cam->height(), 120);
  EXPECT_EQ(cam->fps(), 12);
  EXPECT_EQ(cam->quality(), 50);
  EXPECT_EQ(cam->bandwidth(), 0);
  rt().advance(100);
  EXPECT_EQ(pixel(80, 60), kFront);
  EXPECT_EQ(pixel(165, 60), 0xFFFFFF);
  // Pausing keeps the picture; returning the element takes it out and stops the camera.
  c.pauseElement();
  EXPECT_TRUE(c.wantsToRun());
  EXPECT_EQ(VLCamera::display()->parent(), &c);
  const int shown = cam->framesShown();
  // Dropping the element from made keeps TearDown from returning it a second time. From here the
  // checks use cam and the static display, no longer c.
  made.back()->returnMe();
  made.pop_back();
  EXPECT_EQ(VLCamera::display()->parent(), nullptr);
  EXPECT_FALSE(cam->attached());
  rt().advance(500);
  EXPECT_EQ(cam->framesShown(), shown);
}

TEST_F(CameraPreview, AutoplayOffOnlyForN) {
  addCameras();
  // With the permission already granted, the checks below can follow playElement directly, without
  // advancing the clock.
  permissions->setStatus(PermissionType::Camera, rt::PermissionStatus::Granted);
  struct Case {
    const char* autoplay;
    bool startsWithPage;
  } cases[] = {{"N", false}, {"n", true}, {"false", true}, {"", true}};
  // Only a capital N holds back the page's own play. The empty case writes no autoplay attribute
  // at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.autoplay);
    VLCamera::resetRun();
    VLCamera& p = preview(*c.autoplay ? std::string("autoplay='") + c.autoplay + "'" : "");
    p.playElement(false);
    EXPECT_EQ(VLCamera::display()->parent() == &p, c.startsWithPage);
    EXPECT_EQ(p.playState(), c.startsWithPage ? "playing" : "paused");
    // An action's play (user-started) starts it in every case.
    p.playElement(true);
    EXPECT_EQ(VLCamera::display()->parent(), &p);
    p.removeFromParent();
  }
}

TEST_F(CameraPreview, TwoPreviewsShowThePictureInTheOneStartedLast) {
  addCameras();
  permissions->setStatus(PermissionType::Camera, rt::PermissionStatus::Granted);
  VLCamera& a = preview("");
  // The boxes cover x 0 to 160 and 200 to 360, so pixels 80 and 280 are their middles.
  VLCamera& b = preview("", 200);
  a.playElement(false);
  b.playElement(false);
  rt().advance(100);
  EXPECT_EQ(VLCamera::display()->parent(), &b);
  EXPECT_EQ(pixel(280, 60), kFront);
  EXPECT_EQ(pixel(80, 60), 0xFFFFFF);
  // Only a is paused and played again; b gets no call, yet loses the picture, because the one
  // display has a single parent.
  a.pauseElement();
  a.playElement(true);
  rt().advance(100);
  EXPECT_EQ(VLCamera::display()->parent(), &a);
  EXPECT_EQ(pixel(80, 60), kFront);
}

}  // namespace
