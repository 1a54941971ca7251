#include "vela/engine/VLViewBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "rt/clip/AnimationClip.h"
#include "rt/display/Bitmap.h"
#include "rt/display/CairoHandles.h"
#include "rt/display/Renderer.h"
#include "rt/display/Sprite.h"
#include "rt/net/NetworkService.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/vela/engine/BookFixture.h"
#include "tests/vela/engine/tfl/TextTestFonts.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/action/LinkData.h"
#include "vela/engine/activity/IActivityHosts.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/activity/VLActivityText.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/activity/VLRecordCommonUI.h"
#include "rt/text/TextEngine.h"
#include "rt/text/TextFlow.h"
#include "vela/engine/element/VLTextBox.h"
#include "vela/engine/element/table/VLTable.h"
#include "vela/engine/element/table/VLTableCellElement.h"

using parlo::test::BookTest;
using vela::ActionManager;
using vela::LoadState;
using vela::VelaEvent;
using vela::VLBody;
using vela::VLConfig;
using vela::VLFlipper;
using vela::VLPage;

namespace {

// A page with one action that the clock drives (it waits for the "event" trigger).
const char* kWaitingAction = R"(data-action='[{"type":"complete","trigger":"event","unic":"done"}]')";

class ViewBoxTest : public BookTest {
protected:
  VLBody* slot(int i) const { return box().bodys()[i].get(); }
  // A turn run through its slide and end step.
  void turnAndSettle() {
    finishTurn();
    settle();
  }
};

TEST_F(ViewBoxTest, FirstSlotStartsAndTheNeighboursLoadAfterIt) {
  addSlots(3);
  EXPECT_EQ(box().getCurrentPage(), 0);
  EXPECT_FALSE(box().getCurrentUserInput().has_value());
  box().setCurBody(slot(1));  // the middle slot: both neighbours load, the next one first
  EXPECT_EQ(box().curBody(), slot(1));
  EXPECT_EQ(box().getCurrentPage(), 2);
  EXPECT_EQ(slot(0)->loadState(), LoadState::INITED);
  EXPECT_EQ(slot(2)->loadState(), LoadState::INITED);
  for (int i = 0; i < 40 && slot(1)->loadState() < LoadState::LOADED; ++i) rt().stepFrame();
  ASSERT_GE(slot(1)->loadState(), LoadState::LOADED);
  EXPECT_EQ(count(VelaEvent::FLIP_ENDED), 1);
  EXPECT_EQ(count(vela::VLOptionEvent::OPTION_CHANGE), 1);
  EXPECT_EQ(ActionManager::instance()->state(), ActionManager::STATE_PLAYING);
  EXPECT_LT(slot(2)->loadState(), LoadState::LOADING);  // the neighbours wait two frames
  settle();
  EXPECT_GE(slot(2)->loadState(), LoadState::LOADED);
  EXPECT_GE(slot(0)->loadState(), LoadState::LOADED);
  EXPECT_EQ(count(VelaEvent::FLIP_ENDED), 1);  // the neighbours do not start
  ASSERT_TRUE(box().getCurrentUserInput().has_value());
  EXPECT_TRUE(box().getCurrentUserInput()->is_array());
  // A second setCurBody keeps the current slot.
  box().setCurBody(slot(0));
  EXPECT_EQ(box().curBody(), slot(1));
  EXPECT_EQ(box().width(), 600);
  EXPECT_EQ(box().height(), 800);
}

TEST_F(ViewBoxTest, TurnsThatDoNotExistAreIgnoredWithoutEvents) {
  open(3);
  events.clear();
  const struct {
    const char* what;
    std::function<void()> ask;
  } ignored[] = {
      {"page 0", [] { box().gotoPage(0); }},     {"negative page", [] { box().gotoPage(-3); }},
      {"above the book", [] { box().gotoPage(4); }}, {"the current page", [] { box().gotoPage(1); }},
      {"back on the first page", [] { box().flip(false); }},
  };
  for (const auto& c : ignored) {
    c.ask();
    EXPECT_TRUE(events.empty()) << c.what;
    EXPECT_FALSE(flipper().isFlip()) << c.what;
  }
  box().gotoPage(3);
  turnAndSettle();
  events.clear();
  box().flip(true);  // forward on the last page
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(box().getCurrentPage(), 3);
}

TEST_F(ViewBoxTest, ATurnSendsItsEventsInOrderAndClipsOnlyWhileItRuns) {
  open(3);
  events.clear();
  int startedTarget = 0;
  auto key = box().addEventListener(VelaEvent::FLIP_STARTED, [&](rt::Event&) { startedTarget = box().flipTargetPage(); });
  box().flip(true);
  key.disconnect();
  EXPECT_EQ(startedTarget, 2);
  EXPECT_EQ(events, (std::vector<std::string>{VelaEvent::FLIP_STARTED, VelaEvent::FLIP_RUNNING}));
  ASSERT_NE(box().mask(), nullptr);
  EXPECT_EQ(box().mask().get(), box().getChildAt(box().numChildren() - 1).get());
  EXPECT_EQ(box().mask()->getBounds(&box()), rt::Rectangle(0, 0, 600, 800));
  EXPECT_EQ(ActionManager::instance()->state(), ActionManager::STATE_PAUSED);
  // A turn is refused while one runs (slide, end step).
  box().flip(true);
  box().gotoPage(3);
  slide();
  EXPECT_EQ(ActionManager::instance()->state(), ActionManager::STATE_UNINITIALIZED);
  EXPECT_TRUE(flipper().isFlip());
  box().gotoPage(3);
  EXPECT_EQ(box().curBody(), slot(0));  // the end step waits two frames
  settle(3);
  EXPECT_EQ(box().curBody(), slot(1));
  // The slot turned to starts (its options) before the turn ends.
  EXPECT_EQ(events, (std::vector<std::string>{VelaEvent::FLIP_STARTED, VelaEvent::FLIP_RUNNING,
                                              vela::VLOptionEvent::OPTION_CHANGE, VelaEvent::FLIP_ENDED}));
  EXPECT_EQ(box().mask(), nullptr);
  EXPECT_EQ(box().numChildren(), 1);  // the slot left is off the display, the clip gone
  EXPECT_EQ(slot(0)->parent(), nullptr);
  EXPECT_EQ(ActionManager::instance()->state(), ActionManager::STATE_PLAYING);
  EXPECT_FALSE(flipper().isFlip());
}

TEST_F(ViewBoxTest, ACancelledTurnLeavesEverythingAsItWas) {
  addSlots(2);
  auto far = VLBody::getInstance();  // a slot whose page document is downloaded on demand
  parlo::test::RefusingPort port;
  far->setBasePageURL(port.baseUrl() + "/p3.xml");
  box().bodys().push_back(far);
  box().setCurBody(slot(0));
  settle();
  VLConfig::isPartialLoad = true;
  events.clear();
  auto key = box().addEventListener(VelaEvent::FLIP_STARTED, [](rt::Event& e) { e.preventDefault(); });
  box().gotoPage(3);
  box().removeEventListener(VelaEvent::FLIP_STARTED, key);
  EXPECT_EQ(events, (std::vector<std::string>{VelaEvent::FLIP_STARTED}));
  EXPECT_EQ(far->loadState(), LoadState::LOADING);  // the target began to load all the same
  EXPECT_EQ(box().curBody(), slot(0));
  EXPECT_FALSE(flipper().isFlip());
  EXPECT_EQ(box().mask(), nullptr);
  EXPECT_EQ(ActionManager::instance()->state(), ActionManager::STATE_PLAYING);
  EXPECT_EQ(slot(0)->x(), 0);
}

// The shell makes slot 1 current and turns to its start page 3 at once: slot 1 never starts,
// slot 3 loads on demand and is the first to start, so "flip_ended" comes twice.
TEST_F(ViewBoxTest, StartPageThreeFromOne) {
  // Slot 1 downloads its page document (from a port that never answers in time here).
  parlo::test::RefusingPort port;
  auto first = VLBody::getInstance();
  first->setBasePageURL(port.baseUrl() + "/p1.xml");
  box().bodys().push_back(first);
  addSlots(2);
  VLConfig::isPartialLoad = true;
  box().setCurBody(slot(0));
  EXPECT_EQ(slot(0)->loadState(), LoadState::LOADING);
  EXPECT_EQ(slot(2)->loadState(), LoadState::INITED);
  box().gotoPage(3);
  EXPECT_EQ(box().flipTargetPage(), 3);
  turnAndSettle();
  EXPECT_EQ(box().curBody(), slot(2));
  EXPECT_EQ(count(VelaEvent::FLIP_ENDED), 2);
  EXPECT_EQ(count(vela::VLOptionEvent::OPTION_CHANGE), 1);
  EXPECT_FALSE(box().isLoadFirst());
  EXPECT_EQ(box().getCurrentPage(), 3);
}

// Whether the slot left is reset: the setting, or input open but held back (guide media not
// played yet); an answered page is kept. The clock has run the page's actions before the turn.
TEST_F(ViewBoxTest, TheSlotLeftIsResetByTheSettingOrWhenItsInputIsHeldBack) {
  struct Guide : vela::IGuidePlayer {
    bool isOneTimePlayed() const override { return false; }
    bool ownerDontPlayGuide() const override { return false; }
  };
  enum class Input { Open, Answered, HeldBack };
  const struct {
    bool resetFlip;
    Input input;
    bool reset;
  } cases[] = {{false, Input::Open, false}, {false, Input::Answered, false}, {false, Input::HeldBack, true},
               {true, Input::Open, true},   {true, Input::Answered, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "resetFlip " << c.resetFlip << " input " << int(c.input));
    VLConfig::bResetFlip = c.resetFlip;
    addSlot(colouredPage("#ff0000", kWaitingAction, R"({"activity_type":"mc","user_input_delay":true})"));
    addSlot(colouredPage("#00ff00"));
    box().setCurBody(slot(0));
    settle();
    VLPage* base = slot(0)->basePage();
    ASSERT_NE(base, nullptr);
    auto guide = std::make_shared<Guide>();
    if (c.input == Input::HeldBack) base->activity()->addGuidePlayer(guide);
    if (c.input == Input::Answered) base->activity()->setUserInputAll();
    rt().advance(200);
    ASSERT_GT(base->actionManager()->sysTime_last(), 0);
    box().flip(true);
    turnAndSettle();
    EXPECT_EQ(box().curBody(), slot(1));
    EXPECT_EQ(base->actionManager()->sysTime_last() == 0, c.reset);
    vela::Vela::instance().unload();
    events.clear();
  }
}

TEST_F(ViewBoxTest, ResetCurrentBodyReplaysExceptDuringASlide) {
  addSlot(colouredPage("#ff0000", kWaitingAction));
  addSlot(colouredPage("#00ff00", kWaitingAction));
  box().setCurBody(slot(0));
  settle();
  VLPage* base = slot(0)->basePage();
  rt().advance(200);
  events.clear();
  box().resetCurrentBody();
  EXPECT_EQ(events, (std::vector<std::string>{rt::Event::INIT}));
  EXPECT_EQ(base->actionManager()->sysTime_last(), 0);
  EXPECT_TRUE(ActionManager::instance()->pageManagers().empty());
  settle(2);
  ASSERT_EQ(ActionManager::instance()->pageManagers().size(), 1u);
  EXPECT_EQ(ActionManager::instance()->pageManagers()[0], base->actionManager());
  EXPECT_EQ(ActionManager::instance()->state(), ActionManager::STATE_PLAYING);
  // Without replay nothing plays again.
  box().resetCurrentBody(false);
  settle(3);
  EXPECT_TRUE(ActionManager::instance()->pageManagers().empty());
  // During a slide: reset, no replay.
  box().resetCurrentBody();
  settle(3);
  box().flip(true);
  rt().advance(2 * VLFlipper::TICK_MS);
  events.clear();
  box().resetCurrentBody();
  EXPECT_EQ(events, (std::vector<std::string>{rt::Event::INIT}));
  settle(1);
  EXPECT_TRUE(ActionManager::instance()->pageManagers().empty());
  turnAndSettle();
  EXPECT_EQ(box().curBody(), slot(1));
}

TEST_F(ViewBoxTest, QuestionNumbersFollowThePreviousSlot) {
  addSlots(3);
  slot(0)->setQnum(4);
  slot(1)->setQnum(7);
  slot(2)->setQnum(9);
  auto outside = VLBody::getInstance();
  EXPECT_EQ(box().getBodyQNUM(slot(0)), 1);
  EXPECT_EQ(box().getBodyQNUM(slot(1)), 5);
  EXPECT_EQ(box().getBodyQNUM(slot(2)), 8);
  EXPECT_EQ(box().getBodyQNUM(outside.get()), 10);
  outside->returnMe();
}

TEST_F(ViewBoxTest, RefusesChildrenAndMasksFromOutside) {
  open(1);
  auto other = rt::make<rt::Sprite>();
  const struct {
    const char* text;
    std::function<void()> call;
  } refused[] = {
      {"VLViewBox.addChild", [&] { box().addChild(other); }},
      {"VLViewBox.addChildAt", [&] { box().addChildAt(other, 0); }},
      {"VLViewBox.mask", [&] { box().setMask(other); }},
  };
  for (const auto& r : refused) {
    try {
      r.call();
      ADD_FAILURE() << r.text << " was not refused";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), r.text);
    }
  }
  EXPECT_EQ(box().numChildren(), 1);
  EXPECT_EQ(box().mask(), nullptr);
}

