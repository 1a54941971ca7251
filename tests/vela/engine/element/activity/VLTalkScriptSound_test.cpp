// A dialogue line's sounds on the manual clock: its audio (real MP3 files) and the reports of its
// end, failed loads, the learner's recording and its replay feed, taps and the blink.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "tests/support/MediaFixtures.h"
#include "tests/vela/engine/element/activity/RecordPageKit.h"
#include "tests/vela/engine/element/activity/TalkLineKit.h"
#include "vela/common/loader/SoundCache.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/loader/VLZPKManager.h"
#include "vela/engine/loader/ZPKFormat.h"
#include "vela/engine/recorder/VLRecordKind.h"

namespace vela {
namespace {

using parlo::test::encodeAudio;
using parlo::test::sineTone;

// Each test puts one line on the stage, starts a sound by a call or a tap, lets pending loads
// finish with settle, and then moves the clock by hand with advance. What the line reports is read
// from the lists the box keeps: completed for plays that ended, focusedBy for focus requests. The
// tone is a real MP3 in a temporary folder that box.base points to, so a line's mp3 name is
// resolved against that folder.
class TalkLineSound : public talktest::TalkScript {
protected:
  void SetUp() override {
    TalkScript::SetUp();
    VLConfig::talkBlinkTime = 50;
    // The tone lasts 1500 ms, so the fixed waits of 2000 ms in the tests go past its end.
    mp3 = encodeAudio("mp3", sineTone(440, 1500, 44100, 1, 0.3f), 44100, 1);
    ASSERT_FALSE(mp3.empty()) << "the MP3 encoder of libavcodec";
    ASSERT_TRUE(parlo::test::writeFileBytes(root + "/a.mp3", mp3));
    box.base = root + "/";
  }
  // The line goes back to its pool before the sound cache is emptied and the base is torn down.
  // The VLConfig values are static and outlive the test, so the ones changed here or in a test are
  // set again for the next one.
  void TearDown() override {
    if (line) VLTalkScript::returnInstance(line);
    line.reset();
    SoundCache::clearChahe();
    VLConfig::talkBlinkTime = 0;
    VLConfig::redorderType = VLRecordKind::TYPE_TALSEN;
    VLConfig::myRecordVolume = 1;
    TalkScript::TearDown();
  }
  void settle() { ASSERT_TRUE(parlo::test::settleMedia(rt())); }
  // The length of a loaded line audio.
  double lengthOf(const std::string& name) { return SoundCache::getInstance(root + "/" + name)->length(); }
  // Stores a recording of n 16-bit samples of value v.
  void record(std::size_t n, std::int16_t v = 1000) {
    // Low byte first: 1000 is 0x03E8 and is stored as E8, 03. The value is cast to unsigned before
    // the shift so that a negative sample keeps its bit pattern.
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < n; ++i) {
      bytes.push_back(std::uint8_t(std::uint16_t(v) & 0xFF));
      bytes.push_back(std::uint8_t(std::uint16_t(v) >> 8));
    }
    line->setMYData(&bytes, 55, false);
  }
  std::vector<std::uint8_t> mp3;
};

// Follows one audio through its possible endings. Running to the end gives exactly one report, to
// the box or to the caller's function, while an interrupted play gives none.
TEST_F(TalkLineSound, APlayIsReportedToTheBoxWhenItsAudioEnds) {
  make("A", "Hi", 300);
  // True means the play was accepted, not that it is heard yet: the audio is still loading here,
  // and isPlayingSound already counts the pending play.
  ASSERT_TRUE(line->playSound());
  EXPECT_TRUE(line->isPlayingSound());
  settle();
  const double len = lengthOf("a.mp3");
  // MP3 stores whole frames of 1152 samples, about 26 ms at 44100 Hz, so the decoded length
  // differs a little from 1500. The later waits use the measured length for this reason.
  ASSERT_NEAR(len, 1500, 80);
  // The two steps bracket the end: 40 ms before it nothing is reported, and 40 ms after it the
  // report must be there.
  rt().advance(len - 40);
  EXPECT_TRUE(box.completed.empty());
  EXPECT_TRUE(line->isPlayingSound());
  rt().advance(80);
  ASSERT_EQ(box.completed.size(), 1u);
  EXPECT_EQ(box.completed[0], line.get());
  EXPECT_FALSE(line->isPlayingSound());
  // The dialogue's own plays do not blink.
  EXPECT_EQ(line->blinkObject(), nullptr);
  EXPECT_EQ(line->roleIcon().alpha(), 1);

  // Reporting off: the caller's function instead. The loaded entry plays at once.
  int called = 0;
  ASSERT_TRUE(line->playSound(false, [&] { ++called; }));
  rt().advance(len + 40);
  EXPECT_EQ(called, 1);
  EXPECT_EQ(box.completed.size(), 1u);

  // A stop, a focus taken off, and leaving the stage end a play without a report; a new play
  // reports again.
  for (int way = 0; way < 3; ++way) {
    // Leaving the stage has to be the last way tried, because a line off the stage refuses to
    // play. The checks after the loop start from that state.
    SCOPED_TRACE(way);
    ASSERT_TRUE(line->playSound());
    rt().advance(200);
    if (way == 0) line->stopAllSound();
    if (way == 1) line->setFocus(false);
    if (way == 2) rt().stage().removeChild(line.get());
    EXPECT_FALSE(line->isPlayingSound());
    // Waits past the moment the interrupted play would have ended, so a report that was only
    // delayed would be counted too.
    rt().advance(len + 40);
    EXPECT_EQ(box.completed.size(), 1u);
  }
  EXPECT_FALSE(line->playSound()) << "off the stage";
  rt().stage().addChild(line);
  ASSERT_TRUE(line->playSound());
  rt().advance(len + 40);
  EXPECT_EQ(box.completed.size(), 2u);
}

TEST_F(TalkLineSound, TheLinesAudioComesFromTheOpenContentPackage) {
  const std::string dir = parlo::test::tempDir("talkzpk");
  // The package is the MP3 bytes, then the stored directory, then a trailer made from the
  // directory's size. The single entry names the path and its byte count, and its data starts at
  // the first byte of the file.
  const std::string stored = zpk::storeDirectory("/p1/talk/a.mp3:" + std::to_string(mp3.size()));
  std::vector<std::uint8_t> bytes = mp3;
  const std::string tail = stored + zpk::trailer(stored.size());
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  ASSERT_TRUE(parlo::test::writeFileBytes(dir + "/book.zpk", bytes));
  ASSERT_TRUE(VLZPKManager::instance().parse(dir + "/book.zpk"));
  // The base and the line's mp3 name must join to exactly the path in the directory,
  // /p1/talk/a.mp3. No such file is written to disk by the test, so the sound can come only from
  // the package.
  box.base = "/p1/talk/";
  make("A", "Hi", 300);
  ASSERT_TRUE(line->playSound());
  settle();
  const double len = SoundCache::getInstance("/p1/talk/a.mp3")->length();
  EXPECT_NEAR(len, 1500, 80);
  rt().advance(len - 40);
  EXPECT_TRUE(box.completed.empty());
  rt().advance(80);
  EXPECT_EQ(box.completed.size(), 1u);
  VLZPKManager::cleanUp();
}

// A stop has to cancel a play that is still waiting for its load. Otherwise the finished load
// would start the sound, and its report would show up within the 2000 ms waited.
TEST_F(TalkLineSound, APlayStoppedWhileItsAudioLoadsNeverStarts) {
  make("A", "Hi", 300);
  ASSERT_TRUE(line->playSound());
  line->stopAllSound();
  settle();
  rt().advance(2000);
  EXPECT_TRUE(box.completed.empty());
  // A play asked for again while loading starts once, when the load is done.
  SoundCache::clearChahe();
  line->setup(Json{{"speaker", "A"}, {"script", "Hi"}, {"mp3", "b.mp3"}});
  // The file is needed by the first playSound, not at setup, so it may be written between the two.
  ASSERT_TRUE(parlo::test::writeFileBytes(root + "/b.mp3", mp3));
  ASSERT_TRUE(line->playSound());
  ASSERT_TRUE(line->playSound());
  settle();
  rt().advance(lengthOf("b.mp3") + 40);
  EXPECT_EQ(box.completed.size(), 1u);
}

// Two preconditions of a play are taken away in turn: a file name and a box. The second line is on
// the stage and has a valid name, so the absent box alone makes it refuse.
TEST_F(TalkLineSound, APlayThatCannotStartReturnsFalse) {
  make("A", "Hi", 300);
  line->setup(Json{{"speaker", "A"}, {"script", "Hi"}, {"mp3", ""}});
  EXPECT_FALSE(line->playSound());
  auto loose = VLTalkScript::getInstance(nullptr);
  loose->setup(Json{{"speaker", "A"}, {"script", "Hi"}, {"mp3", "a.mp3"}});
  rt().stage().addChild(loose);
  EXPECT_FALSE(loose->playSound()) << "no box";
  VLTalkScript::returnInstance(loose);
  settle();
  rt().advance(2000);
  EXPECT_TRUE(box.completed.empty());
}

// A load failure is known only after playSound has returned true, so it must still end the play
// with a report; a box waiting for the line's end would otherwise wait forever. One name has no
// file and the other has a file that is no audio.
TEST_F(TalkLineSound, AnAudioThatFailsToLoadEndsLikeAFinishedPlayAndLoadsAgainNextTime) {
  ASSERT_TRUE(rt::FileSystem::writeFile(root + "/bad.mp3", std::string("not a sound at all")));
  for (const char* name : {"missing.mp3", "bad.mp3"}) {
    SCOPED_TRACE(name);
    box.completed.clear();
    line = VLTalkScript::getInstance(&box);
    line->setup(Json{{"speaker", "B"}, {"script", "Hi"}, {"mp3", name}});
    rt().stage().addChild(line);
    line->load(300);
    // n is also the number of reports expected so far: every new play tries the load again and
    // reports once, instead of staying silent after the first failure.
    for (std::size_t n = 1; n <= 3; ++n) {
      ASSERT_TRUE(line->playSound());
      settle();
      // 10 ms is far shorter than the tone, so a report this early comes from the failed load and
      // not from a finished sound.
      rt().advance(10);
      ASSERT_EQ(box.completed.size(), n);
      EXPECT_FALSE(line->isPlayingSound());
    }
    // With reporting off the caller's function is called instead.
    int called = 0;
    ASSERT_TRUE(line->playSound(false, [&] { ++called; }));
    settle();
    rt().advance(10);
    EXPECT_EQ(called, 1);
    // Once the file is there, the next play loads it and plays it to its end.
    ASSERT_TRUE(parlo::test::writeFileBytes(root + "/" + name, mp3));
    // Three reports are in the list by now, as the play with the caller's function added none. 500
    // ms into the sound the count must be unchanged, since another failed load would already have
    // raised it; a further full length then passes the end.
    const std::size_t before = box.completed.size();
    ASSERT_TRUE(line->playSound());
    settle();
    rt().advance(500);
    EXPECT_EQ(box.completed.size(), before);
    EXPECT_TRUE(line->isPlayingSound());
    rt().advance(lengthOf(name));
    EXPECT_EQ(box.completed.size(), before + 1);
    VLTalkScript::returnInstance(line);
    line.reset();
  }
}

TEST_F(TalkLineSound, TheReplayFeedAnswersEachRecorderLayoutInItsBlocks) {
  make("A", "Hi", 300);
  // Each request takes at most a fixed block of samples. For TYPE_VOCU the block is 2048: 4096
  // doubled frames plus 1365 extra ones for the indexes that are not multiples of 3 give 5461, and
  // the remaining 952 samples give 1904 + 634 = 2538. The others take 4096 samples at a time, with
  // one frame each, or two for the 4-byte samples of TYPE_ZETO: 5000 samples become 8192 + 1808
  // frames. The unknown type 7 is fed like TYPE_TALSEN.
  struct Case {
    std::uint32_t type;
    std::size_t samples;
    std::size_t bytesPerSample;
    std::vector<std::size_t> frames;  // per request, the last one empty
  } cases[] = {
      // 2 frames a sample and a third for every sample whose index in its request is not a
      // multiple of 3: 8 frames for every 3 samples.
      {VLRecordKind::TYPE_VOCU, 3000, 2, {5461, 2538, 0}},
      {VLRecordKind::TYPE_TALSEN, 5000, 2, {4096, 904, 0}},
      {VLRecordKind::TYPE_ZETO, 5000, 4, {8192, 1808, 0}},
      {7, 4097, 2, {4096, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    VLConfig::redorderType = c.type;
    // One extra byte: half a sample, which is left out.
    std::vector<std::uint8_t> bytes(c.samples * c.bytesPerSample + 1, 0);
    // Storing a recording also puts the feed back to its start. The same line serves all cases,
    // and each one must begin with a full block although the case before it ran to the end.
    line->setMYData(&bytes, 0, true);
    std::vector<std::size_t> got;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      std::vector<float> out;
      line->writeMySamples(out);
      // The output holds left and right values in turn, so two floats make a frame.
      got.push_back(out.size() / 2);
    }
    EXPECT_EQ(got, c.frames);
  }
}

// Samples are multiplied by the volume, divided by 32767 and limited to -1..1. At volume 3, 16000
// becomes 48000 / 32767, about 1.46, and is cut to 1. Even at volume 1 the lowest sample, -32768,
// gives about -1.00003 and needs the limit; the tolerance of 1e-6 is fine enough to notice it.
TEST_F(TalkLineSound, ReplayValuesAreScaledByTheVolumeAndKeptWithinOne) {
  make("A", "Hi", 300);
  struct Case {
    std::uint32_t type;
    double volume;
    std::int16_t sample;
    float value;
  } cases[] = {
      {VLRecordKind::TYPE_VOCU, 1, 16384, 16384 / 32767.0f},
      {VLRecordKind::TYPE_VOCU, 1, 32767, 1},
      {VLRecordKind::TYPE_VOCU, 1, -32768, -1},
      {VLRecordKind::TYPE_VOCU, 1, -32767, -1},
      {VLRecordKind::TYPE_VOCU, 3, 8000, 24000 / 32767.0f},
      {VLRecordKind::TYPE_VOCU, 3, 16000, 1},
      {VLRecordKind::TYPE_VOCU, 3, -16000, -1},
      {VLRecordKind::TYPE_TALSEN, 1, -32768, -1},
      {VLRecordKind::TYPE_TALSEN, 0.5, -32768, -32768 * 0.5f / 32767.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sample) + " at " + std::to_string(c.volume));
    VLConfig::redorderType = c.type;
    VLConfig::myRecordVolume = c.volume;
    const std::vector<std::uint8_t> bytes = {std::uint8_t(std::uint16_t(c.sample) & 0xFF),
                                             std::uint8_t(std::uint16_t(c.sample) >> 8)};
    line->setMYData(&bytes, 0);
    std::vector<float> out;
    line->writeMySamples(out);
    ASSERT_FALSE(out.empty());
    // A single sample yields several values, for both channels and for repeated frames, and they
    // must all be equal.
    for (float v : out) EXPECT_NEAR(v, c.value, 1e-6);
  }
  // The float recorder's samples pass as they are, on both channels of two frames.
  VLConfig::redorderType = VLRecordKind::TYPE_ZETO;
  // The volume is still 0.5 from the last case, so a scaled sample would come out as -0.125. The
  // value is exact in binary, which lets the result be compared without a tolerance.
  const float f = -0.25f;
  std::vector<std::uint8_t> bytes(4);
  std::memcpy(bytes.data(), &f, 4);
  line->setMYData(&bytes, 0);
  std::vector<float> out;
  line->writeMySamples(out);
  EXPECT_EQ(out, (std::vector<float>{f, f, f, f}));
}

TEST_F(TalkLineSound, TheLearnersRecordingReplaysToItsEndOnTheClock) {
  make("A", "Hi", 300);
  VLConfig::redorderType = VLRecordKind::TYPE_VOCU;
  EXPECT_FALSE(line->playMySound()) << "nothing stored";
  record(3000);
  EXPECT_EQ(line->score(), 55);
  EXPECT_FALSE(line->textLayer().visible()) << "the text flag was off";
  EXPECT_EQ(line->myData().size(), 6000u);
  ASSERT_TRUE(line->playMySound());
  EXPECT_TRUE(line->isPlayingMySound());
  // The frames of 3000 samples, as the feed delivers them in two blocks, at 44.1 frames per
  // millisecond: 7999 / 44.1 is about 181 ms. The checks stand 10 ms on either side of that.
  const double ms = (5461 + 2538) / 44.1;
  rt().advance(ms - 10);
  EXPECT_TRUE(line->isPlayingMySound());
  rt().advance(20);
  EXPECT_FALSE(line->isPlayingMySound());
  // Again from its start; a line audio play stops it.
  ASSERT_TRUE(line->playMySound());
  rt().advance(50);
  // The two sounds of a line exclude each other: starting its audio ends the replay, even though
  // that audio still has to load.
  ASSERT_TRUE(line->playSound());
  EXPECT_FALSE(line->isPlayingMySound());
  line->stopAllSound();
  // Off the stage the feed stops the replay.
  ASSERT_TRUE(line->playMySound());
  rt().stage().removeChild(line.get());
  EXPECT_FALSE(line->isPlayingMySound());
  EXPECT_TRUE(box.completed.empty());
  rt().stage().addChild(line);
  // With true the recording and its score are dropped, so the score returns to -1 and there is
  // nothing left to replay. With false the recording is kept.
  line->initMe(true);
  EXPECT_EQ(line->score(), -1);
  EXPECT_FALSE(line->playMySound());
}

TEST_F(TalkLineSound, TheLearnerIconShowsAfterADialogueOnTheLearnersLines) {
  box.my = std::make_shared<rt::BitmapData>(20, 20, true, 0xFF000000u);
  // The icon needs a stored recording and a play type that is empty or the speaker's own letter in
  // lower case: type "a" shows it on lines of A but not of B. The type "all" shows it on neither.
  struct Case {
    std::string speaker, type;
    bool recording, shown;
  } cases[] = {
      {"A", "", true, true},   {"B", "", true, true},     {"A", "a", true, true},   {"B", "a", true, false},
      {"B", "b", true, true},  {"A", "b", true, false},   {"A", "all", true, false}, {"B", "all", true, false},
      {"A", "", false, false}, {"A", "a", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speaker + " " + c.type);
    make(c.speaker, "Hi", 300);
    if (c.recording) record(10);
    // Storing a recording does not show the icon by itself; only playEnded does, and playStarted
    // hides it again.
    EXPECT_FALSE(line->myIconLayer().visible());
    line->playEnded(c.type);
    EXPECT_EQ(line->myIconLayer().visible(), c.shown);
    line->playStarted();
    EXPECT_FALSE(line->myIconLayer().visible());
    line->playEnded(c.type);
    // Hides the icon but leaves the recording in place, as the check of myData shows.
    line->initMe(false);
    EXPECT_FALSE(line->myIconLayer().visible());
    EXPECT_EQ(line->myData().empty(), !c.recording);
    VLTalkScript::returnInstance(line);
    line.reset();
  }
}

// Taps: on the balloon, on the learner icon, on the role icon ("anywhere else").
TEST_F(TalkLineSound, ATapPlaysWhatTheBalloonSettingSays) {
  box.my = std::make_shared<rt::BitmapData>(20, 20, true, 0xFF000000u);
  enum Where { Balloon, MyIcon, Else };
  // Only a tap on the balloon depends on the click setting. The learner icon replays the recording
  // and any other spot plays the line's audio, whatever the setting, even with the unknown value
  // 9. The toggle settings also flip the translation view, and they do so when there is no
  // recording to play. A tap is consumed exactly when it starts a sound, so one that only toggles
  // still reaches the stage.
  struct Case {
    int click;
    Where where;
    bool stored;
    const char* plays;  // "org", "my" or ""
    bool toggles, consumed;
  } cases[] = {
      {ITalkScriptBox::PLAY_ORG, Balloon, true, "org", false, true},
      {ITalkScriptBox::PLAY_ORG, MyIcon, true, "my", false, true},
      {ITalkScriptBox::PLAY_ORG, Else, true, "org", false, true},
      {ITalkScriptBox::PLAY_NONE, Balloon, true, "", false, false},
      {ITalkScriptBox::PLAY_NONE, MyIcon, true, "my", false, true},
      {ITalkScriptBox::PLAY_NONE, Else, true, "org", false, true},
      {ITalkScriptBox::PLAY_RECORD, Balloon, true, "my", false, true},
      {ITalkScriptBox::PLAY_RECORD, Balloon, false, "", false, false},
      {ITalkScriptBox::PLAY_ORG_TOGGLE, Balloon, true, "org", true, true},
      {ITalkScriptBox::PLAY_ORG_TOGGLE, Else, true, "org", false, true},
      {ITalkScriptBox::PLAY_NONE_TOGGLE, Balloon, true, "", true, false},
      {ITalkScriptBox::PLAY_NONE_TOGGLE, MyIcon, true, "my", false, true},
      {ITalkScriptBox::PLAY_RECORD_TOGGLE, Balloon, true, "my", true, true},
      {ITalkScriptBox::PLAY_RECORD_TOGGLE, Balloon, false, "", true, false},
      {9, Balloon, true, "", false, false},
      {9, Else, false, "org", false, true},
  };
  int stageDowns = 0;
  // A mouse down that the line consumes does not get as far as the stage, so this count tells the
  // two outcomes apart.
  auto probe = rt().stage().addEventListener(rt::MouseEvent::MOUSE_DOWN, [&](rt::Event&) { ++stageDowns; });
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.click) + " at " + std::to_string(c.where) + (c.stored ? " stored" : ""));
    box.click = c.click;
    box.focusedBy.clear();
    make("A", "Hello there", 300);
    if (c.stored) {
      record(4000);
      // Without the end of a dialogue the learner icon would stay hidden and could not be tapped.
      line->playEnded("");
    }
    ASSERT_EQ(line->myIconLayer().visible(), c.stored);
    // The bounds are in the line's own coordinates. They serve as stage coordinates here because
    // the line has not been moved from the stage's origin.
    const auto b = line->balloon().getBounds(line.get());
    const auto my = line->myIconLayer().getBounds(line.get());
    const double x = c.where == Balloon ? b.x + b.width - 6 : c.where == MyIcon ? my.x + 10 : 30;
    const double y = c.where == Balloon ? b.y + 6 : c.where == MyIcon ? my.y + 10 : 30;
    const int downs = stageDowns;
    rt().stage().pointerDown(x, y);
    rt().stage().pointerUp(x, y);
    const std::string plays = line->isPlayingSound() ? "org" : line->isPlayingMySound() ? "my" : "";
    EXPECT_EQ(plays, c.plays);
    EXPECT_EQ(line->viewTrans(), c.toggles);
    EXPECT_EQ(stageDowns == downs, c.consumed);
    EXPECT_EQ(box.focusedBy.size(), plays.empty() ? 0u : 1u);
    // What plays blinks: the role icon for the line's audio, the learner icon for the replay.
    EXPECT_EQ(line->blinkObject(), plays == "org"  ? static_cast<rt::DisplayObject*>(&line->roleIcon())
                                   : plays == "my" ? &line->myIconLayer()
                                                   : nullptr);
    VLTalkScript::returnInstance(line);
    line.reset();
  }
}

