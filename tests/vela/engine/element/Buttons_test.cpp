// Picture buttons and toggle buttons: the picture each state shows (with the fallback of a
// state without its own), pointer input through the states, toggle events, and pictures that
// fail to arrive.
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/base/VLContainer.h"

#include <gtest/gtest.h>

#include "tests/vela/engine/element/ImageServerKit.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConstant.h"
#include "vela/engine/component/VLImgButton.h"
#include "vela/engine/element/base/VLComponent.h"

namespace {

using namespace parlo::test;
using vela::VLButton;
using vela::VLConstant;
using vela::VLToggleButton;

class Buttons : public ImageServerTest {
protected:
  void SetUp() override {
    ImageServerTest::SetUp();
    const std::pair<const char*, std::uint32_t> colours[] = {
        {"normal", RED},  {"over", GREEN},   {"down", BLUE},     {"disable", GREY},
        {"on", YELLOW},   {"onover", CYAN},  {"ondown", MAGENTA}, {"ondisable", BLACK}};
    for (auto& [name, rgb] : colours) picture(std::string("/b/") + name + ".png", 40, 40, rgb);
  }
  // Markup of a button with the named pictures ("src" and the other state attributes).
  std::string markup(const std::string& tag, const std::vector<std::pair<std::string, std::string>>& attrs,
                     const std::string& extra = "") {
    std::string x = "<" + tag + " style='width:40px;height:40px' " + extra;
    for (auto& [a, file] : attrs) x += " " + a + "='" + url("/b/" + file + ".png") + "'";
    return x + "/>";
  }
  // Every state's picture is in (the first state's one and then all the others).
  bool settle(VLButton& b) {
    return wait([&] {
      for (const auto& s : b.infos())
        if (!s->isLoaded()) return false;
      return true;
    });
  }
  std::vector<std::string> events;
  void record(vela::VLElement& e) {
    for (const char* t : {VLButton::CHANGED_STATE, VLToggleButton::TOGGLE, VLToggleButton::TOGGLE_ON,
                          VLToggleButton::TOGGLE_OFF, VLToggleButton::CLICK_TOGGLE}) {
      std::string name = t;
      e.addEventListener(t, [this, name, &e](rt::Event&) {
        events.push_back(name == VLButton::CHANGED_STATE
                             ? name + " " + std::to_string(static_cast<VLButton&>(e).state())
                             : name);
      }).release();
    }
  }
};

TEST_F(Buttons, EachStateShowsItsPictureOrTheFallbackOnTheSnapshot) {
  const std::vector<std::pair<std::string, std::string>> all = {
      {"src", "normal"},  {"data-src-over", "over"},     {"data-src-down", "down"},
      {"data-src-diasble", "disable"}, {"data-src-on", "on"}, {"data-src-on-over", "onover"},
      {"data-src-on-down", "ondown"},  {"data-src-on-disable", "ondisable"}};
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<std::uint32_t> shown;  // by state index
  } cases[] = {
      {"all eight", all, {RED, GREEN, BLUE, GREY, YELLOW, CYAN, MAGENTA, BLACK}},
      {"only src", {{"src", "normal"}}, {RED, RED, RED, RED, RED, RED, RED, RED}},
      {"down falls to over, the on side to on",
       {{"src", "normal"}, {"data-src-over", "over"}, {"data-src-on", "on"}},
       {RED, GREEN, GREEN, RED, YELLOW, YELLOW, YELLOW, YELLOW}},
      {"on down falls to on over first",
       {{"src", "normal"}, {"data-src-on-over", "onover"}},
       {RED, RED, RED, RED, RED, CYAN, CYAN, RED}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = build(markup(VLToggleButton::TAG, c.attrs));
    auto& b = static_cast<VLToggleButton&>(*e);
    ASSERT_TRUE(loadOnStage(e));
    ASSERT_TRUE(settle(b));
    for (std::uint32_t st = 0; st < 8; ++st) {
      b.setState(st);
      ASSERT_TRUE(settle(b));
      EXPECT_EQ(pixel(20, 20), c.shown[st]) << "state " << st;
      EXPECT_EQ(pixel(45, 20), WHITE) << "state " << st;  // drawn at the content size
    }
    e->removeFromParent();
  }
  // A push button has four slots: a state beyond them is the disabled one.
  auto e = build(markup(VLButton::TAG, {all.begin(), all.begin() + 4}));
  auto& b = static_cast<VLButton&>(*e);
  ASSERT_TRUE(loadOnStage(e));
  ASSERT_EQ(b.infos().size(), 4u);
  b.setState(9);
  EXPECT_EQ(b.state(), VLConstant::BTN_DISABLE);
  EXPECT_TRUE(b.disable());
  EXPECT_EQ(pixel(20, 20), GREY);
  EXPECT_EQ(b.getDataSrc(), url("/b/disable.png"));
}

TEST_F(Buttons, PointerInputWalksThroughTheStatesAndTogglesInOrder) {
  auto e = build(markup(VLToggleButton::TAG, {{"src", "normal"}, {"data-src-over", "over"}, {"data-src-down", "down"},
                                              {"data-src-on", "on"}, {"data-src-on-over", "onover"}}));
  auto& b = static_cast<VLToggleButton&>(*e);
  ASSERT_TRUE(loadOnStage(e));
  ASSERT_TRUE(settle(b));
  record(b);
  auto& stage = rt().stage();
  stage.pointerMove(20, 20);
  EXPECT_EQ(pixel(20, 20), GREEN);
  stage.pointerDown(20, 20);
  EXPECT_EQ(pixel(20, 20), BLUE);
  stage.pointerUp(20, 20);
  EXPECT_EQ(pixel(20, 20), CYAN);
  EXPECT_TRUE(b.toggleOn());
  EXPECT_EQ(events, (std::vector<std::string>{"changed_cur_state 1", "changed_cur_state 2", "changed_cur_state 1",
                                              "changed_cur_state 5", "toggle_on_off", "toggle_on", "click_toggle"}));
  events.clear();
  stage.pointerMove(200, 200);
  EXPECT_EQ(b.state(), VLConstant::BTN_ON_NORMAL);
  EXPECT_EQ(pixel(20, 20), YELLOW);
  // A drag that comes in from elsewhere keeps the normal look; releasing over it is a hover.
  stage.pointerDown(200, 200);
  stage.pointerMove(20, 20);
  EXPECT_EQ(b.state(), VLConstant::BTN_ON_NORMAL);
  stage.pointerUp(20, 20);
  EXPECT_EQ(b.state(), VLConstant::BTN_ON_OVER);
  EXPECT_EQ(events, (std::vector<std::string>{"changed_cur_state 4", "changed_cur_state 5"}));
  // Disabled: the pointer changes nothing and the button takes no input.
  b.setDisable(true);
  EXPECT_EQ(b.state(), VLConstant::BTN_ON_DISABLE);
  EXPECT_FALSE(b.mouseEnabled());
  EXPECT_FALSE(b.buttonMode());
  events.clear();
  stage.tap(20, 20);
  stage.pointerMove(200, 200);
  EXPECT_TRUE(events.empty());
}

// On a multiple-choice page with the arrow effect, its arrow toggle is flipped by that effect
// only: a click shows its over and down pictures but leaves its side; elsewhere it flips.
TEST_F(Buttons, TheArrowOfAnArrowEffectPageIsNotFlippedByClicks) {
  for (const char* effect : {"arrow", "none"}) {
    SCOPED_TRACE(effect);
    auto page = build(std::string("<zeto:page data-activity='{\"activity_type\":\"mc\",\"activity_effect\":\"") +
                      effect + "\"}'>" +
                      markup(VLToggleButton::TAG, {{"src", "normal"}, {"data-src-down", "down"}}, "id='id_mc_arrow'") +
                      "</zeto:page>");
    ASSERT_NE(page, nullptr);
    auto* container = dynamic_cast<vela::VLContainer*>(page.get());
    ASSERT_NE(container, nullptr);
    auto* arrow = dynamic_cast<VLToggleButton*>(container->getChildByID("id_mc_arrow", false));
    ASSERT_NE(arrow, nullptr);
    rt().stage().addChild(page);
    page->load();
    page->resized();
    ASSERT_TRUE(settle(*arrow));
    auto& stage = rt().stage();
    stage.pointerDown(20, 20);
    EXPECT_EQ(pixel(20, 20), BLUE);
    stage.pointerUp(20, 20);
    EXPECT_EQ(arrow->toggleOn(), std::string(effect) != "arrow");
    stage.removeChild(page.get());
  }
}

TEST_F(Buttons, ToggleOnAndDisableStayOnTheirSide) {
  auto e = build(markup(VLToggleButton::TAG, {{"src", "normal"}}, "data-toggle-on='y'"));
  auto& b = static_cast<VLToggleButton&>(*e);
  ASSERT_TRUE(loadOnStage(e));
  ASSERT_TRUE(settle(b));
  // Starts on without an on picture: the normal one shows.
  EXPECT_EQ(b.state(), VLConstant::BTN_ON_NORMAL);
  EXPECT_TRUE(b.toggleOn());
  EXPECT_EQ(pixel(20, 20), RED);
  record(b);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::uint32_t state;
    std::vector<std::string> events;
  } steps[] = {
      {"on again: nothing", [&] { b.setToggleOn(true); }, 4, {}},
      {"disable on the on side", [&] { b.setDisable(true); }, 7, {"changed_cur_state 7"}},
      {"off while disabled: silent", [&] { b.setToggleOn(false); }, 3, {"changed_cur_state 3"}},
      {"off again while disabled", [&] { b.setToggleOn(false); }, 3, {}},
      {"enable on the off side", [&] { b.setDisable(false); }, 0, {"changed_cur_state 0"}},
      {"off at normal: nothing", [&] { b.setToggleOn(false); }, 0, {}},
      {"hovered", [&] { b.setState(1); }, 1, {"changed_cur_state 1"}},
      {"on from hover", [&] { b.setToggleOn(true); }, 4, {"changed_cur_state 4", "toggle_on_off", "toggle_on"}},
      {"off", [&] { b.setToggleOn(false); }, 0, {"changed_cur_state 0", "toggle_on_off", "toggle_off"}},
  };
  for (auto& s : steps) {
    events.clear();
    s.act();
    EXPECT_EQ(b.state(), s.state) << s.what;
    EXPECT_EQ(events, s.events) << s.what;
  }
  // A page reset goes back to the first state.
  b.initElement();
  EXPECT_EQ(b.state(), VLConstant::BTN_ON_NORMAL);
}

