#include "vela/widgets/mplayer/ControlGroup.h"

#include <gtest/gtest.h>

#include "tests/vela/widgets/mplayer/ControlsFixture.h"
#include "vela/widgets/mplayer/PlayerSkin.h"

using namespace vela;

namespace {

class OverlayTest : public parlo::test::ControlsTest {
protected:
  // The bar's alpha after each of n frames, in tenths; -1 once it is detached.
  std::vector<int> alphas(int n) {
    std::vector<int> r;
    for (int i = 0; i < n; ++i) {
      rt().stepFrame();
      r.push_back(barShown() ? int(std::lround(bar().alpha() * 10)) : -1);
    }
    return r;
  }
  bool barShown() { return bar().parent() == &group(); }
  bool shown(ButtonObj* b) { return b && b->parent() == &group(); }
  parlo::test::StandInVideo& video() { return static_cast<parlo::test::StandInVideo&>(*player->playObj()); }
};

TEST_F(OverlayTest, BarShowsOnPointerActivityAndFadesOut2500msLater) {
  useDevice(true);
  makeVideo(640, 360);
  EXPECT_FALSE(barShown());  // over the picture the bar waits for the pointer
  rt().advance(5);           // off the frame grid, so that the timer never shares a step with a frame
  const double armed = rt().now();
  stage().pointerMove(320, 100);
  ASSERT_TRUE(barShown());
  EXPECT_EQ(bar().alpha(), 0);
  EXPECT_TRUE(group().hideTimerRunning());
  EXPECT_EQ(alphas(11), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}));
  EXPECT_EQ(group().fadeStep(), 10);
  EXPECT_NEAR(bar().y(), 360 - PlayerSkin::BUTTON, 1e-9);

  // More movement neither restarts nor extends the running timer.
  stage().pointerMove(300, 120);
  rt().advance(armed + 2500 - rt().now() - 0.5);
  EXPECT_TRUE(group().hideTimerRunning());
  EXPECT_EQ(bar().alpha(), 1);
  rt().advance(1);
  EXPECT_FALSE(group().hideTimerRunning());
  EXPECT_EQ(alphas(11), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1}));
  EXPECT_FALSE(barShown());

  // A movement during a fade out turns it back and arms the timer anew.
  rt().advance(3);
  const double again = rt().now();
  stage().pointerMove(310, 100);
  rt().stepFrames(11);
  rt().advance(again + 2500 - rt().now() + 0.5);
  EXPECT_EQ(bar().alpha(), 1);
  EXPECT_EQ(alphas(4), (std::vector<int>{9, 8, 7, 6}));
  stage().pointerMove(320, 110);
  EXPECT_TRUE(group().hideTimerRunning());
  EXPECT_EQ(alphas(2), (std::vector<int>{7, 8}));
}

TEST_F(OverlayTest, CentreControlsFollowThePlayerState) {
  useDevice(false);
  parlo::test::StandInVideo::LENGTH = 5;
  MediaPlayer& p = makeVideo(640, 360);
  ControlGroup& g = group();
  ASSERT_TRUE(shown(g.playBtn()));  // ready: play
  EXPECT_FALSE(shown(g.rePlayBtn()));
  EXPECT_EQ(g.playBtn()->x(), (640 - PlayerSkin::CENTER_BUTTON) / 2);
  EXPECT_EQ(g.playBtn()->y(), (360 - PlayerSkin::CENTER_BUTTON) / 2);
  tapOn(*g.playBtn());
  EXPECT_TRUE(p.playing());
  EXPECT_FALSE(shown(g.playBtn()));

  rt().advance(6000);  // play end: replay takes play's place
  ASSERT_TRUE(p.isPlayEnd());
  EXPECT_TRUE(shown(g.rePlayBtn()));
  EXPECT_FALSE(shown(g.playBtn()));
  EXPECT_FALSE(shown(g.resumeBtn()));
  EXPECT_EQ(g.rePlayBtn()->x(), (640 - PlayerSkin::CENTER_BUTTON) / 2);
  tapOn(*g.rePlayBtn());
  EXPECT_TRUE(p.playing());
  EXPECT_EQ(p.currentTime(), 0);
  EXPECT_FALSE(shown(g.rePlayBtn()));
  rt().advance(1000);
  EXPECT_EQ(p.currentTime(), 1000);

  // "loading" takes an overlaid bar away at once, without a fade, and shows the loading sign.
  stage().pointerMove(100, 100);
  rt().stepFrames(3);
  ASSERT_TRUE(barShown());
  video()._setState(MPRState::LOADING);
  EXPECT_FALSE(barShown());
  EXPECT_EQ(g.fadeStep(), -1);
  EXPECT_EQ(g.loading()->parent(), &g);
  rt().stepFrames(3);
  EXPECT_FALSE(barShown());
}

