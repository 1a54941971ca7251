/*
 * Checks which of a button's looks is showing for each mix of flags and pointer position, and that
 * unloading empties a display tree. The looks are squares told apart by name, all kept as
 * children, and the one with alpha 1 counts as shown. Hover and press come from moving and
 * pressing the pointer on the stage, while enabled and on are set directly. Where the kind of
 * device matters it is installed before the button is made, since a touch device leaves the over
 * looks out.
 */
#include "vela/widgets/mplayer/ButtonObj.h"

#include <gtest/gtest.h>

#include "rt/device/HeadlessDevice.h"
#include "rt/display/Bitmap.h"
#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
#include "rt/text/TextField.h"
#include "tests/support/TestSupport.h"
#include "vela/widgets/mplayer/MPRUtil.h"

using namespace vela;

namespace {

// The name is what shown() reports. The filled 40 by 40 square gives the pointer something to hit
// at (20, 20).
rt::SpritePtr lookNamed(const std::string& name) {
  auto s = rt::make<rt::Sprite>();
  s->setName(name);
  s->graphics().beginFill(0x808080);
  s->graphics().drawRect(0, 0, 40, 40);
  s->graphics().endFill();
  return s;
}

class ButtonObjTest : public parlo::test::RuntimeTest {
protected:
  // Hover and touch exclude each other here: a device is either a mouse or a touch screen.
  void useDevice(bool hover) {
    rt::DeviceProfile p;
    p.hoverPointer = hover;
    p.touch = !hover;
    device = rt::HeadlessDevice::install(rt(), p);
  }
  // A button with the looks named in `looks` (of "up over dis down downover").
  ButtonObjPtr make(const std::string& looks, bool toggle) {
    // The spaces around both strings make this a whole-word search: in "dis downover" the word
    // "down" is not found, because no space follows it.
    auto has = [&](const char* n) { return (" " + looks + " ").find(std::string(" ") + n + " ") != std::string::npos; };
    return ButtonObj::make(lookNamed("up"), has("over") ? lookNamed("over") : nullptr,
                           has("dis") ? lookNamed("dis") : nullptr, has("down") ? lookNamed("down") : nullptr,
                           has("downover") ? lookNamed("downover") : nullptr, toggle);
  }
  // Looks that are not showing stay in the tree at another alpha. If none or several have alpha 1,
  // the result is a text such as "(2 shown)", which matches no look's name and so fails the
  // comparison with a readable message.
  static std::string shown(const ButtonObj& b) {
    int visible = 0;
    std::string name;
    for (const auto& c : b.children())
      if (c->alpha() == 1) {
        ++visible;
        name = c->name();
      }
    return visible == 1 ? name : "(" + std::to_string(visible) + " shown)";
  }
  std::shared_ptr<rt::HeadlessDevice> device;
};

TEST_F(ButtonObjTest, LookFollowsEnabledOnPressedAndHover) {
  useDevice(true);
  struct Case {
    const char* looks;
    bool toggle, enabled, on;
    const char* pointer;  // "" none, "over", "down"
    const char* want;
  };
  // The rows also fix what stands in for a look that was not supplied. Down-over falls back to
  // down; a pressed plain button without a down look goes to over, then up; a disabled one without
  // its look goes to over, then up. So "dis" alone, pressed, gives "up".
  const Case cases[] = {
      {"over dis down downover", true, true, true, "", "down"},
      {"over dis down downover", true, true, true, "over", "downover"},
      {"over dis down downover", true, true, true, "down", "downover"},
      {"over dis down", true, true, true, "over", "down"},
      {"over dis down", true, true, false, "down", "over"},  // a pressed toggle shows over
      {"dis down", true, true, false, "down", "up"},
      {"over dis down", false, true, false, "down", "down"},
      {"over dis", false, true, false, "down", "over"},
      {"dis", false, true, false, "down", "up"},
      {"over", false, true, false, "over", "over"},
      {"over", false, true, false, "", "up"},
      {"over dis down", true, false, true, "over", "down"},  // disabled and on: down
      {"over dis down", true, false, false, "", "up"},       // disabled toggle: up
      {"over dis", false, false, false, "", "dis"},
      {"over", false, false, false, "", "over"},  // no disabled look: over, with a hover pointer
      {"", false, false, false, "", "up"},
  };
  rt::Stage& st = rt().stage();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.looks) + (c.toggle ? " toggle " : " ") + c.pointer);
    st.removeChildren();
    // Parks the pointer away from the square before the next button arrives, so that no row starts
    // out hovered.
    st.pointerMove(500, 500);
    auto b = make(c.looks, c.toggle);
    st.addChild(b);
    b->setEnable(c.enabled);
    b->setOn(c.on);
    if (std::string(c.pointer) == "over") st.pointerMove(20, 20);
    if (std::string(c.pointer) == "down") {
      // The press is preceded by a move, so a pressed button is a hovered one as well, as with a
      // real mouse.
      st.pointerMove(20, 20);
      st.pointerDown(20, 20);
    }
    EXPECT_EQ(shown(*b), c.want);
    // Lets go again, or the next row would begin with the pointer still down.
    if (std::string(c.pointer) == "down") st.pointerUp(20, 20);
  }
}

