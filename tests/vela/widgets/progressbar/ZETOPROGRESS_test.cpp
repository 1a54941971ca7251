#include "vela/widgets/progressbar/ZETOPROGRESS.h"

#include <gtest/gtest.h>

#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"

using vela::ZETOPROGRESS;

namespace {

class ProgressTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    bar = rt::make<ZETOPROGRESS>();
    bar->setPosition(20, 20);
    runtime->stage().addChild(bar);
  }
  // The track: a translucent grey, darker at the top edge than at the bottom.
  static bool grey(std::uint32_t c) {
    int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    return std::abs(r - g) < 8 && std::abs(g - b) < 8 && r < 0xD0;
  }
  static int level(std::uint32_t c) { return (c >> 8) & 255; }
  static bool cyan(std::uint32_t c) {
    int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    return g > r + 80 && b > r + 80;
  }
  std::shared_ptr<ZETOPROGRESS> bar;
};

TEST_F(ProgressTest, SnapshotShowsTheBarOverTheTrack) {
  bar->setWidth(400, 16);
  bar->setProgressBar(50);
  auto snap = runtime->stage().snapshot();
  const int y = 20 + 5;  // upper half of the 16-pixel line
  EXPECT_TRUE(cyan(snap->getPixel(20 + 100, y))) << std::hex << snap->getPixel(120, y);
  EXPECT_TRUE(cyan(snap->getPixel(20 + 190, y))) << std::hex << snap->getPixel(210, y);
  // The track beyond the bar's end, shaded across its thickness.
  EXPECT_TRUE(grey(snap->getPixel(20 + 300, 20 + 8))) << std::hex << snap->getPixel(320, 28);
  EXPECT_TRUE(grey(snap->getPixel(20 + 390, 20 + 8))) << std::hex << snap->getPixel(410, 28);
  EXPECT_LT(level(snap->getPixel(20 + 300, 20 + 4)), level(snap->getPixel(20 + 300, 20 + 12)));
  EXPECT_EQ(snap->getPixel(20 + 420, y), 0xFFFFFFu);  // past the track's end
  EXPECT_EQ(snap->getPixel(20 + 100, 20 + 30), 0xFFFFFFu);  // below its thickness
}

TEST_F(ProgressTest, LimitsAndTheZeroDot) {
  bar->setWidth(50, 4);  // becomes 100 long, 8 thick
  bar->setProgressBar(-5);
  EXPECT_EQ(bar->current(), 0);
  rt::Rectangle b = bar->bar().getBounds(bar.get());
  EXPECT_NEAR(b.width, 8 + 1, 0.5);  // a round dot at 0 %
  EXPECT_NEAR(bar->getBounds(bar.get()).width, 100, 1.5);
  auto snap = runtime->stage().snapshot();
  EXPECT_TRUE(cyan(snap->getPixel(24, 22)));
}

TEST_F(ProgressTest, PulseUntilFull) {
  bar->setProgressBar(30);  // before any size: only stored
  bar->setWidth(300, 8, true);
  runtime->stepFrames(5);
  EXPECT_NEAR(bar->bar().alpha(), std::abs(std::sin(0.5)) / 3 + 0.66, 1e-6);
  EXPECT_TRUE(bar->pulsing());
  bar->setProgressBar(150);
  EXPECT_EQ(bar->current(), 100);
  EXPECT_FALSE(bar->pulsing());
  EXPECT_EQ(bar->bar().alpha(), 1);
  runtime->stepFrames(3);
  EXPECT_EQ(bar->bar().alpha(), 1);
}

}  // namespace
