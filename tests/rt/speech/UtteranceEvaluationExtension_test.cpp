// The speech-evaluation extension through its context, as the engine-side wrapper calls it:
// set-up, the sentence, streamed chunks, end-pointing codes, the result getters, the
// end-pointed file, the settings, and bad input of every kind.
#include "rt/speech/UtteranceEvaluationExtension.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/rt/speech/SpeechExtensionFixture.h"
#include "tests/support/MediaFixtures.h"

namespace {

using namespace parlo::test::speech;
namespace fs = std::filesystem;

// Each test drives one context through a fixed order of calls: Init from SetUp, SetScriptText for
// the sentence, chunks until a code other than 0 comes back, StopProcess to score, then the
// getters. The speech is synthesised at test time by the corpus helpers, so the checks are on
// ranges and on agreement between results rather than on exact scores. Refusals come in two forms
// that the tests keep apart: a value that can't be used gives -1 or an empty answer, while
// arguments of the wrong number, type or range throw ExtensionError.
const std::string kKorean = "오늘 날씨가 정말 좋네요";
const std::string kEnglish = "Where is the nearest subway station?";

class UtteranceEvaluationTest : public SpeechExtensionTest {
protected:
  // The base set-up goes first because init() passes on the dataDir and uses the ctx made there.
  // init() without an argument allows 30 s, which is 480,000 samples.
  void SetUp() override {
    SpeechExtensionTest::SetUp();
    ASSERT_TRUE(haveTools()) << "espeak-ng, sox and flite are installed by setup.sh";
    ASSERT_TRUE(init());
  }
  // Speaks at a fixed rate and pitch, so only text and voice vary between calls. The default voice
  // is Korean, so English text needs a voice passed in. The counter gives each recording its own
  // file name within dataDir.
  std::vector<std::int16_t> spoken(const std::string& text, const std::string& voice = "ko+m3") {
    auto s = speak(text, {"espeak", voice, 160, 45}, dataDir, counter++);
    EXPECT_FALSE(s.empty());
    return s;
  }
  int counter = 0;
};

TEST_F(UtteranceEvaluationTest, InitNeedsAnExistingFolderAndAPositiveLimit) {
  // A second context, because SetUp has already set up the fixture's own and the refusals before
  // Init could not be seen on it.
  auto other = rt::ExtensionContext::createExtensionContext(rt::speech::UtteranceEvaluationExtension::ID);
  const std::string missing = dataDir + "/absent";
  EXPECT_TRUE(std::holds_alternative<std::monostate>(other->call("Init", {missing, std::int64_t{480000}})));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(other->call("Init", {std::string(), std::int64_t{480000}})));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(other->call("Init", {dataDir, std::int64_t{0}})));
  // A missing argument or a number in place of the folder throws, unlike the well-formed but
  // unusable values above, which come back as an empty value.
  EXPECT_THROW(other->call("Init", {dataDir}), rt::ExtensionError);
  EXPECT_THROW(other->call("Init", {std::int64_t{1}, std::int64_t{1}}), rt::ExtensionError);
  // Not set up: every evaluation call is refused, the getters have nothing.
  EXPECT_EQ(rt::extensionInt(other->call("SetScriptText", {kKorean})), -1);
  EXPECT_EQ(rt::extensionInt(other->call("ProcessInputBuffer", {rt::ExtensionBytes(4), std::int64_t{4}})), -1);
  EXPECT_EQ(rt::extensionInt(other->call("StopProcess")), -1);
  EXPECT_EQ(rt::extensionInt(other->call("GetUttScore")), -1);
  EXPECT_EQ(rt::extensionInt(other->call("GetNoWords")), 0);

  const auto answer = other->call("Init", {dataDir, std::int64_t{480000}});
  ASSERT_TRUE(rt::extensionText(answer).has_value());
  EXPECT_NE(rt::extensionText(answer)->find("espeak-ng"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(dataDir + "/kb_embedded"));
  // Finalize ends the set-up.
  EXPECT_EQ(rt::extensionInt(other->call("Finalize")), 0);
  EXPECT_EQ(rt::extensionInt(other->call("SetScriptText", {kKorean})), -1);
}

