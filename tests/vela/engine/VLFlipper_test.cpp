#include "vela/engine/VLFlipper.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/vela/engine/BookFixture.h"

using parlo::test::BookTest;
using vela::VLBody;
using vela::VLFlipper;

namespace {

class FlipperTest : public BookTest {
protected:
  struct End {
    int calls = 0;
    bool forward = false;
    VLBody *left = nullptr, *right = nullptr;
  };
  VLFlipper::EndHandler recorder(End& end) {
    return [&end](bool f, VLBody* l, VLBody* r) {
      ++end.calls;
      end.forward = f;
      end.left = l;
      end.right = r;
    };
  }
};

// The moving slot's x after each 24 ms tick: a quarter sine over 10 ticks, from the right
// going forward and from the left going back; the end comes with the last tick only.
TEST_F(FlipperTest, SlidesTickByTickInBothDirections) {
  const double fractions[] = {0.8436, 0.6910, 0.5460, 0.4122, 0.2929, 0.1910, 0.1090, 0.0489, 0.0123, 0};
  const double w = vela::Vela::instance().getBodyRect().width;
  ASSERT_EQ(w, 600);
  addSlots(2);
  VLBody* a = box().bodys()[0].get();
  VLBody* b = box().bodys()[1].get();
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "back");
    a->setCacheAsBitmap(false);
    b->setCacheAsBitmap(true);
    End end;
    ASSERT_TRUE(flipper().flip(forward, a, b, recorder(end)));
    VLBody* moving = forward ? b : a;
    VLBody* still = forward ? a : b;
    EXPECT_DOUBLE_EQ(moving->x(), forward ? w : -w);
    EXPECT_DOUBLE_EQ(still->x(), 0);
    // The moving slot lies over the other one; both draw from cached bitmaps meanwhile.
    EXPECT_EQ(box().getChildIndex(moving), box().getChildIndex(still) + 1);
    EXPECT_TRUE(a->cacheAsBitmap());
    for (int k = 1; k <= 10; ++k) {
      EXPECT_EQ(end.calls, 0) << k;
      rt().advance(VLFlipper::TICK_MS);
      EXPECT_NEAR(moving->x(), (forward ? 1 : -1) * fractions[k - 1] * w, 0.05) << "tick " << k;
      if (!forward) {
        EXPECT_LE(moving->x(), 0) << k;
      }
      EXPECT_DOUBLE_EQ(still->x(), 0);
    }
    ASSERT_EQ(end.calls, 1);
    EXPECT_EQ(end.forward, forward);
    EXPECT_EQ(end.left, a);
    EXPECT_EQ(end.right, b);
    EXPECT_FALSE(a->cacheAsBitmap());  // each slot's caching as it was
    EXPECT_TRUE(b->cacheAsBitmap());
    // Still "flipping" until the view box ends the whole turn; nothing more ticks.
    EXPECT_TRUE(flipper().isFlip());
    rt().advance(10 * VLFlipper::TICK_MS);
    EXPECT_EQ(end.calls, 1);
    flipper().flipEnd();
    EXPECT_FALSE(flipper().isFlip());
  }
}

TEST_F(FlipperTest, RefusesAMissingSlotTheSameSlotTwiceAndASecondSlide) {
  addSlots(3);
  VLBody* a = box().bodys()[0].get();
  VLBody* b = box().bodys()[1].get();
  VLBody* c = box().bodys()[2].get();
  End end;
  const struct {
    VLBody *left, *right;
  } refused[] = {{nullptr, b}, {a, nullptr}, {a, a}, {nullptr, nullptr}};
  for (const auto& r : refused) EXPECT_FALSE(flipper().flip(true, r.left, r.right, recorder(end)));
  EXPECT_FALSE(flipper().isFlip());
  ASSERT_TRUE(flipper().flip(true, a, b, recorder(end)));
  End second;
  EXPECT_FALSE(flipper().flip(false, b, c, recorder(second)));
  rt().advance(10 * VLFlipper::TICK_MS);
  EXPECT_EQ(end.calls, 1);
  EXPECT_EQ(second.calls, 0);
  EXPECT_DOUBLE_EQ(c->x(), 0);
  // After the slide, and before flipEnd, a new slide is refused too.
  EXPECT_FALSE(flipper().flip(true, b, c, recorder(second)));
  flipper().flipEnd();
  EXPECT_TRUE(flipper().flip(true, b, c, recorder(second)));
  rt().advance(10 * VLFlipper::TICK_MS);
  EXPECT_EQ(second.calls, 1);
  flipper().flipEnd();
}

// A slide cancelled half-way ends nothing later, restores the caching and lets a new slide run.
TEST_F(FlipperTest, ACancelledSlideNeverEnds) {
  addSlots(2);
  VLBody* a = box().bodys()[0].get();
  VLBody* b = box().bodys()[1].get();
  b->setCacheAsBitmap(false);
  End end;
  ASSERT_TRUE(flipper().flip(true, a, b, recorder(end)));
  rt().advance(3 * VLFlipper::TICK_MS);
  EXPECT_TRUE(b->cacheAsBitmap());
  flipper().cancel();
  EXPECT_FALSE(flipper().isFlip());
  EXPECT_FALSE(b->cacheAsBitmap());
  const double x = b->x();
  rt().advance(20 * VLFlipper::TICK_MS);
  EXPECT_EQ(end.calls, 0);
  EXPECT_DOUBLE_EQ(b->x(), x);
  EXPECT_TRUE(flipper().flip(false, a, b, recorder(end)));
  rt().advance(10 * VLFlipper::TICK_MS);
  EXPECT_EQ(end.calls, 1);
  flipper().flipEnd();
}

}  // namespace
