#include "vela/engine/component/VLSyncBox.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/vela/engine/component/ScriptFixture.h"
#include "tests/vela/engine/element/base/ElementTestKit.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/CommandActions.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"

using namespace vela;

namespace {

// Lines of `ms` each from `from`, texts "line 0", "line 1"...
std::string evenLines(int count, int ms, int from = 0) {
  Json a = Json::array();
  for (int i = 0; i < count; ++i)
    a.push_back({{"idx", i}, {"src", "line " + std::to_string(i)}, {"translation", {{"en", "Zeile " + std::to_string(i)}}},
                 {"stime", from + i * ms}, {"etime", from + (i + 1) * ms}});
  return a.dump();
}

class SyncBoxTest : public parlo::test::ScriptTest {
protected:
  // Loads the player's media and waits until it is paused at the start with its length known.
  void loadMedia(MediaPlayer& p) {
    p.load();
    // (A report at the start may already have started an effect that plays or stands by.)
    ASSERT_TRUE(runUntil([&] {
      const std::string s = p.state();
      return p.duration() > 0 && (s == MPRState::PAUSED || s == MPRState::PLAYING || s == MPRState::STANDBY);
    }));
  }
  void tap(VLSyncObj& l) {
    rt::FlowElementMouseEvent e(rt::FlowElementMouseEvent::CLICK, true, true);
    l.link_eng()->dispatchEvent(e);
    EXPECT_TRUE(e.isDefaultPrevented());  // the panel handles it; no navigation
  }
  // Whether the line's script shows inside the panel's view.
  bool inView(VLSyncObj& l) {
    const rt::Rectangle r = spanRect(*firstSpan(*l.link_eng()));
    return r.y >= 10 && r.y + r.height <= 10 + panel->viewHeight();
  }
};

TEST_F(SyncBoxTest, ThePanelFollowsTheMediaAndScrollsTheCurrentLineIntoView) {
  MediaPlayer& p = makeScriptPlayer(6500);
  makePanel(evenLines(24, 250), 400, 60);
  loadMedia(p);
  p.play();
  rt().advance(1120);
  EXPECT_EQ(panel->focusedIdx(), 4);
  ASSERT_EQ(current, &line(4));
  EXPECT_TRUE(line(4).focused());
  EXPECT_FALSE(line(3).focused());
  rt().advance(60);  // the scroller eases the line in
  EXPECT_TRUE(inView(line(4)));
  EXPECT_TRUE(drawnIn(*firstSpan(*line(4).link_eng()), parlo::test::FOCUSED));
  EXPECT_FALSE(inView(line(0)));
  rt().advance(3000);
  const int now = panel->focusedIdx();
  EXPECT_GE(now, 16);
  EXPECT_LE(now, 17);
  rt().advance(60);
  EXPECT_TRUE(inView(line(static_cast<std::size_t>(panel->focusedIdx()))));
  EXPECT_TRUE(line(4).activity_use());  // lines behind the position count as used
  EXPECT_FALSE(line(20).activity_use());
}

TEST_F(SyncBoxTest, ATappedLinePlaysAsOftenAsAskedAndThenThePlayerPauses) {
  element.clickPlay = 2;
  MediaPlayer& p = makeScriptPlayer(4000);
  makePanel(evenLines(3, 1000));
  loadMedia(p);
  tap(line(1));
  EXPECT_EQ(panel->clickIdx(), 1);
  EXPECT_TRUE(p.playing());
  EXPECT_NEAR(p.currentTime_real(), 1000, 60);
  rt().advance(500);
  EXPECT_EQ(panel->focusedIdx(), 1);
  rt().advance(600);  // past its end: played again from its start
  EXPECT_EQ(panel->playCount(), 2u);
  EXPECT_LT(p.currentTime_real(), 1300);
  EXPECT_TRUE(line(0).activity_use());
  EXPECT_FALSE(line(2).activity_use());
  rt().advance(1100);  // the second pass is over: paused, the tap forgotten
  EXPECT_FALSE(p.playing());
  EXPECT_EQ(panel->clickIdx(), -1);
  EXPECT_NEAR(p.currentTime_real(), 2050, 120);
}

TEST_F(SyncBoxTest, WithTheScriptStripShownTapsFollowItsSeekPolicy) {
  MediaPlayer& p = makeScriptPlayer(4000, [](PlayerConfig& c) {
    c.haveScript = c.viewScriptBox = true;
    c.typeOfPosByMouse = PlayerConfig::CAN_NOT_NEXT_DIR;
  });
  makePanel(evenLines(3, 1000));
  loadMedia(p);
  p.playFrom(500, -1, 1);
  p.pause();
  tap(line(1));  // starts after the position: nothing plays
  EXPECT_FALSE(p.playing());
  EXPECT_EQ(panel->clickIdx(), -1);
  tap(line(0));  // behind it: allowed
  EXPECT_EQ(panel->clickIdx(), 0);
  EXPECT_TRUE(p.playing());
  EXPECT_NEAR(p.currentTime_real(), 0, 60);
}

// On the main player of a multimedia page a line opens its embedded page only when the
// position is seen less than 800 ms past its end; later it stays unused.
TEST_F(SyncBoxTest, EmbeddedActivitiesOpenOnlyNearTheirLinesEnd) {
  element.multimedia = true;
  MediaPlayer& p = makeScriptPlayer(6000);
  makePanel(R"([{"src":"a","stime":0,"etime":1000,"activity_idx":0},
               {"src":"b","stime":3000,"etime":4000,"activity_idx":1}])");
  loadMedia(p);
  p.playFrom(1900, -1, 1);
  rt().advance(30);
  EXPECT_FALSE(line(0).activity_use());
  EXPECT_FALSE(line(0).point()->used());
  p.playFrom(4300, -1, 1);
  rt().advance(30);
  // The opening was tried (no page slot holds its page here): used and ended, marker used.
  EXPECT_TRUE(line(1).activity_use());
  EXPECT_TRUE(line(1).point()->used());
  EXPECT_EQ(line(1).activity_idx(), 1);
}

