// The mask: sibling elements clipped to its content shape at chosen pixels, target lists, hiding
// and showing; in arrow mode the options' row and its still and sliding phases on the manual
// clock, the arrow's flight with its switch-on and the answer at the end, and a pick on a page
// without an arrow. Options and the page's activity clock are test doubles of the page's parts.
#include "tests/vela/engine/element/base/ElementTestKit.h"
#include "vela/engine/element/VLMask.h"

#include <gtest/gtest.h>

#include <cmath>

#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/CommandActions.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/VLContentElements.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"

namespace {

using namespace vela;

VLPage* pageOf(const VLElement* e) { return dynamic_cast<VLPage*>(e->ownerPage()); }

// A multiple-choice option: number "num"; a pick hands the page its answer as not complete and
// then tells the page's mask, as options do with the arrow effect.
class TOption : public VLPooled<TOption, VLElement>, public IPageChoice {
public:
  static constexpr const char* TAG = "zeto:mc";
  SetupResult init(const pugi::xml_node& n, VLContainer* o) override {
    SetupResult r = VLElement::init(n, o);
    num = n.attribute("num").as_int();
    enabled = true;
    if (num == 1 && pageOf(this)) pageOf(this)->setMc_fst(this);
    return r;
  }
  bool load() override {
    if (!VLElement::load()) return false;
    contentLoadComplete();
    return true;
  }
  int choiceNumber() const override { return num; }
  std::vector<IPageChoice*> siblingChoices() const override {
    std::vector<IPageChoice*> v;
    for (VLElement* e : owner()->childElements())
      if (auto* c = dynamic_cast<TOption*>(e); c && c != this) v.push_back(c);
    return v;
  }
  void setSelected(bool) override {}
  void viewCorrect(bool) override {}
  VLElement* choiceElement() override { return this; }
  void setInputEnable(bool v) override { enabled = v; }
  void pick() {
    if (!enabled) return;
    VLPage* p = pageOf(this);
    p->userInputs(std::to_string(num), num == 2, false);
    if (auto* m = dynamic_cast<VLMask*>(p->getChildByID("id_mc_mask", false))) m->inputHandler(this);
  }
  int num = 0;
  bool enabled = true;
};

// The page's activity clock: counts its pauses.
class TClock : public VLPooled<TClock, VLElement>, public IPageTimer {
public:
  static constexpr const char* TAG = "zeto:timer";
  SetupResult init(const pugi::xml_node& n, VLContainer* o) override {
    SetupResult r = VLElement::init(n, o);
    paused = 0;
    if (pageOf(this)) pageOf(this)->setTimer(this);
    return r;
  }
  void goto_reset() override {}
  void pauseTimer() override { ++paused; }
  int paused = 0;
};

using parlo::test::maker;

class Masks : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    registerCommandKinds();
    ActionManager::initInstance(&rt().stage());
    DelayPool::allocateDelay(&rt().stage(), 30, 10);
    VLContentElements::install();
    VLElement::setTagClass(TOption::TAG, maker<TOption>());
    VLElement::setTagClass(TClock::TAG, maker<TClock>());
    VLPageHost::reset();
    VLPageHost::viewBox = [this] { return &viewBox; };
    viewBox.addEventListener("user_input", [this](rt::Event&) { ++answers; }).release();
  }
  void TearDown() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->returnMe();
    made.clear();
    VLElement::setTagClass(TOption::TAG, nullptr);
    VLElement::setTagClass(TClock::TAG, nullptr);
    VLPageHost::reset();
    DelayPool::deallocateDelay();
    ActionManager::releaseInstance();
    RuntimeTest::TearDown();
  }
  VLPage& page(const std::string& activity, const std::string& children) {
    docs.push_back(std::make_unique<pugi::xml_document>());
    const std::string a = activity.empty() ? std::string(R"({"activity_type":"tp"})") : activity;
    std::string xml = "<zeto:page style='width:400px;height:300px' data-activity='" + a + "'>" + children +
                      "</zeto:page>";
    EXPECT_TRUE(docs.back()->load_string(xml.c_str())) << xml;
    auto m = VLElement::parse(docs.back()->first_child(), nullptr);
    EXPECT_TRUE(m.error.empty()) << m.error;
    made.push_back(m.element);
    auto* p = dynamic_cast<VLPage*>(m.element.get());
    rt().stage().addChild(m.element);
    p->load();
    p->resized();
    return *p;
  }
  template <class T>
  T& child(VLPage& p, const std::string& id) {
    auto* e = dynamic_cast<T*>(p.getChildByID(id, false));
    EXPECT_TRUE(e) << id;
    return *e;
  }
  std::uint32_t px(int x, int y) { return rt().stage().snapshot()->getPixel(x, y); }
  // Options 100 px wide, 40 px high, and a mask window from (0, 100) of 300 x 100.
  std::string arrowPage(bool withArrow = true) {
    std::string s = "<zeto:mask id='id_mc_mask' style='-zeto-vertical-position:100px;width:300px;height:100px'/>";
    for (int n : {3, 1, 2})
      s += "<zeto:mc id='o" + std::to_string(n) + "' num='" + std::to_string(n) +
           "' style='width:100px;height:40px;background-color:#FF0000'/>";
    if (withArrow)
      s += "<zeto:togglebutton id='id_mc_arrow' style='-zeto-horizontal-position:180px;"
           "-zeto-vertical-position:250px;width:20px;height:40px'/>";
    return s + "<zeto:timer id='clock'/>";
  }
  static double left(VLElement& e) { return e.geom()->bounds().x; }

  rt::EventDispatcher viewBox;
  int answers = 0;
  std::vector<std::unique_ptr<pugi::xml_document>> docs;
  std::vector<std::shared_ptr<VLElement>> made;
};

