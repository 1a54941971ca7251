// Chunked reading: the question text split into chunks, one more shown at each end of a real
// MP3 (twelve frames later, the audio played again) until the group's "play_complete"; the
// timed word player on the manual clock; which texts play in chunks; an empty source.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/vela/engine/element/MediaPageKit.h"
#include "tests/vela/engine/tfl/TextTestFonts.h"
#include "vela/engine/element/activity/VLActivityText.h"
#include "vela/engine/element/activity/VLTextPlay.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/events/VelaEvent.h"

namespace {

using vela::VLActivityText;

std::string activity(const std::string& textItem, const std::string& audioSrc = "") {
  std::string data = R"({"id":"t","type":"text",)" + textItem + "}";
  if (!audioSrc.empty()) data = R"({"id":"qa","type":"sound","src":")" + audioSrc + R"("},)" + data;
  return R"({"activity_type":"rd","groups":[{"id":"activity_question","data":[)" + data + "]}]}";
}

const char* kText = "<zeto:activitytext id='t' data-quiz-question-text='true' style='width:600px;height:100px;font-size:20px' ";

class ChunkedText : public parlo::test::MediaPageTest {
protected:
  void SetUp() override {
    MediaPageTest::SetUp();
    parlo::test::registerEngineTextFonts();
  }
  VLActivityText& text(vela::VLBody* b) { return *element<VLActivityText>(b, "t"); }
  // Frames of the manual clock until pred holds, waiting only briefly for decoding between them.
  bool framesUntil(const std::function<bool()>& pred, int maxFrames = 2000) {
    for (int i = 0; i < maxFrames && !pred(); ++i) {
      rt().waitFor(pred, 2);
      if (!pred()) rt().stepFrame();
    }
    return pred();
  }
  static std::string shown(VLActivityText& t) { return t.textFlow() ? t.textFlow()->getText() : ""; }
  parlo::test::DefaultFont font{"DejaVu Sans"};
};

TEST_F(ChunkedText, ChunksComeFromTheSplitWordAndTheTimerLimitHasAFloor) {
  struct Case {
    std::string src, attrs;
    std::vector<std::string> chunks;
    double viewTime;
  } cases[] = {
      {"I am/a boy", "data-split-word='auto'", {"I am", "a boy"}, 100},
      {"I am a boy", "data-split-word='auto' data-timer-limit='250'", {"I ", "am ", "a ", "boy"}, 250},
      {"{a b} c", "data-split-word=' ' data-timer-limit='50'", {"{a b} ", "c"}, 100},
      {"x/y z", "data-split-word='x'", {"x", "y z"}, 100},  // an unknown mark counts as "/"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    vela::VLBody* b = slot("<zeto:clip id='activity_question' style='width:700px;height:300px'>" + std::string(kText) +
                               c.attrs + "/></zeto:clip>",
                           activity(R"("src":")" + c.src + R"(","data-break-word":"auto")"));
    EXPECT_EQ(text(b).chunks(), c.chunks);
    EXPECT_EQ(text(b).viewTime(), c.viewTime);
  }
}