TEST_F(UtteranceEvaluationTest, TheSameSentenceScoresHighWithItsWordsTimesAndEndPointedFile) {
  struct Case { std::string sentence; std::string voice; std::size_t chunk; };
  // 3200 bytes are 1600 whole samples, or 100 ms. 1601 and 999 are odd, so chunk borders fall in
  // the middle of a 16-bit sample and the spare byte has to be joined to the next chunk for the
  // speech to be heard intact.
  const Case cases[] = {{kKorean, "ko+m3", 3200}, {kKorean, "ko+f2", 1601}, {kEnglish, "en+m1", 999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence + " " + c.voice + " chunk " + std::to_string(c.chunk));
    const auto samples = spoken(c.sentence, c.voice);
    const auto [code, r] = evaluate(c.sentence, samples, c.chunk);
    EXPECT_EQ(code, 1) << "end of speech while streaming";
    ASSERT_EQ(r.stop, 0);
    EXPECT_GE(r.utt, 80);
    EXPECT_GE(r.holistic, 80);
    EXPECT_LE(std::abs(r.utt - r.holistic), 10) << "one scale";
    EXPECT_EQ(r.words, rt::speech::ReferenceSynthesiser::wordsOf(c.sentence));
    for (auto s : r.wordScores) EXPECT_GE(s, 50) << ::testing::PrintToString(r.wordScores) << " utt " << r.utt;
    // The sentence is padded with 300 ms of silence and then spoken.
    EXPECT_GE(r.start, 200);
    EXPECT_LE(r.start, 400);
    EXPECT_GT(r.end, r.start + 500);
    // Times are in milliseconds and there are 16 samples to one, so size / 16 is the length of the
    // whole recording. The end must fall before it, inside the second of padding at the latest.
    EXPECT_LT(r.end, std::int64_t(samples.size() / 16));
    // The curves: one pitch value per 10 ms of the utterance, voiced somewhere; a tilt a word.
    const auto frames = num("GetIntonationLen");
    EXPECT_EQ(frames, (r.end - r.start) / 10);
    int voiced = 0;
    for (std::int64_t i = 0; i < frames; ++i) voiced += num("GetIntonation", {i}) > 0;
    EXPECT_GT(voiced, frames / 6);
    EXPECT_EQ(num("GetIntonationTiltLen"), std::int64_t(r.words.size()));
    EXPECT_EQ(num("GetSilenceCount"), 0);
    EXPECT_GT(rt::extensionReal(call("GetSpeakingRate")), 2.0);
    EXPECT_GT(rt::extensionReal(call("GetIntonationDataRate")), 0.0);
    // The end-pointed utterance, as the recorder reads it.
    const auto epd = parlo::test::readFileBytes(dataDir + "/kb_embedded/input_epd.pcm");
    EXPECT_EQ(std::int64_t(epd.size()), num("GetEpdPcmArrayLen"));
    // One millisecond is 16 samples of 2 bytes, hence 32: an utterance from 300 to 2100 ms gives a
    // file of 57,600 bytes.
    EXPECT_EQ(std::int64_t(epd.size()), (r.end - r.start) * 32);
    EXPECT_LE(num("GetEpdPcmArrayLen"), num("GetInputPcmArrayLen"));
    // An index equal to the word count is the first one out of range.
    EXPECT_THROW(call("GetWordName", {std::int64_t(r.words.size())}), rt::ExtensionError);
    EXPECT_THROW(call("GetIntonation", {std::int64_t{-1}}), rt::ExtensionError);
  }
}

