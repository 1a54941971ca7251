/*
 * Exercises the player's own layer above the play objects: choosing sound or video from the
 * address, converting an object's units to milliseconds, answering with nothing loaded, and
 * passing on volume, markers, layout and repeat counts. A fake play object and fake controls come
 * in through static makers, which a test sets before loadByURL or setConfig asks for them and
 * takes out again afterwards. Only the last test loads a real MP3 and runs time forward, reading
 * the resulting events through since().
 */
#include "vela/common/player/MediaPlayer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/vela/common/player/PlayerFixture.h"

using namespace vela;
using parlo::test::Events;

namespace {

class MediaPlayerTest : public parlo::test::PlayerTest {};

// A stand-in play object for video, in seconds, to show the player's conversion and that
// a video object plugs in through the maker.
class SecondsObj : public MediaPlayObj {
public:
  using MediaPlayObj::MediaPlayObj;
  // Goes through loading to ready inside the call, so a test can read the duration right after
  // loadByURL without stepping frames.
  void init(const std::string& url) override {
    MediaPlayObj::init(url);
    _setState(MPRState::LOADING);
    _durationChanged(12.3456);
    _setState(MPRState::READY);
  }

protected:
  // Milliseconds per unit of this object: a start time of 1000 in the settings is 1 s here.
  double unitDivisor() const override { return 1000; }
};

TEST_F(MediaPlayerTest, TheAddressDecidesTheKindWithoutCaseQueryOrFragment) {
  struct Case { const char* url; bool audio; };
  // The extension has to end the path: "/mp3" has no dot, "a.mp3/clip.flv" has it on a folder, and
  // "a.flv?f=x.mp3" has it only in the query.
  const Case cases[] = {
      {"http://h/a.mp3", true},  {"http://h/A.MP3", true},    {"http://h/a.mp3?v=2", true},
      {"http://h/a.Mp3#t=1", true}, {"http://h/a.mp4", false}, {"http://h/mp3", false},
      {"http://h/a.mp3/clip.flv", false}, {"http://h/a.flv?f=x.mp3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(MediaPlayer::isAudioURL(c.url), c.audio);
    // The maker is set for the audio rows too, so a sound wrongly taken for video would show up in
    // isVideo. It is static and outlives the player, hence the reset at the end of each round.
    MediaPlayer::setVideoMaker([](MediaPlayer* p) { return std::make_shared<SecondsObj>(p); });
    auto p = rt::make<MediaPlayer>();
    PlayerConfig cfg;
    cfg.autoPlay = false;
    p->setConfig(cfg);
    p->loadByURL(c.url);
    ASSERT_NE(p->playObj(), nullptr);
    EXPECT_EQ(p->isVideo(), !c.audio);
    EXPECT_EQ(p->playObj()->parent() == p.get(), !c.audio);  // only video is shown
    MediaPlayer::setVideoMaker(nullptr);
    p->unload();
  }
  // A player set up for audio stays audio whatever the address.
  auto p = rt::make<MediaPlayer>();
  p->setup(false);
  p->loadByURL("http://h/clip.flv");
  EXPECT_FALSE(p->isVideo());
  p->unload();
}

TEST_F(MediaPlayerTest, VideoSecondsAreReportedAsWholeMilliseconds) {
  MediaPlayer::setVideoMaker([](MediaPlayer* p) { return std::make_shared<SecondsObj>(p); });
  auto p = rt::make<MediaPlayer>();
  PlayerConfig cfg;
  cfg.autoPlay = false;
  cfg.startTime = 1000;
  p->setup(true);
  p->setConfig(cfg);
  p->loadByURL("http://h/clip.flv");
  MediaPlayer::setVideoMaker(nullptr);
  EXPECT_TRUE(p->isVideo());
  // 11.3456 s is 11345.6 ms, so 11346 shows that the result is rounded, not cut off.
  EXPECT_EQ(p->duration(), 11346);  // (12.3456 - 1) s
  EXPECT_EQ(p->starttime(), 1000);
  // Positions given to the player count from the range start: with a start of 1000 ms, 2500 is
  // 3500 in the media itself.
  p->stopAt(2500);
  EXPECT_EQ(p->currentTime(), 2500);
  EXPECT_EQ(p->currentTime_real(), 3500);
  p->seekMilliSecond(4321);
  EXPECT_EQ(p->currentTime(), 4321);
  p->unload();
}

TEST_F(MediaPlayerTest, WithoutAPlayObjectEveryQueryIsNeutral) {
  auto p = rt::make<MediaPlayer>();
  EXPECT_EQ(p->duration(), 0);
  EXPECT_EQ(p->currentTime(), 0);
  // NaN is unequal even to itself, so an equality check could not be used here.
  EXPECT_TRUE(std::isnan(p->volume()));
  EXPECT_TRUE(p->muted());
  EXPECT_EQ(p->state(), "uninitialized");
  EXPECT_FALSE(p->playing());
  EXPECT_EQ(p->speed(), 1);
  p->play();
  p->pause();
  p->loadByURL("");
  EXPECT_EQ(p->playObj(), nullptr);
  EXPECT_EQ(std::string(MediaPlayer::VERSION), "1.4.27");
}

TEST_F(MediaPlayerTest, VolumeAndMuteEvents) {
  MediaPlayer& p = makePlayer([](PlayerConfig& c) { c.defaultVolume = 80; });
  EXPECT_DOUBLE_EQ(p.volume(), 0.8);
  std::vector<std::pair<bool, double>> got;
  p.addEventListener(MPRAudioEvent::MPR_VOLUME_CHANGE, [&](rt::Event& e) {
    auto& a = static_cast<MPRAudioEvent&>(e);
    got.emplace_back(a.muted(), a.volume());
  }).release();
  p.setMuted(true);
  p.setVolume(0.3);  // unmutes: first with the new volume and muted false, then again
  // Muting leaves the volume alone: the first event still carries 0.8, which came from the default
  // of 80 percent.
  EXPECT_EQ(got, (std::vector<std::pair<bool, double>>{{true, 0.8}, {false, 0.3}, {false, 0.3}}));
}

TEST_F(MediaPlayerTest, MarkersAreCopiedAndClearLeavesTheCallersList) {
  MediaPlayer& p = makePlayer();
  PopupPointList mine = {std::make_shared<PopupPoint>(1000, 1), std::make_shared<PopupPoint>(2000, 2)};
  p.addPopupPoint(mine);
  EXPECT_EQ(p.popupPoints().size(), 2u);
  p.clear();
  EXPECT_TRUE(p.popupPoints().empty());
  EXPECT_EQ(mine.size(), 2u);
}

// Controls that plug in through the maker receive kept markers and the layout.
class FakeControls : public MediaControls {
public:
  void playerChangedConfig() override { ++rebuilt; }
  void addPopupPoint(const PopupPointList& points) override { markers = points; }
  void resize(double w, double h) override { width = w; height = h; }
  void scale(double) override {}
  double minusHeight() const override { return 40; }
  void reset() override { ++resets; }
  void clear() override { ++clears; }
  void unload() override {}
  int rebuilt = 0, resets = 0, clears = 0;
  double width = 0, height = 0;
  PopupPointList markers;
};

TEST_F(MediaPlayerTest, ControlsPlugInAndGetKeptMarkers) {
  std::shared_ptr<FakeControls> made;
  // The lambda stores the controls in a local variable by reference, so the maker must be taken
  // out before this test returns; a later player would otherwise write to a variable that is gone.
  MediaPlayer::setControlsMaker([&](MediaPlayer&) { return made = std::make_shared<FakeControls>(); });
  auto p = rt::make<MediaPlayer>();
  p->setup(false);
  p->addPopupPoint({std::make_shared<PopupPoint>(500, 1)});
  PlayerConfig cfg;
  cfg.autoPlay = false;
  cfg.controlBox = true;
  // The controls are made here, because controlBox is set. The marker added earlier, while there
  // was no group to take it, is handed over now and leaves the player's own list.
  p->setConfig(cfg);
  MediaPlayer::setControlsMaker(nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->parent(), p.get());
  EXPECT_EQ(made->rebuilt, 1);
  EXPECT_EQ(made->markers.size(), 1u);
  EXPECT_TRUE(p->popupPoints().empty());
  p->resize(300, 0);  // not laid out
  EXPECT_EQ(made->width, 0);
  p->resize(300, 200);
  EXPECT_EQ(made->width, 300);
  p->reset();
  EXPECT_EQ(made->resets, 1);
  // Settings without controls take the group out and keep it for reuse.
  cfg.controlBox = false;
  p->setConfig(cfg);
  EXPECT_EQ(made->parent(), nullptr);
  EXPECT_EQ(p->controlGroup(), made);
  p->unload();
}

TEST_F(MediaPlayerTest, PlayFromWithoutACountUsesTheSettingsLoop) {
  MediaPlayer& p = makePlayer([](PlayerConfig& c) { c.loop = 2; });
  p.loadByURL(mp3("tone.mp3", 2000));
  p.load();
  ASSERT_TRUE(runUntil([&] { return p.state() == "paused"; }));
  // Drops the events of loading, so the list checked below starts with playFrom.
  since();
  p.playFrom(200, 700, -1);  // twice, as the settings say; the end is seen at a 250 ms tick
  // Two passes of 500 ms, each seen to end at most 250 ms late, need up to 1500 ms, so 1800 covers
  // both.
  rt().advance(1800);
  EXPECT_EQ(since(), (Events{"buffering", "playing", "buffering", "playing", "paused", "mprCompleted_temp"}));
  // A negative start keeps no count: the range end ends it like the play range.
  p.playFrom(-1, 300 + p.currentTime(), -1);
  EXPECT_EQ(audio().loop_temp(), -1);
}

}  // namespace