TEST_F(OverlayTest, NewSettingsRebuildTheControlsAroundTheSameParts) {
  useDevice(false);
  MediaPlayer& p = makeVideo(640, 360);
  stage().pointerMove(300, 100);
  rt().stepFrames(11);
  ASSERT_TRUE(barShown());
  ButtonObj* play = bar().playBtn();
  PlayerConfig c;
  c.copy(*p.config());
  p.setConfig(c);  // the bar over the picture waits for the pointer again ...
  EXPECT_FALSE(barShown());
  EXPECT_EQ(bar().playBtn(), play);  // ... built once from the same skin
  stage().pointerMove(310, 100);
  EXPECT_EQ(alphas(11), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}));  // and fades in

  // Settings without controls take the overlay away; with them again it works as before.
  c.controlBox = c.centerPlayBtn = c.centerLoading = false;
  p.setConfig(c);
  EXPECT_EQ(group().parent(), nullptr);
  c.controlBox = c.centerPlayBtn = c.centerLoading = true;
  c.menuOverlap = false;
  p.setConfig(c);
  ASSERT_EQ(group().parent(), &p);
  ASSERT_TRUE(barShown());
  EXPECT_EQ(bar().y(), 360 - PlayerSkin::BUTTON);
  tapOn(*bar().playBtn());
  EXPECT_TRUE(p.playing());
  rt().advance(1000);
  EXPECT_EQ(seek().timeField()->text(), "0:01/1:00");
}

TEST_F(OverlayTest, AudioAndBarBelowThePicture) {
  useDevice(true);
  makeAudio(640, 60, 2000);
  ControlGroup& g = group();
  EXPECT_EQ(g.playBtn(), nullptr);
  EXPECT_EQ(g.rePlayBtn(), nullptr);
  EXPECT_FALSE(g.hideTimerRunning());
  ASSERT_TRUE(barShown());
  EXPECT_EQ(bar().alpha(), 1);
  EXPECT_EQ(bar().y(), 0);  // at the top of an audio player
  stage().pointerMove(300, 20);
  rt().advance(3000);
  EXPECT_TRUE(barShown());  // no auto-hide
  stage().removeChild(player.get());
  player->unload();

  MediaPlayer& v = makeVideo(640, 360, [](PlayerConfig& c) { c.menuOverlap = false; });
  ASSERT_TRUE(barShown());
  EXPECT_EQ(bar().alpha(), 1);
  EXPECT_EQ(bar().y(), 360 - PlayerSkin::BUTTON);
  EXPECT_EQ(group().minusHeight(), PlayerSkin::BUTTON);
  // At scale 2 the overlay is drawn at half size over twice the area: controls keep their size.
  v.scale(2);
  EXPECT_EQ(group().scaleX(), 0.5);
  EXPECT_EQ(group().minusHeight(), PlayerSkin::BUTTON / 2);
  EXPECT_EQ(bar().y(), 720 - PlayerSkin::BUTTON);
  EXPECT_NEAR(bar().width(), 1280, 1);
  EXPECT_EQ(group().playBtn()->x(), (1280 - PlayerSkin::CENTER_BUTTON) / 2);
  // A second unload finds nothing left.
  v.unload();
  v.unload();
}

}  // namespace
