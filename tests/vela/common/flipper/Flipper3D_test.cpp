#include "vela/common/flipper/Flipper3D.h"

#include <gtest/gtest.h>

#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "vela/common/pool/DelayPool.h"

using namespace vela;

namespace {

class FlipTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    DelayPool::allocateDelay(nullptr, 30, 10);
    DelayPool::deallocateDelay();
    card = rt::make<rt::Sprite>();
    front = face(0xFF0000);
    back = face(0x0000FF);
    card->addChild(front);
    card->addChild(back);
    card->setPosition(100, 100);
    runtime->stage().addChild(card);
    flipper = std::dynamic_pointer_cast<Flipper3D>(FlipperBase::getInstance("3d"));
    ASSERT_TRUE(flipper);
    flipper->setup(front, back, {0, 0, 200, 100});
  }
  void TearDown() override {
    FlipperBase::returnInstance(flipper);
    DelayPool::deallocateDelay();
    RuntimeTest::TearDown();
  }
  static std::shared_ptr<rt::Shape> face(std::uint32_t color) {
    auto s = rt::make<rt::Shape>();
    s->graphics().beginFill(color);
    s->graphics().drawRect(0, 0, 200, 100);
    return s;
  }
  std::uint32_t centre() {
    return runtime->stage().snapshot()->getPixel(200, 150);
  }
  std::shared_ptr<rt::Sprite> card;
  std::shared_ptr<rt::Shape> front, back;
  std::shared_ptr<Flipper3D> flipper;
};

TEST_F(FlipTest, AnglesFrameByFrameAndSidesSwap) {
  int calls = 0;
  flipper->play(10, [&] { ++calls; });
  EXPECT_TRUE(flipper->isPlay());
  const double expected[] = {18, 36, 54, 72, 270, 288, 306, 324, 342, 360};
  for (int i = 0; i < 10; ++i) {
    runtime->stepFrame();
    EXPECT_DOUBLE_EQ(flipper->angle(), expected[i]) << "frame " << i + 1;
    bool backShown = i >= 4;
    EXPECT_EQ(front->visible(), !backShown) << "frame " << i + 1;
    EXPECT_EQ(back->visible(), backShown) << "frame " << i + 1;
    EXPECT_EQ(calls, 0);
  }
  runtime->stepFrame();
  EXPECT_EQ(calls, 1);  // in the eleventh frame
  EXPECT_FALSE(flipper->isPlay());
  EXPECT_EQ(centre(), 0x0000FFu);  // the back lies flat at 360 degrees
}

TEST_F(FlipTest, FrontShowsUntilHalfway) {
  EXPECT_EQ(centre(), 0x0000FFu);  // both flat, the back on top
  back->setVisible(false);
  EXPECT_EQ(centre(), 0xFF0000u);
  flipper->play(4, nullptr);
  runtime->stepFrame();  // 45 degrees: the front, narrowed about its centre line
  EXPECT_EQ(centre(), 0xFF0000u);
  EXPECT_EQ(runtime->stage().snapshot()->getPixel(105, 150), 0xFFFFFFu);  // its left edge moved in
  runtime->stepFrame();  // ratio 0.5: the back at 270 degrees, edge-on
  EXPECT_FALSE(front->visible());
  runtime->stepFrames(2);
  EXPECT_EQ(centre(), 0x0000FFu);
}

TEST_F(FlipTest, StopPlayAgainAndPool) {
  int calls = 0;
  flipper->play(3, [&] { ++calls; });
  flipper->play(10, [&] { calls += 100; });  // ignored while running
  runtime->stepFrame();
  flipper->stop();
  runtime->stepFrames(5);
  EXPECT_EQ(calls, 0);
  flipper->play(1, [&] { ++calls; });  // a fresh flip: the stale step does nothing
  runtime->stepFrames(2);
  EXPECT_EQ(calls, 1);
  flipper->play(0, [&] { ++calls; });  // 0 frames: calls back in the next frame
  runtime->stepFrame();
  EXPECT_EQ(calls, 2);
  auto receiver = std::make_shared<int>(0);
  flipper->play(1, receiver, [&] { ++calls; });
  receiver.reset();  // its receiver is gone: no callback
  runtime->stepFrames(3);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(FlipperBase::getInstance("2d"), nullptr);
}

}  // namespace
