#include "vela/widgets/mplayer/ScrollBox.h"

#include <gtest/gtest.h>

#include "tests/vela/widgets/mplayer/ControlsFixture.h"
#include "vela/widgets/mplayer/PlayerSkin.h"

using namespace vela;

namespace {

class SeekBarTest : public parlo::test::ControlsTest {
protected:
  // A 640 x 360 video with its bar below the picture, under the given seek policy.
  MediaPlayer& video(int policy, const std::function<void(PlayerConfig&)>& tweak = nullptr) {
    useDevice(true);
    MediaPlayer& p = makeVideo(640, 360, [&](PlayerConfig& c) {
      c.menuOverlap = false;
      c.typeOfPosByMouse = policy;
      if (tweak) tweak(c);
    });
    p.addEventListener(MPRTimeEvent::MPR_SEEK_TIME_CHANGE,
                       [this](rt::Event& e) { seeks.push_back(static_cast<MPRTimeEvent&>(e).time()); }).release();
    return p;
  }
  void tapSeek(double t) { stage().tap(seekX(t), seekY()); }
  // Knob visibility over n frames.
  std::string blinkFrames(int n) {
    std::string r;
    for (int i = 0; i < n; ++i) {
      rt().stepFrame();
      r += seek().knob()->visible() ? '1' : '0';
    }
    return r;
  }
  std::vector<double> seeks;
};

TEST_F(SeekBarTest, TimeTextAndTheRoomItTakes) {
  struct Case { double ms; const char* text; } cases[] = {
      {0, "0:00"},        {59499, "0:59"},   {59500, "1:00"},     {60000, "1:00"}, {599000, "9:59"},
      {3599499, "59:59"}, {3600000, "1:00:00"}, {-500, "0:00"}, {3725000, "1:02:05"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScrollBox::timeText(c.ms), c.text) << c.ms;

  // The room follows the duration and the text's size.
  const double k = PlayerSkin::TIME_TEXT_SIZE;
  for (auto [seconds, width] : {std::pair{599.999, 65.0}, {600.0, 75.0}, {3600.0, 90.0}}) {
    parlo::test::StandInVideo::LENGTH = seconds;
    video(PlayerConfig::CAN_ALL_DIR);
    EXPECT_DOUBLE_EQ(seek().textWidth(), width * k / 12) << seconds;
    player->unload();
    stage().removeChildren();
  }
  parlo::test::StandInVideo::LENGTH = 754;
  MediaPlayer& p = video(PlayerConfig::CAN_ALL_DIR);
  p.seekMilliSecond(65000);
  EXPECT_EQ(seek().timeField()->text(), "1:05/12:34");
  // The text stands at the bar's right end.
  EXPECT_NEAR(seek().timeField()->x() + seek().timeField()->width(), seek().layoutWidth() - 5, 1.5);
}

TEST_F(SeekBarTest, FurthestPointPolicyMovesBackOrRefusesAndBlinks) {
  MediaPlayer& p = video(PlayerConfig::CAN_NOT_NEXT_DIR);
  p.play();
  rt().advance(30000);
  p.pause();
  EXPECT_EQ(p.currentTime(), 30000);
  EXPECT_EQ(seek().maxTime(), 30000);
  p.seekMilliSecond(20000);  // going back never lowers the furthest point
  EXPECT_EQ(seek().maxTime(), 30000);
  seeks.clear();

  tapSeek(50000);  // beyond: moved back to the furthest point, with a blink
  EXPECT_EQ(seeks, (std::vector<double>{30000}));
  EXPECT_EQ(seek().blinkCount(), 0);
  // The knob blinks four frames on, four off, for 40 frames, then stays visible.
  EXPECT_EQ(blinkFrames(44), "11110000111100001111000011110000111100001111");
  EXPECT_EQ(seek().blinkCount(), -1);

  tapSeek(50000);  // at the furthest point already: refused
  EXPECT_EQ(seeks.size(), 1u);
  EXPECT_EQ(p.currentTime(), 30000);
  EXPECT_GE(seek().blinkCount(), 0);
  rt().stepFrames(3);
  tapSeek(10000);  // within the limit: seeks and stops the blink
  EXPECT_EQ(seeks.back(), 10000);
  EXPECT_EQ(seek().blinkCount(), -1);
  EXPECT_TRUE(seek().knob()->visible());

  // Dragging the knob is held at the limit and blinks there.
  rt::Point k = centreOf(*seek().knob());
  stage().pointerDown(k.x, k.y);
  stage().pointerMove(seekX(45000), k.y);
  EXPECT_NEAR(centreOf(*seek().knob()).x, seekX(30000), 0.5);
  EXPECT_GE(seek().blinkCount(), 0);
  stage().pointerMove(seekX(25000), k.y);
  EXPECT_EQ(seek().blinkCount(), -1);
  stage().pointerUp(seekX(25000), k.y);
  EXPECT_NEAR(seeks.back(), 25000, 1);

  // After the play end the whole bar is open.
  p.seekMilliSecond(59000);
  p.play();
  rt().advance(2000);
  ASSERT_TRUE(p.isPlayEnd());
  EXPECT_EQ(seek().maxTime(), 60000);
  tapSeek(45000);
  EXPECT_NEAR(seeks.back(), 45000, 1);
}

TEST_F(SeekBarTest, NoSeekPolicyOnlyBlinksAndShowsNoSections) {
  MediaPlayer& p = video(PlayerConfig::CAN_NOT_ALL_DIR, [](PlayerConfig& c) {
    c.sections->push_back(std::make_shared<SectionPoint>(10000, 15000));
  });
  EXPECT_EQ(seek().sectionMarker(p.config()->sections->front().get()), nullptr);
  stage().pointerDown(seekX(30000), seekY());
  stage().pointerUp(seekX(30000), seekY());
  EXPECT_TRUE(seeks.empty());
  rt().stepFrames(10);
  const int during = seek().blinkCount();
  tapSeek(40000);  // a press during the blink changes nothing
  EXPECT_EQ(seek().blinkCount(), during);
  rt().stepFrames(31);
  EXPECT_EQ(seek().blinkCount(), -1);
  // Dragging the knob is not possible either.
  rt::Point k = centreOf(*seek().knob());
  stage().pointerDown(k.x, k.y);
  stage().pointerMove(k.x + 200, k.y);
  stage().pointerUp(k.x + 200, k.y);
  EXPECT_NEAR(centreOf(*seek().knob()).x, k.x, 0.01);
  EXPECT_TRUE(seeks.empty());
}

TEST_F(SeekBarTest, DragTellsThePlayerNothingUntilTheReleaseSeeksToThePointer) {
  MediaPlayer& p = video(PlayerConfig::CAN_ALL_DIR);
  rt::Point k = centreOf(*seek().knob());
  EXPECT_NEAR(k.x, seekX(0), 0.5);
  stage().pointerDown(k.x, k.y);
  EXPECT_EQ(seek().dragState(), 2);
  for (double t : {10000.0, 35000.0, 40000.0}) {
    stage().pointerMove(seekX(t), k.y + 30);  // off the bar vertically: still dragging
    EXPECT_NEAR(centreOf(*seek().knob()).x, seekX(t), 0.5);
  }
  EXPECT_TRUE(seeks.empty());
  EXPECT_EQ(p.currentTime(), 0);
  stage().pointerMove(seekX(80000), k.y);  // held at the bar's end
  EXPECT_NEAR(centreOf(*seek().knob()).x, seekX(60000), 0.5);
  stage().pointerUp(seekX(42000), k.y + 30);  // the release point decides
  ASSERT_EQ(seeks.size(), 1u);
  EXPECT_NEAR(seeks[0], 42000, 1);
  EXPECT_NEAR(p.currentTime(), 42000, 1);
  EXPECT_EQ(seek().dragState(), 0);
  // A tap elsewhere seeks there at once; the knob follows.
  tapSeek(12000);
  EXPECT_NEAR(seeks.back(), 12000, 1);
  EXPECT_NEAR(centreOf(*seek().knob()).x, seekX(12000), 0.5);
  // Without a control box the bar takes no input.
  p.config()->controlBox = false;
  tapSeek(30000);
  EXPECT_EQ(seeks.size(), 2u);
}

TEST_F(SeekBarTest, SectionsPlayToTheirEndAndOfferReplayOrResume) {
  MediaPlayer& p = video(PlayerConfig::CAN_ALL_DIR, [](PlayerConfig& c) {
    c.endTime = 50000;
    c.sections->push_back(std::make_shared<SectionPoint>(10000, 15000));
    c.sections->push_back(std::make_shared<SectionPoint>(45000, 55000));  // ends past the range
    c.sections->push_back(std::make_shared<SectionPoint>(20000, 25000));
  });
  const auto& list = *p.config()->sections;
  rt::Sprite* m1 = seek().sectionMarker(list[0].get());
  ASSERT_NE(m1, nullptr);
  EXPECT_EQ(seek().sectionMarker(list[1].get()), nullptr);
  ASSERT_NE(seek().sectionMarker(list[2].get()), nullptr);
  EXPECT_NEAR(centreOf(*m1).x, seekX(10000), 1);
  EXPECT_NEAR(centreOf(*m1).y, seekY(), 1);
  auto lit = [&] {
    rt::Point c = centreOf(*m1);
    const std::uint32_t px = stage().snapshot()->getPixel(int(c.x), int(c.y));
    return ((px >> 8) & 255) > ((px >> 16) & 255) + 60;  // the on look is green
  };
  EXPECT_FALSE(lit());

  tapOn(*m1);  // plays the section: no seek events, the marker lights
  EXPECT_TRUE(seeks.empty());
  EXPECT_TRUE(p.playing());
  EXPECT_EQ(seek().curSection(), list[0]);
  EXPECT_TRUE(seek().sectionOn(list[0].get()));
  rt().advance(5000);
  EXPECT_FALSE(p.playing());  // paused at the first report at its end
  EXPECT_EQ(p.currentTime(), 15000);
  EXPECT_EQ(seek().curSection(), list[0]);
  EXPECT_TRUE(lit());  // the knob has moved off the marker
  // Replay and resume stand side by side in the middle.
  ControlGroup& g = group();
  ASSERT_EQ(g.rePlayBtn()->parent(), &g);
  ASSERT_EQ(g.resumeBtn()->parent(), &g);
  EXPECT_EQ(g.playBtn()->parent(), nullptr);
  EXPECT_LT(g.rePlayBtn()->x() + g.rePlayBtn()->width(), g.resumeBtn()->x());
  EXPECT_NEAR((g.rePlayBtn()->x() + g.resumeBtn()->x() + g.resumeBtn()->width()) / 2, 320, 0.5);

  tapOn(*g.rePlayBtn());  // from the section's start again
  EXPECT_TRUE(p.playing());
  EXPECT_EQ(p.currentTime(), 10000);
  rt().advance(6000);
  EXPECT_EQ(p.currentTime(), 15000);
  tapOn(*g.resumeBtn());  // at the end: the section is let go and play goes on
  EXPECT_EQ(seek().curSection(), nullptr);
  EXPECT_FALSE(seek().sectionOn(list[0].get()));
  rt().advance(1000);
  EXPECT_TRUE(p.playing());
  EXPECT_EQ(p.currentTime(), 16000);

  // Seeks inside a current section keep it; onto or beyond its edges let it go.
  for (auto [t, keeps] : {std::pair{22000.0, true}, {26000.0, false}, {19000.0, false}}) {
    tapOn(*seek().sectionMarker(list[2].get()));
    ASSERT_EQ(seek().curSection(), list[2]);
    tapSeek(t);
    EXPECT_EQ(seek().curSection() != nullptr, keeps) << t;
  }
}

TEST_F(SeekBarTest, ActivityMarkersStandOnTheBarAtTheirTimes) {
  MediaPlayer& p = video(PlayerConfig::CAN_ALL_DIR, [](PlayerConfig& c) { c.startTime = 10000; });
  auto inside = std::make_shared<PopupPoint>(40000, 1);
  auto before = std::make_shared<PopupPoint>(2000, 2);
  auto after = std::make_shared<PopupPoint>(90000, 1);
  p.addPopupPoint({inside, before, after});
  for (auto [pt, t] : {std::pair{inside, 30000.0}, {before, 0.0}, {after, 50000.0}}) {
    rt::Shape* m = seek().pointMarker(pt.get());
    ASSERT_NE(m, nullptr);
    rt::Rectangle b = m->getBounds(&stage());
    EXPECT_NEAR(b.x + b.width / 2, seekX(t), 0.6) << pt->time();
    EXPECT_NEAR(b.y + b.height, seekY() - seek().progressThickness() / 2, 0.6);  // on the bar's top edge
  }
  auto colourOf = [&](const PopupPointPtr& pt) {
    rt::Rectangle b = seek().pointMarker(pt.get())->getBounds(&stage());
    return stage().snapshot()->getPixel(int(b.x + b.width / 2), int(b.y + 2)) & 0xFFFFFF;
  };
  const std::uint32_t unused = colourOf(inside);
  EXPECT_EQ(colourOf(after), unused);
  inside->setUsed(true);
  p.seekMilliSecond(1000);  // the next time change shows the used look
  EXPECT_NE(colourOf(inside), unused);
  EXPECT_EQ(colourOf(after), unused);
  // Clearing the player takes the markers off the bar.
  player->clear();
  EXPECT_EQ(seek().pointMarker(inside.get()), nullptr);
}

}  // namespace
