// The helper character: its type from the element and the book, the built-in states on the
// one shared clip and the stills of the others, words per minute across plays and resets,
// and a custom movie cut into segments by its frame marks, on the manual clock.
#include "vela/engine/element/activity/VLHelper.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/MediaFixtures.h"
#include "tests/vela/engine/element/activity/ActivityPageKit.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/element/activity/VLHelperComp.h"
#include "vela/engine/element/activity/VLHelperMovie.h"
#include "vela/widgets/character/ZETOCHAR.h"

using namespace vela;

namespace {

// A one-layer movie of `frames` frames at 30 frames a second.
std::string movieJson(int frames) {
  const std::string op = std::to_string(frames);
  return R"({"v":"5.5.2","w":40,"h":40,"fr":30,"ip":0,"op":)" + op +
         R"(,"layers":[{"ty":4,"nm":"box","ind":1,"ip":0,"op":)" + op + R"(,"st":0,)"
         R"("ks":{"o":{"a":0,"k":100},"p":{"a":0,"k":[20,20,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},)"
         R"("shapes":[{"ty":"rc","d":1,"s":{"a":0,"k":[10,10]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0}},)"
         R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}}]}]})";
}

class HelperTest : public parlo::test::ActivityPageTest {
protected:
  void TearDown() override {
    VLConfig::characterType = 0;
    VLConfig::characterWidth = VLConfig::characterHeight = 0;
    VLConfig::characterPreventDrag = false;
    ActivityPageTest::TearDown();
  }
  VLHelper& helper(const std::string& attrs, const std::string& more = "") {
    EXPECT_TRUE(build(R"({"activity_type":"rd"})", "<zeto:helper id='h' style='width:160px;height:200px' " + attrs +
                                                     "/>" + more))
        << error;
    return child<VLHelper>("h");
  }
  std::string movieUrl(int frames) {
    // Local files are content only inside the engine's folder of media files.
    if (dir.empty()) dir = parlo::test::tempDir("helper");
    std::string d = dir;
    VLPageHost::engineTempDir = [d] { return d; };
    const std::string json = movieJson(frames);
    const std::string name = dir + "/m" + std::to_string(frames) + ".json";
    EXPECT_TRUE(parlo::test::writeFileBytes(name, std::vector<std::uint8_t>(json.begin(), json.end())));
    return "file://" + name;
  }
  std::string dir;
  int frame(VLHelper& h) { return h.movie() && h.movie()->clip() ? h.movie()->clip()->currentFrame() : -1; }
};

TEST_F(HelperTest, TheTypeComesFromTheElementOrTheBook) {
  struct Case { const char* icon; unsigned book; int shown; } cases[] = {
      {"3", 2, 2}, {"3", 0, 3}, {"7", 0, 1}, {"5", 0, 5}, {"6", 0, 1}, {"iconType01", 0, 1}, {"-2", 0, 1},
  };
  for (const auto& c : cases) {
    VLConfig::characterType = c.book;
    VLHelper& h = helper(std::string("data-icon-type='") + c.icon + "'");
    ASSERT_TRUE(h.builtIn()) << c.icon;
    EXPECT_EQ(h.builtIn()->character(), c.shown) << c.icon << " " << c.book;
    m_page->playElement(false);
    EXPECT_EQ(VLHelperComp::sharedClip()->getChar(), c.shown);
  }
  VLConfig::characterType = 0;
  VLHelper& m = helper("data-icon-type='1000' src='" + movieUrl(10) + "'");
  EXPECT_TRUE(m.movie());
  EXPECT_FALSE(m.builtIn());
  // The book's size replaces the element's.
  VLConfig::characterWidth = 80;
  VLConfig::characterHeight = 100;
  VLHelper& sized = helper("data-icon-type='2'");
  EXPECT_DOUBLE_EQ(sized.geom()->bounds().width, 80);
  EXPECT_DOUBLE_EQ(sized.geom()->bounds().height, 100);
}

TEST_F(HelperTest, BuiltInStatesAndWordsPerMinute) {
  ASSERT_TRUE(parlo::test::settleMedia(*runtime));
  VLHelper& h = helper("data-icon-type='2'");
  ASSERT_TRUE(parlo::test::settleMedia(*runtime));
  m_page->playElement(false);
  auto clip = VLHelperComp::sharedClip();
  EXPECT_TRUE(h.builtIn()->holdsClip());
  h.setHelpState("good");
  EXPECT_EQ(clip->currentState(), "good");
  runtime->advance(2000);  // the verdict fades in and out and the widget stands by again
  EXPECT_EQ(clip->currentState(), "stand by");
  EXPECT_EQ(h.getHelpState(), "good");
  h.setHelpState("no such state");
  EXPECT_EQ(h.getHelpState(), "no such state");

  h.setWPM(123);
  EXPECT_EQ(clip->wpmText()->text(), "123");
  m_page->pauseElement();
  h.setHelpState("wpm");  // as an action would: the stored number stays
  m_page->playElement(false);
  EXPECT_EQ(clip->currentState(), "wpm");
  EXPECT_EQ(clip->wpmText()->text(), "123");
  m_page->initElement();
  EXPECT_EQ(h.getHelpState(), "stand by");
  m_page->playElement(false);
  EXPECT_EQ(clip->currentState(), "stand by");
}

