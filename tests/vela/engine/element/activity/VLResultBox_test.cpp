// The result popup on a real page: the style each icon type gives, the events of its buttons on
// the view box, the one-way submit of style 02 (the panel not shown takes no taps), rebuilding
// with another type and release.
#include "vela/engine/element/activity/VLResultBox.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/vela/engine/element/activity/ActivityPageKit.h"
#include "vela/engine/component/VLActivityArt.h"
#include "vela/engine/events/VelaEvent.h"

using namespace vela;

namespace {

// The popup's 400 x 260 artwork at (100, 100), unscaled: its buttons lie on y = 302, home at
// x = 300 (styles 01, 03), submit at x = 300, then result at x = 220 and home at x = 380.
constexpr double kBtnY = 100 + 180 + 22;

class ResultPopup : public parlo::test::ActivityPageTest {
protected:
  void SetUp() override {
    ActivityPageTest::SetUp();
    for (const char* type : {VelaEvent::GOTO_HOME, VelaEvent::GOTO_RESULT, VelaEvent::SUBMIT_RESULT})
      keys.push_back(viewBox.addEventListener(type, [this](rt::Event& e) { sent += e.type() + " "; }));
  }
  void TearDown() override {
    VLActivityArt::restoreDefaults();
    ActivityPageTest::TearDown();
  }
  VLResultBox* popup(const std::string& attrs) {
    if (!build(R"({"activity_type":"mc"})", "<zeto:resultbox id=\"r\" " + attrs +
                                                 " style=\"-zeto-horizontal-position:100px;-zeto-vertical-position:"
                                                 "100px;width:400px;height:260px\"/>"))
      return nullptr;
    return &child<VLResultBox>("r");
  }
  std::string tapAt(double x, double y) {
    sent.clear();
    runtime->stage().tap(x, y);
    runtime->stepFrames(2);
    return sent;
  }
  std::uint32_t px(int x, int y) { return runtime->stage().snapshot()->getPixel(x, y); }
  std::string sent;
};

TEST_F(ResultPopup, StylesAndTheirHomeButton) {
  struct Case {
    const char* attrs;
    const char* clip;
    const char* type;
    std::uint32_t panel;
  } cases[] = {
      {"", "RESULT_POPUP_01", "iconType01", 0xFFFFFF},
      {"data-icon-type=\"iconTypeButton\"", "RESULT_POPUP_01", "iconType01", 0xFFFFFF},
      {"data-icon-type=\"whatever\"", "RESULT_POPUP_01", "iconType01", 0xFFFFFF},
      {"data-icon-type=\"iconType03\"", "RESULT_POPUP_03", "iconType03", 0xFFF3E0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    VLResultBox* r = popup(c.attrs);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->mov()->name(), c.clip);
    EXPECT_EQ(r->componentType(), c.type);
    EXPECT_TRUE(r->hasHome());
    EXPECT_FALSE(r->hasSubmit());
    EXPECT_EQ(px(120, 200), c.panel);
    EXPECT_EQ(tapAt(300, kBtnY), "goto_home ");
    EXPECT_EQ(tapAt(150, 150), "");
  }
}

// Style 02: only the submit panel takes taps until it is submitted, once; then the result
// panel's buttons answer.
TEST_F(ResultPopup, SubmitShowsTheResultPanelOnce) {
  VLResultBox* r = popup("data-icon-type=\"iconType02\"");
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(px(120, 200), 0xE3F2FDu);
  // The home and result buttons of the hidden panel lie where the learner may tap.
  EXPECT_EQ(tapAt(400, kBtnY), "");
  EXPECT_EQ(tapAt(250, kBtnY), "send_result ");
  EXPECT_TRUE(r->submitted());
  EXPECT_EQ(px(120, 200), 0xE8F5E9u);
  EXPECT_EQ(tapAt(220, kBtnY), "goto_result ");
  EXPECT_EQ(tapAt(380, kBtnY), "goto_home ");
}

// A result panel that leaves the submit button uncovered: the hidden submit panel's button
// cannot send the result a second time.
TEST_F(ResultPopup, TheHiddenSubmitPanelSendsNothing) {
  VLActivityArt::setMaker("RESULT_POPUP_02", [] {
    auto s = rt::make<rt::Sprite>();
    s->setName("RESULT_POPUP_02");
    auto panel = [](const char* name, std::uint32_t fill) {
      auto p = rt::make<rt::Sprite>();
      p->setName(name);
      p->graphics().beginFill(fill);
      p->graphics().drawRect(0, 0, 400, 100);
      p->graphics().endFill();
      return p;
    };
    auto btn = [](const char* name, double x, double y) {
      auto b = rt::make<rt::Sprite>();
      b->setName(name);
      for (const char* look : {"btn_off", "btn_on"}) {
        auto l = rt::make<rt::Sprite>();
        l->setName(look);
        l->graphics().beginFill(0x333333);
        l->graphics().drawRect(0, 0, 100, 40);
        l->graphics().endFill();
        b->addChild(l);
      }
      b->setPosition(x, y);
      return b;
    };
    auto before = panel("popup_1", 0xE3F2FD);
    before->addChild(btn("btn_submit", 0, 200));
    auto after = panel("popup_2", 0xE8F5E9);
    after->addChild(btn("btn_result", 300, 200));
    s->addChild(before);
    s->addChild(after);
    return s;
  });
  VLResultBox* r = popup("data-icon-type=\"iconType02\"");
  ASSERT_TRUE(r) << error;
  // Scaled by 400 / 400 and 260 / 240: the submit button's middle is at (150, 100 + 220 * 260 / 240).
  const double y = 100 + 220.0 * 260 / 240;
  EXPECT_EQ(tapAt(150, y), "send_result ");
  EXPECT_EQ(tapAt(150, y), "");
  EXPECT_EQ(tapAt(450, y), "goto_result ");
}

TEST_F(ResultPopup, ANewTypeTearsTheOldPopupDownAndReleaseLeavesNoListener) {
  VLResultBox* r = popup("data-icon-type=\"iconType02\"");
  ASSERT_TRUE(r) << error;
  r->setComponentType("iconType03");
  EXPECT_EQ(r->mov()->name(), "RESULT_POPUP_03");
  EXPECT_FALSE(r->hasSubmit());
  EXPECT_EQ(tapAt(300, kBtnY), "goto_home ");
  auto home = r->mov()->getChildByName("btn_home");
  ASSERT_TRUE(home);
  m_page->removeFromParent();
  m_page->returnMe();
  m_page.reset();
  EXPECT_FALSE(home->hasEventListener(rt::MouseEvent::CLICK));
}

}  // namespace
