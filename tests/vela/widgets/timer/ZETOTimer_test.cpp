#include "vela/widgets/timer/ZETOTimer.h"

#include <gtest/gtest.h>

#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"

using vela::ZETOTimer;

namespace {

class BarTimerTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    timer = rt::make<ZETOTimer>();
    runtime->stage().addChild(timer);
  }
  static int r(std::uint32_t c) { return (c >> 16) & 255; }
  static int g(std::uint32_t c) { return (c >> 8) & 255; }
  static bool green(std::uint32_t c) { return g(c) > r(c) + 40; }
  static bool grey(std::uint32_t c) { return std::abs(r(c) - g(c)) < 20 && r(c) > 150 && r(c) < 235; }
  std::shared_ptr<ZETOTimer> timer;
};

TEST_F(BarTimerTest, SlidesAndTintsOnceFromFiveSixths) {
  ASSERT_TRUE(parlo::test::settleMedia(*runtime));
  ASSERT_DOUBLE_EQ(timer->barLength(), 200);
  timer->init(60);
  timer->current(30);
  EXPECT_DOUBLE_EQ(timer->barX(), -100);
  timer->current(49);
  EXPECT_FALSE(timer->isOver());
  EXPECT_TRUE(timer->barTint().isIdentity());
  timer->current(50);
  EXPECT_TRUE(timer->isOver());
  EXPECT_EQ(timer->barTint().redOffset, 74);
  EXPECT_EQ(timer->barTint().greenMultiplier, 0.7);
  timer->current(200);  // capped
  EXPECT_DOUBLE_EQ(timer->barX(), -200);
  EXPECT_EQ(timer->cur(), 60);

  timer->init(60);  // back and untinted
  EXPECT_DOUBLE_EQ(timer->barX(), 0);
  EXPECT_FALSE(timer->isOver());
  EXPECT_TRUE(timer->barTint().isIdentity());
  timer->go_timer();  // shown run out and tinted
  EXPECT_DOUBLE_EQ(timer->barX(), -200);
  EXPECT_TRUE(timer->isOver());

  timer->init(0);  // counting up: only stored
  timer->current(10);
  EXPECT_EQ(timer->cur(), 10);
  EXPECT_DOUBLE_EQ(timer->barX(), 0);
}

TEST_F(BarTimerTest, PositionBeforeTheArtworkLoadsIsKept) {
  timer->init(60);
  timer->current(15);  // the bar's length is not known yet
  ASSERT_TRUE(parlo::test::settleMedia(*runtime));
  EXPECT_DOUBLE_EQ(timer->barX(), -50);
}

TEST_F(BarTimerTest, SnapshotShowsTheBarSlidingAndTheTint) {
  ASSERT_TRUE(parlo::test::settleMedia(*runtime));
  timer->init(60);
  timer->current(0);
  auto snap = runtime->stage().snapshot();
  const int y = 8 + 9;
  EXPECT_TRUE(green(snap->getPixel(36 + 50, y))) << std::hex << snap->getPixel(36 + 50, y);
  EXPECT_TRUE(green(snap->getPixel(36 + 180, y))) << std::hex << snap->getPixel(36 + 180, y);

  timer->current(30);  // half gone: the window's right half shows the frame
  snap = runtime->stage().snapshot();
  EXPECT_TRUE(green(snap->getPixel(36 + 50, y)));
  EXPECT_TRUE(grey(snap->getPixel(36 + 180, y))) << std::hex << snap->getPixel(36 + 180, y);
  EXPECT_EQ(snap->getPixel(20, 60), 0xFFFFFFu);  // nothing slides out of the window

  timer->current(50);  // the warning tint: red up, green down
  snap = runtime->stage().snapshot();
  const std::uint32_t c = snap->getPixel(36 + 10, y);
  EXPECT_GT(r(c), g(c)) << std::hex << c;
  const std::uint32_t icon = snap->getPixel(15 - 10, 17);  // the icon's green ring is tinted too
  EXPECT_GE(r(icon), g(icon)) << std::hex << icon;
}

TEST_F(BarTimerTest, BarKeepsRoundEndsWhileSliding) {
  ASSERT_TRUE(parlo::test::settleMedia(*runtime));
  timer->init(60);
  // The window is 200 x 14 at (36, 8): its corners lie outside the round ends.
  for (int elapsed : {0, 15, 30, 45}) {
    timer->current(elapsed);
    auto snap = runtime->stage().snapshot();
    EXPECT_TRUE(green(snap->getPixel(36 + 2, 8 + 7))) << elapsed << " " << std::hex << snap->getPixel(38, 15);
    for (int y : {8, 8 + 13})
      EXPECT_FALSE(green(snap->getPixel(36 + 1, y))) << elapsed << " " << y << " " << std::hex
                                                     << snap->getPixel(37, y);
    const int end = 36 + 200 - 200 * elapsed / 60;  // the bar's own round right end
    EXPECT_TRUE(green(snap->getPixel(end - 3, 8 + 7))) << elapsed;
    EXPECT_FALSE(green(snap->getPixel(end - 1, 8))) << elapsed;
  }
}

}  // namespace

namespace {

// The warning tint's alpha offset (+37) also paints the empty pixels of the tinted object's
// layer, so the bar timer's icon shows a faint square behind it once tinted. A colour
// transform should change drawn pixels only. Kept disabled until the renderer does so.
class TintRenderTest : public parlo::test::RuntimeTest {};

TEST_F(TintRenderTest, AlphaOffsetLeavesEmptyPixelsEmpty) {
  auto disc = rt::make<rt::Shape>();
  disc->graphics().beginFill(0x00FF00);
  disc->graphics().drawCircle(20, 20, 20);
  disc->setColorTransform(ZETOTimer::warningTint());
  runtime->stage().addChild(disc);
  auto snap = runtime->stage().snapshot();
  EXPECT_EQ(snap->getPixel(1, 1), 0xFFFFFFu) << std::hex << snap->getPixel(1, 1);  // outside the disc
  EXPECT_NE(snap->getPixel(20, 20), 0xFFFFFFu);
}

}  // namespace