TEST_F(UtteranceEvaluationTest, ADifferentSentenceScoresLowAndTheSameInputAlwaysScoresAlike) {
  const auto samples = spoken("화장실이 어디에 있어요");
  const auto [code, r] = evaluate(kKorean, samples);
  EXPECT_EQ(code, 1);
  ASSERT_EQ(r.stop, 0);
  EXPECT_LT(r.utt, 60);
  EXPECT_LT(r.holistic, 60);
  // Result's defaulted comparison covers every field, so times, words and word scores must repeat
  // as well as the totals. evaluate() sets the sentence again on each round, which also shows that
  // nothing carries over from the round before.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(evaluate(kKorean, samples).second, r) << "the same input, the same result";
  // Set again with the same sentence, the evaluation starts afresh.
  EXPECT_EQ(num("SetScriptText", {kKorean}), 0);
  EXPECT_EQ(num("GetUttScore"), -1);
  EXPECT_EQ(num("StopProcess"), -1) << "nothing heard yet";
}

TEST_F(UtteranceEvaluationTest, SilenceNoiseClippingQuietAndOverlongInputGiveErrorCodesNotScores) {
  const auto speech = spoken(kKorean);
  std::vector<std::int16_t> loud(speech), quiet(speech);
  // The gain drives peaks into the 16-bit limits: a sample of 3000 would become 60,000 and is held
  // at 32,767.
  for (auto& s : loud) s = std::int16_t(std::clamp(int(s) * 20, -32768, 32767));
  // Integer division truncates towards zero, so samples smaller than 100 either way vanish and a
  // peak of 10,000 is left at 100.
  for (auto& s : quiet) s = std::int16_t(int(s) / 100);
  struct Case {
    std::string name;
    std::vector<std::int16_t> samples;
    std::int64_t code;  // the code that ends the stream (0: it never ended)
  };
  const Case cases[] = {
      {"digital silence", noiseOnly(0, 4000), 0},
      {"room noise", noiseOnly(300, 4000), 0},
      {"loud noise", noiseOnly(6000, 4000), 0},
      {"clipped speech", loud, 2},
      {"too quiet speech", quiet, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(num("SetScriptText", {kKorean}), 0);
    const auto codes = feed(c.samples);
    // feed() stops at the first code other than 0, so the last code is the one that ended the
    // stream, or 0 if all the samples were taken without an end.
    EXPECT_EQ(codes.back(), c.code);
    EXPECT_EQ(num("StopProcess"), -1) << "no score for it";
    EXPECT_EQ(num("GetUttScore"), -1);
    EXPECT_EQ(num("GetHolisticScore"), -1);
    EXPECT_EQ(num("GetNoWords"), 0);
  }
  // Over the limit given to Init: 4, and the rest of the stream changes nothing.
  ASSERT_TRUE(init(16000));
  EXPECT_EQ(num("SetScriptText", {"커피"}), 0);
  const auto codes = feed(noiseOnly(0, 1500));
  EXPECT_EQ(codes.back(), 4);
  // A chunk is 1600 samples, so ten reach exactly 16,000, which is still allowed, and the eleventh
  // makes 17,600. The 1.5 s of input would fill 15 chunks, so the stream was cut short.
  EXPECT_EQ(codes.size(), 11u) << "the chunk that passes one second";
  EXPECT_EQ(num("ProcessInputBuffer", {rt::ExtensionBytes(3200), std::int64_t{3200}}), 4);
  EXPECT_EQ(num("StopProcess"), -1);
}

TEST_F(UtteranceEvaluationTest, TheTrailingSilenceSettingIsInTenMillisecondFrames) {
  const auto speech = spoken(kKorean);
  // The padding after the speech is 1 s; chunks of 10 ms show where the end is signalled.
  std::vector<std::size_t> endsAt;
  // 300 ms and 800 ms of silence, both short enough to be completed within the 1 s of padding. The
  // setting is made before SetScriptText and still holds for the stream that follows.
  for (const std::string frames : {"30", "80"}) {
    EXPECT_EQ(num("SetConfig", {std::string("EPD_LEN_TRAILINGSILENCE"), frames}), 0);
    EXPECT_EQ(num("SetScriptText", {kKorean}), 0);
    // 320 bytes are 160 samples, one 10 ms frame, so the number of codes counts frames up to the
    // end signal.
    const auto codes = feed(speech, 320);
    EXPECT_EQ(codes.back(), 1);
    endsAt.push_back(codes.size());
    EXPECT_EQ(num("StopProcess"), 0);
  }
  // 50 more frames of silence; the look-ahead of the pitch tracker is the same for both.
  EXPECT_EQ(endsAt[1] - endsAt[0], 50u);

  // End-pointing after the stream: no end while streaming, the evaluation still finds it.
  EXPECT_EQ(num("SetConfig", {std::string("FRONTEND_OPTION_DOEPDAFTERWF"), std::string("1")}), 0);
  EXPECT_EQ(num("SetScriptText", {kKorean}), 0);
  EXPECT_EQ(feed(speech).back(), 0);
  EXPECT_EQ(num("StopProcess"), 0);
  EXPECT_GE(num("GetUttScore"), 80);
  EXPECT_EQ(num("SetConfig", {std::string("FRONTEND_OPTION_DOEPDAFTERWF"), std::string("0")}), 0);

  for (auto [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"EPD_LEN_TRAILINGSILENCE", "0"}, {"EPD_LEN_TRAILINGSILENCE", "12x"}, {"EPD_LEN_TRAILINGSILENCE", ""},
           {"FRONTEND_OPTION_DOEPDAFTERWF", "2"}, {"NO_SUCH_KEY", "1"}})
    EXPECT_EQ(num("SetConfig", {key, value}), -1) << key << "=" << value;
}