TEST_F(ViewBoxTest, ScriptLanguageIsNormalised) {
  const struct {
    const char* asked;
    const char* set;
  } cases[] = {{"kor", "kor"}, {"engkor", "engkor"}, {"eng", "eng"}, {"jpn", "eng"}, {"", "eng"}};
  for (const auto& c : cases) {
    box().setScriptLang(c.asked);
    EXPECT_EQ(VLConfig::scriptLanguage, c.set) << c.asked;
  }
}

// Unloading mid-slide or with the end step pending: no slot of the book becomes current,
// no event of the turn follows, every slot is back in its pool.
TEST_F(ViewBoxTest, UnloadEndsEveryTurnAndWait) {
  for (int ticks : {3, 10}) {
    SCOPED_TRACE(ticks);
    open(3);
    const std::size_t pooled = VLBody::poolSize();
    box().flip(true);
    rt().advance(ticks * VLFlipper::TICK_MS);
    events.clear();
    vela::Vela::instance().unload();
    EXPECT_EQ(events, (std::vector<std::string>{vela::VLViewBox::UNLOAD}));
    EXPECT_FALSE(flipper().isFlip());
    EXPECT_EQ(box().mask(), nullptr);
    EXPECT_EQ(box().numChildren(), 0);
    EXPECT_EQ(box().curBody(), nullptr);
    EXPECT_EQ(box().getCurrentPage(), 0);
    EXPECT_FALSE(box().getCurrentUserInput().has_value());
    EXPECT_TRUE(box().isLoadFirst());
    rt().advance(20 * VLFlipper::TICK_MS);
    settle();
    EXPECT_EQ(events, (std::vector<std::string>{vela::VLViewBox::UNLOAD}));
    EXPECT_EQ(box().curBody(), nullptr);
    EXPECT_EQ(VLBody::poolSize(), pooled + 3);
    events.clear();
  }
  // The next book opens as a new one.
  open(2);
  EXPECT_EQ(count(VelaEvent::FLIP_ENDED), 1);
}

