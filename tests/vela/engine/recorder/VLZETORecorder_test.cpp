// The pitch recorder on the manual clock: waiting for voice with its pre-roll, the time limit from
// the onset with the pause trimmed, the analysis spread over frames, the band energy and the
// scaled curve. Recordings come from a pushed source (exact chunks) or from WAV files made by sox.
#include "vela/engine/recorder/VLZETORecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "rt/mic/MicSampleEvent.h"
#include "rt/mic/Microphone.h"
#include "rt/mic/WavFileMicSource.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestSupport.h"
#include "vela/codexinterface/IRecorderOwner.h"
#include "vela/codexinterface/RecorderUtil.h"
#include "vela/common/pool/DelayPool.h"

namespace {

using vela::RecorderUtil;
using vela::VLZETORecorder;
using Strings = std::vector<std::string>;
using Json = nlohmann::ordered_json;

constexpr int kRate = 22;  // the rate code the speaking element passes: 22050 Hz
constexpr int kGain = 60;  // its gain in recognition: samples x 1.2

// A source whose chunks the test pushes.
class PushSource : public rt::MicrophoneSource {
public:
  bool start(int, Sink sink) override {
    m_sink = std::move(sink);
    return startable;
  }
  void stop() override { m_sink = nullptr; }
  bool isRunning() const override { return static_cast<bool>(m_sink); }
  std::string name() const override { return "push"; }
  void push(const std::vector<float>& samples) {
    if (m_sink) m_sink(samples.data(), samples.size());
  }
  bool startable = true;

private:
  Sink m_sink;
};

// The owner: each callback as one line.
class RecorderOwner : public vela::IRecorderOwner {
public:
  void recordCompleted() override { log.push_back("completed"); }
  void recordError(int code) override { log.push_back("error " + std::to_string(code)); }
  void recordStoped() override { log.push_back("stoped"); }
  void recordActivated() override { log.push_back("activated"); }
  void recordCompleting() override { log.push_back("completing"); }
  void uploadProgress(double) override {}
  void uploadComplete() override {}
  void uploadError() override {}
  std::uint64_t ownerUse() const override { return 0; }
  Strings take() { return std::exchange(log, {}); }
  Strings log;
};

std::vector<float> floats(const vela::IRecorder::BytesPtr& bytes) {
  std::vector<float> out;
  if (!bytes) return out;
  out.resize(bytes->size() / 4);
  std::memcpy(out.data(), bytes->data(), out.size() * 4);
  return out;
}

class PitchRecorder : public parlo::test::RuntimeTest {
protected:
  static constexpr std::size_t kChunk = 1024;  // two analysis steps
  void SetUp() override {
    RuntimeTest::SetUp();
    vela::DelayPool::allocateDelay(nullptr, 30, 10);
    vela::DelayPool::deallocateDelay();
    VLZETORecorder::destroyInstance();
    auto s = std::make_unique<PushSource>();
    source = s.get();
    useMic(std::make_shared<rt::Microphone>(std::move(s)));
    recorder = VLZETORecorder::getInstance();
    recorder->setUi(owner);
  }
  void TearDown() override {
    recorder.reset();
    VLZETORecorder::destroyInstance();
    vela::DelayPool::deallocateDelay();
    RuntimeTest::TearDown();
  }
  void useMic(std::shared_ptr<rt::Microphone> m) {
    mic = std::move(m);
    rt::Microphone::setDefault(rt(), mic);
  }
  void recognition(int timeLimit) {
    ASSERT_EQ(recorder->init(RecorderUtil::TYPE_RECOGNIZE, RecorderUtil::MODEL_KOR_ALL, timeLimit, 100, 0, kGain, kRate),
              1);
    ASSERT_EQ(recorder->startMicRecording(RecorderUtil::INIT_START), 1);
  }
  // One 50 ms chunk of a 1 kHz tone (amplitude 0: silence) after the clock has moved on.
  void chunk(float amplitude, std::size_t n = kChunk) {
    rt().advance(50);
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i, ++phase)
      s[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * double(phase) / 22050.0));
    source->push(s);
  }
  void chunks(int count, float amplitude) {
    for (int i = 0; i < count; ++i) chunk(amplitude);
  }
  // Frames until the owner hears something; -1 after `limit` frames.
  int framesUntilCallback(int limit = 100000) {
    for (int f = 1; f <= limit; ++f) {
      rt().stepFrame();
      if (!owner->log.empty()) return f;
    }
    return -1;
  }

  PushSource* source = nullptr;
  std::shared_ptr<rt::Microphone> mic;
  std::shared_ptr<RecorderOwner> owner = std::make_shared<RecorderOwner>();
  std::shared_ptr<VLZETORecorder> recorder;
  std::size_t phase = 0;
};