TEST_F(SyncBoxTest, LongSilentGapsAreSkippedAndShortOnesPlayed) {
  element.skip = 2000;
  MediaPlayer& p = makeScriptPlayer(7000);
  makePanel(R"([{"src":"a","stime":0,"etime":1000},{"src":"b","stime":4000,"etime":5000},
               {"src":"c","stime":6000,"etime":6500}])");
  loadMedia(p);
  p.play();
  rt().advance(1100);
  // The gap of 3000 ms is longer than 2000: the player went to 200 ms before the next line.
  EXPECT_EQ(panel->skipTime(), 4000);
  EXPECT_GE(p.currentTime_real(), 3800);
  EXPECT_LT(p.currentTime_real(), 4000);
  EXPECT_EQ(current, nullptr);
  rt().advance(300);
  EXPECT_EQ(panel->skipTime(), -1);
  EXPECT_EQ(panel->focusedIdx(), 1);
  // The next gap (1000 ms) is played through.
  rt().advance(1000);
  EXPECT_EQ(panel->focusedIdx(), -1);
  EXPECT_GE(p.currentTime_real(), 5000);
  EXPECT_LT(p.currentTime_real(), 6000);
}

TEST_F(SyncBoxTest, ThePlayRangeClipsTheLinesAndSeeksRemarkThem) {
  MediaPlayer& p = makeScriptPlayer(6000, [](PlayerConfig& c) {
    c.startTime = 1500;
    c.endTime = 4500;
  });
  makePanel(R"([{"src":"a","stime":1000,"etime":2000},{"src":"b","stime":2000,"etime":3000},
               {"src":"c","stime":3000,"etime":5000,"activity_idx":0}])");
  loadMedia(p);
  panel->durationChange();
  ASSERT_EQ(panel->syncs().size(), 2u);  // the first starts before the range
  EXPECT_EQ(line(0).src(), "b");
  EXPECT_EQ(line(1).etime(), 4499u);     // the last ends one millisecond before the range end
  ASSERT_EQ(p.popupPoints().size(), 1u);
  // A seek: reports are ignored meanwhile; then lines behind the target are used.
  panel->playSeekChanging();
  EXPECT_TRUE(panel->isSeeking());
  EXPECT_EQ(panel->playTimeChanged(), nullptr);
  panel->playSeekChanged(3500);
  EXPECT_FALSE(panel->isSeeking());
  EXPECT_TRUE(line(0).activity_use());
  EXPECT_FALSE(line(1).activity_use());
  p.playFrom(3500 - 1500, -1, 1);
  rt().advance(200);
  EXPECT_EQ(panel->focusedIdx(), 1);
}