// Three chunks bound to the question audio: each end of the MP3 shows one more chunk twelve
// frames later and plays the audio again; the third end completes the group and the audio
// counts as played once.
TEST_F(ChunkedText, EachEndOfTheQuestionAudioRevealsOneMoreChunk) {
  vela::VLBody* b = slot("<zeto:clip id='activity_question' style='width:700px;height:300px'><audio id='qa' controls='false'/>" +
                             std::string(kText) + "/></zeto:clip>",
                         activity(R"("src":"하나/둘/셋","data-break-word":"audio")", url("/m/hello.mp3")));
  VLActivityText& t = text(b);
  auto* audio = element(b, "qa");
  ASSERT_TRUE(audio);
  EXPECT_TRUE(t.isBreakPlay());
  EXPECT_EQ(audio->breakText(), &t);
  EXPECT_EQ(shown(t).find("둘"), std::string::npos);
  int completes = 0;
  keep.push_back(t.owner()->addEventListener(vela::VelaEvent::PLAY_COMPLETE, [&](rt::Event&) { ++completes; }));
  auto log = states(*audio->player());
  audio->playFrom(0, 0, 1);
  // The first end: nothing yet, twelve frames later the second chunk and a new play.
  ASSERT_TRUE(framesUntil([&] { return std::count(log->begin(), log->end(), "end") == 1; }));
  EXPECT_EQ(t.breakIdx(), 0u);
  rt().stepFrames(vela::VLActivityText::BREAK_DELAY_FRAMES + 1);
  EXPECT_EQ(t.breakIdx(), 1u);
  EXPECT_NE(shown(t).find("하나둘"), std::string::npos) << shown(t);
  EXPECT_FALSE(audio->isOneTimePlayed());
  ASSERT_TRUE(framesUntil([&] { return std::count(log->begin(), log->end(), "end") == 2; }));
  ASSERT_TRUE(framesUntil([&] { return t.breakIdx() == 2; }));
  EXPECT_NE(shown(t).find("하나둘셋"), std::string::npos) << shown(t);
  EXPECT_EQ(completes, 0);
  ASSERT_TRUE(framesUntil([&] { return std::count(log->begin(), log->end(), "end") == 3; }));
  EXPECT_EQ(completes, 1);
  EXPECT_TRUE(audio->isOneTimePlayed());
  // A reset shows the first chunk again.
  b->basePage()->initElement();
  EXPECT_EQ(t.breakIdx(), 0u);
  EXPECT_EQ(shown(t).find("둘"), std::string::npos);
}

// An empty source bound to media has no chunks: the media is not held back and its end
// completes the group as any question audio's does.
TEST_F(ChunkedText, AnEmptySourceLeavesItsMediaFree) {
  vela::VLBody* b = slot("<zeto:clip id='activity_question' style='width:700px;height:300px'><audio id='qa' controls='false'/>" +
                             std::string(kText) + "/></zeto:clip>",
                         activity(R"("src":"","data-break-word":"audio")", url("/m/hello.mp3")));
  auto* audio = element(b, "qa");
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->breakText(), nullptr);
  int completes = 0;
  keep.push_back(text(b).owner()->addEventListener(vela::VelaEvent::PLAY_COMPLETE, [&](rt::Event&) { ++completes; }));
  audio->player()->playCompteted();
  EXPECT_EQ(completes, 1);
  EXPECT_TRUE(audio->isOneTimePlayed());
}

// Plays in chunks only when the break word resolves now; an id naming no media element keeps
// the text whole, and the page keeps a common line's "/" marks only then.
TEST_F(ChunkedText, OnlyABreakWordThatResolvesPlaysInChunks) {
  struct Case {
    const char* word;
    bool withAudio, breakPlay;
  } cases[] = {{"auto", false, true},  {"audio", true, true}, {"audio", false, false}, {"qa", true, true},
               {"title", true, false}, {"none", true, false}, {"video", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word) + (c.withAudio ? " with audio" : ""));
    vela::VLBody* b = slot("<zeto:clip id='activity_question' style='width:700px;height:300px'>" +
                               std::string(c.withAudio ? "<audio id='qa' controls='false'/>" : "") +
                               "<div id='title' style='width:10px;height:10px'>x</div>" + kText + "/></zeto:clip>",
                           activity(R"("src":"a/b","data-break-word":")" + std::string(c.word) + "\"",
                                    c.withAudio ? url("/m/hello.mp3") : ""));
    EXPECT_EQ(text(b).isBreakPlay(), c.breakPlay);
    EXPECT_EQ(text(b).chunks().size(), c.breakPlay ? 2u : 1u);
  }
}

