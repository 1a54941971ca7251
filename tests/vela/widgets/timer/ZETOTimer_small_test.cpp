/*
 * Tests the small round clock by its digits, its hand angle and the pixels it draws. Every test
 * starts from a fixture that places one clock at the stage's origin and waits for its artwork, so
 * pixel positions on the stage are also positions on the clock. init() sets the duration and
 * current() the elapsed time, while go_timer() and go_reset() switch between the dial and the
 * reset button. The two tables run the same steps in seconds and in milliseconds.
 */
#include "vela/widgets/timer/ZETOTimer_small.h"

#include <gtest/gtest.h>

#include <cmath>

#include "rt/device/HeadlessDevice.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetFonts.h"

using vela::ZETOTimer_small;

namespace {

class ClockTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    parlo::test::registerWidgetFonts();
    device = rt::HeadlessDevice::install(*runtime);
    clock = rt::make<ZETOTimer_small>();
    runtime->stage().addChild(clock);
    // Snapshots taken before the artwork has loaded would not show the dial, so a failure here
    // ends the set-up.
    ASSERT_TRUE(parlo::test::settleMedia(*runtime));  // the artwork
  }
  // The hand's direction as a whole angle 0..359 (the display normalises rotations).
  int hand() const { return (static_cast<int>(std::lround(clock->handRotation())) % 360 + 360) % 360; }
  // The colour tests take 0xRRGGBB and use wide limits, so blended edge pixels and small shade
  // differences still pass.
  static bool red(std::uint32_t c) { return ((c >> 16) & 255) > 180 && ((c >> 8) & 255) < 110 && (c & 255) < 110; }
  static bool dark(std::uint32_t c) { return ((c >> 16) & 255) < 90 && ((c >> 8) & 255) < 90 && (c & 255) < 110; }
  static bool blue(std::uint32_t c) { return (c & 255) > 150 && ((c >> 16) & 255) < 90; }
  std::shared_ptr<rt::HeadlessDevice> device;
  std::shared_ptr<ZETOTimer_small> clock;
};

TEST_F(ClockTest, CountsDownAndUpInSeconds) {
  struct Case { int duration; int elapsed; const char* digits; int hand; };
  // With a duration the hand shows the elapsed share of one turn: 30 of 90 is 120 degrees. With
  // duration 0 the clock counts up at one turn a minute: 65 gives 390, which is 30, and -4 gives
  // -24, which is 336, while the digits stop at 00:00.
  const Case cases[] = {
      {90, 0, "01:30", 0},   {90, 30, "01:00", 120}, {90, 45, "00:45", 180},
      {90, 90, "00:00", 0},  {90, 200, "00:00", 0},  // capped: a full turn
      {0, 59, "00:59", 354}, {0, 60, "01:00", 0},    {0, 65, "01:05", 30},
      {0, 3600, "60:00", 0}, {0, -4, "00:00", 336},
  };
  for (const Case& c : cases) {
    clock->init(c.duration);
    clock->current(c.elapsed);
    EXPECT_EQ(clock->digits(), c.digits) << c.duration << " " << c.elapsed;
    EXPECT_EQ(hand(), c.hand) << c.duration << " " << c.elapsed;
  }
  clock->init(90);
  EXPECT_EQ(clock->digits(), "01:30");  // init shows the duration
  EXPECT_EQ(ZETOTimer_small::timeText(65), "01:05");
  EXPECT_EQ(ZETOTimer_small::timeText(-1), "00:00");
}

TEST_F(ClockTest, MillisecondModeShowsWholeSeconds) {
  clock->setMilliseconds(true);
  struct Case { int duration; int elapsed; const char* digits; int hand; };
  // Counting down rounds up to the next second: 89001 of 90000 leaves 999 ms and shows 00:01.
  // Counting up rounds down: 59999 shows 00:59. Its angle is 359.994, and the expected 359 needs
  // the clock to cut the fraction, since hand() alone would round it to 360 and return 0.
  const Case cases[] = {
      {90000, 0, "01:30", 0},      {90000, 500, "01:30", 2},     {90000, 30000, "01:00", 120},
      {90000, 89001, "00:01", 356}, {90000, 90000, "00:00", 0},  {0, 59999, "00:59", 359},
      {0, 60000, "01:00", 0},      {0, 30000, "00:30", 180},
  };
  for (const Case& c : cases) {
    clock->init(c.duration);
    // 1500:00 is what 90000 would give if read as seconds (90000 / 60), so this catches an init()
    // that ignores the mode.
    EXPECT_NE(clock->digits(), "1500:00");
    clock->current(c.elapsed);
    EXPECT_EQ(clock->digits(), c.digits) << c.duration << " " << c.elapsed;
    EXPECT_EQ(hand(), c.hand) << c.duration << " " << c.elapsed;
  }
  clock->init(90000);
  EXPECT_EQ(clock->digits(), "01:30");
}