TEST_F(SyncBoxTest, TheLanguageSwitchRebuildsAndTellsItsListeners) {
  MediaPlayer& p = makeScriptPlayer(3000);
  makePanel(evenLines(2, 1000));
  int told = 0;
  panel->addEventListener(VelaEvent::CHANGED_LANG, [&](rt::Event&) { ++told; }).release();
  EXPECT_EQ(panel->flow()->getText(), "line 0\nline 1");
  panel->setViewLang(VLConfig::SCRIPT_ENGKOR);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(p.viewLang(), "engkor");
  EXPECT_EQ(panel->flow()->getText(), "line 0\nZeile 0\nline 1\nZeile 1");
  EXPECT_TRUE(drawnIn(*firstSpan(*line(1).link_kor()), parlo::test::NORMAL_KOR));
  panel->setViewEng(false);
  EXPECT_EQ(panel->viewLang(), "kor");
  EXPECT_EQ(panel->flow()->getText(), "Zeile 0\nZeile 1");
  EXPECT_EQ(told, 2);
  // The player's controls set the flags through the script view's contract.
  MPRScriptText& asView = *panel;
  asView.setViewEng(true);
  asView.setViewKor(false);
  EXPECT_EQ(panel->viewLang(), "eng");
  EXPECT_TRUE(panel->viewEng());
  EXPECT_FALSE(panel->viewKor());
  EXPECT_EQ(told, 4);
}

