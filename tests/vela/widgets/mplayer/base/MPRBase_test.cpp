/*
 * Drives a bare MPRBase through its setters and checks which UI events it dispatches, how it holds
 * its settings and how a full screen request runs its course. The fixture's record() hooks
 * listeners on the player that append event types to one shared list, so a test reads that list as
 * a log in dispatch order. With a real stage, a request is announced at once but takes effect only
 * after rt().advance(1) has let the stage's notice through.
 */
#include "vela/widgets/mplayer/base/MPRBase.h"

#include <gtest/gtest.h>

#include <cmath>

#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "vela/widgets/mplayer/base/MPRStageDisplay.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

using namespace vela;

namespace {

class MPRBaseTest : public parlo::test::RuntimeTest {
protected:
  // Records every UI event type the player dispatches.
  std::vector<std::string> record(MPRBase& p) {
    for (const char* t : {MPRUIEvent::SCRIPT_LANGUAGE, MPRUIEvent::IS_PLAYEND_FLIP, MPRUIEvent::POPUP_ON,
                          MPRUIEvent::POPUP_OFF, MPRUIEvent::FULLSCREEN_ON, MPRUIEvent::FULLSCREEN_OFF,
                          MPRUIEvent::FULLSCREEN_CHANGED, MPRUIEvent::CLOSEME})
      p.addEventListener(t, [this](rt::Event& e) { events.push_back(e.type()); }).release();
    return {};
  }
  std::vector<std::string> events;
};

TEST_F(MPRBaseTest, FlagsDispatchOnlyOnChangeAndClearIsSilent) {
  auto p = rt::make<MPRBase>();
  record(*p);
  EXPECT_TRUE(std::isnan(p->duration()));
  EXPECT_TRUE(p->muted());
  EXPECT_EQ(p->state(), "uninitialized");
  // These are the values the player already holds, so neither call may dispatch; clear() has to
  // bring the same two back at the end.
  p->setViewLang("eng");
  p->setBPlayEndFlip(false);
  EXPECT_TRUE(events.empty());
  p->setViewLang("kor");
  p->setBPlayEndFlip(true);
  // The second argument says whether to announce the change: the popup goes on silently here,
  // which is why popup_on is missing from the expected list while popup_off is in it.
  p->setPopup(true, false);
  p->setPopup(true, true);  // no change: nothing
  p->setPopup(false, true);
  p->close();
  EXPECT_EQ(events, (std::vector<std::string>{"script_language", "is_playend_flip", "popup_off", "closeme"}));
  events.clear();
  // Moves the user language off its defaults so that clear() has something to restore.
  p->setUserLang("ko", "zh");
  p->clear();
  EXPECT_EQ(p->viewLang(), "eng");
  EXPECT_FALSE(p->bPlayEndFlip());
  EXPECT_EQ(p->userLang(), "en");
  EXPECT_EQ(p->userLang_sub(), "");
  EXPECT_TRUE(events.empty());
}

TEST_F(MPRBaseTest, EventsKeepTheirPayloadWhenCopied) {
  // The type passed in is ignored: this event reports mprStateChange whatever it is given.
  MPRStageChangeEvent s("anything", "paused");
  EXPECT_EQ(s.type(), "mprStateChange");
  auto c = s.clone();
  EXPECT_EQ(c->type(), "mprStateChange");
  EXPECT_EQ(static_cast<MPRStageChangeEvent&>(*c).state(), "paused");
  EXPECT_FALSE(c->bubbles());
  // NaN marks a size that was not given, so the test needs isnan; comparing NaN with == would be
  // false even against itself.
  MPRSizeChangeEvent z(MPRSizeChangeEvent::MPR_SIZE_CHANGE);
  EXPECT_TRUE(std::isnan(z.oldWidth()) && std::isnan(z.oldHeight()) && std::isnan(z.newWidth()) &&
              std::isnan(z.newHeight()));
  MPRTimeEvent t(MPRTimeEvent::MPR_COMPLETED_ONE, 1234);
  EXPECT_EQ(static_cast<MPRTimeEvent&>(*t.clone()).time(), 1234);
}

TEST_F(MPRBaseTest, SetConfigNeverSharesTheCallersSettings) {
  auto p = rt::make<MPRBase>();
  PlayerConfig mine;
  mine.loop = 3;
  p->setConfig(mine);
  ASSERT_NE(p->config(), nullptr);
  // The address is kept to show that a later setConfig() leaves pointers to the settings valid and
  // changes what they show.
  PlayerConfig* own = p->config();
  EXPECT_NE(own, &mine);
  mine.loop = 7;
  EXPECT_EQ(p->config()->loop, 3);
  p->setConfig(mine);
  EXPECT_EQ(p->config(), own);  // later calls copy into the same object
  EXPECT_EQ(own->loop, 7);
  p->setChkTime(50);
  EXPECT_EQ(own->chkTime, 50);
}

TEST_F(MPRBaseTest, FullscreenNeedsAStageAndFollowsTheStageNotices) {
  auto p = rt::make<MPRBase>();
  record(*p);
  // Not on the stage: the request is not taken, so a later one still works.
  p->setFullscreen(true);
  EXPECT_FALSE(p->isGotoFullscreen());
  EXPECT_TRUE(events.empty());

  // The holder puts the player one level below the stage, so the move to the stage itself shows as
  // a change of parent.
  auto holder = rt::make<rt::Sprite>();
  rt().stage().addChild(holder);
  holder->addChild(p);
  p->setFullscreen(true);
  EXPECT_TRUE(p->isGotoFullscreen());
  EXPECT_EQ(p->parent(), &rt().stage());  // topmost on the stage
  EXPECT_FALSE(p->fullscreen());           // waits for the stage's notice
  p->setFullscreen(true);                  // the request stands: nothing
  EXPECT_EQ(events, (std::vector<std::string>{"fullscreen_on"}));
  rt().advance(1);
  EXPECT_TRUE(p->fullscreen());
  EXPECT_EQ(MPRStageDisplay::get().displayState(rt().stage()), MPRStageDisplay::FULL_SCREEN_INTERACTIVE);
  EXPECT_EQ(events, (std::vector<std::string>{"fullscreen_on", "fullscreen_changed"}));

  p->setFullscreen(false);
  rt().advance(1);
  EXPECT_FALSE(p->fullscreen());
  EXPECT_EQ(MPRStageDisplay::get().displayState(rt().stage()), MPRStageDisplay::NORMAL);
  EXPECT_EQ(events, (std::vector<std::string>{"fullscreen_on", "fullscreen_changed", "fullscreen_off",
                                              "fullscreen_changed"}));

  // The user leaves full screen by the system's means: the player follows.
  events.clear();
  p->setFullscreen(true);
  rt().advance(1);
  // Sets the stage directly, past the player. Its standing request has to fall together with its
  // full screen state.
  MPRStageDisplay::get().setDisplayState(rt().stage(), MPRStageDisplay::NORMAL);
  rt().advance(1);
  EXPECT_FALSE(p->isGotoFullscreen());
  EXPECT_FALSE(p->fullscreen());
  EXPECT_EQ(events.back(), "fullscreen_changed");
}

TEST_F(MPRBaseTest, FullscreenWithoutRealFullscreenOnlyAsks) {
  PlayerConfig c;
  // With this setting off the player needs no stage: it is never added to one here, yet both
  // requests are announced.
  c.bDoFullscreen = false;
  auto p = rt::make<MPRBase>(c.clone());
  record(*p);
  p->setFullscreen(true);
  p->setFullscreen(true);  // asked again while not reported full screen
  EXPECT_EQ(events, (std::vector<std::string>{"fullscreen_on", "fullscreen_on"}));
  // No stage notice comes in this mode, so the state is reported by hand; the next call then has a
  // full screen to leave.
  p->fullScreenChanged(true);
  p->setFullscreen(false);
  EXPECT_FALSE(p->fullscreen());
  EXPECT_EQ(events.back(), "fullscreen_off");
}

}  // namespace
