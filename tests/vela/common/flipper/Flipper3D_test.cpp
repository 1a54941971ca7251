#include "vela/common/flipper/Flipper3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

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

// A 200x100 card at (300, 200): one frame into a 4-frame flip the front is at 45 degrees,
// turned about its centre line and projected towards the card's centre.
TEST_F(FlipTest, TurnsAboutTheCentreLineTowardsTheCardsCentre) {
  card->setPosition(300, 200);
  back->setVisible(false);
  flipper->play(4, nullptr);
  runtime->stepFrame();
  ASSERT_DOUBLE_EQ(flipper->angle(), 45);
  auto snap = runtime->stage().snapshot();
  // More than half covered by a face (red or blue, on white).
  auto drawn = [&](int x, int y) { return ((snap->getPixel(x, y) >> 8) & 0xFF) < 128; };
  // Rows drawn in column x: first and one past the last.
  auto rows = [&](int x) {
    int top = -1, end = -1;
    for (int y = 0; y < snap->height(); ++y)
      if (drawn(x, y)) { if (top < 0) top = y; end = y + 1; }
    return std::pair{top, end};
  };
  // The centre line stays flat where it was.
  for (int x : {399, 400}) {
    EXPECT_EQ(rows(x), std::pair(200, 300)) << "column " << x;
    EXPECT_GE(snap->getPixel(x, 199), 0xF0F0F0u) << "column " << x;
    EXPECT_EQ(snap->getPixel(x, 250), 0xFF0000u);
  }
  // Side edges: the far (left) edge shorter, the near (right) one taller, both centred on row
  // 250. With focal length 400 and the edges 100 sin 45 away in depth: heights 100 f / (f +- 70.7).
  int left = 0, right = 0;
  for (int x = 0; x < snap->width(); ++x)
    if (drawn(x, 250)) { if (!left) left = x; right = x; }
  const double d = 100 * std::sqrt(0.5), f = 400;
  EXPECT_NEAR(left, 400 - d * f / (f + d), 1.5);
  EXPECT_NEAR(right, 400 + d * f / (f - d), 1.5);
  struct Edge { int x; double height; } edges[] = {{left + 1, 100 * f / (f + d)}, {right - 1, 100 * f / (f - d)}};
  for (auto& e : edges) {
    auto [top, end] = rows(e.x);
    EXPECT_NEAR((top + end) / 2.0, 250, 1) << "column " << e.x;
    EXPECT_NEAR(end - top, e.height, 3) << "column " << e.x;
  }
  // The back, at 315 degrees, the same way about the same line.
  runtime->stepFrames(2);
  ASSERT_DOUBLE_EQ(flipper->angle(), 315);
  snap = runtime->stage().snapshot();
  EXPECT_EQ(rows(400), std::pair(200, 300));
  EXPECT_EQ(snap->getPixel(400, 250), 0x0000FFu);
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
