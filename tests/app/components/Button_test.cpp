#include <gtest/gtest.h>

#include "app/components/Button.h"
#include "app/s/ZButton.h"
#include "rt/device/HeadlessDevice.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "tests/support/TestSupport.h"

namespace app {
namespace {

class ButtonLooks : public parlo::test::RuntimeTest {
protected:
  void TearDown() override {
    UIComponent::resetDefaultStyles();
    RuntimeTest::TearDown();
  }
  ButtonPtr button(double x, double y) {
    auto b = rt::make<Button>();
    b->setLabel("Next");
    b->setExplicitWidth(120);
    b->setExplicitHeight(44);
    b->setPosition(x, y);
    b->validateNow();
    rt().stage().addChild(b);
    return b;
  }
  // The fill just inside the button's left edge, half way down (no label ink there).
  template <class B>
  std::uint32_t fill(const std::shared_ptr<B>& b) {
    rt::Point p = b->localToGlobal(rt::Point(4, b->componentHeight() / 2));
    return rt().stage().snapshot()->getPixel(int(p.x), int(p.y));
  }
};

TEST_F(ButtonLooks, EachStateHasItsOwnLook) {
  rt().stage().setColor(0xFFFFFF);
  auto b = button(20, 20);
  auto other = button(200, 20);
  int clicks = 0;
  b->addEventListener(rt::MouseEvent::CLICK, [&](rt::Event&) { ++clicks; }).release();
  const std::uint32_t up = fill(b);
  EXPECT_EQ(up, 0xE6E6E6u);
  EXPECT_EQ(b->getCurrentSkinState(), "up");

  // A hovering mouse: a lighter shade; held down: a darker one; each differs from the others.
  rt().stage().pointerMove(60, 42);
  EXPECT_EQ(b->getCurrentSkinState(), "over");
  const std::uint32_t over = fill(b);
  EXPECT_EQ(over, ButtonSkin::fillFor(0xE6E6E6, "over"));
  rt().stage().pointerDown(60, 42);
  EXPECT_EQ(b->getCurrentSkinState(), "down");
  const std::uint32_t down = fill(b);
  EXPECT_EQ(down, ButtonSkin::fillFor(0xE6E6E6, "down"));
  EXPECT_LT(down & 0xFF, over & 0xFF);
  EXPECT_LT(over & 0xFF, up & 0xFF);
  EXPECT_EQ(fill(other), up);  // only the pressed button changes
  // Held and dragged off, it shows as up; back on it, pressed again.
  rt().stage().pointerMove(300, 300);
  EXPECT_EQ(fill(b), up);
  rt().stage().pointerMove(60, 42);
  EXPECT_EQ(fill(b), down);
  rt().stage().pointerUp(60, 42);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(fill(b), over);  // the mouse still hovers
  rt().stage().pointerMove(300, 300);
  EXPECT_EQ(fill(b), up);

  // Disabled: faded over the white stage, and a tap does nothing.
  b->setEnabled(false);
  EXPECT_EQ(b->getCurrentSkinState(), "disabled");
  const std::uint32_t faded = fill(b);
  const int expected = int(std::lround(0xE6 * ButtonSkin::DISABLED_ALPHA + 0xFF * (1 - ButtonSkin::DISABLED_ALPHA)));
  EXPECT_NEAR(int(faded & 0xFF), expected, 2);
  rt().stage().tap(60, 42);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(b->getCurrentSkinState(), "disabled");
  b->setEnabled(true);
  EXPECT_EQ(fill(b), up);
  rt().stage().tap(60, 42);
  EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonLooks, ATouchLeavesNoHover) {
  rt().stage().setTouchInput(true);
  auto b = button(20, 20);
  rt().stage().pointerDown(60, 42);
  EXPECT_EQ(b->getCurrentSkinState(), "down");
  rt().stage().pointerUp(60, 42);
  EXPECT_EQ(b->getCurrentSkinState(), "up");
  EXPECT_EQ(fill(b), 0xE6E6E6u);
}

// The shell's buttons on a phone (720 x 1280 at 320 dpi) and a tablet (1024 x 768 at 160):
// a row in each state, at the device scale inside the root scale.
TEST_F(ButtonLooks, StatesOnPhoneAndTablet) {
  struct Device { const char* name; int w, h; double dpi; } devices[] = {
      {"phone", 720, 1280, 320}, {"tablet", 1024, 768, 160}};
  for (const Device& d : devices) {
    rt::DeviceProfile p;
    p.screenWidth = d.w;
    p.screenHeight = d.h;
    p.dpi = d.dpi;
    rt::HeadlessDevice::install(rt(), p);
    rt().stage().setSize(d.w, d.h);
    rt().stage().removeChildren();
    rt().stage().setColor(0xFFFFFF);
    auto root = rt::make<rt::Sprite>();
    root->setScaleX(Common::rootScale());
    root->setScaleY(Common::rootScale());
    rt().stage().addChild(root);
    std::vector<ZButtonPtr> row;
    for (int i = 0; i < 4; ++i) {
      auto b = rt::make<ZButton>();
      b->setLabel("Next");
      b->setStyle("chromeColor", double(0x47C2FF));
      b->setStyle("color", double(0xFFFFFF));
      b->setFontSize(26);
      b->setZX(24 + i * 120);
      b->setZY(40);
      b->setZWidth(100);
      b->setZHeight(64);
      b->validateNow();
      root->addChild(b);
      row.push_back(b);
    }
    rt::Point c1 = row[1]->localToGlobal(rt::Point(6, row[1]->componentHeight() / 2));
    rt::Point c2 = row[2]->localToGlobal(rt::Point(6, row[2]->componentHeight() / 2));
    std::uint32_t looks[4];
    rt().stage().pointerMove(c1.x, c1.y);  // the second hovered
    looks[1] = fill(row[1]);
    rt().stage().pointerDown(c2.x, c2.y);  // the third held
    row[3]->setEnabled(false);             // the fourth disabled
    auto snap = rt().stage().snapshot();
    snap->savePng(std::string(PARLO_BINARY_DIR) + "/button_states_" + d.name + ".png");
    looks[0] = fill(row[0]);
    looks[2] = fill(row[2]);
    looks[3] = fill(row[3]);
    EXPECT_EQ(looks[0], 0x47C2FFu) << d.name;
    EXPECT_EQ(looks[1], ButtonSkin::fillFor(0x47C2FF, "over")) << d.name;
    EXPECT_EQ(looks[2], ButtonSkin::fillFor(0x47C2FF, "down")) << d.name;
    EXPECT_GT(looks[3] & 0xFF, 0xF0u) << d.name;  // faded towards the white stage
    EXPECT_GT((looks[3] >> 16) & 0xFF, 0xB0u) << d.name;
    // Sized by the device rule: 64 units tall at 0.6847 on the phone, in 2x pixels.
    const double px = row[0]->componentHeight() * Common::rootScale();
    EXPECT_NEAR(px, d.dpi == 320 ? 64 * 0.6847 * 2 : 64, 0.5) << d.name;
    rt().stage().pointerUp(c2.x, c2.y);
  }
}

}  // namespace
}  // namespace app