// With partial loading a slot turned to that cannot get its page document ends the turn
// without "flip_ended", stays current and empty, and reports the error on the view box.
TEST_F(ViewBoxTest, ASlotTurnedToThatFailsToLoadEndsTheTurnWithItsError) {
  addSlots(1);
  auto far = VLBody::getInstance();
  // The page's request is held until the test lets it fail (the connection dropped), so the
  // wait for the slot is seen however fast the failure would come.
  parlo::test::SampleServer server;
  server.fault("/p2.xml", "hold,drop");
  far->setBasePageURL(server.url("/p2.xml"));
  box().bodys().push_back(far);
  VLConfig::isPartialLoad = true;  // the neighbour load tries it too, and fails unheard
  box().setCurBody(slot(0));
  settle();
  events.clear();
  box().flip(true);
  slide();
  settle(3);
  EXPECT_EQ(box().curBody(), far.get());
  EXPECT_TRUE(flipper().isFlip());  // waiting for the slot
  server.service().releaseHeld();
  ASSERT_TRUE(until([&] { return count(rt::ErrorEvent::ERROR) > 0; }));
  EXPECT_FALSE(flipper().isFlip());
  EXPECT_EQ(box().mask(), nullptr);
  EXPECT_EQ(count(VelaEvent::FLIP_ENDED), 0);
  EXPECT_EQ(count(rt::ErrorEvent::ERROR), 1);
  EXPECT_EQ(box().curBody(), far.get());
  EXPECT_EQ(far->loadState(), LoadState::INITED);
  // The engine stays usable: the turn back works.
  box().flip(false);
  turnAndSettle();
  EXPECT_EQ(box().curBody(), slot(0));
  EXPECT_EQ(count(VelaEvent::FLIP_ENDED), 1);
}