TEST_F(Masks, SiblingsAreClippedToTheMasksShape) {
  const std::string boxes =
      "<zeto:bgbox id='r' style='width:200px;height:100px;background-color:#FF0000'/>"
      "<zeto:bgbox id='g' style='-zeto-vertical-position:150px;width:200px;height:100px;background-color:#0000FF'/>";
  struct Case {
    std::string targets, maskStyle;
    bool redClipped, blueClipped;
  } cases[] = {
      {"r", "", true, false},
      {"mask_all_elements", "", true, true},
      {"g, r", "", false, true},  // " r" is not "r"
      {"r,g", "border-radius:20px", true, true},
      {"", "", false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("targets '" + k.targets + "' " + k.maskStyle);
    VLPage& p = page("", boxes + "<zeto:mask id='m' data-mask-targets='" + k.targets +
                             "' style='-zeto-horizontal-position:50px;width:100px;height:220px;" + k.maskStyle +
                             "'/>");
    EXPECT_EQ(p.childElements().front()->id(), "m");  // kept at the bottom
    // Inside the window both show in their own colours (the mask itself is never seen).
    EXPECT_EQ(px(100, 50), 0xFF0000u);
    EXPECT_EQ(px(100, 200), 0x0000FFu);
    EXPECT_EQ(px(20, 50), k.redClipped ? 0xFFFFFFu : 0xFF0000u);
    EXPECT_EQ(px(180, 200), k.blueClipped ? 0xFFFFFFu : 0x0000FFu);
    if (!k.maskStyle.empty()) {
      EXPECT_EQ(px(52, 2), 0xFFFFFFu);  // a rounded corner
    }
    p.removeFromParent();
  }
  // Hiding the mask lifts its clipping; showing it puts it back.
  VLPage& p = page("", boxes + "<zeto:mask id='m' data-mask-targets='r' style='width:100px;height:100px'/>");
  auto& m = child<VLMask>(p, "m");
  EXPECT_EQ(px(150, 50), 0xFFFFFFu);
  m.setDisplay(false, false);
  EXPECT_EQ(px(150, 50), 0xFF0000u);
  m.setDisplay(true, false);
  EXPECT_EQ(px(150, 50), 0xFFFFFFu);
  EXPECT_EQ(m.alpha(), 0);
  m.initElement();  // a reset composes the authored alpha: the mask keeps 0
  EXPECT_EQ(m.alpha(), 0);
  EXPECT_EQ(px(150, 50), 0xFFFFFFu);
}

TEST_F(Masks, EffectSettingsFallBackToTheirDefaults) {
  struct Case {
    std::string extra;
    double time, gap;
  } cases[] = {
      {"", 600, 10},
      {R"(,"activity_effect_time":1000,"activity_effect_gap":4)", 1000, 4},
      {R"(,"activity_effect_time":-5,"activity_effect_gap":"wide")", 600, 10},
      {R"(,"activity_effect_time":"300","activity_effect_gap":"-1")", 300, 10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.extra);
    VLPage& p = page(R"({"activity_type":"mc","activity_effect":"arrow")" + k.extra + "}", arrowPage());
    auto& m = child<VLMask>(p, "id_mc_mask");
    EXPECT_TRUE(m.isMCMask());
    p.playElement(false);
    EXPECT_EQ(m.effectTime(), k.time);
    EXPECT_EQ(m.effectGap(), k.gap);
    p.removeFromParent();
  }
  // Another id, type or effect is a plain mask.
  for (const std::string& act : {std::string(R"({"activity_type":"sa","activity_effect":"arrow"})"),
                                 std::string(R"({"activity_type":"mc"})")}) {
    VLPage& p = page(act, arrowPage());
    EXPECT_FALSE(child<VLMask>(p, "id_mc_mask").isMCMask()) << act;
  }
}

TEST_F(Masks, OptionsStandStillThenSlideThroughTheWindowInTurn) {
  VLPage& p = page(R"({"activity_type":"mc","activity_effect":"arrow"})", arrowPage());
  auto& o1 = child<TOption>(p, "o1");
  auto& o2 = child<TOption>(p, "o2");
  auto& o3 = child<TOption>(p, "o3");
  // Laid out by number along the bottom edge: 10 px gaps, 10 px above the edge.
  EXPECT_EQ(left(o1), 10);
  EXPECT_EQ(left(o2), 120);
  EXPECT_EQ(left(o3), 230);
  EXPECT_EQ(o1.geom()->bounds().y, 150);
  EXPECT_EQ(px(60, 170), 0xFF0000u);
  EXPECT_EQ(px(320, 170), 0xFFFFFFu);  // o3 beyond the window's right edge (300) is clipped
  p.playElement(false);
  rt().advance(10);  // the first tick starts the phase
  struct Step {
    double at;  // ms after the first tick
    double o1, o2, o3;
    bool enabled;
  } steps[] = {
      {600, 10, 120, 230, true},     {1190, 10, 120, 230, true},  {1500, -45, 65, 175, false},
      {1790, -98.166666666666671, 11.833333333333329, 121.83333333333333, false},
      {1820, 230, 10, 120, true},  // the next phase: 2, 3, 1
      {3620, 120, 230, 10, true},  // and the one after: 3, 1, 2
  };
  double now = 0;
  for (const Step& s : steps) {
    rt().advance(s.at - now);
    now = s.at;
    SCOPED_TRACE("at " + std::to_string(s.at));
    EXPECT_NEAR(left(o1), s.o1, 1e-9);
    EXPECT_NEAR(left(o2), s.o2, 1e-9);
    EXPECT_NEAR(left(o3), s.o3, 1e-9);
    EXPECT_EQ(o1.enabled, s.enabled);
    EXPECT_EQ(o3.enabled, s.enabled);
  }
  // Pausing stops the clock; the positions stay.
  p.pauseElement();
  rt().advance(700);
  EXPECT_NEAR(left(o3), 10, 1e-9);
}

TEST_F(Masks, APickFliesTheArrowAndReportsTheAnswerOnArrival) {
  for (double T : {600.0, 1000.0}) {
    SCOPED_TRACE("T " + std::to_string(T));
    answers = 0;
    VLPage& p = page(R"({"activity_type":"mc","activity_effect":"arrow","activity_effect_time":)" +
                         std::to_string(int(T)) + "}",
                     arrowPage());
    auto& arrow = child<VLToggleButton>(p, "id_mc_arrow");
    auto& clock = child<TClock>(p, "clock");
    auto& o2 = child<TOption>(p, "o2");
    p.playElement(false);
    rt().advance(100);
    o2.pick();
    EXPECT_EQ(answers, 0);  // the option's own answer is not complete
    EXPECT_EQ(clock.paused, 1);
    for (auto* o : {&child<TOption>(p, "o1"), &o2, &child<TOption>(p, "o3")}) EXPECT_FALSE(o->enabled);
    const rt::Point from(190, 270), to(170, 170);  // the arrow's and the option's centres
    rt().advance(10);  // the flight starts at this tick
    const double flight = 0.6 * T;
    auto centre = [&] { return arrow.matrix().transformPoint({10, 20}); };
    rt().advance(flight / 2);
    EXPECT_NEAR(centre().x, (from.x + to.x) / 2, 1e-6);
    EXPECT_NEAR(centre().y, (from.y + to.y) / 2, 1e-6);
    // Upward and a little left: the arrow turns by half of its final angle.
    const double a = std::atan2(to.y - from.y, to.x - from.x) + 2 * M_PI - 3 * M_PI / 2;
    EXPECT_NEAR(std::atan2(arrow.matrix().b, arrow.matrix().a), a / 2, 1e-6);
    // Switched on from 95 % of the flight, the answer only at its end.
    const double on = std::ceil(0.95 * flight / 10) * 10;
    rt().advance(on - 10 - flight / 2);
    EXPECT_FALSE(arrow.toggleOn());
    rt().advance(10);
    EXPECT_TRUE(arrow.toggleOn());
    EXPECT_EQ(answers, 0);
    rt().advance(flight - on - 10);
    EXPECT_EQ(answers, 0);
    rt().advance(10);
    EXPECT_EQ(answers, 1);
    EXPECT_NEAR(centre().x, to.x, 1e-6);
    EXPECT_NEAR(centre().y, to.y, 1e-6);
    EXPECT_FALSE(child<VLMask>(p, "id_mc_mask").timerRunning());
    EXPECT_EQ(p.activity()->user_inputs(), Json("2"));
    rt().advance(1000);
    EXPECT_EQ(answers, 1);
    p.removeFromParent();
  }
}

TEST_F(Masks, APickOnAPageWithoutAnArrowReportsTheAnswerAtOnce) {
  VLPage& p = page(R"({"activity_type":"mc","activity_effect":"arrow"})", arrowPage(false));
  p.playElement(false);
  rt().advance(100);
  auto& o3 = child<TOption>(p, "o3");
  o3.pick();
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(o3.enabled);
  EXPECT_FALSE(child<TOption>(p, "o1").enabled);
  EXPECT_EQ(p.activity()->user_inputs(), Json("3"));
}

}  // namespace