TEST_F(PitchRecorder, AnswersTheContractAsARecorderThatEvaluatesNothing) {
  EXPECT_EQ(recorder->version(), "ZETO_20160112");
  EXPECT_EQ(recorder->resultCount(), 0);
  EXPECT_EQ(recorder->resultProc(), 0);
  EXPECT_EQ(recorder->getRecordResult(), 0);
  EXPECT_EQ(recorder->getResult(), 0);
  EXPECT_EQ(recorder->getScore(), 100);
  EXPECT_TRUE(recorder->getRefPitch().is_null());
  EXPECT_TRUE(recorder->referenceData().is_null());
  EXPECT_EQ(recorder->setRefData({}), 0);
  EXPECT_EQ(recorder->setVocab("학교에 가요;"), 1);
  EXPECT_EQ(recorder->pcmData(), nullptr);
  EXPECT_EQ(recorder->getPitch(), Json::array()) << "before any recording: an empty curve";
  EXPECT_EQ(VLZETORecorder::getInstance(), recorder);

  EXPECT_EQ(recorder->init(RecorderUtil::TYPE_RECORD, 7, 250, 40, 3, 80, 44), 1);
  EXPECT_EQ(recorder->timeOver(), 2500);
  EXPECT_EQ(mic->gain(), 80);
  EXPECT_EQ(mic->rate(), 44100);
  EXPECT_EQ(mic->silenceLevel(), 0);
  EXPECT_EQ(mic->silenceTimeout(), -1);

  // Without a microphone, or with one whose permission was denied.
  rt::Microphone::setDefault(rt(), nullptr);
  EXPECT_EQ(recorder->init(RecorderUtil::TYPE_RECOGNIZE, 7, 300, 100, 0, 60, 22), RecorderUtil::INIT_ERR_MIC);
  EXPECT_EQ(recorder->startMicRecording(RecorderUtil::INIT_START), RecorderUtil::INIT_ERR_MIC);
  auto denied = std::make_shared<rt::Microphone>(std::make_unique<PushSource>());
  denied->setPermissionRequester([](std::function<void(bool)> answer) { answer(false); });
  denied->requestPermission();
  useMic(denied);
  EXPECT_EQ(recorder->init(RecorderUtil::TYPE_RECOGNIZE, 7, 300, 100, 0, 60, 22), RecorderUtil::INIT_ERR_MIC);
  // A source that cannot capture.
  auto s = std::make_unique<PushSource>();
  s->startable = false;
  useMic(std::make_shared<rt::Microphone>(std::move(s)));
  EXPECT_EQ(recorder->init(RecorderUtil::TYPE_RECOGNIZE, 7, 300, 100, 0, 60, 22), 1);
  EXPECT_EQ(recorder->startMicRecording(RecorderUtil::INIT_START), RecorderUtil::INIT_ERR_MIC);
  EXPECT_TRUE(recorder->isStoped());
  EXPECT_TRUE(owner->take().empty());
}

