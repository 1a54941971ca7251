// What a stage draws above one of its objects: the later siblings of the object and of its
// ancestors, through their ancestors' transforms and alphas, drawn as the stage draws them.
#include "rt/display/StackedAbove.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>

#include "rt/display/BitmapData.h"
#include "rt/display/NativeLayer.h"
#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"

namespace {

// Builds a small stage tree around a holder object, asks StackedAbove which objects lie above it,
// then renders those layers to a bitmap and samples one pixel per case. Each box sits in its own
// spot, so a sampled colour tells whether that one box was drawn. The order of the addChild calls
// sets the stacking, and the same tree is reused at the end with the holder detached.
class StackedAboveTest : public parlo::test::RuntimeTest {
protected:
  // The position goes into the drawn rectangle, not into the sprite's own x and y, so any offset
  // seen in the output comes from an ancestor.
  static std::shared_ptr<rt::Sprite> box(double x, double y, std::uint32_t colour) {
    auto s = rt::make<rt::Sprite>();
    s->graphics().beginFill(colour, 1);
    s->graphics().drawRect(x, y, 10, 10);
    s->graphics().endFill();
    return s;
  }
  // What the layers above holder draw on white, at the stage's size.
  rt::BitmapDataPtr drawn(const rt::StackedAbove& above) {
    auto bmp = std::make_shared<rt::BitmapData>(rt().stage().stageWidth(), rt().stage().stageHeight(), false);
    cairo_t* cr = cairo_create(bmp->surface());
    above.draw(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(bmp->surface());
    return bmp;
  }
};

// Compares the three low bytes and ignores the top one. The slack of 6 per channel absorbs
// blending round-off: 0x7F7FFF passes for 0x8080FF.
bool near(std::uint32_t c, std::uint32_t want) {
  for (int s : {0, 8, 16})
    if (std::abs(int((c >> s) & 0xFF) - int((want >> s) & 0xFF)) > 6) return false;
  return true;
}

TEST_F(StackedAboveTest, LaterSiblingsOfTheObjectAndItsAncestorsAreDrawnThroughTheirParents) {
  rt::Stage& stage = rt().stage();
  auto below = box(0, 0, 0xFF0000);
  auto group = rt::make<rt::Sprite>();
  // Moves inGroup's local x range 0..10 to 10..20 on the stage, so the sample at x = 15 finds it
  // only if the group's transform is applied.
  group->setX(10);
  group->setAlpha(0.5);
  auto holder = box(0, 40, 0x00FF00);
  auto inGroup = box(0, 20, 0x0000FF);
  auto hidden = rt::make<rt::Sprite>();
  hidden->setVisible(false);
  auto inHidden = box(70, 70, 0x00FF00);
  auto after = box(50, 50, 0x000000);
  group->addChild(holder);
  group->addChild(inGroup);
  hidden->addChild(inHidden);
  stage.addChild(below);
  stage.addChild(group);
  stage.addChild(hidden);
  stage.addChild(after);
  auto toast = box(90, 0, 0x000000);
  rt::NativeLayer::of(stage)->addChild(toast);

  const rt::StackedAbove above(stage, holder.get());
  EXPECT_TRUE(above.holds(inGroup.get()));
  EXPECT_TRUE(above.holds(after.get()));
  EXPECT_TRUE(above.holds(toast.get()));
  // The group is an ancestor of the holder, so it isn't above it as a whole; only its later
  // children are.
  for (const rt::DisplayObject* o : {holder.get(), below.get(), group.get(), inHidden.get()})
    EXPECT_FALSE(above.holds(o)) << o->name();

  auto bmp = drawn(above);
  struct Spot {
    int x, y;
    std::uint32_t colour;
    const char* what;
  } spots[] = {{5, 5, 0xFFFFFF, "under the holder"},
               {15, 45, 0xFFFFFF, "the holder itself"},
               {15, 25, 0x8080FF, "after it in its group, at the group's place and half alpha"},
               {75, 75, 0xFFFFFF, "in a hidden group"},
               {55, 55, 0x000000, "after its group"},
               {95, 5, 0x000000, "the native layer"}};
  for (const Spot& s : spots)
    EXPECT_TRUE(near(bmp->getPixel(s.x, s.y), s.colour)) << s.what << ": " << std::hex << bmp->getPixel(s.x, s.y);

  // Off the stage, or with no holder, only the native layer lies above.
  group->removeChild(holder.get());
  // The local shared_ptr keeps the holder alive after its removal. The const pointer type matches
  // the cast nullptr, as the braced list needs a single element type.
  const rt::DisplayObject* offStage = holder.get();
  for (const rt::DisplayObject* h : {offStage, static_cast<const rt::DisplayObject*>(nullptr)}) {
    const rt::StackedAbove top(stage, h);
    // ASSERT rather than EXPECT, because front() on an empty list is undefined.
    ASSERT_EQ(top.layers().size(), 1u);
    EXPECT_EQ(top.layers().front().object, rt::NativeLayer::find(stage));
  }
}

}  // namespace