TEST_F(Buttons, PicturesThatFailFallBackAndTheButtonStillCompletes) {
  picture("/f/big.png", 300, 300, BLUE);
  picture("/f/missing.png", 40, 40, GREEN);
  server->fault("/f/missing.png", "status=404");
  picture("/f/short.png", 40, 40, BLUE);
  server->fault("/f/short.png", "body=truncated");
  rt::ImageCodec::setLimits({rt::ImageLimits::MAX_SIDE, 100 * 100});  // refuses the 300 x 300 one
  std::string x = "<zeto:button style='width:40px;height:40px' src='" + url("/b/normal.png") +
                  "' data-src-over='" + url("/f/missing.png") + "' data-src-down='" + url("/f/short.png") +
                  "' data-src-diasble='" + url("/f/big.png") + "'/>";
  auto e = build(x);
  auto& b = static_cast<VLButton&>(*e);
  ASSERT_TRUE(loadOnStage(e));
  ASSERT_TRUE(settle(b));
  for (std::uint32_t st = 0; st < 4; ++st) {
    EXPECT_EQ(b.infos()[st]->bmp() != nullptr, st == 0) << st;
    b.setState(st);
    EXPECT_EQ(pixel(20, 20), RED) << st;
  }
  // Nothing at all arrives: an auto-size button keeps a 40 x 40 box and still completes.
  auto none = build("<zeto:button style='width:auto;height:auto' src='" + url("/f/missing.png") + "'/>");
  ASSERT_TRUE(loadOnStage(none));
  EXPECT_EQ(none->geom()->contentRect().width, 40);
  EXPECT_EQ(none->geom()->contentRect().height, 40);
  EXPECT_EQ(static_cast<VLButton&>(*none).shownBitmap(), nullptr);
}