TEST_F(PitchRecorder, VoiceThenPauseKeepsThePreRollAndSixteenStepsAfterThePause) {
  recognition(100);  // 1 s from the onset
  EXPECT_TRUE(owner->take().empty()) << "activated comes with the first chunk";
  chunks(10, 0);  // 500 ms of silence
  EXPECT_EQ(owner->take(), Strings{"activated"});
  EXPECT_EQ(recorder->voiceOnset(), -1);
  EXPECT_LE(recorder->pcmData()->size() / 4, 16 * 512 + kChunk) << "waiting: only the pre-roll is kept";
  const int onset = rt().getTimer() + 50;
  chunks(6, 0.5f);  // 300 ms of voice
  EXPECT_EQ(recorder->voiceOnset(), onset);
  chunks(15, 0);  // silence until the time limit has passed since the onset
  EXPECT_TRUE(owner->take().empty());
  EXPECT_FALSE(recorder->isStoped());
  chunk(0);  // 1050 ms after the onset
  EXPECT_TRUE(recorder->isStoped());
  EXPECT_FALSE(mic->isCapturing());
  EXPECT_EQ(owner->take(), Strings{"completing"});

  // 16 steps of silence before the voice, the voice, the chunk in which the pause began and
  // 16 steps after it.
  std::vector<float> pcm = floats(recorder->pcmData());
  ASSERT_EQ(pcm.size(), 16 * 512 + 6 * kChunk + kChunk + 16 * 512);
  for (std::size_t i = 0; i < 16 * 512; ++i) ASSERT_EQ(pcm[i], 0.0f) << i;
  float peak = 0;
  for (std::size_t i = 16 * 512; i < 16 * 512 + 6 * kChunk; ++i) peak = std::max(peak, std::abs(pcm[i]));
  EXPECT_NEAR(peak, 0.6f, 0.01f) << "the voice at the gain of 60";
  ASSERT_TRUE(recorder->energies());
  EXPECT_EQ(recorder->energies()->size(), pcm.size() / 512);

  // The analysis: at most four windows (16 steps) a frame, the first batch two frames on, the
  // completion one frame after the batch that read the last sample.
  const int batches = static_cast<int>((pcm.size() + 8191) / 8192);
  EXPECT_EQ(framesUntilCallback(), 1 + batches + 1);
  EXPECT_EQ(owner->take(), Strings{"completed"});
  const std::vector<double> energies = *recorder->energies();
  ASSERT_EQ(energies.size(), pcm.size() / 512);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(energies[i], 0.0) << "a window of silence, step " << i;
  Json pitch = recorder->getPitch();
  ASSERT_EQ(pitch.size(), energies.size());
  double largest = 0;
  for (double e : energies) largest = std::max(largest, e);
  for (std::size_t i = 0; i < energies.size(); ++i)
    EXPECT_EQ(pitch[i].get<std::int64_t>(), std::llround(std::floor(energies[i] * 100 / largest + 0.5))) << i;
  // Windows full of the steady tone weigh alike; the cut at the pause spreads over more bins.
  for (std::size_t i = 19; i <= 27; ++i) {
    EXPECT_GT(pitch[i].get<int>(), 20) << "a window full of voice, step " << i;
    EXPECT_NEAR(pitch[i].get<int>(), pitch[19].get<int>(), 1) << i;
  }
  EXPECT_NE(std::find(pitch.begin(), pitch.end(), 100), pitch.end()) << pitch.dump();
  EXPECT_EQ(pitch.back().get<int>(), 0) << "the last window lies in the pause";
  EXPECT_EQ(recorder->getPitch(), pitch) << "a second call gives the same values";
  EXPECT_EQ(pitch.dump().find('.'), std::string::npos) << "whole numbers: " << pitch.dump();
  rt().advance(1000);
  EXPECT_TRUE(owner->take().empty());
}

TEST_F(PitchRecorder, VoiceAgainClearsThePauseSoTheLaterPauseIsMeasuredAfresh) {
  recognition(150);
  chunks(10, 0);
  chunks(6, 0.5f);   // voice
  chunks(4, 0);      // a pause of 200 ms
  chunks(4, 0.5f);   // voice again
  chunks(17, 0);     // the pause that counts
  owner->take();
  EXPECT_FALSE(recorder->isStoped());
  chunks(1, 0);  // 1550 ms after the onset
  ASSERT_TRUE(recorder->isStoped());
  std::vector<float> pcm = floats(recorder->pcmData());
  ASSERT_EQ(pcm.size(), 16 * 512 + (6 + 4 + 4) * kChunk + kChunk + 16 * 512);
  float peak = 0;
  for (std::size_t i = 16 * 512 + 10 * kChunk; i < 16 * 512 + 14 * kChunk; ++i) peak = std::max(peak, std::abs(pcm[i]));
  EXPECT_GT(peak, 0.5f) << "the second voice is kept";
}