TEST_F(HelperTest, OnlyThePlayingHelperHoldsTheLiveClip) {
  ASSERT_TRUE(parlo::test::settleMedia(*runtime));
  VLHelper& a = helper("data-icon-type='2'",
                       "<zeto:helper id='b' data-icon-type='3' style='-zeto-horizontal-position:300px;width:160px;height:200px'/>");
  ASSERT_TRUE(parlo::test::settleMedia(*runtime));
  VLHelper& b = child<VLHelper>("b");
  b.playElement(false);
  EXPECT_TRUE(b.builtIn()->holdsClip());
  EXPECT_FALSE(a.builtIn()->holdsClip());
  a.playElement(false);
  EXPECT_TRUE(a.builtIn()->holdsClip());
  EXPECT_EQ(VLHelperComp::sharedClip()->getChar(), 2);
  // A state for the helper without the clip is stored but changes nothing on screen.
  b.setHelpState("excellent");
  EXPECT_EQ(b.getHelpState(), "excellent");
  EXPECT_EQ(VLHelperComp::sharedClip()->currentState(), "stand by");
  // Put on the display again, the other helper shows its still.
  auto keep = b.shared();
  b.removeFromParent();
  m_page->addChild(keep);
  ASSERT_EQ(b.builtIn()->numChildren(), 1);
  EXPECT_EQ(b.builtIn()->getChildAt(0), VLHelperComp::still(3));
  auto snap = runtime->stage().snapshot();
  EXPECT_NE(snap->getPixel(300 + 80, 50 + 50), 0xFFFFFFu);  // the still's character shows
}

TEST_F(HelperTest, ACustomMovieIsCutIntoSegments) {
  VLHelper& h = helper("data-icon-type='1000' data-startTime='[10,20,30,40,50,60,70]' src='" + movieUrl(90) + "'");
  ASSERT_TRUE(parlo::test::settleMedia(*runtime));
  runtime->advance(1);
  ASSERT_TRUE(h.movie()->clip());
  EXPECT_EQ(frame(h), 1);
  h.setHelpState("stand by");
  int highest = 0;
  for (int i = 0; i < 60; ++i) {
    runtime->stepFrame();
    highest = std::max(highest, frame(h));
    EXPECT_LE(frame(h), 10);
  }
  EXPECT_EQ(highest, 10);  // loops 1..10
  h.setHelpState("good");
  EXPECT_EQ(frame(h), 31);
  runtime->advance(400);  // 10 frames at 30 a second, then back to standing by
  EXPECT_EQ(h.getHelpState(), "stand by");
  EXPECT_LE(frame(h), 10);
  h.setHelpState("speak");
  runtime->advance(600);
  EXPECT_GE(frame(h), 61);
  runtime->advance(600);
  EXPECT_EQ(h.getHelpState(), "stand by");
}

TEST_F(HelperTest, DefaultMarksShowSingleFrames) {
  for (const char* marks : {"", "data-startTime='[1,2,3]'", "data-startTime='oops'", "data-startTime='[1,2,3,4,5,6,null]'"}) {
    SCOPED_TRACE(marks);
    VLHelper& h = helper(std::string("data-icon-type='1000' ") + marks + " src='" + movieUrl(90) + "'");
    EXPECT_EQ(h.starts(), (std::array<int, 7>{1, 2, 3, 4, 5, 6, 7}));
    ASSERT_TRUE(parlo::test::settleMedia(*runtime));
    runtime->advance(1);
    h.setHelpState("good");  // frame 4, and at once back to frame 1
    EXPECT_EQ(h.getHelpState(), "stand by");
    EXPECT_EQ(frame(h), 1);
    h.setHelpState("speak");
    runtime->advance(100);
    EXPECT_GE(frame(h), 7);
  }
  VLHelper& t = helper("data-icon-type='1000' data-startTime='[\"10\",20,30,40,50,60,70]' src='" + movieUrl(90) + "'");
  EXPECT_EQ(t.starts()[0], 10);  // numeric texts read as numbers
}

TEST_F(HelperTest, AMovieThatFailsCompletesEmpty) {
  movieUrl(10);
  VLHelper& h = helper("data-icon-type='1000' src='file://" + dir + "/missing.json'");
  ASSERT_TRUE(parlo::test::settleMedia(*runtime));
  runtime->advance(1);
  EXPECT_TRUE(h.movie()->failed());
  EXPECT_EQ(h.loadState(), LoadState::LOADED);
  h.setHelpState("good");
  EXPECT_EQ(h.getHelpState(), "good");
}

}  // namespace