// The line is the box's current one, so what stops the taps is the absent speaking element. Both
// the balloon and the role icon are tried, with a setting that would toggle the view outside a
// dialogue.
TEST_F(TalkLineSound, DuringADialogueTapsWithoutAShownSpeakingElementAreIgnored) {
  for (const std::string type : {"", "a", "all"}) {
    SCOPED_TRACE(type);
    box.playing = true;
    box.type = type;
    box.click = ITalkScriptBox::PLAY_NONE_TOGGLE;
    make("A", "Hello there", 300);
    box.lines = {line};
    box.idx = 0;
    const auto b = line->balloon().getBounds(line.get());
    for (auto [x, y] : {std::pair<double, double>{b.x + b.width - 6, b.y + 6}, {30, 30}}) {
      rt().stage().pointerDown(x, y);
      rt().stage().pointerUp(x, y);
    }
    EXPECT_FALSE(line->isPlayingSound());
    EXPECT_FALSE(line->viewTrans());
    EXPECT_TRUE(box.focusedBy.empty());
    // The box still refers to the line, so its list is emptied before the line goes back to the
    // pool.
    box.lines.clear();
    VLTalkScript::returnInstance(line);
    line.reset();
  }
}

TEST_F(TalkLineSound, TheIconOfATappedPlayBlinksOnTheBlinkClock) {
  make("A", "Hi", 300);
  // This play only brings the audio into the cache and gives its length. The tap below then starts
  // at once, with its blink and its sound on the same clock, and the stopped play leaves no report
  // behind.
  ASSERT_TRUE(line->playSound());
  settle();
  const double len = lengthOf("a.mp3");
  line->stopAllSound();
  rt().stage().pointerDown(30, 30);
  ASSERT_EQ(line->blinkObject(), &line->roleIcon());
  // Tick n: (10 - n mod 11) / 10.
  for (int n = 1; n <= 13; ++n) {
    rt().advance(50);
    EXPECT_NEAR(line->roleIcon().alpha(), (10 - n % 11) / 10.0, 1e-9) << n;
  }
  rt().advance(len);
  EXPECT_EQ(box.completed.size(), 1u);
  EXPECT_EQ(line->blinkObject(), nullptr);
  EXPECT_EQ(line->roleIcon().alpha(), 1);
  // The next blink goes on from the count where the last one stopped: a tick every 50 ms of
  // the play.
  const int ticks = int(std::floor(len / 50));
  rt().stage().pointerDown(30, 30);
  rt().advance(50);
  // When the length is within 1 ms of a multiple of 50, the last tick and the end of the sound
  // nearly coincide and the count could be off by one, so the alpha is not checked.
  if (std::fmod(len, 50) > 1 && std::fmod(len, 50) < 49) {
    EXPECT_NEAR(line->roleIcon().alpha(), (10 - (ticks + 1) % 11) / 10.0, 1e-9);
  }
  // A stop ends it, opaque; a blink time of 0 blinks nothing.
  line->stopAllSound();
  EXPECT_EQ(line->roleIcon().alpha(), 1);
  rt().advance(200);
  EXPECT_EQ(line->roleIcon().alpha(), 1);
  VLConfig::talkBlinkTime = 0;
  VLTalkScript::returnInstance(line);
  make("A", "Hi", 300);
  rt().stage().pointerDown(30, 30);
  EXPECT_TRUE(line->isPlayingSound());
  EXPECT_EQ(line->blinkObject(), nullptr);
  rt().advance(200);
  EXPECT_EQ(line->roleIcon().alpha(), 1);
}