TEST_F(PitchRecorder, NoVoiceEndsAtTheTimeLimitFromTheStartWithAFlatCurve) {
  recognition(100);
  chunks(20, 0.04f);  // 1 s below the voice level (0.048 after gain: level 5)
  EXPECT_EQ(owner->take(), Strings{"activated"});
  EXPECT_FALSE(recorder->isStoped());
  chunk(0.04f);
  EXPECT_EQ(owner->take(), Strings{"stoped"});
  EXPECT_TRUE(recorder->isStoped());
  EXPECT_FALSE(mic->isCapturing());
  EXPECT_LE(recorder->pcmData()->size() / 4, 16 * 512 + kChunk);
  // The placeholders of a try without voice are all 0: the curve is flat, never 0 x infinity.
  Json pitch = recorder->getPitch();
  ASSERT_EQ(pitch.size(), recorder->energies()->size());
  ASSERT_FALSE(pitch.empty());
  for (const auto& v : pitch) EXPECT_EQ(v, 0) << pitch.dump();
  EXPECT_EQ(recorder->getPitch(), pitch);
  EXPECT_EQ(framesUntilCallback(30), -1) << "no analysis";
  chunk(1.0f);  // after the end: ignored
  EXPECT_TRUE(owner->take().empty());

  recorder->clear();
  EXPECT_EQ(recorder->getPitch(), Json::array());
  EXPECT_TRUE(recorder->pcmData()->empty());
}

TEST_F(PitchRecorder, StopAndEventEndsTheTryWithItsCallback) {
  // Before voice: recordStoped.
  recognition(300);
  chunks(3, 0);
  recorder->stopAndEvent();
  EXPECT_EQ(owner->take(), (Strings{"activated", "stoped"}));
  EXPECT_FALSE(mic->isCapturing());
  recorder->stopAndEvent();  // no try: nothing
  EXPECT_TRUE(owner->take().empty());

  // After voice: the analysis, without trimming the pause.
  ASSERT_EQ(recorder->startMicRecording(RecorderUtil::INIT_START), 1);
  chunks(2, 0.5f);
  chunks(30, 0);
  const std::size_t recorded = recorder->pcmData()->size();
  recorder->stopAndEvent();
  EXPECT_EQ(owner->take(), (Strings{"activated", "completing"}));
  EXPECT_EQ(recorder->pcmData()->size(), recorded) << "nothing trimmed";
  EXPECT_GT(framesUntilCallback(), 0);
  EXPECT_EQ(owner->take(), Strings{"completed"});
  EXPECT_EQ(recorder->getPitch().size(), recorded / 4 / 512);

  // stopMicRecording: no callback at all.
  ASSERT_EQ(recorder->startMicRecording(RecorderUtil::INIT_START), 1);
  chunks(2, 0.5f);
  EXPECT_EQ(owner->take(), Strings{"activated"});
  recorder->stopMicRecording();
  chunks(30, 0.5f);
  EXPECT_EQ(framesUntilCallback(30), -1);

  // Without an owner the try still ends.
  ASSERT_EQ(recorder->startMicRecording(RecorderUtil::INIT_START), 1);
  recorder->setUi(nullptr);
  chunks(2, 0.5f);
  recorder->stopAndEvent();
  EXPECT_TRUE(recorder->isStoped());
  EXPECT_FALSE(mic->isCapturing());
  EXPECT_EQ(framesUntilCallback(30), -1);
}

TEST_F(PitchRecorder, ANewStartOrAClearCancelsThePendingAnalysis) {
  recognition(50);
  chunks(2, 0.5f);
  chunks(10, 0.5f);
  ASSERT_EQ(owner->take(), (Strings{"activated", "completing"}));
  ASSERT_TRUE(recorder->isAnalysing());

  // A new try at once: the old batches must not read its buffer nor end it.
  ASSERT_EQ(recorder->startMicRecording(RecorderUtil::INIT_START), 1);
  EXPECT_FALSE(recorder->isAnalysing());
  EXPECT_EQ(framesUntilCallback(20), -1) << "no completion from the stale analysis";
  chunk(0);
  EXPECT_EQ(owner->take(), Strings{"activated"});
  chunks(3, 0.5f);
  chunks(11, 0);  // the analysis runs in the frames between the chunks
  rt().advance(1000);
  EXPECT_EQ(owner->take(), (Strings{"completing", "completed"}));
  EXPECT_EQ(recorder->getPitch().size(), recorder->pcmData()->size() / 4 / 512);
  EXPECT_EQ(framesUntilCallback(20), -1) << "exactly one completion";

  // clear while analysing: silence, and nothing left.
  ASSERT_EQ(recorder->startMicRecording(RecorderUtil::INIT_START), 1);
  chunks(12, 0.5f);
  ASSERT_EQ(owner->take(), (Strings{"activated", "completing"}));
  recorder->clear();
  EXPECT_EQ(framesUntilCallback(20), -1);
  EXPECT_EQ(recorder->getPitch(), Json::array());
}

