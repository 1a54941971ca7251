// The script-reader frame: a media element's panel placed in its content rectangle, held
// scroll buttons moving the script 10 px a frame and stopping at its ends, the language
// toggles following the panel's view language, the panel detached (never cleared) on release.
#include "vela/engine/element/activity/VLSyncReader.h"

#include <gtest/gtest.h>

#include <string>

#include "rt/display/Stage.h"
#include "tests/vela/engine/component/ScriptFixture.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/VLConstant.h"
#include "vela/engine/component/VLScroller.h"
#include "vela/engine/component/VLSyncBox.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/VLContentElements.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"

using namespace vela;

namespace {

// Builds the script as a JSON array string of back-to-back entries, each 500 long: entry 2 has
// stime 1000 and etime 1500, so one entry ends where the next starts. A count of 0 gives an empty
// array. The count also decides whether a script overflows its panel, which the scroll tests
// depend on.
std::string lines(int count) {
  Json a = Json::array();
  for (int i = 0; i < count; ++i)
    a.push_back({{"idx", i}, {"src", "line " + std::to_string(i)}, {"translation", {{"en", "Zeile " + std::to_string(i)}}},
                 {"stime", i * 500}, {"etime", (i + 1) * 500}});
  return a.dump();
}

// Each test calls build(), then loadPage(), and hands over a panel with setBox() before or after
// the load. The panel comes from the base fixture rather than the page, so it can still be
// inspected once the page is released.
class SyncReaderTest : public parlo::test::ScriptTest {
protected:
  // The base set-up runs first because the delay pool is allocated on the runtime's stage.
  void SetUp() override {
    ScriptTest::SetUp();
    DelayPool::allocateDelay(&runtime->stage(), 30, 10);
    VLContentElements::install();
    // The hook captures this fixture, so TearDown resets it before the fixture is destroyed.
    VLPageHost::viewBox = [this] { return &viewBox; };
  }
  // Undoes the set-up in reverse: the page goes while the host hook, the delay pool and the
  // runtime still exist.
  void TearDown() override {
    releasePage();
    VLPageHost::reset();
    DelayPool::deallocateDelay();
    ScriptTest::TearDown();
  }
  // Takes the page off the stage before returning it to its pool, then drops the fixture's
  // reference. The null check lets a test release the page itself and TearDown call this again
  // without effect.
  void releasePage() {
    if (page) {
      page->removeFromParent();
      page->returnMe();
    }
    page.reset();
  }
  // A page with the frame (300 x 100 at 20, 20), its two scroll buttons and toggles.
  void build(const std::string& readerAttrs = "") {
    // Held in a member, so the parsed nodes stay valid after build() returns.
    doc = std::make_unique<pugi::xml_document>();
    const std::string xml =
        R"(<zeto:page style="width:800px;height:600px" data-activity='{"activity_type":"rc"}'>)"
        R"(<zeto:syncreader id="r" data-scroll-up-btn="up" data-scroll-down-btn="down" data-eng-btn="en" )"
        R"(data-kor-btn="ko" )" + readerAttrs +
        R"( style="-zeto-horizontal-position:20px;-zeto-vertical-position:20px;width:300px;height:100px"/>)"
        R"(<zeto:button id="up" style="-zeto-vertical-position:200px;width:20px;height:20px"/>)"
        R"(<zeto:button id="down" style="-zeto-vertical-position:230px;width:20px;height:20px"/>)"
        R"(<zeto:togglebutton id="en" style="-zeto-vertical-position:260px;width:20px;height:20px;background-color:#CCCCCC"/>)"
        R"(<zeto:togglebutton id="ko" style="-zeto-vertical-position:290px;width:20px;height:20px;background-color:#CCCCCC"/>)"
        "</zeto:page>";
    ASSERT_TRUE(doc->load_string(xml.c_str()));
    auto m = VLElement::parse(doc->first_child(), nullptr);
    page = std::dynamic_pointer_cast<VLPage>(m.element);
    // Throwing ends the test here, since the helpers below dereference the page unchecked.
    if (!page) throw std::runtime_error("the page was not built: " + m.error);
    runtime->stage().addChild(page);
  }
  void loadPage() {
    page->load();
    page->resized();
    runtime->stepFrames(2);
  }
  VLSyncReader& reader() { return *dynamic_cast<VLSyncReader*>(page->getChildByID("r", false)); }
  VLButton& button(const char* id) { return *dynamic_cast<VLButton*>(page->getChildByID(id, false)); }
  VLToggleButton& toggle(const char* id) { return *dynamic_cast<VLToggleButton*>(page->getChildByID(id, false)); }
  // Starts at 0 and grows more negative as the script scrolls towards its end.
  double scrollY() { return panel->scroller()->contentBox()->y(); }