// The piece-by-piece effect in "front": the media waits while the pieces light, then the
// line plays; the timings are those of the timer on the manual clock.
TEST_F(SyncBoxTest, PiecesLightOneAfterAnotherOnTheTimerBeforeTheLinePlays) {
  element.effect = "front";
  element.split = "/";
  element.limit = 1000;
  MediaPlayer& p = makeScriptPlayer(3000);
  makePanel(R"([{"src":"one/two/three","stime":0,"etime":1000},{"src":"","stime":1000,"etime":2000}])");
  loadMedia(p);
  tap(line(0));  // (re)starts the effect on the line
  ASSERT_EQ(panel->effectIdx(), 0);
  EXPECT_TRUE(p.standBy());
  auto& l = line(0);
  ASSERT_EQ(l.link_subs().size(), 3u);
  auto piece = [&](std::size_t j) { return firstSpan(*l.link_subs()[j]); };
  auto lit = [&] {
    std::vector<bool> v;
    for (std::size_t j = 0; j < 3; ++j) v.push_back(drawnIn(*piece(j), parlo::test::EFFECT));
    return v;
  };
  EXPECT_EQ(lit(), (std::vector<bool>{false, false, false}));
  // The first piece lights a frame and a quarter of the piece time after the start.
  auto litNow = [&](std::size_t j) { return piece(j)->format().color == parlo::test::EFFECT; };
  int waited = 0;
  while (!litNow(0) && waited < 1000) {
    rt().advance(10);
    waited += 10;
  }
  EXPECT_GE(waited, 250);
  EXPECT_LE(waited, 290);
  EXPECT_EQ(lit(), (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(drawnIn(*piece(1), parlo::test::FOCUSED));
  // Then one more piece every 1000 ms; all three once more; then the line plays.
  rt().advance(990);
  EXPECT_FALSE(litNow(1));
  rt().advance(20);
  EXPECT_EQ(lit(), (std::vector<bool>{true, true, false}));
  rt().advance(1000);
  EXPECT_EQ(lit(), (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(p.standBy());
  rt().advance(1000);
  EXPECT_FALSE(p.playing());
  rt().advance(1000);
  EXPECT_TRUE(p.playing());
  EXPECT_LT(p.currentTime_real(), 200);
  rt().advance(1200);  // past its end: the effect is complete and the media plays on
  EXPECT_EQ(panel->effectIdx(), -1);
  EXPECT_TRUE(l.activity_use());
  EXPECT_TRUE(p.playing());
  rt().advance(200);
  EXPECT_EQ(panel->focusedIdx(), 1);  // an empty line has no pieces: it plays normally
  EXPECT_EQ(panel->effectIdx(), -1);
}

// "back": the line plays first; past its end the media stands by while the pieces light; a
// pause holds the lighting until playback resumes; then the media goes on from the line's end.
TEST_F(SyncBoxTest, InBackOrderTheLinePlaysFirstAndThePiecesLightAfterItsEnd) {
  element.effect = "back";
  element.split = "/";
  element.limit = 400;
  MediaPlayer& p = makeScriptPlayer(3000);
  makePanel(R"([{"src":"one/two","stime":0,"etime":1000},{"src":"","stime":1000,"etime":2000}])");
  loadMedia(p);
  tap(line(0));
  ASSERT_EQ(panel->effectIdx(), 0);
  EXPECT_TRUE(p.playing());
  EXPECT_LT(p.currentTime_real(), 100);
  auto& l = line(0);
  auto litNow = [&](std::size_t j) { return firstSpan(*l.link_subs()[j])->format().color == parlo::test::EFFECT; };
  rt().advance(900);
  EXPECT_FALSE(litNow(0));
  rt().advance(400);  // past the end: stand-by, and a quarter of the piece time later the first piece
  EXPECT_TRUE(p.standBy());
  EXPECT_TRUE(litNow(0));
  EXPECT_TRUE(drawnIn(*firstSpan(*l.link_subs()[0]), parlo::test::EFFECT));
  EXPECT_FALSE(litNow(1));
  p.pause();  // holds the lighting
  rt().advance(1000);
  EXPECT_FALSE(litNow(1));
  p.play();  // the next report past the end goes on, a quarter of the piece time later
  rt().advance(250);
  EXPECT_TRUE(litNow(1));
  rt().advance(1000);  // lit once more, then complete: the media plays on from the line's end
  EXPECT_EQ(panel->effectIdx(), -1);
  EXPECT_TRUE(l.activity_use());
  EXPECT_TRUE(p.playing());
  EXPECT_GE(p.currentTime_real(), 1000);
  EXPECT_LT(p.currentTime_real(), 1500);
}

TEST_F(SyncBoxTest, ALanguageSwitchDuringAnEffectRestartsItOnTheSameLine) {
  element.effect = "front";
  element.split = "/";
  MediaPlayer& p = makeScriptPlayer(3000);
  makePanel(R"([{"src":"a/b","stime":0,"etime":1000},{"src":"c/d","stime":1000,"etime":2000}])");
  loadMedia(p);
  p.play();
  rt().advance(1400);
  ASSERT_EQ(panel->effectIdx(), 0);
  EXPECT_GE(line(0).effectTick(), 1u);
  panel->setViewLang(VLConfig::SCRIPT_ENGKOR);
  EXPECT_EQ(panel->effectIdx(), 0);
  EXPECT_EQ(line(0).effectTick(), 0u);
  EXPECT_TRUE(line(0).effectRunning());
}

TEST_F(SyncBoxTest, LinesWithoutBreaksShareTheirParagraphs) {
  VLConfig::scriptLanguage = VLConfig::SCRIPT_ENGKOR;
  makeScriptPlayer(3000);
  makePanel(R"([{"src":"a","translation":{"en":"A"},"lineBreak":false},
               {"src":"b","translation":{"en":"B"},"lineBreak":false},
               {"src":"c","translation":{"en":"C"}},{"src":"d","translation":{"en":"D"}}])");
  EXPECT_EQ(panel->flow()->getText(), "a  b  c\nA  B  C\nd\nD");
}

// With the translation effect the translation lights piece by piece too, but only when it has
// as many pieces as the script; otherwise it stays whole and unlit.
TEST_F(SyncBoxTest, TheTranslationLightsWithTheScriptWhenItsPiecesMatch) {
  VLConfig::scriptLanguage = VLConfig::SCRIPT_ENGKOR;
  element.effect = "front";
  element.split = "/";
  element.translationEffect = true;
  element.styleEffectKor = VLStyle::parseString("color:#FF8800");
  MediaPlayer& p = makeScriptPlayer(3000);
  makePanel(R"([{"src":"one/two","translation":{"en":"eins zwei"},"translation_ext":"eins/zwei","stime":0,"etime":1000},
               {"src":"three/four","translation":{"en":"drei vier"},"translation_ext":"drei/vier/x","stime":1000,"etime":2000}])");
  loadMedia(p);
  struct Case { std::size_t line; bool lit; const char* korText; };
  const Case cases[] = {{0, true, "eins"}, {1, false, "drei vier"}};
  for (const auto& c : cases) {
    tap(line(c.line));
    ASSERT_EQ(panel->effectIdx(), static_cast<int>(c.line));
    rt().advance(300);  // the first lighting
    auto& l = line(c.line);
    auto* first = firstSpan(*l.link_kor());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), c.korText) << c.line;
    EXPECT_EQ(drawnIn(*first, parlo::test::EFFECT), c.lit) << c.line;
    EXPECT_TRUE(drawnIn(*firstSpan(*l.link_eng()), parlo::test::EFFECT)) << c.line;
  }
}

