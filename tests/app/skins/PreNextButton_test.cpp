#include "app/skins/PreNextButton.h"

#include <gtest/gtest.h>

#include "app/s/ZButton.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"

namespace app {
namespace {

class PreNextLooks : public parlo::test::RuntimeTest {
protected:
  void TearDown() override {
    UIComponent::resetDefaultStyles();
    RuntimeTest::TearDown();
  }
  // The pixel of the label's ink nearest to light blue: pressed or hovered, the label is
  // drawn in it; otherwise in its own dark colour.
  bool labelInkIsLightBlue(const std::shared_ptr<ZButton>& b) {
    auto snap = rt().stage().snapshot();
    const rt::Point o = b->localToGlobal(rt::Point(0, 0));
    for (int y = int(o.y); y < int(o.y + b->componentHeight()); ++y)
      for (int x = int(o.x); x < int(o.x + b->componentWidth()); ++x) {
        const std::uint32_t c = snap->getPixel(x, y);
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, bl = c & 0xFF;
        if (bl > 200 && r < 160 && g > 150 && bl - r > 80) return true;
      }
    return false;
  }
};

TEST_F(PreNextLooks, TheLabelIsLightBlueOnlyWhilePressedOrHovered) {
  rt().stage().setColor(0xFFFFFF);
  auto b = rt::make<ZButton>();
  b->setStyle("skinClass", PreNextButton::factory());
  b->setStyle("color", double(0x222222));
  b->setLabel("Next");
  b->setFontSize(24);
  b->setExplicitWidth(160);
  b->setExplicitHeight(50);
  b->setPosition(20, 20);
  rt().stage().addChild(b);
  b->validateNow();

  struct Step {
    const char* what;
    std::function<void()> act;
    const char* state;
    bool blue;
  } steps[] = {
      {"up", [] {}, Button::STATE_UP, false},
      {"hovered", [&] { rt().stage().pointerMove(60, 45); }, Button::STATE_OVER, true},
      {"pressed", [&] { rt().stage().pointerDown(60, 45); }, Button::STATE_DOWN, true},
      {"released, mouse away", [&] { rt().stage().pointerUp(60, 45); rt().stage().pointerMove(400, 400); },
       Button::STATE_UP, false},
      {"disabled", [&] { b->setEnabled(false); }, Button::STATE_DISABLED, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(b->getCurrentSkinState(), s.state);
    EXPECT_EQ(labelInkIsLightBlue(b), s.blue);
  }
}

}  // namespace
}  // namespace app