TEST_F(Buttons, AHiddenButtonFetchesItsPicturesButCompletesWhenShown) {
  auto e = build("<zeto:button style='width:40px;height:40px;display:none' src='" + url("/b/normal.png") + "'/>");
  ASSERT_FALSE(e->display());
  auto& b = static_cast<VLButton&>(*e);
  rt().stage().addChild(e);
  int completes = 0;
  e->addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { ++completes; }).release();
  EXPECT_FALSE(e->load());
  ASSERT_TRUE(settle(b));
  EXPECT_NE(b.infos()[0]->bmp(), nullptr);
  EXPECT_EQ(completes, 0);
  // Shown, it loads again and completes at once with the picture it has.
  e->setDisplay(true, false);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(pixel(20, 20), RED);
  EXPECT_FALSE(e->load());  // loaded already: no second completion
  EXPECT_EQ(completes, 1);
}

// A component element of the tests' own (the engine's kinds come with their activities).
class THost : public vela::VLPooled<THost, vela::VLComponent> {
public:
  static constexpr const char* TAG = "zeto:popupbutton";
};

TEST_F(Buttons, AComponentElementHostsThePictureButtonScaledIntoItsBox) {
  pugi::xml_document d;
  d.load_string(("<zeto:popupbutton data-icon-type='iconTypeButton' style='width:80px;height:40px' src='" +
                 url("/b/normal.png") + "' data-src-over='" + url("/b/over.png") + "'/>").c_str());
  auto m = THost::getInstance(d.first_child(), nullptr);
  ASSERT_TRUE(m.element);
  made.push_back(m.element);
  auto* host = static_cast<THost*>(m.element.get());
  auto* button = dynamic_cast<vela::VLImgButton*>(host->comp());
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(loadOnStage(m.element));
  ASSERT_TRUE(wait([&] { return button->infos()[1]->isLoaded(); }));
  EXPECT_EQ(pixel(75, 35), RED);  // the 40 x 40 picture fills the 80 x 40 box
  EXPECT_EQ(pixel(85, 20), WHITE);
  rt().stage().pointerMove(40, 20);
  EXPECT_EQ(pixel(75, 35), GREEN);
  EXPECT_EQ(host->getDataSrc(), url("/b/over.png"));
  // Released with its element, the button goes back to its pool.
  const std::size_t pooled = vela::VLImgButton::poolSize();
  made.pop_back();
  host->returnMe();
  EXPECT_EQ(vela::VLImgButton::poolSize(), pooled + 1);
}

}  // namespace