// A media player that counts the requests to load its media.
class CountingPlayer : public MediaPlayer {
public:
  void load() override {
    ++loads;
    MediaPlayer::load();
  }
  int loads = 0;
};

TEST_F(SyncBoxTest, ATapBeforeTheMediaIsKnownRetriesALimitedTimeAndStopsWithNewLines) {
  auto counting = rt::make<CountingPlayer>();
  counting->setup(false);  // no media: its length stays unknown
  element.m_player = counting.get();
  makePanel(evenLines(3, 1000));
  tap(line(1));
  for (int i = 0; i < 5 * (VLSyncBox::MAX_TAP_RETRIES + 10); ++i) runtime->stepFrame();
  EXPECT_EQ(counting->loads, VLSyncBox::MAX_TAP_RETRIES);
  // A waiting tap ends with the lines it was for.
  tap(line(1));
  for (int i = 0; i < 30; ++i) runtime->stepFrame();
  panel->setSyncs(VLSyncObj::parse(&element, evenLines(3, 1000), false));
  const int before = counting->loads;
  for (int i = 0; i < 300; ++i) runtime->stepFrame();
  EXPECT_LE(counting->loads, before + 1);
  tap(line(0));
  panel->uninit();
  const int atRelease = counting->loads;
  for (int i = 0; i < 300; ++i) runtime->stepFrame();
  EXPECT_LE(counting->loads, atRelease + 1);
  element.m_player = nullptr;
}

TEST_F(SyncBoxTest, TenThousandLinesAndAbsurdTimesAreHandled) {
  Json a = Json::array();
  for (int i = 0; i < 10000; ++i) a.push_back({{"src", "l" + std::to_string(i)}, {"stime", i * 10}, {"etime", i * 10 + 10}});
  a.push_back({{"src", "far"}, {"stime", 4e12}, {"etime", -5}});
  a.push_back({{"src", "odd"}, {"stime", "1e400"}, {"etime", "x"}});
  MediaPlayer& p = makeScriptPlayer(2000);
  makePanel(a.dump(), 300, 200);
  ASSERT_EQ(panel->syncs().size(), 10002u);
  for (std::size_t i = 1; i < panel->syncs().size(); ++i) ASSERT_GE(line(i).stime(), line(i - 1).etime()) << i;
  loadMedia(p);
  panel->durationChange();
  EXPECT_LT(panel->syncs().size(), 10002u);  // lines beyond the media's range are dropped
  p.play();
  rt().advance(500);
  EXPECT_GE(panel->focusedIdx(), 45);
  EXPECT_LE(panel->focusedIdx(), 52);
}

TEST_F(SyncBoxTest, LoweredModeTurnsTheVolumeDownAndTheFirstRestoringReportGivesItBack) {
  element.skip = 1000;
  element.effect = "front";
  element.split = "/";
  element.limit = 100;
  MediaPlayer& p = makeScriptPlayer(2000);
  p.setVolume(0.6);
  makePanel(R"([{"src":"a/b","stime":0,"etime":1000},{"src":"c","stime":1000,"etime":2000}])");
  EXPECT_NEAR(p.volume(), 0.01, 1e-9);  // the build lowers it
  EXPECT_EQ(panel->savedVolume(), -100);
  loadMedia(p);
  p.play();
  for (int i = 0; i < 50 && panel->effectIdx() < 0; ++i) rt().advance(10);
  ASSERT_EQ(panel->effectIdx(), 0);
  rt().advance(600);  // the lighting is over and the line plays: its reports give the volume back
  EXPECT_TRUE(p.playing());
  EXPECT_NEAR(p.volume(), 1, 1e-9);
  EXPECT_EQ(panel->savedVolume(), -1);
}