// The first slot of a book that cannot get its page document reports the error on the view
// box once, and nothing starts.
TEST_F(ViewBoxTest, AFirstSlotThatFailsToLoadReportsItsError) {
  auto first = VLBody::getInstance();
  parlo::test::RefusingPort port;
  first->setBasePageURL(port.baseUrl() + "/p1.xml");
  box().bodys().push_back(first);
  VLConfig::isPartialLoad = true;
  box().setCurBody(first.get());
  ASSERT_TRUE(until([&] { return count(rt::ErrorEvent::ERROR) > 0; }));
  settle();
  EXPECT_EQ(count(rt::ErrorEvent::ERROR), 1);
  EXPECT_EQ(count(VelaEvent::FLIP_ENDED), 0);
  EXPECT_EQ(box().curBody(), first.get());
  EXPECT_EQ(first->loadState(), LoadState::INITED);
}

// A slot none of whose pages has a play-complete action is complete, an unloaded stub
// included, so that its load state, not its completion, tells whether it has loaded. With such
// an action it is complete only after a "complete" link, until it is reset.
TEST_F(ViewBoxTest, CompletionFollowsPlayCompleteActionsAndNotTheLoad) {
  VLBody* plain = addSlot(colouredPage("#ff0000"));
  VLBody* waiting = addSlot(colouredPage("#00ff00", kWaitingAction));
  auto stub = VLBody::getInstance();
  stub->setBasePageURL("http://127.0.0.1:1/never.xml");
  box().bodys().push_back(stub);
  EXPECT_TRUE(stub->isComplete());
  EXPECT_LT(stub->loadState(), LoadState::LOADED);
  EXPECT_TRUE(plain->isComplete());
  EXPECT_FALSE(waiting->isComplete());

  box().setCurBody(waiting);
  settle();
  ASSERT_EQ(waiting->loadState(), LoadState::LOADED);
  EXPECT_FALSE(waiting->isComplete());
  const vela::LinkData done(vela::LinkData::TYPE_COMPLETE, "", "", "");
  vela::Vela::clickLink(done, waiting->basePage());
  EXPECT_TRUE(waiting->isComplete());
  EXPECT_TRUE(box().isCurrentComplete());
  box().resetCurrentBody();
  settle();
  EXPECT_FALSE(waiting->isComplete());
  EXPECT_EQ(waiting->loadState(), LoadState::LOADED);
}

// A snapshot half-way through a slide: both slots show, clipped to the page rectangle.
class ViewBoxSnapshotTest : public ViewBoxTest {
protected:
  rt::RuntimeOptions options() const override {
    rt::RuntimeOptions o;
    o.stageWidth = 1000;
    o.stageHeight = 800;
    return o;
  }
  // The view box is the engine's one instance: each test places it anew.
  void SetUp() override {
    ViewBoxTest::SetUp();
    box().setPosition(0, 0);
  }
  // Each frame is drawn into shown, and the layers it drew are added to layers.
  void presentCountingLayers(const std::shared_ptr<rt::BitmapData>& shown, std::vector<std::uint64_t>& layers) {
    rt().setPresenter([this, shown, &layers] {
      const std::uint64_t before = rt::Renderer::work().layers;
      rt().stage().renderFrame(rt::contextFor(shown->surface()).get());
      cairo_surface_mark_dirty(shown->surface());
      layers.push_back(rt::Renderer::work().layers - before);
    });
  }
  std::uint32_t rgb(const rt::BitmapDataPtr& snap, int x, int y) { return snap->getPixel32(x, y) & 0xFFFFFF; }
};

TEST_F(ViewBoxSnapshotTest, ASlideMidWayShowsBothSlotsInsideThePage) {
  open(2);
  box().setX(200);
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "back");
    box().flip(forward);
    rt().advance(3 * VLFlipper::TICK_MS);  // the moving slot at 0.5460 of the width
    const int edge = forward ? 200 + 328 : 200 + 600 - 328;
    auto snap = rt().stage().snapshot();
    const std::uint32_t red = 0xFF0000, green = 0x00FF00, white = 0xFFFFFF;
    // Slot 1 (red) lies left of slot 2 (green) in both directions: forward green slides in
    // from the right and would reach past the page, back red slides in from the left.
    EXPECT_EQ(rgb(snap, 100, 400), white);  // left of the page
    EXPECT_EQ(rgb(snap, 900, 400), white);  // right of the page
    EXPECT_EQ(rgb(snap, edge - 10, 400), red);
    EXPECT_EQ(rgb(snap, edge + 10, 400), green);
    EXPECT_EQ(rgb(snap, 210, 10), red);
    EXPECT_EQ(rgb(snap, 790, 790), green);
    turnAndSettle();
  }
}