TEST_F(PitchRecorder, APlainRecordingKeepsEverySampleUntilTheTimeLimit) {
  ASSERT_EQ(recorder->init(RecorderUtil::TYPE_RECORD, 7, 100, 100, 0, 50, kRate), 1);
  ASSERT_EQ(recorder->startMicRecording(RecorderUtil::INIT_START), 1);
  std::vector<float> sent;
  for (int i = 0; i < 21; ++i) {
    rt().advance(50);
    std::vector<float> s(700);
    for (std::size_t k = 0; k < s.size(); ++k) s[k] = float(sent.size() + k) / 20000.0f - 0.5f;
    source->push(s);
    sent.insert(sent.end(), s.begin(), s.end());
  }
  EXPECT_EQ(owner->take(), (Strings{"activated", "stoped"}));
  EXPECT_FALSE(mic->isCapturing());
  EXPECT_EQ(floats(recorder->pcmData()), sent) << "gain 50 keeps the samples as they are";
  EXPECT_EQ(framesUntilCallback(10), -1);
}

TEST_F(PitchRecorder, ClippedAndLongInputsTakeTheOrdinaryPath) {
  // Clipped: the microphone limits the samples to [-1, 1]; the curve is finite.
  recognition(50);
  chunks(12, 4.0f);
  ASSERT_EQ(owner->take(), (Strings{"activated", "completing"}));
  ASSERT_GT(framesUntilCallback(), 0);
  Json pitch = recorder->getPitch();
  ASSERT_FALSE(pitch.empty());
  for (const auto& v : pitch) ASSERT_TRUE(v.is_number_integer() && v >= 0 && v <= 100) << pitch.dump();
  owner->take();

  // Ten minutes of room noise with a ten-minute limit: only the pre-roll is ever held.
  recognition(60000);
  std::size_t held = 0;
  for (int i = 0; i < 12000; ++i) {
    chunk(0.03f);
    held = std::max(held, recorder->pcmData()->size() / 4);
  }
  EXPECT_LE(held, 16 * 512 + kChunk);
  EXPECT_EQ(owner->take(), Strings{"activated"});
  chunk(0.03f);
  EXPECT_EQ(owner->take(), Strings{"stoped"});

  // Ten minutes of voice with a one-minute limit: the recording ends at the limit.
  recognition(6000);
  for (int i = 0; i < 12000 && !recorder->isStoped(); ++i) chunk(0.5f);
  EXPECT_EQ(owner->take(), (Strings{"activated", "completing"}));
  EXPECT_EQ(recorder->pcmData()->size() / 4, 1202 * kChunk) << "one minute and a chunk from the onset";
  EXPECT_FALSE(mic->isCapturing());
  const int frames = framesUntilCallback();
  EXPECT_EQ(frames, 1 + static_cast<int>((recorder->pcmData()->size() / 4 + 8191) / 8192) + 1);
  EXPECT_EQ(owner->take(), Strings{"completed"});
  EXPECT_EQ(recorder->getPitch().size(), recorder->pcmData()->size() / 4 / 512);
}

// --- the band energy of one window

TEST_F(PitchRecorder, BandEnergySumsTheBinsFrom400To8000Hz) {
  const auto& freq = recorder->binFrequencies();
  EXPECT_LT(freq[37], 400);
  EXPECT_GE(freq[38], 400);
  EXPECT_LE(freq[743], 8000);
  EXPECT_GT(freq[744], 8000);
  EXPECT_DOUBLE_EQ(freq[1], 22050.0 / 2048);
  EXPECT_DOUBLE_EQ(recorder->window()[1024], 4.0 / 2048);
  EXPECT_EQ(recorder->window()[0], 0.0);

  // A cosine of amplitude A at the centre of bin k: the window puts A in bin k and A/2 in each
  // neighbour, so the energy counts the band's share of those three bins.
  struct Case {
    unsigned bin;
    double share;  // of A
  } cases[] = {{20, 0}, {36, 0}, {37, 0.5}, {38, 1.5}, {39, 2}, {400, 2}, {742, 2}, {743, 1.5}, {744, 0.5}, {745, 0},
               {900, 0}};
  std::vector<double> x(2048);
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.3 * std::cos(2 * std::numbers::pi * c.bin * double(i) / 2048);
    EXPECT_NEAR(recorder->bandEnergy(x.data()), 0.3 * c.share, 1e-9) << "bin " << c.bin;
  }
  std::fill(x.begin(), x.end(), 0.0);
  EXPECT_EQ(recorder->bandEnergy(x.data()), 0.0);
}