TEST_F(ClockTest, SnapshotShowsHandPlateAndResetButton) {
  clock->init(90);
  clock->go_timer();  // run out: the hand stands up
  clock->current(0);
  auto snap = runtime->stage().snapshot();
  // The two points share a column, one above and one below the hand's pivot, so exactly one of
  // them is red when the hand stands upright or hangs down.
  EXPECT_TRUE(red(snap->getPixel(50, 25))) << std::hex << snap->getPixel(50, 25);  // the hand points up
  EXPECT_FALSE(red(snap->getPixel(50, 57)));
  EXPECT_TRUE(dark(snap->getPixel(27, 70))) << std::hex << snap->getPixel(27, 70);  // the plate
  int bright = 0;  // the digits are light on the plate
  // Counting light pixels in a 40 by 16 window keeps the check independent of the exact shape of
  // the glyphs.
  for (int y = 62; y < 78; ++y)
    for (int x = 30; x < 70; ++x)
      if ((snap->getPixel(x, y) & 0xFF) > 200) ++bright;
  EXPECT_GT(bright, 10);

  clock->current(45);  // half the duration: the hand points down
  snap = runtime->stage().snapshot();
  EXPECT_FALSE(red(snap->getPixel(50, 25)));
  EXPECT_TRUE(red(snap->getPixel(50, 57))) << std::hex << snap->getPixel(50, 57);

  clock->go_reset();  // the button covers the dial, the plate is gone
  snap = runtime->stage().snapshot();
  EXPECT_TRUE(blue(snap->getPixel(50, 75))) << std::hex << snap->getPixel(50, 75);
  EXPECT_TRUE(blue(snap->getPixel(27, 62))) << std::hex << snap->getPixel(27, 62);
}

TEST_F(ClockTest, ResetButtonHidesTheHandAtEveryAngle) {
  auto redPixels = [&] {
    auto snap = runtime->stage().snapshot();
    int n = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        if (red(snap->getPixel(x, y))) ++n;
    return n;
  };
  clock->init(60);
  // With 60 as the duration these give 0, 48, 90, 138, 180, 270 and 312 degrees, so the hand is
  // tried along the axes and at slants between them.
  for (int elapsed : {0, 8, 15, 23, 30, 45, 52}) {
    clock->go_timer();
    clock->current(elapsed);
    // Shows first that the hand is visible at this angle; otherwise the zero counts below would
    // prove nothing.
    ASSERT_GT(redPixels(), 40) << elapsed;  // the hand shows on the dial
    clock->go_reset();
    EXPECT_EQ(redPixels(), 0) << "released, hand at " << clock->handRotation();
    runtime->stage().pointerDown(50, 50);
    ASSERT_TRUE(clock->pressedLook());
    EXPECT_EQ(redPixels(), 0) << "pressed, hand at " << clock->handRotation();
    runtime->stage().pointerUp(50, 50);
  }
}

TEST_F(ClockTest, ResetButtonLooks) {
  clock->go_reset();
  EXPECT_TRUE(clock->resetShown());
  EXPECT_FALSE(clock->pressedLook());
  rt::Stage& stage = runtime->stage();
  stage.pointerDown(50, 50);
  EXPECT_TRUE(clock->pressedLook());
  stage.pointerUp(50, 50);
  EXPECT_FALSE(clock->pressedLook());
  stage.pointerDown(50, 50);
  stage.pointerMove(300, 300);  // leaving the button shows the released look
  EXPECT_FALSE(clock->pressedLook());
  stage.pointerUp(300, 300);

  clock->go_timer();
  EXPECT_FALSE(clock->resetShown());
}

TEST_F(ClockTest, WithoutCursorsLeavingKeepsThePressedLook) {
  // Switched off before the second clock is made, so that clock is built without cursor support,
  // unlike the fixture's. It sits at x 200, which makes (250, 50) the same spot as (50, 50) on the
  // first.
  device->setCursorsSupported(false);
  auto phone = rt::make<ZETOTimer_small>();
  phone->setX(200);
  runtime->stage().addChild(phone);
  ASSERT_TRUE(parlo::test::settleMedia(*runtime));
  phone->go_reset();
  rt::Stage& stage = runtime->stage();
  stage.pointerDown(250, 50);
  EXPECT_TRUE(phone->pressedLook());
  stage.pointerMove(600, 600);
  EXPECT_TRUE(phone->pressedLook());
  stage.pointerUp(600, 600);
}

}  // namespace