// Every frame of a slide is composited from the two slots' layers, kept from before the turn
// or prepared as it starts: no tick draws a layer, not even while a picture elsewhere on the
// stage changes its pixels at every tick, nor the last one, where the slot comes to rest and
// shows what a fresh drawing shows.
TEST_F(ViewBoxSnapshotTest, TheFramesOfASlideDrawNoLayer) {
  open(3);
  box().setX(200);
  auto pixels = std::make_shared<rt::BitmapData>(40, 40, false, 0xFF808080);
  auto picture = rt::make<rt::Bitmap>(pixels);
  picture->setPosition(900, 10);
  rt().stage().addChild(picture);
  auto shown = std::make_shared<rt::BitmapData>(1000, 800, false, 0xFF000000);
  std::vector<std::uint64_t> layers;
  presentCountingLayers(shown, layers);
  settle();
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "back");
    box().flip(forward);
    for (int tick = 1; tick <= VLFlipper::TICKS; ++tick) {
      SCOPED_TRACE(tick);
      layers.clear();
      pixels->setPixel32(tick, tick, 0xFFFF0000);
      rt().advance(VLFlipper::TICK_MS);
      ASSERT_FALSE(layers.empty()) << "the tick asks for a frame";
      for (std::uint64_t n : layers) EXPECT_EQ(n, 0u);
      if (tick == VLFlipper::TICKS) {
        auto fresh = rt().stage().snapshot();
        for (int x : {150, 250, 500, 790, 850})
          EXPECT_EQ(rgb(shown, x, 400), rgb(fresh, x, 400)) << x;
      }
    }
    turnAndSettle();
  }
  rt().setPresenter(nullptr);
}

// The page turned to has its elements' layers drawn as its turn starts, where they stand once
// it is over: when one of them starts to fade after the turn, the page's still elements are
// composited from those layers, and no frame of the fade draws a layer for them.
TEST_F(ViewBoxSnapshotTest, AnElementFadingInAfterATurnDrawsNoLayerForItsStillNeighbours) {
  addSlot(colouredPage("#ff0000"));
  std::string boxes;
  for (int i = 0; i < 4; ++i)
    boxes += "<zeto:bgbox id='b" + std::to_string(i) + "' style='-zeto-horizontal-position:" + std::to_string(40 + 130 * i) +
             "px;-zeto-vertical-position:100px;width:100px;height:100px;background-color:#0000ff'/>";
  addSlot("<zeto:page xmlns:zeto='http://c.example/vela/' style='width:600px;height:800px' "
          "data-activity='{\"activity_type\":\"mc\"}'><zeto:bgbox id='fill' "
          "style='width:600px;height:800px;background-color:#00ff00'/>" + boxes + "</zeto:page>");
  box().setCurBody(slot(0));
  settle();
  auto shown = std::make_shared<rt::BitmapData>(1000, 800, false, 0xFF000000);
  std::vector<std::uint64_t> layers;
  presentCountingLayers(shown, layers);
  box().flip(true);
  finishTurn();
  rt().stepFrames(2);
  vela::VLElement* fading = slot(1)->basePage()->getChildByID("b2", true);
  ASSERT_NE(fading, nullptr);
  layers.clear();
  for (double alpha : {0.2, 0.4, 0.6, 0.8, 0.9}) {
    fading->setAlpha(alpha);
    rt().stepFrame();
  }
  ASSERT_FALSE(layers.empty());
  for (std::uint64_t n : layers) EXPECT_EQ(n, 0u);
  // What the frames showed is what a fresh drawing shows.
  auto fresh = rt().stage().snapshot();
  for (int x : {50, 190, 300, 320, 450, 590})
    for (int y : {50, 150})
      EXPECT_EQ(rgb(shown, x, y), rgb(fresh, x, y)) << x << "," << y;
  EXPECT_NE(rgb(shown, 320, 150), rgb(shown, 190, 150));  // the fading box shows half-way
  rt().setPresenter(nullptr);
}

}  // namespace

