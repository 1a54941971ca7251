/*
 * Checks a media player's control bar: which buttons are attached and where, what a snapshot shows
 * at their places, and what pressing them does to the player. Expected positions are worked out
 * from the button size, some from the left edge and some back from the right, with the seek bar
 * filling the gap between. The kind of device is chosen before a player is built, because buttons
 * act on press under touch and on click with a mouse. A test that needs a second player unloads
 * the first one before building it.
 */
#include "vela/widgets/mplayer/ControlBox.h"

#include <gtest/gtest.h>

#include "tests/vela/widgets/mplayer/ControlsFixture.h"
#include "vela/widgets/mplayer/MPRUtil.h"
#include "vela/widgets/mplayer/PlayerSkin.h"

using namespace vela;

namespace {

// Serves as the width of one place in the row and as the height of the bar, so the expected
// layouts below follow from it.
constexpr double B = PlayerSkin::BUTTON;

class BarTest : public parlo::test::ControlsTest {
protected:
  // A button may exist and still have no place in the bar, for want of room or by the settings.
  // Being a direct child of the bar is what counts, and a null pointer is simply not placed.
  bool placed(const rt::DisplayObject* o) { return o && o->parent() == &bar(); }
  // Dark icon ink, against the light bar.
  static bool ink(std::uint32_t c) { return ((c >> 16) & 255) < 0x80 && ((c >> 8) & 255) < 0x80 && (c & 255) < 0x80; }
  // Accepts a range instead of one exact colour: 0xFF9800 passes, while the grey 0xD0D0D0 fails on
  // both green and blue.
  static bool orange(std::uint32_t c) {
    const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    return r > 0xC0 && g > 0x60 && g < 0xB0 && b < 0x70;
  }
  // Neighbouring channels may differ by at most 5 and red must be above 0xC8, so every light step
  // of the gradient passes, 0xE0E0E4 for instance.
  static bool barGrey(std::uint32_t c) {
    const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    return std::abs(r - g) < 6 && std::abs(g - b) < 6 && r > 0xC8;
  }
  // x and y count from the object's own origin and are mapped to the stage here, so a check
  // follows its button wherever the layout puts it.
  std::uint32_t pixel(const rt::BitmapDataPtr& snap, const rt::DisplayObject& o, double x, double y) {
    rt::Point p = at(o, x, y);
    return snap->getPixel(int(p.x), int(p.y));
  }
  // The play icon, the speaker and a fullscreen corner are drawn where their buttons stand.
  void expectIcons(const rt::BitmapDataPtr& snap) {
    EXPECT_TRUE(ink(pixel(snap, *bar().playBtn(), 20, 22))) << std::hex << pixel(snap, *bar().playBtn(), 20, 22);
    EXPECT_TRUE(ink(pixel(snap, *bar().volumeBox(), 13, 22)));
    EXPECT_TRUE(ink(pixel(snap, *bar().fullscreenBtn(), 15, 12)));
    // Near the corner of the play button the bar itself must show, which means that the button
    // paints no background of its own.
    EXPECT_TRUE(barGrey(pixel(snap, *bar().playBtn(), 40, 40))) << std::hex << pixel(snap, *bar().playBtn(), 40, 40);
  }
};

TEST_F(BarTest, PhoneWidthLayoutOnTheScreen) {
  useDevice(false);
  // With menuOverlap off the bar is there from the start at full alpha. Laid over the picture it
  // would wait for the pointer, and the snapshot would miss it.
  MediaPlayer& p = makeVideo(360, 203, [](PlayerConfig& c) { c.menuOverlap = false; });
  p.seekMilliSecond(30000);
  EXPECT_EQ(bar().y(), 203 - B);
  EXPECT_EQ(bar().playBtn()->x(), 0);
  EXPECT_TRUE(placed(bar().playBtn()));
  EXPECT_TRUE(placed(bar().pauseBtn()));  // toggle mode: shares play's place, hidden while paused
  EXPECT_FALSE(bar().pauseBtn()->visible());
  EXPECT_EQ(seek().x(), B + 5);
  // The seek bar keeps 5 pixels clear on either side: it starts at B + 5 and ends 5 before the
  // volume button at 360 - 2B, which leaves 350 - 3B.
  EXPECT_EQ(seek().layoutWidth(), 360 - (B + 5) - (2 * B + 5));
  EXPECT_EQ(bar().volumeBox()->x(), 360 - 2 * B);
  EXPECT_EQ(bar().fullscreenBtn()->x(), 360 - B);
  for (const rt::DisplayObject* o : {static_cast<const rt::DisplayObject*>(bar().popupBtn()), 
                                     static_cast<const rt::DisplayObject*>(bar().closeBtn())})
    EXPECT_FALSE(placed(o));
  auto snap = stage().snapshot();
  savePng("controls_phone");
  expectIcons(snap);
  // Progress up to the position, the knob on its end, the grey track beyond, the time text.
  EXPECT_TRUE(orange(snap->getPixel(int(seekX(15000)), int(seekY())))) << std::hex << snap->getPixel(int(seekX(15000)), int(seekY()));
  EXPECT_TRUE(orange(snap->getPixel(int(seekX(30000)), int(seekY()) - 8)));  // the knob stands out of the line
  EXPECT_FALSE(orange(snap->getPixel(int(seekX(45000)), int(seekY()))));
  EXPECT_EQ(seek().timeField()->text(), "0:30/1:00");
  // The time text is looked for as dark pixels along a single row through the middle of its
  // bounds, so the check does not depend on the shape of the glyphs.
  rt::Rectangle tb = seek().timeField()->getBounds(&stage());
  int dark = 0;
  for (int x = int(tb.x); x < int(tb.x + tb.width); ++x) dark += ink(snap->getPixel(x, int(tb.y + tb.height / 2)));
  EXPECT_GT(dark, 4);
  // The bar is 44 pixels high and 360 wide on its gradient.
  EXPECT_TRUE(barGrey(snap->getPixel(200, int(203 - B + 3))));
  EXPECT_EQ(snap->getPixel(200, int(203 - B - 3)), 0xFFFFFFu);
}

TEST_F(BarTest, TabletWidthLayoutWithEveryButton) {
  useDevice(true);
  makeVideo(1024, 576, [](PlayerConfig& c) {
    c.menuOverlap = false;
    c.autoBtn = c.speedBtn = c.langBtn = c.closeBtn = c.popupBtn = true;
    c.haveScript = c.viewScriptBox = c.bScriptBtn = true;
  });
  // Auto and play count from the left edge, the other seven back from the right. Those on the
  // right close up when one is left out: fullscreen stands at three places from the edge here, but
  // at one in the phone layout, which has neither script nor close button.
  struct Case { const rt::DisplayObject* o; double x; } cases[] = {
      {bar().autoBtn(), 0},
      {bar().playBtn(), B},
      {bar().speedBox(), 1024 - 7 * B},
      {bar().langBox(), 1024 - 6 * B},
      {bar().volumeBox(), 1024 - 5 * B},
      {bar().popupBtn(), 1024 - 4 * B},
      {bar().fullscreenBtn(), 1024 - 3 * B},
      {bar().scriptBtn(), 1024 - 2 * B},  // the script strip's button
      {bar().closeBtn(), 1024 - B},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(placed(c.o)) << c.x;
    EXPECT_EQ(c.o->x(), c.x);
    EXPECT_EQ(c.o->y(), 0);
  }
  EXPECT_EQ(seek().x(), 2 * B + 5);
  // From 2B + 5 to 5 short of the speed box at 1024 - 7B, which makes 1014 - 9B.
  EXPECT_EQ(seek().layoutWidth(), 1024 - 7 * B - 5 - (2 * B + 5));
  auto snap = stage().snapshot();
  savePng("controls_tablet");
  expectIcons(snap);
  // The label gives the speed in tenths; the audio test below sees 1.2 as "x12".
  EXPECT_EQ(bar().speedBox()->shownLabel(), "x10");
  EXPECT_EQ(bar().langBox()->shownLabel(), "Eng");
}

TEST_F(BarTest, NarrowBarsAndTheRowWithoutASeekBar) {
  useDevice(true);
  MediaPlayer& p = makeVideo(40, 100, [](PlayerConfig& c) { c.menuOverlap = false; });
  EXPECT_FALSE(placed(bar().playBtn()));  // no room for play ...
  EXPECT_TRUE(placed(bar().pauseBtn()));  // ... yet pause stands at its place
  EXPECT_FALSE(placed(&seek()));
  // Started on the player itself, since the bar has no play button to tap. Pause must appear all
  // the same.
  p.play();
  EXPECT_TRUE(bar().pauseBtn()->visible());
  p.unload();

  for (bool play : {true, false}) {
    SCOPED_TRACE(play);
    makeVideo(640, 360, [&](PlayerConfig& c) {
      c.menuOverlap = false;
      c.scroller = false;
      c.playBtn = play;
    });
    EXPECT_FALSE(placed(&seek()));
    // Without a seek bar the buttons follow play from the left instead of keeping to the right
    // edge. Volume is at B - 1 and fullscreen at 2B - 1; with play left out as well they are at -1
    // and B - 1.
    EXPECT_EQ(bar().volumeBox()->x(), play ? B - 1 : -1);  // one pixel over play's right edge
    EXPECT_EQ(bar().fullscreenBtn()->x(), bar().volumeBox()->x() + B);
    player->unload();
    stage().removeChildren();
  }
}

TEST_F(BarTest, ButtonsActOnPressOnTouchDevicesAndOnClickWithAMouse) {
  for (bool hover : {false, true}) {
    SCOPED_TRACE(hover);
    useDevice(hover);
    MediaPlayer& p = makeVideo(640, 360, [](PlayerConfig& c) {
      c.menuOverlap = false;
      c.autoBtn = true;
    });
    rt::Point play = centreOf(*bar().playBtn());
    stage().pointerMove(play.x, play.y);
    stage().pointerDown(play.x, play.y);
    // Between press and release the two kinds of device differ: touch has already started
    // playback, a mouse has not.
    EXPECT_EQ(p.playing(), !hover);
    // Under touch the press has already put pause in play's place beneath the pointer. The release
    // must not act on it, or playback would stop again at once.
    stage().pointerUp(play.x, play.y);
    EXPECT_TRUE(p.playing());
    EXPECT_TRUE(bar().pauseBtn()->visible());
    EXPECT_FALSE(bar().playBtn()->visible());
    tapOn(*bar().pauseBtn());
    EXPECT_FALSE(p.playing());
    tapOn(*bar().autoBtn());
    EXPECT_TRUE(p.bPlayEndFlip());
    EXPECT_TRUE(bar().autoBtn()->on());
    // With a mouse the pointer still hovers over it: the down-over look.
    EXPECT_EQ(bar().autoBtn()->shownLook(), hover ? bar().autoBtn()->downOverLook() : bar().autoBtn()->downLook());
    player->unload();
    stage().removeChildren();
  }
}

TEST_F(BarTest, PlayPastASectionsEndLetsTheSectionGo) {
  useDevice(false);
  MediaPlayer& p = makeVideo(640, 360, [](PlayerConfig& c) {
    c.menuOverlap = false;
    c.sections->push_back(std::make_shared<SectionPoint>(2000, 4000));
  });
  tapOn(*seek().sectionMarker(p.config()->sections->front().get()));
  // The section lasts 2000 ms, so 3000 is more than enough for playback to reach its end and pause
  // there, with the section still selected.
  rt().advance(3000);
  ASSERT_FALSE(p.playing());
  ASSERT_NE(seek().curSection(), nullptr);
  tapOn(*bar().playBtn());
  EXPECT_EQ(seek().curSection(), nullptr);
  rt().advance(1000);
  EXPECT_TRUE(p.playing());
  // Playback went on from the section's end: 4000 plus the 1000 just advanced. A section still in
  // force would have held it at 4000.
  EXPECT_EQ(p.currentTime(), 5000);
}

TEST_F(BarTest, FullscreenPopupAndCloseButtons) {
  useDevice(false);
  MediaPlayer& p = makeVideo(360, 203, [](PlayerConfig& c) {
    c.menuOverlap = false;
    c.popupBtn = c.closeBtn = true;
  });
  // Collects the event types in order of arrival, so the one comparison at the end covers both
  // popup presses and the close button. Fullscreen adds nothing, as no listener is set for it.
  std::vector<std::string> ui;
  for (const char* t : {MPRUIEvent::POPUP_ON, MPRUIEvent::POPUP_OFF, MPRUIEvent::CLOSEME})
    p.addEventListener(t, [&ui](rt::Event& e) { ui.push_back(e.type()); }).release();
  tapOn(*bar().fullscreenBtn());
  EXPECT_FALSE(bar().fullscreenBtn()->on());  // follows the player, which waits for the display
  // The display answers within this millisecond, and only then do the player and the button's look
  // change.
  rt().advance(1);
  EXPECT_TRUE(p.fullscreen());
  EXPECT_TRUE(bar().fullscreenBtn()->on());
  EXPECT_EQ(bar().fullscreenBtn()->shownLook(), bar().fullscreenBtn()->downLook());
  // The player fills the stage and the bar its width.
  EXPECT_EQ(bar().y(), stage().stageHeight() - B);
  EXPECT_EQ(bar().fullscreenBtn()->x(), stage().stageWidth() - 2 * B);  // close at the edge
  tapOn(*bar().fullscreenBtn());
  rt().advance(1);
  EXPECT_FALSE(p.fullscreen());
  EXPECT_FALSE(bar().fullscreenBtn()->on());

  tapOn(*bar().popupBtn());
  EXPECT_TRUE(p.isPopup());
  EXPECT_TRUE(bar().popupBtn()->on());
  tapOn(*bar().popupBtn());
  EXPECT_FALSE(p.isPopup());
  tapOn(*bar().closeBtn());
  EXPECT_EQ(ui, (std::vector<std::string>{"popup_on", "popup_off", "closeme"}));
}

TEST_F(BarTest, AnAudioPlayersBarSeeksAndChangesSpeedByTouch) {
  useDevice(false);
  MediaPlayer& p = makeAudio(360, 60, 4000, [](PlayerConfig& c) { c.speedBtn = true; });
  // The length may fall slightly short of the 4000 asked for. The tap below is aimed by time, so
  // there is no point in going on without a proper duration.
  ASSERT_GT(p.duration(), 3900);
  EXPECT_EQ(bar().y(), 0);
  EXPECT_EQ(bar().speedBox()->x(), 360 - 2 * B);  // speed, then volume at the right edge
  EXPECT_EQ(bar().volumeBox()->x(), 360 - B);
  stage().tap(seekX(2000), seekY());
  // The seek bar is narrower than 360 pixels, so one pixel stands for more than 11 ms of the 4000
  // and a tap cannot hit the time exactly.
  EXPECT_NEAR(p.currentTime(), 2000, 30);
  EXPECT_EQ(seek().timeField()->text(), "0:02/0:04");
  rt::Point s = centreOf(*bar().speedBox()->button());
  stage().pointerDown(s.x, s.y);
  // The popup has to survive the release that follows the press; it is checked after both.
  stage().pointerUp(s.x, s.y);
  ASSERT_TRUE(bar().speedBox()->isOpen());
  // The popup opens above the button, over the page under an audio bar.
  EXPECT_LT(bar().speedBox()->popup()->getBounds(&stage()).y, 0 + 1e-9);
  // The choices in the popup are named by speed in tenths, so this one sets 1.2.
  tapOn(*MPRUtil::part(bar().speedBox()->popup(), "_btn12"));
  EXPECT_DOUBLE_EQ(p.speed(), 1.2);
  EXPECT_EQ(bar().speedBox()->shownLabel(), "x12");
  tapOn(*bar().playBtn());
  // Audio may still be buffering right after the tap, so that state counts as started too.
  EXPECT_TRUE(p.playing() || p.state() == MPRState::BUFFERING);
}

}  // namespace