// During a dialogue a tap counts on the box's current line while the page's speaking element is
// shown and not recording.
class TalkLineOnAPage : public parlo::test::RecordPageTest {
protected:
  // The line and the box's list of lines are let go before the base tears down the page and the
  // stage they were used on.
  void TearDown() override {
    if (line) VLTalkScript::returnInstance(line);
    line.reset();
    box.lines.clear();
    RecordPageTest::TearDown();
  }
  talktest::Box box;
  VLTalkScriptPtr line;
};

TEST_F(TalkLineOnAPage, ATapDuringADialogueCountsOnlyOnTheCurrentLineBesideAReadySpeakingElement) {
  VLRecord* rec = speaking(R"({"data":"hi"})");
  ASSERT_NE(rec, nullptr);
  box.page = m_page.get();
  box.a.setup(Json{{"bgColor_N", "#FF0000"}, {"bgColor_F", "#FFFF00"}});
  box.playing = true;
  line = VLTalkScript::getInstance(&box);
  // The audio need not exist: the test never lets the load finish, and a play counts as playing
  // while it is pending.
  line->setup(Json{{"speaker", "A"}, {"script", "Hello there"}, {"mp3", "nowhere.mp3"}});
  runtime->stage().addChild(line);
  line->setY(300);
  line->load(300);
  ASSERT_GT(line->getHeight(), 0);
  auto other = VLTalkScript::getInstance(&box);
  // The tested line has index 1. Index 0 makes the other line the current one, and index 2 is past
  // the end, so there is no current line.
  box.lines = {other, line};
  // Three conditions gate a tap, and the first four cases break them one at a time: the line is
  // current, there is a current line, the speaking element is shown. The last three cover the
  // view, which toggles in the play of "all" but not in that of "a" or "b", while the sound of
  // PLAY_ORG_TOGGLE still plays there.
  struct Case {
    const char* name;
    int idx;
    bool shown;
    int click;
    std::string type;
    bool plays, toggles;
  } cases[] = {
      {"current line", 1, true, ITalkScriptBox::PLAY_ORG, "", true, false},
      {"another line", 0, true, ITalkScriptBox::PLAY_ORG, "", false, false},
      {"no current line", 2, true, ITalkScriptBox::PLAY_ORG, "", false, false},
      {"speaking element hidden", 1, false, ITalkScriptBox::PLAY_ORG, "", false, false},
      {"toggle in the all-roles play", 1, true, ITalkScriptBox::PLAY_NONE_TOGGLE, "all", false, true},
      {"toggle in the play of role a", 1, true, ITalkScriptBox::PLAY_NONE_TOGGLE, "a", false, false},
      {"toggle in the play of role b", 1, true, ITalkScriptBox::PLAY_ORG_TOGGLE, "b", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box.idx = c.idx;
    box.click = c.click;
    box.type = c.type;
    rec->setVisible(c.shown);
    // The line was moved down to y 300, so its bounds are taken against the stage, where the
    // pointer positions are given.
    const auto b = line->balloon().getBounds(&runtime->stage());
    runtime->stage().pointerDown(b.x + b.width - 6, b.y + 6);
    runtime->stage().pointerUp(b.x + b.width - 6, b.y + 6);
    EXPECT_EQ(line->isPlayingSound(), c.plays);
    EXPECT_EQ(line->viewTrans(), c.toggles);
    EXPECT_TRUE(box.focusedBy.empty()) << "a dialogue keeps its own focus";
    // Undoes both effects of a tap, so that the next case starts from a silent line in its normal
    // view.
    line->stopAllSound();
    line->setViewTrans(false);
  }
  VLTalkScript::returnInstance(other);
}

}  // namespace
}  // namespace vela