namespace {

// A popup with rounded corners over its slot's page: its picture box and its text show inside
// the corners and the page shows through where the corners are cut.
TEST_F(ViewBoxSnapshotTest, ARoundedPopupShowsItsChildrenInsideItsCorners) {
  parlo::test::registerEngineTextFonts();
  VLBody* body = addSlot(colouredPage("#0000ff"));
  const std::string popupXml =
      "<zeto:page xmlns:zeto='http://c.example/vela/' activity_idx='2' data-activity='{\"activity_type\":\"mc\"}' "
      "style='-zeto-horizontal-position:100px;-zeto-vertical-position:100px;width:400px;height:300px;border-radius:40px'>"
      "<zeto:bgbox style='width:400px;height:300px;background-color:#ffff00'/>"
      "<div style='-zeto-horizontal-position:20px;-zeto-vertical-position:180px;width:360px;height:100px;"
      "font-size:60px;color:#000000'>Hello</div></zeto:page>";
  docs.push_back(std::make_unique<pugi::xml_document>());
  ASSERT_TRUE(docs.back()->load_string(popupXml.c_str()));
  auto made = vela::VLElement::parse(docs.back()->first_child(), body);
  auto* popup = dynamic_cast<VLPage*>(made.element.get());
  ASSERT_NE(popup, nullptr) << made.error;
  body->addEmbeds(popup);
  box().setCurBody(body);
  settle();
  ASSERT_TRUE(body->popupEmbed(popup, false, "u2"));
  ASSERT_TRUE(until([&] { return popup->loadState() >= LoadState::LOADED; }));
  rt().advance(2 * VLBody::FADE_MS);
  settle();
  ASSERT_EQ(popup->alpha(), 1);

  auto snap = rt().stage().snapshot();
  const std::uint32_t blue = 0x0000FF, yellow = 0xFFFF00;
  for (rt::Point p : {rt::Point{300, 150}, rt::Point{300, 102}, rt::Point{102, 250}, rt::Point{480, 380}})
    EXPECT_EQ(rgb(snap, int(p.x), int(p.y)), yellow) << p.x << "," << p.y;
  // The cut corners, and outside the popup.
  for (rt::Point p : {rt::Point{102, 102}, rt::Point{497, 102}, rt::Point{102, 397}, rt::Point{497, 397}, rt::Point{300, 420}})
    EXPECT_EQ(rgb(snap, int(p.x), int(p.y)), blue) << p.x << "," << p.y;
  // The text's dark glyphs inside the popup's text box.
  int dark = 0;
  for (int y = 280; y < 380; ++y)
    for (int x = 120; x < 480; ++x) {
      const std::uint32_t c = rgb(snap, x, y);
      if ((c >> 16) < 0x40 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40) ++dark;
    }
  EXPECT_GT(dark, 300);
}

// Question numbering: with the setting on, the question-number text of each slot's base page
// numbers the slot after the one before it; the bound item's "0" and "-" take the slot out of
// the count. With the setting off nothing is numbered.

class QuestionNumberTest : public BookTest {
protected:
  void TearDown() override {
    vela::VLConfig::setQNum = false;
    BookTest::TearDown();
  }
  // A slot whose base page holds the question-number text; with an item source, the text is
  // bound to the page's activity item of that id.
  vela::VLBody* numberedSlot(const char* itemSrc) {
    vela::Json act = {{"activity_type", "mc"}};
    if (itemSrc)
      act["groups"] = vela::Json::array(
          {{{"id", "g"}, {"data", vela::Json::array({{{"id", "activity_question_num"}, {"type", "text"}, {"src", itemSrc}}})}}});
    const std::string xml =
        "<zeto:page xmlns:zeto='http://c.example/vela/' style='width:600px;height:800px' data-activity='" + act.dump() +
        "'><zeto:activitytext id='activity_question_num' src='own' "
        "style='width:200px;height:60px;font-size:20px;font-family:DejaVu Sans'/></zeto:page>";
    auto body = vela::VLBody::getInstance();
    docs.push_back(std::make_unique<pugi::xml_document>());
    EXPECT_TRUE(docs.back()->load_string(xml.c_str())) << xml;
    auto made = vela::VLElement::parse(docs.back()->first_child(), body.get());
    EXPECT_TRUE(made.error.empty()) << made.error;
    if (auto* page = dynamic_cast<vela::VLPage*>(made.element.get())) body->addPage(page);
    body->setBaseBody(body.get());
    box().bodys().push_back(body);
    return body.get();
  }
  static vela::VLActivityText& numberText(vela::VLBody* slot) {
    auto* t = dynamic_cast<vela::VLActivityText*>(slot->basePage()->getChildByID("activity_question_num", true));
    EXPECT_NE(t, nullptr);
    return *t;
  }
};

TEST_F(QuestionNumberTest, SlotsAreNumberedInTurnAndZeroOrDashLeavesOneOut) {
  vela::VLConfig::setQNum = true;
  const struct {
    const char* item;  // null: the text has no bound item
    unsigned qnum;
    const char* shown;
  } cases[] = {
      {"Q", 1, "1"}, {"-", 1, ""}, {"0", 0, ""}, {"Q", 1, "1"}, {nullptr, 2, "own"}, {"anything", 3, "3"},
  };
  std::vector<vela::VLBody*> slots;
  for (const auto& c : cases) slots.push_back(numberedSlot(c.item));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(slots[i]->qnum(), cases[i].qnum);
    EXPECT_EQ(numberText(slots[i]).getDataSrc(), cases[i].shown);
  }
  // Setting the slot again keeps its number; the shown text is the number.
  slots[5]->setBaseBody(slots[5]);
  EXPECT_EQ(slots[5]->qnum(), 3u);
  box().setCurBody(slots[0]);
  settle();
  auto& first = numberText(slots[0]);
  ASSERT_TRUE(first.textFlow());
  EXPECT_EQ(first.textFlow()->getText(), "1");
}

TEST_F(QuestionNumberTest, WithTheSettingOffNothingIsNumbered) {
  vela::VLBody* a = numberedSlot("Q");
  vela::VLBody* b = numberedSlot("-");
  EXPECT_EQ(a->qnum(), 0u);
  EXPECT_EQ(b->qnum(), 0u);
  EXPECT_EQ(numberText(a).getDataSrc(), "Q");
  EXPECT_EQ(numberText(b).getDataSrc(), "-");
}

}  // namespace

