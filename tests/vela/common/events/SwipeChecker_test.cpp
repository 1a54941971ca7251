/*
 * Feeds pointer samples to the swipe checker under a test clock and checks how it classifies them.
 * A press starts a new trace, moves add samples to a ring of fixed size, and the result is worked
 * out from what the ring still holds: distance, duration, speed and direction. The clock has to
 * advance between samples, since duration and speed come from their times. Releasing ends the
 * press, so a result is read before it.
 */
#include "vela/common/events/SwipeChecker.h"

#include <gtest/gtest.h>

#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"

using vela::SwipeChecker;
using vela::SwipeResult;

namespace {

class SwipeTest : public parlo::test::RuntimeTest {
protected:
  // Records samples at 16 ms steps (or `step`) from the given x positions (y constant).
  SwipeResult trace(SwipeChecker& c, std::initializer_list<double> xs, double step = 16, double y = 0) {
    bool first = true;
    for (double x : xs) {
      // The press is recorded without advancing the clock, so n positions span n - 1 steps.
      if (first) c.mouseDown(x, y);
      else { runtime->advance(step); c.mouseMove(x, y); }
      first = false;
    }
    return c.getResult();
  }
};

TEST_F(SwipeTest, ClassifiesFromTheRing) {
  SwipeChecker c(4, 600, SwipeChecker::SWIPE_GAP_SMALL);
  SwipeResult r = trace(c, {0, 5, 10, 15});
  EXPECT_EQ(r.dx(), 15);
  EXPECT_EQ(r.dy(), 0);
  EXPECT_EQ(r.duration(), 48);
  // Three steps of 16 ms make 48 ms, and 15 / 48 = 0.3125 px per ms.
  EXPECT_DOUBLE_EQ(r.vx(), 0.3125);
  EXPECT_EQ(r.swipeDir(), int(SwipeResult::SWIPE_RIGHT));

  SwipeChecker quick(4, 600, 5);
  EXPECT_EQ(trace(quick, {0, 5, 10, 15}, 3).swipeDir(), int(SwipeResult::SWIPE_NONE));  // 9 ms
  SwipeChecker slow(4, 600, 5);
  // The trace takes 3 * 200 = 600 ms, as long as the limit, and is no swipe; distance and speed
  // are reported all the same.
  SwipeResult s = trace(slow, {0, 5, 10, 15}, 200);
  EXPECT_EQ(s.swipeDir(), int(SwipeResult::SWIPE_NONE));
  EXPECT_EQ(s.dx(), 15);
  EXPECT_DOUBLE_EQ(s.vx(), 0.025);

  SwipeChecker back(4, 600, 5);
  EXPECT_EQ(trace(back, {0, 10, 5, 15}).dx(), 15);  // one step back is allowed
  SwipeChecker twice(5, 600, 5);
  // The second step back turns the distance to 0, although the ends are 10 apart.
  EXPECT_EQ(trace(twice, {0, 10, 5, 15, 10}).dx(), 0);
}

TEST_F(SwipeTest, DirectionRatio) {
  // A ring of two holds just the press and one move, and each new press starts over, so one
  // checker serves all three cases.
  SwipeChecker a(2, 600, 5);
  a.mouseDown(0, 0);
  runtime->advance(20);
  a.mouseMove(40, 10);
  EXPECT_EQ(a.getResult().swipeDir(), int(SwipeResult::SWIPE_ALL));  // exactly 4:1
  a.mouseDown(0, 0);
  runtime->advance(20);
  a.mouseMove(41, 10);
  EXPECT_EQ(a.getResult().swipeDir(), int(SwipeResult::SWIPE_RIGHT));
  a.mouseDown(0, 0);
  runtime->advance(20);
  a.mouseMove(2, -30);
  // Upwards is negative y, as stage coordinates grow downwards.
  EXPECT_EQ(a.getResult().swipeDir(), int(SwipeResult::SWIPE_UP));
}

TEST_F(SwipeTest, OnlyTheLastSamplesCount) {
  SwipeChecker c(4, 600, 5);
  // A slow drag left, then a flick right: the ring holds the flick.
  c.mouseDown(100, 0);
  runtime->advance(400);
  c.mouseMove(50, 0);
  runtime->advance(16);
  c.mouseMove(60, 0);
  runtime->advance(16);
  c.mouseMove(80, 0);
  runtime->advance(16);
  c.mouseMove(100, 0);
  runtime->advance(16);
  c.mouseMove(130, 0);
  // The index counts all samples and does not wrap. The slot is the index modulo the ring size, so
  // the oldest kept sample is in slot 6 % 4 = 2.
  EXPECT_EQ(c.idx(), 6u);
  SwipeResult r = c.getResult();
  // From 60 to 130; the press at 100 and the move to 50 were overwritten, and the 400 ms wait with
  // them.
  EXPECT_EQ(r.dx(), 70);  // samples 3..6 from slots 2, 3, 0, 1
  EXPECT_EQ(r.duration(), 48);
  EXPECT_EQ(r.swipeDir(), int(SwipeResult::SWIPE_RIGHT));
}

TEST_F(SwipeTest, ClickDragAndState) {
  // Zero for the time or the gap selects the default.
  SwipeChecker c(4, 0, 0);  // 300 ms, 15 px
  c.mouseDown(10, 10);
  // Each axis is measured by itself and 15 px still counts as a click: the diagonal here is over
  // 21 px. A drag needs more than 15 on an axis.
  EXPECT_TRUE(c.isClick(25, 25));
  EXPECT_FALSE(c.isDrag(25, 25));
  EXPECT_TRUE(c.isDrag(25.5, 10));
  runtime->advance(400);
  c.mouseMove(100, 10);
  EXPECT_EQ(c.getResult().swipeDir(), int(SwipeResult::SWIPE_NONE));  // over 300 ms
  EXPECT_EQ(c.getResult().dx(), 90);
  c.mouseUp();
  EXPECT_FALSE(c.isMouseDown());
  EXPECT_EQ(c.downPt(), rt::Point(-1, -1));
  // With no press there is no drag distance, rather than one measured from the (-1, -1) marker.
  EXPECT_EQ(c.getDragDiff(5, 5), rt::Point(0, 0));

  SwipeChecker press(4, 600, 5);
  press.mouseDown(3, 3);
  // A single sample has no duration, and the speed is then 0 instead of a division by zero.
  SwipeResult r = press.getResult();
  EXPECT_EQ(r.dx(), 0);
  EXPECT_EQ(r.vx(), 0);
  EXPECT_EQ(r.duration(), 0);
}

TEST_F(SwipeTest, RingSizesAndCopy) {
  SwipeChecker zero(0, 600, 5);  // taken as a ring of one: recording is safe, never a swipe
  zero.mouseDown(0, 0);
  runtime->advance(20);
  zero.mouseMove(50, 0);
  EXPECT_EQ(zero.pts().size(), 1u);
  EXPECT_EQ(zero.getResult().swipeDir(), int(SwipeResult::SWIPE_NONE));

  SwipeChecker big(6, 600, 5), small(2, 600, 5);
  big.mouseDown(1, 1);
  big.mouseMove(2, 2);
  big.mouseMove(3, 3);
  small.copy(big);  // the longer ring: as many samples as fit
  EXPECT_EQ(small.idx(), 3u);
  // Slots are copied from the front, so slot 1 holds the second sample.
  EXPECT_EQ(small.pts()[1].x, 2);
  big.copy(small);
  EXPECT_EQ(big.pts()[0].x, 1);
}

TEST_F(SwipeTest, SwipeFromAPointerTraceOnTheStage) {
  SwipeChecker c(4, 600, SwipeChecker::SWIPE_GAP_SMALL);
  rt::Stage& stage = runtime->stage();
  auto page = rt::make<rt::Sprite>();  // content under the pointer; the stage listens in capture
  page->graphics().beginFill(0xFFFFFF);
  page->graphics().drawRect(0, 0, 1024, 768);
  stage.addChild(page);
  stage.addEventListener(rt::MouseEvent::MOUSE_DOWN, [&](rt::Event& e) {
    auto& m = static_cast<rt::MouseEvent&>(e);
    c.mouseDown(m.stageX, m.stageY);
  }, true).release();
  stage.addEventListener(rt::MouseEvent::MOUSE_MOVE, [&](rt::Event& e) {
    auto& m = static_cast<rt::MouseEvent&>(e);
    if (c.isMouseDown()) c.mouseMove(m.stageX, m.stageY);
  }, true).release();
  // No direction is expected to be -1, so a release listener that never ran fails the final check.
  std::int32_t dir = -1;
  stage.addEventListener(rt::MouseEvent::MOUSE_UP, [&](rt::Event& e) {
    auto& m = static_cast<rt::MouseEvent&>(e);
    // The release position is the last sample and has to be in the ring before the result is read.
    c.mouseMove(m.stageX, m.stageY);
    dir = c.getResult().swipeDir();
    c.mouseUp();
  }, true).release();
  stage.pointerDown(300, 200);
  for (double y : {190.0, 160.0, 120.0}) {
    // A frame between moves gives the samples different times.
    runtime->stepFrame();
    stage.pointerMove(302, y);
  }
  runtime->stepFrame();
  stage.pointerUp(303, 80);
  // Over the whole gesture x changes by at most 3 while y falls by 120, far beyond the 4:1 ratio.
  EXPECT_EQ(dir, int(SwipeResult::SWIPE_UP));
}

}  // namespace
