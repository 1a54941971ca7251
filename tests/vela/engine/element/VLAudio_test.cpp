// The audio element: its play icons by type, drawn on the stage and tapped (on and off looks,
// the disabled half of the split button, an icon inside a choice that keeps the tap to itself),
// a linked toggle button as its play control, and common mode, in which it plays one script
// line's segment of another element's player.
#include "vela/engine/element/VLAudio.h"

#include <gtest/gtest.h>

#include "tests/support/MediaFixtures.h"
#include "tests/vela/engine/element/MediaPageKit.h"
#include "vela/engine/component/VLSyncObj.h"
#include "vela/engine/component/VLVectorButtons.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLPooled.h"

namespace {

using namespace parlo::test;
using vela::MPRState;
using vela::VLAudio;

// A multiple-choice option that counts the taps that reach it.
class TapOption : public vela::VLPooled<TapOption, vela::VLContainer>, public vela::IPageChoice {
public:
  static constexpr const char* TAG = "zeto:mc";
  int choiceNumber() const override { return 1; }
  std::vector<vela::IPageChoice*> siblingChoices() const override { return {}; }
  void setSelected(bool) override {}
  void viewCorrect(bool) override {}
  static inline int taps = 0;
  bool load() override {
    if (!VLContainer::load()) return false;
    addEventListener(rt::MouseEvent::CLICK, rt::ListenerKey{this, 1}, [](rt::Event&) { ++taps; });
    return true;
  }
};

class Audio : public MediaPageTest {
protected:
  void SetUp() override {
    MediaPageTest::SetUp();
    vela::VLElement::setTagClass(TapOption::TAG, [](const pugi::xml_node& n, vela::VLContainer* o) {
      return TapOption::getInstance(n, o);
    });
    TapOption::taps = 0;
  }
  void TearDown() override {
    MediaPageTest::TearDown();
    vela::VLElement::setTagClass(TapOption::TAG, nullptr);
    vela::VLContentElements::install();
  }
  static bool near(std::uint32_t rgb, std::uint32_t want) { return nearColour(0xFF000000u | rgb, 0xFF000000u | want); }
  // The icons' looks are clips that arrive on the loop: draws once they are in.
  void drawn() { until([] { return false; }, 3); }
  static constexpr std::uint32_t GREY = 0x7A7A7A, ORANGE = 0xE98841, NAVY = 0x1D4E89;
};

TEST_F(Audio, TheDefaultIconFillsItsBoxAndTapsPlayAndPause) {
  vela::VLBody* b = slot("<audio id='a' controls='false' autoplay='false' src='" + url("/m/hello.mp3") +
                         "' style='-zeto-horizontal-position:40px;-zeto-vertical-position:120px;width:80px;height:80px'/>");
  auto* a = element<VLAudio>(b, "a");
  ASSERT_NE(a->icon(), nullptr);
  EXPECT_NE(dynamic_cast<vela::VLVectorIconOnOff*>(a->icon()), nullptr);
  play(b);
  drawn();
  // The speaker's body, at 0.8 of the 100-pixel drawing: grey while off.
  EXPECT_TRUE(near(pixel(72, 160), GREY)) << std::hex << pixel(72, 160);
  EXPECT_EQ(pixel(115, 125), 0xFFFFFFu) << "nothing outside the speaker";
  rt().stage().tap(72, 160);
  ASSERT_TRUE(until([&] { return a->state() == MPRState::PLAYING; })) << a->state();
  EXPECT_TRUE(a->icon()->on());
  drawn();
  EXPECT_TRUE(near(pixel(72, 160), ORANGE)) << std::hex << pixel(72, 160);
  rt().stage().tap(72, 160);
  ASSERT_TRUE(until([&] { return a->state() == MPRState::PAUSED; })) << a->state();
  EXPECT_FALSE(a->icon()->on());
  drawn();
  EXPECT_TRUE(near(pixel(72, 160), GREY)) << std::hex << pixel(72, 160);
}

TEST_F(Audio, TheIconTypeChoosesTheControl) {
  struct Case {
    std::string attrs;
    bool icon;
    std::function<bool(vela::IToggleButton*)> kind;
  } cases[] = {
      {"controls='false'", true, [](auto* i) { return dynamic_cast<vela::VLVectorIconOnOff*>(i) != nullptr; }},
      {"controls='false' data-icon-type='button'", true, [](auto* i) { return dynamic_cast<vela::VLVectorIconOnOff*>(i) != nullptr; }},
      {"controls='false' data-icon-type='playstop'", true, [](auto* i) { return dynamic_cast<vela::VLVectorToggleButton*>(i) != nullptr; }},
      {"controls='false' data-icon-type='playAndStop'", true, [](auto* i) { return dynamic_cast<vela::VLDualButton*>(i) != nullptr; }},
      {"controls='false' data-icon-type='icon3'", true, [](auto* i) { return dynamic_cast<vela::VLVectorIconOnOff*>(i) != nullptr; }},
      {"controls='false' data-icon-type='whatever'", true, [](auto* i) { return dynamic_cast<vela::VLVectorIconOnOff*>(i) != nullptr; }},
      {"", false, nullptr},
      {"controls='false' data-centerPlayBtn='false'", false, nullptr},
      {"controls='false' data-icon-type='toggle:none'", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    vela::VLBody* b = slot("<audio id='a' " + c.attrs + " style='width:80px;height:80px'/>");
    auto* a = element<VLAudio>(b, "a");
    EXPECT_EQ(a->icon() != nullptr, c.icon);
    if (c.icon) {
      EXPECT_TRUE(c.kind(a->icon()));
    }
    EXPECT_EQ(a->toggle(), nullptr);
  }
  // The numbered icon draws in its own colour; the default speaker is grey.
  vela::VLBody* b = slot("<audio id='n' controls='false' data-icon-type='icon1' "
                         "style='-zeto-horizontal-position:0px;-zeto-vertical-position:0px;width:100px;height:100px'/>");
  play(b);
  drawn();
  EXPECT_TRUE(near(pixel(40, 50), NAVY)) << std::hex << pixel(40, 50);
}

TEST_F(Audio, TheDisabledHalfOfTheSplitButtonDoesNothing) {
  vela::VLBody* b = slot("<audio id='a' controls='false' autoplay='false' data-icon-type='playAndStop' src='" +
                         url("/m/hello.mp3") +
                         "' style='-zeto-horizontal-position:0px;-zeto-vertical-position:0px;width:200px;height:100px'/>");
  auto* a = element<VLAudio>(b, "a");
  play(b);
  drawn();
  rt().stage().tap(150, 50);  // stop, disabled while nothing plays
  rt().advance(300);
  EXPECT_NE(a->state(), MPRState::PLAYING);
  rt().stage().tap(50, 50);
  ASSERT_TRUE(until([&] { return a->state() == MPRState::PLAYING; })) << a->state();
  EXPECT_TRUE(a->icon()->on());
  rt().stage().tap(50, 50);  // play, now disabled
  rt().advance(300);
  EXPECT_EQ(a->state(), MPRState::PLAYING);
  rt().stage().tap(150, 50);
  ASSERT_TRUE(until([&] { return a->state() == MPRState::PAUSED; })) << a->state();
}

TEST_F(Audio, ATapOnTheIconInsideAChoicePlaysWithoutChoosing) {
  vela::VLBody* b = slot("<zeto:mc id='opt' style='width:300px;height:200px'><audio id='a' controls='false' "
                         "autoplay='false' src='" + url("/m/hello.mp3") +
                         "' style='-zeto-horizontal-position:0px;-zeto-vertical-position:0px;width:100px;height:100px'/>"
                         "<zeto:bgbox style='-zeto-horizontal-position:150px;width:100px;height:100px;background-color:#00ff00'/>"
                         "</zeto:mc>");
  auto* a = element<VLAudio>(b, "a");
  play(b);
  drawn();
  rt().stage().tap(40, 50);
  ASSERT_TRUE(until([&] { return a->state() == MPRState::PLAYING; })) << a->state();
  EXPECT_EQ(TapOption::taps, 0);
  rt().stage().tap(200, 50);
  EXPECT_EQ(TapOption::taps, 1) << "the option still takes its own taps";
}

TEST_F(Audio, ALinkedToggleIsThePlayControlAndFollowsThePlayer) {
  // The toggle comes after the audio in the page.
  vela::VLBody* b = slot("<audio id='a' controls='false' autoplay='false' data-icon-type='toggle:sw' src='" +
                         url("/m/hello.mp3") + "'/><zeto:togglebutton id='sw' style='width:40px;height:40px'/>");
  auto* a = element<VLAudio>(b, "a");
  auto* sw = dynamic_cast<vela::VLToggleButton*>(b->basePage()->getChildByID("sw", false));
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(a->icon(), nullptr);
  ASSERT_EQ(a->toggle(), sw);
  play(b);
  int toggles = 0;
  keep.push_back(sw->addEventListener(vela::VelaEvent::TOGGLE_ON, [&](rt::Event&) { ++toggles; }));
  keep.push_back(sw->addEventListener(vela::VelaEvent::TOGGLE_OFF, [&](rt::Event&) { ++toggles; }));
  sw->setToggleOn(true);
  ASSERT_TRUE(until([&] { return a->state() == MPRState::PLAYING; })) << a->state();
  EXPECT_TRUE(sw->toggleOn());
  sw->setToggleOn(false);
  ASSERT_TRUE(until([&] { return a->state() == MPRState::PAUSED; })) << a->state();
  // The player's own pauses and plays move the toggle, without a back-and-forth.
  toggles = 0;
  a->playFrom(0, -1, -1);
  ASSERT_TRUE(until([&] { return a->state() == MPRState::PLAYING; }));
  EXPECT_TRUE(sw->toggleOn());
  a->stopAt(-1);
  ASSERT_TRUE(until([&] { return !sw->toggleOn(); }));
  EXPECT_EQ(toggles, 2);
  EXPECT_EQ(a->state(), MPRState::PAUSED);
}

TEST_F(Audio, InCommonModeItPlaysTheLinesSegmentOfTheBorrowedPlayer) {
  const std::string hello = url("/m/hello.mp3");
  vela::VLBody* b = slot("<audio id='activity_multimedia' autoplay='false' data-startTime='1000' src='" + hello +
                             "'/><audio id='q' controls='false'/>",
                         R"({"activity_type":"rd","groups":[{"id":"activity_question","data":[{"id":"q","type":"sound","src":")" +
                             hello + R"("}]}]})");
  auto* mm = element(b, "activity_multimedia");
  auto* q = element<VLAudio>(b, "q");
  ASSERT_TRUE(mm && q);
  play(b);
  mm->player()->load();
  ASSERT_TRUE(until([&] { return mm->player()->duration() > 0; }));
  // A line 2 s to 2.5 s after the range start (media times 3 s to 3.5 s).
  auto line = vela::VLSyncObj::getInstance(mm, vela::Json{{"stime", 3000}, {"etime", 3500}, {"src", "안녕"}});
  q->setCommonSyncObj(line.get(), mm->actionPlayer(), "");
  EXPECT_EQ(q->commonPlayer(), mm->player());
  EXPECT_EQ(q->url(), "");
  EXPECT_FALSE(q->isOneTimePlayed());
  auto ownLog = states(*q->player());
  q->playFrom(-1, -1, -1);
  auto& obj = *mm->player()->playObj();
  EXPECT_EQ(obj.startTime_temp(), 2000);
  EXPECT_EQ(obj.endTime_temp(), 2500);
  ASSERT_TRUE(until([&] { return mm->state() == MPRState::PLAYING; }));
  EXPECT_EQ(q->state(), MPRState::PLAYING);
  EXPECT_NEAR(q->currentTime(), mm->currentTime(), 1);
  // Its end reaches the audio's listeners as the end of one play.
  ASSERT_TRUE(until([&] { return q->isOneTimePlayed(); }));
  EXPECT_NE(std::find(ownLog->begin(), ownLog->end(), "end"), ownLog->end());

  // A line that starts before the range plays from the range start.
  auto early = vela::VLSyncObj::getInstance(mm, vela::Json{{"stime", 500}, {"etime", 1500}});
  q->setCommonSyncObj(early.get(), mm->actionPlayer(), "");
  q->playFrom(-1, -1, -1);
  EXPECT_EQ(obj.startTime_temp(), 0);
  EXPECT_EQ(obj.endTime_temp(), 500);
  ASSERT_TRUE(until([&] { return mm->state() == MPRState::PLAYING; }));
  // Leaving with nulls stops the borrowed player.
  q->setCommonSyncObj(nullptr, nullptr, "");
  EXPECT_EQ(q->commonPlayer(), nullptr);
  EXPECT_FALSE(mm->player()->playing());

  // A line with its own sound makes the audio load that file instead.
  auto own = vela::VLSyncObj::getInstance(mm, vela::Json{{"stime", 0}, {"etime", 1000}});
  q->setCommonSyncObj(own.get(), mm->actionPlayer(), hello + "?line=1");
  EXPECT_EQ(q->commonPlayer(), nullptr);
  EXPECT_EQ(q->url(), hello + "?line=1");
  EXPECT_EQ(q->player()->playObj()->url(), hello + "?line=1");
}

}  // namespace
