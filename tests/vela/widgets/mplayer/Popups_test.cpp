/*
 * Drives the volume, speed and language popups of the player's control bar through simulated touch
 * and mouse input, and compares the result with the player's state. Each test builds a paused 640
 * x 360 video with the bar below the picture, then taps, drags or rolls over points worked out
 * from the laid-out controls. The device chosen at the start decides the rules: by touch a tap
 * opens the volume slider and setting a volume closes it, while with a mouse the roll-over opens
 * it and a click on its button mutes.
 */
#include "vela/widgets/mplayer/ChoiceBox.h"
#include "vela/widgets/mplayer/VolumeBox.h"

#include <gtest/gtest.h>

#include "tests/vela/widgets/mplayer/ControlsFixture.h"
#include "vela/widgets/mplayer/MPRUtil.h"
#include "vela/widgets/mplayer/PlayerSkin.h"

using namespace vela;

namespace {

class PopupTest : public parlo::test::ControlsTest {
protected:
  // The device is installed before the player is made. The tweak runs last, so a test can override
  // the settings made here, and volumeEvents counts the player's volume changes from then on.
  MediaPlayer& video(bool hover, const std::function<void(PlayerConfig&)>& tweak = nullptr) {
    useDevice(hover);
    MediaPlayer& p = makeVideo(640, 360, [&](PlayerConfig& c) {
      c.menuOverlap = false;
      c.speedBtn = c.langBtn = true;
      if (tweak) tweak(c);
    });
    p.addEventListener(MPRAudioEvent::MPR_VOLUME_CHANGE, [this](rt::Event&) { ++volumeEvents; }).release();
    return p;
  }
  VolumeBox& vol() { return *bar().volumeBox(); }
  // The stage point of slider height y on the track.
  rt::Point track(double y) { return at(*vol().slider(), PlayerSkin::VOLUME_WIDTH / 2, y); }
  // Length of the volume track in slider pixels. Volume 1 lies at PROG_Y and 0 at PROG_Y + L, so a
  // height y stands for 1 - (y - PROG_Y) / L.
  static constexpr double L = PlayerSkin::VOLUME_HEIGHT - 38;
  int volumeEvents = 0;
};

TEST_F(PopupTest, TouchVolumeSliderOpensSetsAndCloses) {
  MediaPlayer& p = video(false);
  EXPECT_FALSE(vol().isOpen());
  // Both ends of the range are held: 10 pixels below the track still gives 0, and y = 4, near the
  // slider's upper edge, gives 1.
  struct Case { double y; double volume; } cases[] = {
      {VolumeBox::PROG_Y, 1}, {VolumeBox::PROG_Y + L / 2, 0.5}, {VolumeBox::PROG_Y + L + 10, 0}, {4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    // Muting first shows which tap does what: the one on the button leaves the mute alone, the one
    // on the track lifts it.
    p.setMuted(true);
    tapOn(*vol().button());
    ASSERT_TRUE(vol().isOpen());
    EXPECT_TRUE(p.muted());  // a tap on the button opens, it does not unmute
    // The slider stands centred above its button.
    EXPECT_NEAR(centreOf(*vol().slider()).x, centreOf(*vol().button()).x, 0.5);
    EXPECT_NEAR(vol().slider()->getBounds(&stage()).bottom(), vol().button()->getBounds(&stage()).y, 0.5);
    tapAt(track(c.y));
    EXPECT_NEAR(p.volume(), c.volume, 1e-9);
    EXPECT_FALSE(p.muted());
    EXPECT_FALSE(vol().isOpen());  // closes on touch devices
  }
  // Open again: the knob sits on the top of the fill.
  tapOn(*vol().button());
  // The fill grows from the bottom, so at 0.25 its top lies three quarters of L below PROG_Y.
  p.setVolume(0.25);
  EXPECT_NEAR(centreOf(*vol().knob()).y, track(VolumeBox::PROG_Y + L * 0.75).y, 0.5);
  // Muted: the fill is empty, the knob is gone and the button shows the mute look.
  p.setMuted(true);
  EXPECT_EQ(vol().knob()->parent(), nullptr);
  EXPECT_TRUE(vol().button()->on());
  EXPECT_EQ(vol().button()->shownLook(), vol().button()->downLook());
  // The slider is still open here, so one tap both lifts the mute and replaces the old 0.25 with
  // 0.5.
  tapAt(track(VolumeBox::PROG_Y + L / 2));
  EXPECT_FALSE(p.muted());
  EXPECT_NEAR(p.volume(), 0.5, 1e-9);
  // A second tap on the button closes an open slider without touching the mute.
  tapOn(*vol().button());
  tapOn(*vol().button());
  EXPECT_FALSE(vol().isOpen());
  EXPECT_FALSE(p.muted());
}

TEST_F(PopupTest, DraggingTheVolumeKnobSetsTheVolumeOnceOnRelease) {
  MediaPlayer& p = video(false);
  p.setVolume(0.5);
  tapOn(*vol().button());
  savePng("controls_volume_popup");
  // Setting 0.5 above may have been counted, so the count starts again just before the drag.
  volumeEvents = 0;
  rt::Point k = centreOf(*vol().knob());
  stage().pointerDown(k.x, k.y);
  EXPECT_EQ(vol().dragState(), 2);
  // Only the vertical part moves the knob; the 40 pixels sideways neither shift its height nor end
  // the drag.
  stage().pointerMove(k.x + 40, k.y - 20);
  EXPECT_NEAR(centreOf(*vol().knob()).y, k.y - 20, 0.5);
  stage().pointerMove(k.x, k.y - 100);  // held at the top of the track
  EXPECT_NEAR(centreOf(*vol().knob()).y, track(VolumeBox::PROG_Y).y, 0.5);
  EXPECT_EQ(volumeEvents, 0);
  EXPECT_EQ(p.volume(), 0.5);
  // The release point decides, not the last move: the pointer was last at the top, which would
  // give 1, but it is let go 28 pixels above the start, which adds 28 / L to 0.5.
  stage().pointerUp(k.x, k.y - 28);
  EXPECT_GT(volumeEvents, 0);
  EXPECT_NEAR(p.volume(), 0.5 + 28 / L, 1e-6);
}

TEST_F(PopupTest, VolumeButtonWithoutSliderTogglesMute) {
  // With the slider switched off the button still exists, and a touch tap falls through to the
  // mute instead of opening anything.
  MediaPlayer& p = video(false, [](PlayerConfig& c) { c.volumeBox = false; });
  tapOn(*vol().button());
  EXPECT_TRUE(p.muted());
  EXPECT_FALSE(vol().isOpen());
  tapOn(*vol().button());
  EXPECT_FALSE(p.muted());
}

TEST_F(PopupTest, ASliderTooShortForATrackIgnoresInput) {
  MediaPlayer& p = video(false);
  p.setVolume(0.3);
  auto skin = PlayerSkin::make();
  auto shortBg = rt::make<rt::Sprite>();
  shortBg->graphics().beginFill(0x202020);
  shortBg->graphics().drawRect(0, 0, 44, 30);  // 30 - 38 < 0: no room for a track
  shortBg->graphics().endFill();
  // A second volume box, built by hand on the same player and placed apart from the bar's own. Its
  // track length is 30 - 38 = -8, so no height can be turned into a volume.
  auto box = rt::make<VolumeBox>(&p);
  box->initUI(shortBg, MPRUtil::takePart(skin.get(), "_volbtn"), nullptr, MPRUtil::takePart(skin.get(), "_mutebtn"),
              nullptr, MPRUtil::takePart(skin.get(), "_btn2"));
  box->setPosition(300, 150);
  stage().addChild(box);
  tapOn(*box->button());
  ASSERT_TRUE(box->isOpen());
  EXPECT_LE(box->trackLength(), 0);
  volumeEvents = 0;
  // Each round tries both ways in, a tap on the background and a drag of the knob. An accepted tap
  // would also close the slider on this touch device, so its staying open is a further sign that
  // nothing was taken.
  for (double y : {2.0, 15.0, 28.0}) {
    tapAt(at(*box->slider(), 22, y));
    rt::Point k = centreOf(*box->knob());
    stage().pointerDown(k.x, k.y);
    stage().pointerMove(k.x, k.y + 5);
    stage().pointerUp(k.x, k.y + 5);
  }
  EXPECT_EQ(volumeEvents, 0);
  EXPECT_EQ(p.volume(), 0.3);
  EXPECT_TRUE(box->isOpen());
  // The box was not made by the player's control group, so the test unloads it itself.
  box->unload();
}

TEST_F(PopupTest, SpeedAndLanguageChoicesByTouch) {
  MediaPlayer& p = video(false);
  SpeedBox& speed = *bar().speedBox();
  EXPECT_EQ(speed.shownLabel(), "x10");
  rt::Point b = centreOf(*speed.button());
  stage().pointerDown(b.x, b.y);  // opens on the press
  ASSERT_TRUE(speed.isOpen());
  stage().pointerUp(b.x, b.y);
  // The current speed is left out of the list: at x10 there is no _btn10, and after choosing 1.5
  // below, _btn10 is back and _btn15 is gone.
  EXPECT_EQ(speed.offered(), (std::vector<std::string>{"_btn8", "_btn12", "_btn15", "_btn20"}));
  savePng("controls_speed_popup");
  // The offered entries close up under the title, without a gap for the current speed.
  std::vector<double> ys;
  for (const auto& name : speed.offered()) ys.push_back(MPRUtil::part(speed.popup(), name)->y());
  const double T = 30, H = PlayerSkin::POPUP_ENTRY_HEIGHT;
  EXPECT_EQ(ys, (std::vector<double>{T, T + H, T + 2 * H, T + 3 * H}));
  EXPECT_NEAR(speed.popup()->getBounds(&stage()).bottom(), speed.button()->getBounds(&stage()).y, 0.5);
  tapOn(*MPRUtil::part(speed.popup(), "_btn15"));
  EXPECT_EQ(p.speed(), 1.5);
  EXPECT_FALSE(speed.isOpen());
  EXPECT_EQ(speed.shownLabel(), "x15");
  EXPECT_EQ(speed.offered(), (std::vector<std::string>{"_btn8", "_btn10", "_btn12", "_btn20"}));
  // The first second passes while paused and adds nothing; the second one plays at 1.5, so the
  // position ends at 1500 ms and not 3000.
  rt().advance(1000);
  p.play();
  rt().advance(1000);
  EXPECT_EQ(p.currentTime(), 1500);  // the stand-in moves at the chosen speed
  p.pause();
  // A second press closes an open popup.
  stage().pointerDown(b.x, b.y);
  stage().pointerUp(b.x, b.y);
  stage().pointerDown(b.x, b.y);
  // Checked before the release, because the press alone has to close the popup.
  EXPECT_FALSE(speed.isOpen());
  stage().pointerUp(b.x, b.y);

  LangBox& lang = *bar().langBox();
  p.setViewLang("none");
  // With no language in view the box falls back to the Eng label, and the entry for the shown
  // label is again the one left out.
  EXPECT_EQ(lang.shownLabel(), "Eng");
  EXPECT_EQ(lang.offered(), (std::vector<std::string>{"_btAll", "_btKor"}));
  rt::Point l = centreOf(*lang.button());
  stage().pointerDown(l.x, l.y);
  stage().pointerUp(l.x, l.y);
  ASSERT_TRUE(lang.isOpen());
  tapOn(*MPRUtil::part(lang.popup(), "_btAll"));
  EXPECT_EQ(p.viewLang(), "engkor");
  EXPECT_EQ(lang.shownLabel(), "All");
  EXPECT_FALSE(lang.isOpen());
  EXPECT_EQ(lang.offered(), (std::vector<std::string>{"_btKor", "_btEng"}));
}

TEST_F(PopupTest, WithAMouseRollOverOpensAndLeavingCloses) {
  MediaPlayer& p = video(true);
  rt::Point b = centreOf(*vol().button());
  // Starts above the button in the same column, so that the next move really enters it and counts
  // as a roll-over.
  stage().pointerMove(b.x, 200);
  stage().pointerMove(b.x, b.y);
  ASSERT_TRUE(vol().isOpen());
  rt::Point inside = track(VolumeBox::PROG_Y + L / 2);
  // One pixel above the button's upper edge. The slider must take over from the button right
  // there, or it would close on the way up.
  stage().pointerMove(inside.x, b.y - PlayerSkin::BUTTON / 2 - 1);  // from the button into the slider
  stage().pointerMove(inside.x, inside.y);
  EXPECT_TRUE(vol().isOpen());
  stage().tap(inside.x, inside.y);  // sets the volume and stays open
  EXPECT_NEAR(p.volume(), 0.5, 1e-9);
  EXPECT_TRUE(vol().isOpen());
  stage().pointerMove(100, 100);
  EXPECT_FALSE(vol().isOpen());
  clickOn(*vol().button());  // a click mutes
  EXPECT_TRUE(p.muted());
  clickOn(*vol().button());
  EXPECT_FALSE(p.muted());

  SpeedBox& speed = *bar().speedBox();
  stage().pointerMove(100, 100);
  clickOn(*speed.button());
  ASSERT_TRUE(speed.isOpen());
  // The pointer travels from the button to the entry, so the popup has to survive that move.
  // Unlike the volume slider it closes once a choice is made, even with a mouse.
  clickOn(*MPRUtil::part(speed.popup(), "_btn8"));
  EXPECT_EQ(p.speed(), 0.8);
  EXPECT_FALSE(speed.isOpen());
}

}  // namespace