// The slot after the current one has its page document fetched ahead: a turn right after the
// open builds it at once from that document (no second request, the slide shows it from its
// first tick), and once it has been released a page changed on the server since is fetched
// and built again.
TEST_F(ViewBoxSnapshotTest, TheNextPageFetchedAheadIsTheOneTurnedToAndAChangedPageIsFetchedAgain) {
  namespace fs = std::filesystem;
  const fs::path root = parlo::test::tempDir("ahead");
  auto write = [&](const char* name, const std::string& colour) {
    std::ofstream(root / name) << "<book>" << colouredPage(colour) << "</book>";
  };
  write("p1.xml", "#ff0000");
  write("p2.xml", "#00ff00");
  parlo::service::ServiceOptions o;
  o.root = root.string();
  parlo::test::SampleServer server(o);
  for (const char* name : {"/p1.xml", "/p2.xml"}) {
    auto s = VLBody::getInstance();
    s->setBasePageURL(server.url(name));
    box().bodys().push_back(s);
  }
  VLConfig::isPartialLoad = true;
  box().setCurBody(slot(0));
  EXPECT_LT(slot(1)->loadState(), LoadState::LOADING);  // fetched, not loaded
  ASSERT_TRUE(until([&] { return slot(0)->loadState() >= LoadState::LOADED && rt::NetworkService::get().activeCount() == 0; }));
  EXPECT_EQ(server.service().hits("/p2.xml"), 1u);
  EXPECT_LT(slot(1)->loadState(), LoadState::LOADING);
  write("p2.xml", "#0000ff");  // changed on the server after the fetch ahead

  box().flip(true);
  EXPECT_GE(slot(1)->loadState(), LoadState::LOADED);  // built inside the turn's request
  rt().advance(VLFlipper::TICK_MS);
  auto first = rt().stage().snapshot();
  EXPECT_EQ(rgb(first, 599, 400), 0x00FF00u);  // the page fetched ahead slides in at once
  EXPECT_EQ(rgb(first, 10, 400), 0xFF0000u);
  turnAndSettle();
  EXPECT_EQ(box().curBody(), slot(1));
  EXPECT_EQ(rgb(rt().stage().snapshot(), 300, 400), 0x00FF00u);
  EXPECT_EQ(server.service().hits("/p2.xml"), 1u);

  // Back on the first page, the second one released: the next load fetches the changed page.
  box().flip(false);
  turnAndSettle();
  slot(1)->unloadBasePage();
  box().flip(true);
  ASSERT_TRUE(until([&] { return slot(1)->loadState() >= LoadState::LOADED && !flipper().isFlip(); }));
  settle();
  EXPECT_EQ(box().curBody(), slot(1));
  EXPECT_EQ(server.service().hits("/p2.xml"), 2u);
  EXPECT_EQ(rgb(rt().stage().snapshot(), 300, 400), 0x0000FFu);
}

namespace {
// A page whose text box holds two paragraphs of this text, at a size no other test shapes.
std::string pageWithText(const std::string& text) {
  return "<zeto:page xmlns:zeto='http://c.example/vela/' style='width:600px;height:800px' "
         "data-activity='{\"activity_type\":\"mc\"}'><div id='words' style='width:500px;height:200px;"
         "font-size:37px;color:#000000'><p>" + text + " one</p><p>" + text + " two</p></div></zeto:page>";
}
vela::VLTextBox* wordsOf(VLBody* body) {
  return body->basePage() ? dynamic_cast<vela::VLTextBox*>(body->basePage()->getChildByID("words", true)) : nullptr;
}
}  // namespace

// The next slot's text is shaped ahead a paragraph a frame once the first slot has settled,
// and not in the frames that build it; shaped ahead, it is not composed until the turn puts
// it on the stage, and the slide brings it in laid out: the turn's last frame shows what a
// fresh drawing shows, the text's pixels included.
TEST_F(ViewBoxSnapshotTest, TheNextSlotsTextIsShapedAheadAndSlidesInLaidOut) {
  rt::TextEngine::forgetLayouts();
  addSlot(colouredPage("#ff0000"));
  addSlot(pageWithText("shaped ahead"));
  box().setCurBody(slot(0));
  rt().stepFrames(vela::VLViewBox::NEIGHBOUR_DELAY + 1);  // the neighbours asked for
  vela::VLTextBox* words = wordsOf(slot(1));
  ASSERT_NE(words, nullptr);
  int none = 0;
  EXPECT_FALSE(words->layOutAhead(none)) << "not shaped while the slots start";
  rt().stepFrames(vela::VLViewBox::LAY_OUT_AHEAD_DELAY + 1);
  none = 0;
  EXPECT_FALSE(words->layOutAhead(none)) << "one paragraph a frame";
  rt().stepFrames(1);
  none = 0;
  EXPECT_TRUE(words->layOutAhead(none));
  EXPECT_EQ(words->textFlow()->numLines(), 0);

  auto shown = std::make_shared<rt::BitmapData>(1000, 800, false, 0xFF000000);
  std::vector<std::uint64_t> layers;
  presentCountingLayers(shown, layers);
  box().flip(true);
  EXPECT_EQ(words->textFlow()->numLines(), 2) << "composed as the turn puts it on the stage";
  finishTurn();
  auto fresh = rt().stage().snapshot();
  int dark = 0, differ = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 600; ++x) {
      dark += rgb(fresh, x, y) == 0;
      differ += rgb(shown, x, y) != rgb(fresh, x, y);
    }
  EXPECT_GT(dark, 100) << "the text shows";
  EXPECT_EQ(differ, 0);
  rt().setPresenter(nullptr);
  settle();
}

