#include "vela/engine/VLFlipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "rt/display/Renderer.h"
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
  VLBody* slot(int i) const { return box().bodys()[std::size_t(i)].get(); }
  // A page of a full-page box under four small ones.
  static std::string pageOfFourBoxes() {
    std::string boxes;
    for (int i = 0; i < 4; ++i)
      boxes += "<zeto:bgbox id='b" + std::to_string(i) + "' style='-zeto-horizontal-position:" + std::to_string(40 + 130 * i) +
               "px;-zeto-vertical-position:100px;width:100px;height:100px;background-color:#0000ff'/>";
    return "<zeto:page xmlns:zeto='http://c.example/vela/' style='width:600px;height:800px' "
           "data-activity='{\"activity_type\":\"mc\"}'><zeto:bgbox id='fill' "
           "style='width:600px;height:800px;background-color:#00ff00'/>" + boxes + "</zeto:page>";
  }
  // The layers drawn by what `run` does.
  template <class F>
  static std::uint64_t layersDrawnBy(F&& run) {
    const std::uint64_t before = rt::Renderer::work().layers;
    run();
    return rt::Renderer::work().layers - before;
  }
  // The layers drawn in each of the next n frames.
  std::vector<std::uint64_t> layersOfFrames(int n) {
    std::vector<std::uint64_t> drawn;
    for (int f = 0; f < n; ++f) drawn.push_back(layersDrawnBy([&] { rt().stepFrame(); }));
    return drawn;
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

// A turn's layers are drawn over the frames before and after its first tick rather than all in
// the call that asks for it: the call draws the slot left (unless it is kept), the frame
// before the first tick the incoming slot, and the frames after it the elements of its page,
// where they stand once the slide is over, a share of pixels a frame (the full-page box alone,
// then the four small ones). Going back, the incoming slot is the left one.
TEST_F(FlipperTest, ATurnDrawsTheIncomingSlotAndItsElementsInTheFramesAroundItsFirstTick) {
  addSlot(colouredPage("#ff0000"));
  addSlot(pageOfFourBoxes());
  addSlot(pageOfFourBoxes());
  addSlot(colouredPage("#ffff00"));
  box().setCurBody(slot(0));
  settle();
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "back");
    VLBody* incoming = slot(forward ? 1 : 2);
    EXPECT_LE(layersDrawnBy([&] { box().flip(forward); }), 1u) << "the slot left at most";
    ASSERT_TRUE(flipper().isFlip());
    EXPECT_EQ(layersDrawnBy([&] { rt().stepFrame(); }), 1u) << "the incoming slot";
    EXPECT_DOUBLE_EQ(incoming->x(), forward ? 600 : -600) << "before the first tick";
    EXPECT_EQ(layersOfFrames(4), (std::vector<std::uint64_t>{1, 4, 0, 0})) << "its elements";
    EXPECT_NE(incoming->x(), forward ? 600 : -600) << "the slide has begun";
    finishTurn();
    settle();
    ASSERT_EQ(box().curBody(), incoming);
    // The next turn back starts from the last slot, beyond the second page of boxes.
    if (forward) {
      box().gotoPage(4);
      finishTurn();
      settle();
    }
  }
}

// The frames of a turn draw its layers once, whatever else is asked meanwhile: another turn
// asked while it is pending, or a turn that follows a cancelled one before its first frame.
// After an unload, before its first frame or after it, nothing more is drawn and no event of
// the turn follows; the next book turns as a new one.
TEST_F(FlipperTest, OnlyTheTurnRunningDrawsItsLayersAndAnUnloadedOneDrawsNoMore) {
  for (const char* c : {"asked again", "after a cancelled turn"}) {
    SCOPED_TRACE(c);
    addSlot(colouredPage("#ff0000"));
    addSlot(pageOfFourBoxes());
    addSlot(pageOfFourBoxes());
    box().setCurBody(slot(0));
    settle();
    End end;
    if (std::string(c) == "asked again") {
      box().flip(true);
      box().flip(true);
      box().flip(false);
      box().gotoPage(3);
    } else {
      ASSERT_TRUE(flipper().flip(true, slot(0), slot(2), recorder(end)));
      flipper().cancel();
      ASSERT_TRUE(flipper().flip(true, slot(0), slot(1), recorder(end)));
    }
    EXPECT_EQ(layersOfFrames(5), (std::vector<std::uint64_t>{1, 1, 4, 0, 0}));
    if (std::string(c) == "asked again") {
      finishTurn();
      settle();
      EXPECT_EQ(box().curBody(), slot(1));
    } else {
      rt().advance(10 * VLFlipper::TICK_MS);
      EXPECT_EQ(end.calls, 1);
      EXPECT_EQ(end.right, slot(1));
      flipper().cancel();
    }
    vela::Vela::instance().unload();
  }
  for (int framesFirst : {0, 1}) {
    SCOPED_TRACE(framesFirst);
    addSlot(colouredPage("#ff0000"));
    addSlot(pageOfFourBoxes());
    box().setCurBody(slot(0));
    settle();
    box().flip(true);
    rt().stepFrames(framesFirst);
    events.clear();
    vela::Vela::instance().unload();
    EXPECT_EQ(layersOfFrames(20), std::vector<std::uint64_t>(20, 0));
    EXPECT_EQ(events, (std::vector<std::string>{vela::VLViewBox::UNLOAD}));
  }
  addSlot(colouredPage("#ff0000"));
  addSlot(pageOfFourBoxes());
  box().setCurBody(slot(0));
  settle();
  events.clear();
  box().flip(true);
  EXPECT_EQ(layersOfFrames(3), (std::vector<std::uint64_t>{1, 1, 4}));
  finishTurn();
  settle();
  EXPECT_EQ(count(vela::VelaEvent::FLIP_ENDED), 1);
  EXPECT_EQ(box().curBody(), slot(1));
}

}  // namespace