TEST_F(ButtonObjTest, PointerSequenceAndVisibleResetTheFlags) {
  useDevice(true);
  rt::Stage& st = rt().stage();
  auto b = make("over dis down", false);
  st.addChild(b);
  st.pointerMove(20, 20);
  EXPECT_EQ(shown(*b), "over");
  st.pointerDown(20, 20);
  EXPECT_EQ(shown(*b), "down");
  st.pointerUp(20, 20);
  EXPECT_EQ(shown(*b), "over");
  st.pointerMove(300, 300);
  EXPECT_EQ(shown(*b), "up");
  st.pointerMove(20, 20);
  b->setButtonVisible(true);  // either way, hover and press are forgotten
  // The pointer has not left (20, 20), so "up" can only come from the cleared flags, not from a
  // roll-out.
  EXPECT_EQ(shown(*b), "up");
  // Looks sit at the button's origin at scale 1 whatever their place in the skin.
  auto moved = lookNamed("up");
  moved->setPosition(100, 50);
  moved->setScaleX(3);
  auto b2 = ButtonObj::make(moved);
  EXPECT_EQ(b2->upLook()->x(), 0);
  EXPECT_EQ(b2->upLook()->scaleX(), 1);
  EXPECT_EQ(ButtonObj::make(nullptr, lookNamed("over")), nullptr);  // no up look, no button
}

TEST_F(ButtonObjTest, TouchDevicesLeaveOverLooksOut) {
  useDevice(false);
  rt::Stage& st = rt().stage();
  auto b = make("over dis down downover", true);
  st.addChild(b);
  EXPECT_EQ(b->overLook(), nullptr);
  EXPECT_EQ(b->downOverLook(), nullptr);
  EXPECT_EQ(b->numChildren(), 3);  // disabled, up, down
  st.pointerDown(20, 20);
  // With a mouse a pressed toggle that is off shows its over look; that look was left out here, so
  // it falls back to up.
  EXPECT_EQ(shown(*b), "up");
  b->setOn(true);
  EXPECT_EQ(shown(*b), "down");  // pressed or not
  st.pointerUp(20, 20);
  EXPECT_EQ(shown(*b), "down");
  // A disabled non-toggle without a disabled look shows its up look here.
  auto plain = make("over", false);
  plain->setEnable(false);
  EXPECT_EQ(shown(*plain), "up");
  // Only a toggle can be on.
  plain->setOn(true);
  EXPECT_FALSE(plain->on());
}

TEST_F(ButtonObjTest, UnloadEmptiesTheTreeLastChildFirstAndLeavesTheRootAttached) {
  rt::Stage& st = rt().stage();
  auto root = rt::make<rt::Sprite>();
  root->graphics().beginFill(0);
  root->graphics().drawRect(0, 0, 5, 5);
  // The local pointers keep these objects alive once they are detached, so their emptied contents
  // can still be examined after the unload.
  auto inner = rt::make<rt::Sprite>();
  auto shape = rt::make<rt::Shape>();
  shape->graphics().drawCircle(1, 1, 1);
  auto text = rt::make<rt::TextField>();
  text->setText("0:00");
  auto bitmap = rt::make<rt::Bitmap>(std::make_shared<rt::BitmapData>(4, 4));
  inner->addChild(shape);
  inner->addChild(text);
  root->addChild(inner);
  root->addChild(bitmap);
  st.addChild(root);
  std::vector<std::string> order;
  // Just the two direct children of root are watched. Removing shape or text from inner may also
  // reach inner's listener, so the target is compared and such events are not recorded.
  for (auto* o : std::initializer_list<rt::DisplayObject*>{inner.get(), bitmap.get()})
    o->addEventListener(rt::Event::REMOVED, [&order, o, &inner](rt::Event& e) {
      if (e.target() == o) order.push_back(o == inner.get() ? "inner" : "bitmap");
    }).release();
  // The bitmap was added after inner and so must go first. The walk also goes deeper than root's
  // own children: shape and text sit inside inner, and both are cleared.
  MPRUtil::unloadDisplayObj(root.get());
  EXPECT_EQ(order, (std::vector<std::string>{"bitmap", "inner"}));
  EXPECT_EQ(root->parent(), &st);
  EXPECT_EQ(root->numChildren(), 0);
  EXPECT_EQ(inner->numChildren(), 0);
  EXPECT_TRUE(root->graphics().empty());
  EXPECT_TRUE(shape->graphics().empty());
  EXPECT_EQ(text->text(), "");
  EXPECT_TRUE(bitmap->bitmapData()->disposed());
  // A button's unload empties its looks and forgets its state.
  auto b = make("over dis down", true);
  // Both flags are moved off their defaults first, so that the checks after unload() prove a reset
  // to off and enabled.
  b->setOn(true);
  b->setEnable(false);
  b->unload();
  EXPECT_EQ(b->numChildren(), 0);
  EXPECT_FALSE(b->on());
  EXPECT_TRUE(b->enable());
  b->unload();  // a second call is harmless
}

}  // namespace