TEST_F(UtteranceEvaluationTest, BadSentencesAndArgumentsAreRefusedWithoutHarm) {
  EXPECT_EQ(num("SetScriptText", {std::string()}), -1);
  // Text with nothing but spaces and punctuation is refused just as empty text is.
  EXPECT_EQ(num("SetScriptText", {std::string(" .,!? ")}), -1);
  std::string huge;
  while (huge.size() < 100000) huge += "가나다라 ";
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(num("SetScriptText", {huge}), -1);
  // Long, but under the byte limit: refused once its speech passes twice the input limit.
  ASSERT_TRUE(init(16000));
  EXPECT_EQ(num("SetScriptText", {huge.substr(0, 3000)}), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
  // A refused sentence leaves none in place, so samples have nothing to be measured against.
  EXPECT_EQ(num("ProcessInputBuffer", {rt::ExtensionBytes(4), std::int64_t{4}}), -1) << "no sentence";

  ASSERT_TRUE(init());
  EXPECT_EQ(num("SetScriptText", {kKorean}), 0);
  EXPECT_THROW(call("ProcessInputBuffer", {rt::ExtensionBytes(4), std::int64_t{5}}), rt::ExtensionError);
  EXPECT_THROW(call("ProcessInputBuffer", {rt::ExtensionBytes(4), std::int64_t{-1}}), rt::ExtensionError);
  EXPECT_THROW(call("ProcessInputBuffer", {std::string("abcd"), std::int64_t{4}}), rt::ExtensionError);
  EXPECT_THROW(call("SetScriptText", {std::int64_t{3}}), rt::ExtensionError);
  EXPECT_THROW(call("NoSuchCall"), rt::ExtensionError);
  // The sentence set before the throwing calls is still in place, otherwise this would give -1.
  // One byte is half a sample, so it is held rather than refused.
  EXPECT_EQ(num("ProcessInputBuffer", {rt::ExtensionBytes(1), std::int64_t{1}}), 0) << "an odd byte waits";
}

TEST_F(UtteranceEvaluationTest, OneSyllableAndLongUtterancesAreScoredOnTheSameScale) {
  std::string longer;
  for (int i = 0; i < 6; ++i) longer += kKorean + " ";
  for (const std::string& sentence : {std::string("네"), longer}) {
    SCOPED_TRACE(sentence);
    const auto [code, r] = evaluate(sentence, spoken(sentence));
    EXPECT_EQ(code, 1);
    ASSERT_EQ(r.stop, 0);
    EXPECT_GE(r.utt, 60);
    EXPECT_LE(r.utt, 100);
    // The expected count comes from wordsOf, the same splitter the first scoring test compares
    // names with, so repeated words must each be counted.
    EXPECT_EQ(r.words.size(), rt::speech::ReferenceSynthesiser::wordsOf(sentence).size());
  }
}

TEST_F(UtteranceEvaluationTest, TenMinutesOfChunksEndAtTheLimitAndCostNoMoreThanIt) {
  EXPECT_EQ(num("SetScriptText", {kKorean}), 0);
  const rt::ExtensionBytes chunk(3201, 0);  // odd-length chunks of room silence
  std::int64_t code = 0;
  int chunks = 0, fours = 0;
  const auto t0 = std::chrono::steady_clock::now();
  // The loop goes on after the limit is reached, unlike feed(), to show that later chunks keep
  // answering 4 and stay cheap.
  for (; chunks < 6000; ++chunks) {  // 6000 x 100 ms
    code = num("ProcessInputBuffer", {chunk, std::int64_t(chunk.size())});
    fours += code == 4;
  }
  EXPECT_EQ(code, 4);
  // 3201 bytes a chunk: the 300th passes 480,000 samples.
  EXPECT_EQ(fours, 6000 - 299) << "from the chunk that passes 30 s on";
  EXPECT_EQ(num("StopProcess"), -1);
  // What is kept stays within the limit of 960,000 bytes, although about twenty times as much was
  // sent.
  EXPECT_LE(num("GetInputPcmArrayLen"), 30 * 16000 * 2);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60));
}