  rt::EventDispatcher viewBox;
  std::unique_ptr<pugi::xml_document> doc;
  std::shared_ptr<VLPage> page;
};

TEST_F(SyncReaderTest, HeldScrollButtonsMoveTheScriptTenPixelsAFrameUntilItsEnd) {
  build();
  loadPage();
  // The panel is made with 100 and 50, unlike the frame's 300 x 100, so the size checks below
  // prove that the frame resized it.
  reader().setBox(std::static_pointer_cast<VLSyncBox>(makePanel(lines(24), 100, 50).shared()));
  runtime->stepFrames(1);
  // The panel fills the frame's content rectangle.
  EXPECT_EQ(panel->parent(), &reader());
  EXPECT_EQ(panel->viewWidth(), 300);
  EXPECT_EQ(panel->viewHeight(), 100);
  EXPECT_EQ(reader().scrollUpButton(), &button("up"));
  EXPECT_TRUE(button("up").disable());  // at the start
  EXPECT_FALSE(button("down").disable());
  button("down").setState(VLConstant::BTN_DOWN);
  // Three frames at 10 px each take the script from 0 to -30.
  runtime->stepFrames(3);
  EXPECT_EQ(scrollY(), -30);
  EXPECT_FALSE(button("up").disable());
  button("down").setState(VLConstant::BTN_NORMAL);  // let go
  runtime->stepFrames(3);
  EXPECT_EQ(scrollY(), -30);
  button("up").setState(VLConstant::BTN_DOWN);
  // One frame upwards: -30 + 10 = -20.
  runtime->stepFrames(1);
  EXPECT_EQ(scrollY(), -20);
  button("up").setState(VLConstant::BTN_NORMAL);
  button("down").setState(VLConstant::BTN_DOWN);
  // 300 frames would allow 3000 px of travel, so the position must be held at minY, not run past
  // it.
  runtime->stepFrames(300);
  EXPECT_EQ(scrollY(), panel->scroller()->curInfo()->minY);  // at the end, which disables it
  EXPECT_TRUE(button("down").disable());
  // A resized frame resizes its panel.
  reader().geom()->chgRect(400, 150);
  // The panel's new size is read straight after this call, with no frame stepped between.
  reader().resized();
  EXPECT_EQ(panel->viewWidth(), 400);
  EXPECT_EQ(panel->viewHeight(), 150);
}

TEST_F(SyncReaderTest, AShortScriptDisablesBothButtons) {
  build();
  reader().setBox(std::static_pointer_cast<VLSyncBox>(makePanel(lines(2)).shared()));  // handed before the load
  loadPage();
  EXPECT_EQ(panel->parent(), &reader());
  // A script that fits is at its start and its end at once, so neither direction is open.
  EXPECT_TRUE(button("up").disable());
  EXPECT_TRUE(button("down").disable());
}

TEST_F(SyncReaderTest, LanguageTogglesFollowThePanelsViewLanguage) {
  build();
  loadPage();
  reader().setBox(std::static_pointer_cast<VLSyncBox>(makePanel(lines(3)).shared()));
  EXPECT_EQ(panel->viewLang(), VLConfig::SCRIPT_ENG);
  EXPECT_TRUE(toggle("en").toggleOn());
  // The selected language's toggle is disabled, so a tap cannot switch it off and leave none
  // selected.
  EXPECT_TRUE(toggle("en").disable());
  EXPECT_FALSE(toggle("ko").toggleOn());
  EXPECT_FALSE(toggle("ko").disable());
  // A tap on the Korean toggle.
  const rt::Rectangle r = toggle("ko").getBounds(&runtime->stage());
  // The bounds are taken in stage coordinates, as the tap needs; half the size leads to the
  // toggle's centre.
  runtime->stage().tap(r.x + r.width / 2, r.y + r.height / 2);
  EXPECT_EQ(panel->viewLang(), VLConfig::SCRIPT_KOR);
  EXPECT_TRUE(toggle("ko").toggleOn());
  EXPECT_TRUE(toggle("ko").disable());
  EXPECT_FALSE(toggle("en").toggleOn());
  EXPECT_FALSE(toggle("en").disable());
  // A page reset gives the panel its default language back.
  page->initElement();
  EXPECT_EQ(panel->viewLang(), VLConfig::SCRIPT_ENG);
  EXPECT_TRUE(toggle("en").toggleOn());
  EXPECT_FALSE(toggle("ko").toggleOn());
}

TEST_F(SyncReaderTest, OneToggleForEnglishAndBothSelectsEnglish) {
  // The frame already names "en" as its English toggle, so this attribute gives the same toggle a
  // second role.
  build(R"(data-koreng-btn="en")");
  loadPage();
  reader().setBox(std::static_pointer_cast<VLSyncBox>(makePanel(lines(3)).shared()));
  // Moving the panel to Korean first switches the toggle off, so switching it on below is a real
  // change.
  panel->setViewLang(VLConfig::SCRIPT_KOR);
  EXPECT_FALSE(toggle("en").toggleOn());
  toggle("en").setToggleOn(true);
  EXPECT_EQ(panel->viewLang(), VLConfig::SCRIPT_ENG);
}

// The panel belongs to its media element: the frame going back to its pool only detaches it.
TEST_F(SyncReaderTest, AReleasedFrameDetachesThePanelWithoutClearingIt) {
  build();
  loadPage();
  reader().setBox(std::static_pointer_cast<VLSyncBox>(makePanel(lines(5)).shared()));
  releasePage();
  EXPECT_EQ(panel->parent(), nullptr);
  // All five entries from lines(5) remain; a cleared panel would hold none.
  EXPECT_EQ(panel->syncs().size(), 5u);
}

}  // namespace