// --- recordings made with sox

class PitchRecorderFiles : public PitchRecorder {
protected:
  void SetUp() override {
    PitchRecorder::SetUp();
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is installed by setup.sh";
    dir = parlo::test::tempDir("pitch");
  }
  // A 16-bit mono WAV at 22050 Hz made by sox from `effects` ("synth ..."), or "" on failure.
  // Without dither, so that silence is digital silence.
  std::string soxWav(const std::string& name, const std::string& effects) {
    const std::string path = dir + "/" + name + ".wav";
    const std::string cmd = "sox -D -n -r 22050 -c 1 -b 16 " + path + " " + effects + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 ? path : std::string();
  }
  std::string concat(const std::string& name, const std::vector<std::string>& parts) {
    const std::string path = dir + "/" + name + ".wav";
    std::string cmd = "sox -D";
    for (const auto& p : parts) cmd += " " + p;
    cmd += " -r 22050 -c 1 -b 16 " + path + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 ? path : std::string();
  }
  // Plays the file into the default microphone in 50 ms chunks; its samples at 22050 Hz.
  const std::vector<float>& playFile(const std::string& path) {
    auto s = std::make_unique<rt::WavFileMicSource>(path, 50);
    file = s.get();
    useMic(std::make_shared<rt::Microphone>(std::move(s)));
    return file->samples();
  }
  std::string dir;
  rt::WavFileMicSource* file = nullptr;
};

// Voice is an activity level of 8: the loudest sample of a chunk, after the gain, at 0.075 or
// more. At the gain of 60 that is a peak of 0.0625 (-24 dBFS) in the recording.
TEST_F(PitchRecorderFiles, TheVoiceLevelSeparatesRoomNoiseFromSpeech) {
  const std::string speech = parlo::test::makeSpeechWav("학교에 가요", 22050, dir);
  if (speech.empty()) GTEST_SKIP() << "espeak-ng missing";
  struct Case {
    std::string name, effects;
    bool voice;
  } cases[] = {
      {"silence", "synth 1 sine 440 vol 0", false},
      {"pink-noise", "synth 1 pinknoise vol 0.01", false},
      {"white-noise", "synth 1 whitenoise vol 0.03", false},
      {"hum", "synth 1 sine 50 vol 0.05", false},
      {"below", "synth 1 sine 300 vol 0.06", false},   // peak 0.072 after gain: level 7
      {"above", "synth 1 sine 300 vol 0.066", true},   // peak 0.079: level 8
      {"tone", "synth 1 sine 440 vol 0.3", true},
      {"speech", "", true},
  };
  for (const Case& c : cases) {
    const std::string path = c.effects.empty() ? speech : soxWav(c.name, c.effects);
    ASSERT_FALSE(path.empty()) << c.name;
    playFile(path);
    recognition(300);
    rt().advance(1500);
    EXPECT_EQ(recorder->voiceOnset() != -1, c.voice) << c.name;
    recorder->clear();
    owner->take();
  }
}

TEST_F(PitchRecorderFiles, ToneAfterSilenceStartsAtTheOnsetWithItsPreRoll) {
  const std::string path = soxWav("tone", "synth 2 sine 440 vol 0.5 pad 0.8 0");
  ASSERT_FALSE(path.empty());
  const std::vector<float>& samples = playFile(path);
  recognition(100);
  const int start = rt().getTimer();
  rt().advance(800);
  EXPECT_EQ(recorder->voiceOnset(), -1);
  rt().advance(50);
  EXPECT_EQ(recorder->voiceOnset(), start + 850) << "the first chunk of the tone";
  ASSERT_EQ(samples.size(), 22050u * 28 / 10);
  while (owner->log.size() < 2 && rt().getTimer() < start + 5000) rt().advance(50);
  EXPECT_EQ(owner->take(), (Strings{"activated", "completing"}));
  EXPECT_EQ(rt().getTimer(), start + 1900) << "over 1000 ms after the onset";

  std::vector<float> pcm = floats(recorder->pcmData());
  // 16 steps of silence before the tone, then the tone up to the end.
  std::size_t lead = 0;
  while (lead < pcm.size() && std::abs(pcm[lead]) < 0.01f) ++lead;
  EXPECT_NEAR(double(lead), 16 * 512, 64) << "the resampler's ringing may come a little early";
  // Up to the end of the last whole step of the 1.1 s from the tone's start to the limit.
  EXPECT_EQ(pcm.size() % 512, 0u);
  EXPECT_NEAR(double(pcm.size() - 16 * 512), 22050 * 1.1, 512);
  // The recording is the file's audio at the gain of 60, from 16 steps before the onset's chunk.
  const std::size_t from = 22050 * 8 / 10 - 16 * 512;
  for (std::size_t i = 0; i < pcm.size(); i += 97) ASSERT_NEAR(pcm[i], samples[from + i] * 1.2f, 1e-6) << i;

  ASSERT_GT(framesUntilCallback(), 0);
  EXPECT_EQ(owner->take(), Strings{"completed"});
  Json pitch = recorder->getPitch();
  ASSERT_EQ(pitch.size(), pcm.size() / 512);
  for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(pitch[i], 0) << i;
  // The onset's windows cut the tone and spread over more bins; the steady tone weighs alike.
  EXPECT_EQ(*std::max_element(pitch.begin() + 16, pitch.begin() + 20), 100) << pitch.dump();
  for (std::size_t i = 20; i < pitch.size(); ++i) {
    EXPECT_GT(pitch[i].get<int>(), 50) << i << " " << pitch.dump();
    EXPECT_NEAR(pitch[i].get<int>(), pitch[20].get<int>(), 1) << i << " " << pitch.dump();
  }
}