// Shaping ahead stops after its number of paragraphs for one current page, so that it cannot
// push out of the kept layouts what it shaped or the current page's.
TEST_F(ViewBoxSnapshotTest, ShapingAheadStopsAtItsNumberOfParagraphs) {
  rt::TextEngine::forgetLayouts();
  constexpr int kBoxes = vela::VLViewBox::LAY_OUT_AHEAD_PARAGRAPHS + 4;
  std::string page = "<zeto:page xmlns:zeto='http://c.example/vela/' style='width:600px;height:800px' "
                     "data-activity='{\"activity_type\":\"mc\"}'>";
  for (int b = 0; b < kBoxes; ++b)
    page += "<div id='many" + std::to_string(b) + "' style='width:300px;height:20px;font-size:13px'>many " +
            std::to_string(b) + "</div>";
  addSlot(colouredPage("#ff0000"));
  addSlot(page + "</zeto:page>");
  box().setCurBody(slot(0));
  rt().stepFrames(vela::VLViewBox::NEIGHBOUR_DELAY + 1);
  ASSERT_NE(slot(1)->basePage(), nullptr);
  rt().stepFrames(vela::VLViewBox::LAY_OUT_AHEAD_DELAY + kBoxes + 20);
  int shaped = 0;
  for (int b = 0; b < kBoxes; ++b) {
    auto* t = dynamic_cast<vela::VLTextBox*>(slot(1)->basePage()->getChildByID("many" + std::to_string(b), true));
    ASSERT_NE(t, nullptr) << b;
    int none = 0;
    shaped += t->layOutAhead(none);
  }
  EXPECT_EQ(shaped, vela::VLViewBox::LAY_OUT_AHEAD_PARAGRAPHS);
  settle();
}

// A table keeps its cells apart from its child elements: the next slot's cell texts are shaped
// ahead as well, so that the turn's frame does not shape them as it puts the table on stage.
TEST_F(ViewBoxSnapshotTest, TheNextSlotsTableCellsAreShapedAhead) {
  rt::TextEngine::forgetLayouts();
  addSlot(colouredPage("#ff0000"));
  addSlot("<zeto:page xmlns:zeto='http://c.example/vela/' style='width:600px;height:800px' "
          "data-activity='{\"activity_type\":\"mc\"}'><table id='grid' style='width:500px;height:120px;"
          "font-size:33px;color:#000000'><tr><td>cells ahead one</td><td>cells ahead two</td></tr>"
          "<tr><td>cells ahead three</td><td>cells ahead four</td></tr></table></zeto:page>");
  box().setCurBody(slot(0));
  rt().stepFrames(vela::VLViewBox::NEIGHBOUR_DELAY + 1);
  auto* grid = slot(1)->basePage() ? dynamic_cast<vela::VLTable*>(slot(1)->basePage()->getChildByID("grid", true)) : nullptr;
  ASSERT_NE(grid, nullptr);
  const auto cells = grid->childCells();
  ASSERT_EQ(cells.size(), 4u);
  auto shapedCells = [&] {
    int n = 0;
    for (auto* cell : cells) {
      int none = 0;
      n += cell->layOutAhead(none);
    }
    return n;
  };
  EXPECT_EQ(shapedCells(), 0) << "not shaped while the slots start";
  rt().stepFrames(vela::VLViewBox::LAY_OUT_AHEAD_DELAY + 1);
  EXPECT_EQ(shapedCells(), 1) << "one paragraph a frame";
  rt().stepFrames(3);
  EXPECT_EQ(shapedCells(), 4);
  settle();
}

namespace {
// A page whose speaking element shows the default skin's clip at its rest size.
std::string speakingPage() {
  return "<zeto:page xmlns:zeto='http://c.example/vela/' style='width:600px;height:800px' "
         "data-activity='{\"activity_type\":\"rc\",\"activity-sub-type\":\"recognize\",\"data\":\"{}\"}'>"
         "<zeto:record id='activity_record' style='width:560px;height:200px'/></zeto:page>";
}
}  // namespace

// The next slot's speaking element has its skin's clip made ahead, one clip's animation a
// frame once the slots have settled and the slot's text is shaped, until none is left.
TEST_F(ViewBoxSnapshotTest, TheNextSlotsSpeakingClipIsMadeAheadAClipAFrame) {
  vela::VLRecordCommonUI::resetShared();
  rt::AnimationClip::forgetBuilt();
  addSlot(colouredPage("#ff0000"));
  addSlot(speakingPage());
  box().setCurBody(slot(0));
  rt().stepFrames(vela::VLViewBox::NEIGHBOUR_DELAY + 1);
  auto* record = dynamic_cast<vela::VLRecord*>(slot(1)->basePage()->getChildByID("activity_record", true));
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(parlo::test::settleMedia(rt()));  // the clip's files
  int none = 0;
  EXPECT_FALSE(record->prepareAhead(none)) << "not made while the slots start";
  const std::uint64_t before = rt::AnimationClip::animationsBuilt();
  int frames = 0;
  for (; frames < 200 && !record->prepareAhead(none); ++frames) {
    const std::uint64_t made = rt::AnimationClip::animationsBuilt();
    rt().stepFrame();
    EXPECT_LE(rt::AnimationClip::animationsBuilt() - made, 1u) << "one clip a frame";
  }
  EXPECT_TRUE(record->prepareAhead(none));
  // The parts, the buttons' looks and the animations of the wide skin's clip.
  EXPECT_GE(rt::AnimationClip::animationsBuilt() - before, 30u);
  settle();
  vela::VLRecordCommonUI::resetShared();
}
