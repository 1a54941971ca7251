// The embedded movie: its settings, frame control for actions, page pauses, the files it does
// not take, and the clip scaled into its box on a snapshot.
#include "vela/engine/element/VLEmbedMovie.h"

#include <gtest/gtest.h>

#include "rt/clip/AnimationClip.h"
#include "tests/vela/engine/element/ImageServerKit.h"
#include "vela/engine/LoadState.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

namespace {

using namespace parlo::test;
using vela::VLEmbedMovie;

constexpr std::uint32_t kClipBlue = 0x0000FF, kClipRed = 0xFF0000, kClipGreen = 0x00CC00;

class EmbedMovie : public ImageServerTest {
protected:
  void SetUp() override {
    ImageServerTest::SetUp();
    const std::string clip = readFile(sourcePath("assets/clips/test_clip.json"));
    put("/m/clip.json", clip);
    put("/m/UPPER.JSON", clip);
    put("/m/pic.png", "");
  }
  static std::string readFile(const std::string& path) {
    auto bytes = rt::FileSystem::readFile(path);
    return bytes ? *bytes : std::string();
  }
  // An embed element loaded on the stage, with its movie when it has one.
  VLEmbedMovie& movie(const std::string& attrs, const std::string& style = "width:240px;height:160px") {
    auto e = build("<embed style='" + style + "' " + attrs + "/>");
    EXPECT_TRUE(loadOnStage(e));
    auto& m = static_cast<VLEmbedMovie&>(*e);
    wait([&] { return m.state() != "loading"; });
    return m;
  }
  int frame(VLEmbedMovie& m) { return m.currentTime(); }
};

TEST_F(EmbedMovie, AutoplayAndLoopAttributesSetHowTheClipPlays) {
  struct Case {
    std::string attrs;
    int pulses, frameAfter;
  } cases[] = {
      // Endless by default: 130 pulses are 65 clip frames, past the end and round to 6.
      {"", 130, 6},
      {"loop='true'", 130, 6},
      {"loop='false'", 200, 60},
      {"autoplay='false'", 100, 1},
      {"autoplay='no' loop='false'", 200, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    VLEmbedMovie& m = movie("src='" + url("/m/clip.json") + "' " + c.attrs);
    EXPECT_EQ(m.state(), "ready");
    EXPECT_EQ(frame(m), 1);
    m.playElement(false);
    rt().stepFrames(c.pulses);
    EXPECT_EQ(frame(m), c.frameAfter);
    m.removeFromParent();
  }
}

TEST_F(EmbedMovie, TheClipFillsTheContentBoxAndIsClippedByIt) {
  VLEmbedMovie& m = movie("src='" + url("/m/UPPER.JSON") + "' autoplay='false'");
  ASSERT_EQ(m.state(), "ready") << "an upper-case extension is a movie file too";
  // 120 x 80 drawn at twice its size.
  EXPECT_EQ(pixel(2 * 20, 2 * 50), kClipRed);
  EXPECT_EQ(pixel(2 * 105, 2 * 15), kClipGreen);
  EXPECT_EQ(pixel(10, 150), kClipBlue);
  EXPECT_EQ(pixel(245, 10), WHITE);
  // The movie takes no pointer input; a tap over it goes to the element, one beside it does not.
  ASSERT_TRUE(m.component().disp());
  EXPECT_FALSE(m.component().disp()->mouseEnabled());
  int clicks = 0;
  auto hook = m.addEventListener(rt::MouseEvent::CLICK, [&](rt::Event& e) { clicks += e.target() == &m; });
  rt().stage().tap(2 * 60, 2 * 40);
  EXPECT_EQ(clicks, 1);
  rt().stage().tap(245, 10);
  EXPECT_EQ(clicks, 1);
  hook.disconnect();
  // Automatic size: the movie's own.
  m.removeFromParent();
  VLEmbedMovie& a = movie("src='" + url("/m/clip.json") + "' autoplay='false'", "width:auto;height:auto");
  EXPECT_EQ(a.geom()->contentRect().width, 120);
  EXPECT_EQ(a.geom()->contentRect().height, 80);
  EXPECT_EQ(pixel(125, 10), WHITE);
}

TEST_F(EmbedMovie, FramesForActionsAndTheStatesTheyReport) {
  VLEmbedMovie& m = movie("src='" + url("/m/clip.json") + "' autoplay='false'");
  auto seen = std::make_shared<std::vector<std::string>>();
  m.addEventListener(vela::MPRStageChangeEvent::MPR_STATE_CHANGE, [seen](rt::Event& e) {
    seen->push_back(static_cast<vela::MPRStageChangeEvent&>(e).state());
  }).release();
  const std::vector<std::string>& states = *seen;
  m.playFrom(10, 20, 1);
  EXPECT_EQ(m.state(), "playing");
  rt().stepFrames(6);
  EXPECT_EQ(frame(m), 13);
  // Start -1: on from the current frame; the end -1 is the last frame.
  m.playFrom(-1, -1, 1);
  rt().stepFrames(4);
  EXPECT_EQ(frame(m), 15);
  m.stopAt(-1);
  EXPECT_EQ(m.state(), "paused");
  rt().stepFrames(10);
  EXPECT_EQ(frame(m), 15);
  // What an action sees before it acts, and its stop.
  EXPECT_EQ(m.rangeState().currentTime, 15);
  EXPECT_EQ(m.rangeState().state, "paused");
  m.playRange(30, 40, 1);
  EXPECT_EQ(frame(m), 30);
  m.stopRange(-1);
  m.stop();
  EXPECT_EQ(frame(m), 1);
  EXPECT_EQ(m.state(), "ready");
  EXPECT_EQ(states, (std::vector<std::string>{"playing", "paused", "playing", "paused", "ready"}));
}

TEST_F(EmbedMovie, APagePauseResumesTheMovieButAStoppedOneStaysStopped) {
  VLEmbedMovie& m = movie("src='" + url("/m/clip.json") + "'");
  m.playElement(false);
  rt().stepFrames(10);
  EXPECT_EQ(frame(m), 6);
  m.pauseElement();
  rt().stepFrames(10);
  EXPECT_EQ(frame(m), 6);
  m.playElement(false);
  rt().stepFrames(10);
  EXPECT_EQ(frame(m), 11);
  // Stopped by an action, then the page pauses and plays again: it stays.
  m.stopAt(-1);
  m.pauseElement();
  m.playElement(false);
  rt().stepFrames(10);
  EXPECT_EQ(frame(m), 11);
  // Hiding stops it where it is.
  m.playFrom(20, -1, 0);
  m.setDisplay(false, false);
  rt().stepFrames(10);
  EXPECT_EQ(frame(m), 20);
  EXPECT_EQ(m.state(), "paused");
  // The page's reset plays the whole clip again from frame 1 by the settings.
  m.setDisplay(true, false);
  m.initElement();
  EXPECT_EQ(frame(m), 1);
  rt().stepFrames(4);
  EXPECT_EQ(frame(m), 3);
}

TEST_F(EmbedMovie, FilesThatAreNoMovieLeaveItEmptyAndLoaded) {
  // Every size kind completes, the automatic and same-ratio ones included, which would
  // otherwise wait for a movie size that never comes.
  struct Case {
    std::string src;
    std::string style;
  } cases[] = {
      {url("/m/pic.png"), "width:auto;height:auto"},
      {url("/m/pic.png"), "width:100px;height:20px;-zeto-same-ratio:y"},
      {url("/m/pic.png"), "width:100px;height:100px"},
      {url("/m/clip.json") + "?v=2", "width:auto;height:auto"},
      {url("/m/missing.json"), "width:auto;height:auto"},
      {url("/m/pic.json"), "width:100px;height:100px"},
      {"", "width:auto;height:auto"},
  };
  put("/m/pic.json", "not a clip");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src + " " + c.style);
    auto e = build("<embed style='" + c.style + "' src='" + c.src + "'/>");
    ASSERT_TRUE(loadOnStage(e));
    auto& m = static_cast<VLEmbedMovie&>(*e);
    wait([&] { return m.state() != "loading"; });
    EXPECT_EQ(m.loadState(), vela::LoadState::LOADED);
    EXPECT_EQ(m.state(), "uninitialized");
    EXPECT_EQ(m.currentTime(), -1);
    m.playFrom(1, 10, 1);
    m.stopAt(3);
    EXPECT_EQ(m.state(), "uninitialized");
    e->removeFromParent();
  }
}

}  // namespace