TEST_F(PitchRecorderFiles, SpeechAfterNoiseIsTrimmedSixteenStepsAfterItsEnd) {
  const std::string speech = parlo::test::makeSpeechWav("학교에 가요", 22050, dir);
  if (speech.empty()) GTEST_SKIP() << "espeak-ng missing";
  const std::string noise = soxWav("noise", "synth 1 whitenoise vol 0.02");
  const std::string quiet = soxWav("quiet", "synth 3 whitenoise vol 0.02");
  ASSERT_FALSE(noise.empty() || quiet.empty());
  const std::string path = concat("noise-speech", {noise, speech, quiet});
  ASSERT_FALSE(path.empty());
  const std::vector<float>& samples = playFile(path);
  recognition(300);
  const int start = rt().getTimer();
  while (owner->log.size() < 2 && rt().getTimer() < start + 8000) rt().advance(50);
  ASSERT_EQ(owner->take(), (Strings{"activated", "completing"}));

  // The onset: the first chunk holding a sample loud enough.
  std::size_t first = 0;
  while (first < samples.size() && std::abs(samples[first]) * 1.2f < 0.075f) ++first;
  ASSERT_GE(first, 22050u) << "the noise stays below the voice level";
  const int onsetChunkEnd = static_cast<int>(std::ceil((first + 1) * 1000.0 / 22050 / 50) * 50);
  EXPECT_NEAR(recorder->voiceOnset() - start, onsetChunkEnd, 50);
  EXPECT_GE(rt().getTimer() - recorder->voiceOnset(), 3000) << "the limit counts from the onset";

  // The kept audio: the noise of the pre-roll, the speech, and 16 steps (plus at most the chunk
  // in which the pause began) after the last loud sample.
  std::vector<float> pcm = floats(recorder->pcmData());
  std::size_t last = pcm.size();
  while (last > 0 && std::abs(pcm[last - 1]) < 0.075f) --last;
  ASSERT_GT(last, 0u);
  const std::size_t after = pcm.size() - last;
  EXPECT_GE(after, 16u * 512);
  EXPECT_LE(after, 16u * 512 + 2 * 1103 + 512);
  float preRollPeak = 0;
  for (std::size_t i = 0; i < 7000; ++i) preRollPeak = std::max(preRollPeak, std::abs(pcm[i]));
  EXPECT_GT(preRollPeak, 0.005f) << "the noise before the voice is kept";
  EXPECT_LT(preRollPeak, 0.075f);
  EXPECT_LT(pcm.size(), std::size_t(3.2 * 22050)) << "the trailing quiet is dropped";

  ASSERT_GT(framesUntilCallback(), 0);
  Json pitch = recorder->getPitch();
  ASSERT_EQ(pitch.size(), pcm.size() / 512);
  int peak = 0;
  for (const auto& v : pitch) peak = std::max(peak, v.get<int>());
  EXPECT_EQ(peak, 100);
  EXPECT_LT(pitch.back().get<int>(), 20) << "the end lies in the quiet noise: " << pitch.dump();
}

}  // namespace
