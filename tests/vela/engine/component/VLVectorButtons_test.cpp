// The small hosted components: their natural sizes, look switching and release.
#include "vela/engine/component/VLVectorButtons.h"

#include <gtest/gtest.h>

#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace vela;

// A filled rectangle in one plain colour, so that a single snapshot pixel tells which look is
// showing.
std::shared_ptr<rt::Shape> box(double w, double h, std::uint32_t rgb) {
  auto s = rt::make<rt::Shape>();
  s->graphics().beginFill(rgb, 1);
  s->graphics().drawRect(0, 0, w, h);
  s->graphics().endFill();
  return s;
}

class VectorButtons : public parlo::test::RuntimeTest {};

TEST_F(VectorButtons, DualButtonSwitchesByEnablingAndMeasuresBothButtons) {
  // The third shape is the disabled look. Both buttons share its grey but differ in their normal
  // colour and in height, so the pixels and the measured height can be told apart.
  auto play = ButtonObj::make(box(20, 10, 0xFF0000), nullptr, box(20, 10, 0x808080));
  auto stop = ButtonObj::make(box(20, 12, 0x0000FF), nullptr, box(20, 12, 0x808080));
  auto d = rt::make<VLDualButton>(play, stop);
  EXPECT_TRUE(d->isLoaded());
  // 2.5 times the play width of 20 gives 50; the height is that of the taller button, 12 against
  // 10.
  EXPECT_DOUBLE_EQ(d->width_org(), 50);  // 2.5 play buttons
  EXPECT_DOUBLE_EQ(d->height_org(), 12);
  EXPECT_FALSE(d->on());
  // The state shows in which button is enabled: off means play can be pressed, on means it cannot.
  EXPECT_TRUE(play->enable());
  d->setOn(true);
  EXPECT_TRUE(d->on());
  EXPECT_FALSE(play->enable());
  d->setOn(false);
  EXPECT_FALSE(d->on());
  rt().stage().addChild(d);
  auto snap = rt().stage().snapshot();
  EXPECT_EQ(snap->getPixel(10, 5), 0xFF0000u);  // play enabled
  EXPECT_EQ(snap->getPixel(40, 5), 0x808080u);  // stop shows its disabled look
  d->destory();
  // Releasing twice must do no harm, and the same is checked for the other components below.
  d->destory();
  EXPECT_FALSE(d->on());
  d->setOn(true);  // released: ignored
  EXPECT_EQ(d->numChildren(), 0);
}

TEST_F(VectorButtons, SkinButtonShowsItsOnLookOnlyWhilePressedOver) {
  auto skin = rt::make<rt::Sprite>();
  auto off = box(30, 30, 0x00FF00), on = box(30, 30, 0x0000FF);
  skin->addChild(off);
  skin->addChild(on);
  // Doubled, the skin covers 60 x 60 on the stage, while its natural width must still read 30.
  skin->setScaleX(2);
  VLVectorBtn b(skin, off, on);
  EXPECT_DOUBLE_EQ(b.width_org(), 30);  // measured unscaled
  rt().stage().addChild(skin);
  auto& stage = rt().stage();
  EXPECT_EQ(stage.snapshot()->getPixel(15, 15), 0x00FF00u);
  stage.pointerDown(15, 15);
  EXPECT_EQ(stage.snapshot()->getPixel(15, 15), 0x0000FFu);
  stage.pointerMove(200, 200);  // dragged off: off look without a release
  EXPECT_EQ(stage.snapshot()->getPixel(15, 15), 0x00FF00u);
  stage.pointerUp(200, 200);
  b.destory();
  b.destory();
  EXPECT_EQ(b.disp(), nullptr);
  // Release also takes the skin off the stage, although the test and not the button put it there.
  EXPECT_EQ(skin->parent(), nullptr);
}

TEST_F(VectorButtons, IconPairAndWrappedObjectsAndToggleButtons) {
  auto off = box(16, 8, 0x00FF00), on = box(16, 8, 0xFF0000);
  auto icons = rt::make<VLVectorIconOnOff>(off, on);
  rt().stage().addChild(icons);
  EXPECT_DOUBLE_EQ(icons->width_org(), 16);
  EXPECT_EQ(rt().stage().snapshot()->getPixel(8, 4), 0x00FF00u);
  icons->setOn(false);  // the current value: no change
  // Both icons stay in the container and are switched by alpha alone, so exactly one of them is at
  // 1.
  EXPECT_EQ(off->alpha(), 1);
  EXPECT_EQ(on->alpha(), 0);
  icons->setOn(true);
  EXPECT_EQ(rt().stage().snapshot()->getPixel(8, 4), 0xFF0000u);
  icons->destory();
  icons->destory();
  EXPECT_EQ(icons->parent(), &rt().stage());  // the host removes the empty container
  EXPECT_EQ(icons->numChildren(), 0);

  auto wrapped = box(10, 20, 0);
  // The scale of 3 must not count: the height reads 20, not 60.
  wrapped->setScaleY(3);
  VLComponentInfo info(wrapped);
  EXPECT_DOUBLE_EQ(info.height_org(), 20);
  info.destory();
  info.destory();
  // After release the sizes are not a number. NaN equals nothing, itself included, so it has to be
  // tested with isnan.
  EXPECT_TRUE(std::isnan(info.width_org()));

  auto t = rt::make<VLVectorToggleButton>(ButtonObj::make(box(20, 10, 0x00FF00)), ButtonObj::make(box(24, 8, 0xFF0000)));
  // Width and height are each the larger of the two buttons: 24 comes from the second, 10 from the
  // first.
  EXPECT_DOUBLE_EQ(t->width_org(), 24);
  EXPECT_DOUBLE_EQ(t->height_org(), 10);
  EXPECT_FALSE(t->on());
  t->setOn(true);
  EXPECT_TRUE(t->on());
  t->destory();
  // It was on before the release; a released toggle reads as off.
  EXPECT_FALSE(t->on());
}

}  // namespace