// The main player of a multimedia page in a page slot with embedded pages: a line opens its
// page at its end and the media stops; a common page borrows the line, which the reports
// return until the page is done with it.
class SyncBoxSlotTest : public SyncBoxTest {
protected:
  void SetUp() override {
    SyncBoxTest::SetUp();
    parlo::test::installTestClasses(true);
    registerCommandKinds();
    ActionManager::initInstance(&rt().stage());
    VLPageHost::reset();
    VLPageHost::viewBox = [this] { return &viewBox; };
    VLPageHost::currentBody = [this] { return slot.get(); };
    viewBox.addEventListener(VelaEvent::POPUP_OPENED, [this](rt::Event& e) { opened.push_back(e.type()); }).release();
    slot = VLBody::getInstance();
    const char* pages[] = {
        "<zeto:page id='p1' activity_idx='1' style='width:800px;height:600px' "
        "data-activity='{\"activity_type\":\"mm\"}'/>",
        "<zeto:page id='p2' activity_idx='2' style='width:800px;height:600px' "
        "data-activity='{\"activity_type\":\"mc\"}'/>",
        "<zeto:page id='p3' activity_idx='3' style='width:800px;height:600px' "
        "data-activity='{\"activity_type\":\"mc\"}'/>"};
    for (std::size_t i = 0; i < std::size(pages); ++i) {
      docs.push_back(std::make_unique<pugi::xml_document>());
      ASSERT_TRUE(docs.back()->load_string(pages[i]));
      auto m = VLPage::getInstance(docs.back()->first_child(), i == 0 ? slot.get() : nullptr);
      ASSERT_TRUE(m.error.empty()) << m.error;
      auto* page = dynamic_cast<VLPage*>(m.element.get());
      if (i == 0) slot->addPage(page);
      else slot->addEmbeds(page);
      held.push_back(m.element);
    }
    slot->setBaseBody(slot.get());
    ASSERT_TRUE(slot->load());
    held.clear();
    element.multimedia = true;
    element.body = slot.get();
  }
  void TearDown() override {
    if (panel) panel->uninit();
    element.body = nullptr;
    slot->returnMe();
    slot.reset();
    VLPageHost::reset();
    ActionManager::releaseInstance();
    parlo::test::installTestClasses(false);
    SyncBoxTest::TearDown();
  }
  rt::EventDispatcher viewBox;
  std::shared_ptr<VLBody> slot;
  std::vector<std::shared_ptr<VLElement>> held;
  std::vector<std::unique_ptr<pugi::xml_document>> docs;
  std::vector<std::string> opened;
};

TEST_F(SyncBoxSlotTest, ALinesEmbeddedPageOpensAtItsEndAndACommonPageBorrowsTheLine) {
  MediaPlayer& p = makeScriptPlayer(5000);
  makePanel(R"([{"src":"a","stime":0,"etime":1000,"activity_idx":2},
               {"src":"b","stime":1000,"etime":2000,"activities":[{"idx":3,"useCommon":true}]},
               {"src":"c","stime":2000,"etime":3000}])");
  loadMedia(p);
  p.play();
  rt().advance(1100);  // past the first line's end: its page opens over the slot, the media stops
  EXPECT_NE(std::find(slot->pages().begin(), slot->pages().end(), slot->findEmbeds(2)), slot->pages().end());
  EXPECT_FALSE(p.playing());
  EXPECT_TRUE(line(0).point()->used());
  EXPECT_EQ(slot->syncObj(), &line(0));
  EXPECT_EQ(panel->commonIdx(), -1);
  // The second line's common page takes the line; reports return it while it is lent.
  slot->removePage(slot->findEmbeds(2));
  rt().advance(200);
  p.playFrom(1000, -1, 1);
  rt().advance(1100);
  EXPECT_EQ(panel->commonIdx(), 1);
  EXPECT_TRUE(panel->commonUse());
  EXPECT_EQ(panel->playTimeChanged(), &line(1));
  // Done with it, and the position outside the line: the line is let go.
  panel->setCommonUse(false);
  p.playFrom(2500, -1, 1);
  rt().advance(100);
  EXPECT_EQ(panel->commonIdx(), -1);
  // Replacing the lines leaves the slot no line to go on with.
  panel->setSyncs({});
  EXPECT_EQ(slot->syncObj(), nullptr);
}

}  // namespace
