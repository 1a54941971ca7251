// Cameras: the GStreamer pipeline fed by a test source (a real pipeline, no device needed),
// the device list of v4l2 on a machine without a camera, and the headless camera's pace.
#include <gtest/gtest.h>

#include <filesystem>

#include "rt/camera/Camera.h"
#include "rt/camera/GstCamera.h"
#include "rt/camera/HeadlessCamera.h"
#include "rt/video/Video.h"
#include "tests/support/TestSupport.h"

namespace {

class CameraTest : public parlo::test::RuntimeTest {};

TEST_F(CameraTest, ATestSourceFeedsTheDisplayAtTheCaptureModeAndAChangedModeRestartsIt) {
  rt::GstCameraService service("videotestsrc pattern=red");
  auto cams = service.cameras();
  ASSERT_EQ(cams.size(), 1u);
  auto cam = std::static_pointer_cast<rt::GstCamera>(cams[0]);
  EXPECT_EQ(cam->name(), "videotestsrc");
  cam->setMode(64, 48, 12, false);
  auto display = rt::make<rt::Video>(64, 48);
  cam->attach(display);
  ASSERT_TRUE(cam->capturing());
  ASSERT_TRUE(rt().waitFor([&] { return display->frame() != nullptr; }, 10000));
  EXPECT_EQ(display->videoWidth(), 64);
  EXPECT_EQ(display->videoHeight(), 48);
  EXPECT_EQ(display->frame()->pixels[0], 0xFFFF0000u);
  EXPECT_EQ(display->frame()->pixels[64 * 48 - 1], 0xFFFF0000u);
  // A new size while capturing: the pipeline restarts at it.
  cam->setMode(32, 20, 12, false);
  ASSERT_TRUE(rt().waitFor([&] { return display->videoWidth() == 32; }, 10000));
  EXPECT_EQ(display->videoHeight(), 20);
  const int shown = cam->framesShown();
  EXPECT_GE(shown, 2);
  cam->attach(nullptr);
  EXPECT_FALSE(cam->capturing());
  // Nothing is shown once detached, even what was under way.
  rt().waitFor([] { return false; }, 300);
  EXPECT_EQ(cam->framesShown(), shown);
}

TEST_F(CameraTest, DevicesOfTheSourceSetting) {
  // No /dev/video node on this machine: v4l2 lists no camera, which is the "not supported" case.
  rt::GstCameraService v4l2;
  EXPECT_EQ(v4l2.source(), "v4l2src");
  std::size_t nodes = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev", ec))
    if (e.path().filename().string().rfind("video", 0) == 0) ++nodes;
  EXPECT_EQ(v4l2.cameras().size(), nodes);
  EXPECT_EQ(v4l2.isSupported(), nodes > 0);
  // A source element that does not exist gives no camera.
  rt::GstCameraService missing("nosuchcamerasrc");
  EXPECT_FALSE(missing.isSupported());
  // Without a registered service, the runtime has none.
  EXPECT_FALSE(rt::CameraService::get(rt()).isSupported());
}

TEST_F(CameraTest, TheHeadlessCameraShowsOnePictureEachCaptureIntervalOfTheClock) {
  auto service = rt::HeadlessCameraService::install(rt());
  EXPECT_FALSE(rt::CameraService::get(rt()).isSupported());
  auto back = service->addCamera("back", rt::CameraPosition::Back, 0x0000FF);
  auto front = service->addCamera("front", rt::CameraPosition::Front, 0x00FF00);
  EXPECT_EQ(rt::CameraService::get(rt()).defaultCamera(), back);
  front->setMode(20, 10, 10, false);
  auto display = rt::make<rt::Video>();
  front->attach(display);
  ASSERT_TRUE(display->frame());
  EXPECT_EQ(display->videoWidth(), 20);
  EXPECT_EQ(display->frame()->pixels[0], 0xFF00FF00u);
  rt().advance(1000);  // 10 a second
  EXPECT_NEAR(front->framesShown(), 11, 1);
  front->attach(nullptr);
  rt().advance(1000);
  EXPECT_NEAR(front->framesShown(), 11, 1);
}

}  // namespace