// Timed mode: the word player shows one chunk at a time for the chunk time, alone, then
// offers the element's "play_complete"; the whole text shows after it only with "data-toggle-on".
TEST_F(ChunkedText, TheWordPlayerShowsOneChunkAtATime) {
  for (bool showAll : {false, true}) {
    SCOPED_TRACE(showAll);
    vela::VLBody* b = slot("<zeto:clip id='activity_question' style='width:700px;height:300px'>" + std::string(kText) +
                               "data-split-word=' ' data-timer-limit='200'" + (showAll ? " data-toggle-on='true'" : "") +
                               "/></zeto:clip>",
                           activity(R"("src":"I am {a boy}","data-break-word":"auto")"));
    VLActivityText& t = text(b);
    ASSERT_TRUE(t.textPlay());
    int completes = 0;
    keep.push_back(t.addEventListener(vela::VelaEvent::PLAY_COMPLETE, [&](rt::Event&) { ++completes; }));
    play(b);
    EXPECT_FALSE(t.textBox()->visible());  // the text stays hidden
    EXPECT_EQ(t.textPlay()->shownText(), "I");
    rt().advance(200);
    EXPECT_EQ(t.textPlay()->shownText(), "am");
    rt().advance(200);
    EXPECT_EQ(t.textPlay()->shownText(), "a boy");  // a blank's braces are not shown
    EXPECT_EQ(completes, 0);
    rt().advance(200);
    EXPECT_EQ(t.textPlay()->shownText(), "");
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(t.textBox()->visible(), showAll);
  }
}

TEST_F(ChunkedText, WithoutAutoplayOnlyAForcedPlayStartsTheWordPlayer) {
  vela::VLBody* b = slot("<zeto:clip id='activity_question' style='width:700px;height:300px'>" + std::string(kText) +
                             "autoplay='false'/></zeto:clip>",
                         activity(R"("src":"one/two","data-break-word":"auto")"));
  VLActivityText& t = text(b);
  play(b);
  EXPECT_EQ(t.textPlay()->shownText(), "");
  t.playElement(true);  // an action's play command
  EXPECT_EQ(t.textPlay()->shownText(), "one");
}

}  // namespace

namespace {

// With the setting on, an option's sound that starts stops the other options' sounds.
class ChoiceSounds : public parlo::test::MediaPageTest {
protected:
  void TearDown() override {
    vela::VLConfig::bStopOtherMCSound = false;
    MediaPageTest::TearDown();
  }
};

TEST_F(ChoiceSounds, AnOptionsSoundThatStartsStopsTheOthers) {
  const std::string hello = url("/m/hello.mp3");
  auto option = [](int n) {
    const std::string s = std::to_string(n);
    return "<zeto:mc id='activity_mc_" + s + "' data-mc-num='" + s + "' style='-zeto-vertical-position:" +
           std::to_string(100 * n) + "px;width:300px;height:80px'><audio id='s" + s + "' controls='false'/></zeto:mc>";
  };
  auto group = [&](int n) {
    const std::string s = std::to_string(n);
    return R"({"id":"activity_mc_)" + s + R"(","data":[{"id":"s)" + s + R"(","type":"sound","src":")" + hello + R"("}]})";
  };
  for (bool stopOthers : {true, false}) {
    SCOPED_TRACE(stopOthers);
    vela::VLConfig::bStopOtherMCSound = stopOthers;
    vela::VLBody* b = slot(option(1) + option(2), R"({"activity_type":"mc","correct-answer":"1","groups":[)" + group(1) + "," +
                                                      group(2) + "]}");
    auto* s1 = element(b, "s1");
    auto* s2 = element(b, "s2");
    ASSERT_TRUE(s1 && s2);
    s1->playFrom(0, -1, 1);
    ASSERT_TRUE(until([&] { return s1->player()->playing(); }));
    s2->playFrom(0, -1, 1);
    ASSERT_TRUE(until([&] { return s2->player()->playing(); }));
    rt().stepFrames(1);
    EXPECT_EQ(s1->player()->playing(), !stopOthers);
    s1->stop();
    s2->stop();
  }
}

}  // namespace