TEST_F(UtteranceEvaluationTest, ReferenceInformationTestFileAndFrameEnergy) {
  EXPECT_EQ(num("SetRefInfoBase", {std::int64_t{1}, std::int64_t{2}, std::int64_t{0}, std::int64_t{3}}), 0);
  EXPECT_EQ(num("SetRefInfoFluent", {std::int64_t{1}, 0.25, 3.5, std::int64_t{7}}), 0);
  EXPECT_EQ(num("SetRefInfoWord", {std::int64_t{1}, std::string("날씨"), std::int64_t{90}, std::int64_t{2}}), 0);
  EXPECT_EQ(num("SetRefIntonation", {std::int64_t{2}, std::int64_t{180}}), 0);
  // The same call was accepted above with 1 in first place; with 2 it throws instead of returning
  // -1.
  EXPECT_THROW(call("SetRefInfoWord", {std::int64_t{2}, std::string("x"), std::int64_t{0}, std::int64_t{0}}),
               rt::ExtensionError);
  EXPECT_THROW(call("SetRefInfoPhone", {std::int64_t{0}, std::string("a"), std::int64_t{0}}), rt::ExtensionError);
  EXPECT_THROW(call("SetRefInfoBase", {std::int64_t{1}, std::int64_t{-1}, std::int64_t{0}, std::int64_t{0}}),
               rt::ExtensionError);

  // A test file of samples is streamed like chunks.
  const auto speech = spoken(kKorean);
  // bytesOf writes bare little-endian samples with no WAV header. The file goes in the folder
  // given to Init, since the call below names it without a path.
  ASSERT_TRUE(parlo::test::writeFileBytes(dataDir + "/test.pcm", bytesOf(speech)));
  EXPECT_EQ(num("SetScriptText", {kKorean}), 0);
  // The answer is a processing code, here 1 for the end of speech, and StopProcess then scores the
  // file's samples as it would streamed ones.
  EXPECT_EQ(num("SetInputTestPcmFile", {std::string("test.pcm")}), 1);
  EXPECT_GT(num("GetFrameEnergy"), 0);
  EXPECT_EQ(num("StopProcess"), 0);
  EXPECT_GE(num("GetUttScore"), 80);
  EXPECT_EQ(num("SetInputTestPcmFile", {std::string("absent.pcm")}), -1);
  EXPECT_EQ(num("SetScriptText", {kKorean}), 0);
  // The codes are ignored here: 200 ms of zeros make two chunks, sent only so that there is a
  // frame to measure.
  feed(noiseOnly(0, 200));
  EXPECT_EQ(num("GetFrameEnergy"), 0) << "digital silence";
}

}  // namespace
