#pragma once
// Player controls on the manual clock: a media player on the stage with its overlay, behind it
// a stand-in video object (a timeline in seconds that advances with the position checks) or
// a real MP3 through the audio object; a headless device with or without a hover pointer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "rt/device/HeadlessDevice.h"
#include "rt/display/Stage.h"
#include "tests/support/WidgetFonts.h"
#include "tests/vela/common/player/PlayerFixture.h"
#include "vela/common/player/MediaPlayer.h"
#include "vela/widgets/mplayer/ControlGroup.h"

namespace parlo::test {

// A video play object without a picture: LENGTH seconds, ready at once, moving forward by the
// check interval on each check while it plays.
class StandInVideo : public vela::MediaPlayObj {
public:
  static inline double LENGTH = 60;
  using MediaPlayObj::MediaPlayObj;
  void init(const std::string& url) override {
    MediaPlayObj::init(url);
    _setState(vela::MPRState::LOADING);
    _durationChanged(LENGTH);
    _setState(vela::MPRState::READY);
  }
  double seek(double t) override {
    t = MediaPlayObj::seek(t);
    _setState(m_bPlay ? vela::MPRState::PLAYING : vela::MPRState::PAUSED);
    return t;
  }
  void pause() override {
    _pauseMe();
    _setState(vela::MPRState::PAUSED);
  }
  void __chkState() override {
    if (!m_bPlay) return;
    const double step = (playerConfig() ? playerConfig()->chkTime : 250) / 1000 * speed();
    const double next = m_pos + step;
    if (next >= m_endtime - 1e-9) {
      _setPos(m_endtime);
      __playEnd();
    } else {
      _setPos(next);
    }
  }

protected:
  double unitDivisor() const override { return 1000; }
};

class ControlsTest : public PlayerTest {
protected:
  void SetUp() override {
    PlayerTest::SetUp();
    registerWidgetFonts();
    vela::ControlGroup::install();
    vela::MediaPlayer::setVideoMaker([](vela::MediaPlayer* p) { return std::make_shared<StandInVideo>(p); });
    StandInVideo::LENGTH = 60;
  }
  void TearDown() override {
    device.reset();
    PlayerTest::TearDown();
    vela::MediaPlayer::setVideoMaker(nullptr);
    vela::MediaPlayer::setControlsMaker(nullptr);
  }
  // A device with a mouse (hover) or a phone's touch screen.
  void useDevice(bool hover) {
    rt::DeviceProfile p;
    p.hoverPointer = hover;
    p.touch = !hover;
    p.cursors = hover;
    device = rt::HeadlessDevice::install(rt(), p);
  }
  rt::Stage& stage() { return rt().stage(); }
  // A video player of w x h on the stage at (0, 0), paused at 0.
  vela::MediaPlayer& makeVideo(double w, double h, const std::function<void(vela::PlayerConfig&)>& tweak = nullptr) {
    player = rt::make<vela::MediaPlayer>();
    player->setup(true);
    vela::PlayerConfig c;
    c.autoPlay = false;
    if (tweak) tweak(c);
    player->setConfig(c);
    player->loadByURL("http://127.0.0.1/clip.mp4");
    stage().addChild(player);
    player->resize(w, h);
    return *player;
  }
  // An audio player of w x h on the stage with a real MP3 of ms, loaded and paused at 0.
  vela::MediaPlayer& makeAudio(double w, double h, double ms,
                               const std::function<void(vela::PlayerConfig&)>& tweak = nullptr) {
    makePlayer([&](vela::PlayerConfig& c) {
      c.controlBox = true;
      c.menuOverlap = false;
      c.centerPlayBtn = false;
      if (tweak) tweak(c);
    });
    player->loadByURL(mp3("tone.mp3", ms));
    player->load();
    EXPECT_TRUE(runUntil([&] { return player->state() == vela::MPRState::PAUSED; }));
    stage().addChild(player);
    player->resize(w, h);
    return *player;
  }
  vela::ControlGroup& group() { return static_cast<vela::ControlGroup&>(*player->controlGroup()); }
  vela::ControlBox& bar() { return *group().box(); }
  vela::ScrollBox& seek() { return *bar().scroller(); }
  // The stage point of a local point of o.
  static rt::Point at(const rt::DisplayObject& o, double x, double y) { return o.localToGlobal({x, y}); }
  rt::Point centreOf(const rt::DisplayObject& o) {
    rt::Rectangle b = o.getBounds(&stage());
    return {b.x + b.width / 2, b.y + b.height / 2};
  }
  void tapAt(const rt::Point& p) { stage().tap(p.x, p.y); }
  void tapOn(const rt::DisplayObject& o) { tapAt(centreOf(o)); }
  // Moves the pointer onto o (roll-over) and presses and releases it there.
  void clickOn(const rt::DisplayObject& o) {
    rt::Point p = centreOf(o);
    stage().pointerMove(p.x, p.y);
    stage().tap(p.x, p.y);
  }
  // The stage x of player time t on the seek bar.
  double seekX(double t) {
    return at(seek(), seek().progressThickness() / 2 + seek().barLength() * t / player->duration(), 0).x;
  }
  double seekY() { return at(seek(), 0, seek().height() / 2).y; }
  void savePng(const std::string& name) { stage().writePng(std::string(PARLO_BINARY_DIR) + "/" + name + ".png"); }

  std::shared_ptr<rt::HeadlessDevice> device;
};

// A small script view standing in for the page engine's: it records its language calls.
class StandInScript : public vela::MPRScriptText {
public:
  void setLoadLang(bool eng, bool kor, bool reload) override {
    MPRScriptText::setLoadLang(eng, kor, reload);
    if (reload) ++reloads;
  }
  double viewWidth() const { return m_width; }
  double viewHeight() const { return m_height; }
  int reloads = 0;
};

}  // namespace parlo::test
