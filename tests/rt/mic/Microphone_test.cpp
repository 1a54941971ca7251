// The microphone with a file source on the manual clock: order, pace, stop, gain, permission.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "rt/mic/MicSampleEvent.h"
#include "rt/mic/Microphone.h"
#include "rt/mic/SdlMicSource.h"
#include "rt/mic/WavFileMicSource.h"
#include "rt/permissions/HeadlessPermissions.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

class MicrophoneTest : public parlo::test::RuntimeTest {
protected:
  // A 16 kHz mono WAV whose samples count up, so order and loss show.
  std::string rampWav(int samples) {
    // Values run from -0.5 to 0.4995 and repeat every 2000 samples. The ramp member is overwritten
    // on each call, so it matches the file written last.
    ramp.resize(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i) ramp[static_cast<std::size_t>(i)] = float((i % 2000) - 1000) / 2000.0f;
    std::string path = parlo::test::tempDir("mic") + "/ramp.wav";
    EXPECT_TRUE(parlo::test::writeFileBytes(path, parlo::test::makeWav(ramp, 16000, 1)));
    return path;
  }
  // Builds a microphone whose chunks are appended to got. release() keeps the listener attached
  // after the temporary connection is gone.
  std::shared_ptr<rt::Microphone> micFor(const std::string& path, double chunkMs = 50) {
    auto mic = std::make_shared<rt::Microphone>(std::make_unique<rt::WavFileMicSource>(path, chunkMs));
    mic->setRate(16000);
    mic->addEventListener(rt::MicSampleEvent::SAMPLE_DATA, [this](rt::Event& e) {
      auto& m = static_cast<rt::MicSampleEvent&>(e);
      // A chunk's position is the number of samples delivered before it, so this holds only if got
      // is empty when a new microphone begins to deliver. A test that runs several in turn has to
      // see to that.
      EXPECT_DOUBLE_EQ(m.position, double(got.size()));
      got.insert(got.end(), m.samples.begin(), m.samples.end());
      ++chunks;
    }).release();
    return mic;
  }
  std::vector<float> ramp, got;
  int chunks = 0;
};

TEST_F(MicrophoneTest, FileSourceDeliversTheSamplesInOrderAtTheClocksPace) {
  auto mic = micFor(rampWav(16000));
  ASSERT_TRUE(mic->start());
  EXPECT_TRUE(got.empty());
  rt().advance(250);
  ASSERT_EQ(got.size(), 4000u) << "250 ms at 16 kHz";
  EXPECT_EQ(chunks, 5);
  rt().advance(750);
  ASSERT_EQ(got.size(), 16000u);
  for (std::size_t i = 0; i < got.size(); i += 7) ASSERT_NEAR(got[i], ramp[i], 1.0 / 16000) << i;
  rt().advance(100);  // after the file: silence at the same pace
  // The file's 16000 samples ended at 1000 ms; 100 ms more add 1600 zeros, 17600 in all.
  ASSERT_EQ(got.size(), 17600u);
  EXPECT_EQ(got.back(), 0.0f);
  EXPECT_EQ(mic->activityLevel(), 0);

  mic->stop();
  const std::size_t atStop = got.size();
  rt().advance(1000);
  EXPECT_EQ(got.size(), atStop) << "no chunks after stop";
  EXPECT_FALSE(mic->isCapturing());
}

TEST_F(MicrophoneTest, GainScalesAndClampsAndSetsTheActivityLevel) {
  struct Case { int gain; float expectPeak; int activity; };
  // The tone peaks at 0.5 and a gain of 50 leaves it unchanged, so the expected peak is 0.5 * gain
  // / 50: 25 gives 0.25 and 100 gives 1.0. The activity level is that peak on a scale of 0 to 100.
  const Case cases[] = {{50, 0.5f, 50}, {25, 0.25f, 25}, {100, 1.0f, 100}, {0, 0.0f, 0}};
  std::string path = parlo::test::tempDir("mic") + "/tone.wav";
  ASSERT_TRUE(parlo::test::writeFileBytes(path, parlo::test::makeWav(parlo::test::sineTone(400, 500, 16000, 1, 0.5f), 16000, 1)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    // Each turn makes a new microphone whose positions begin at 0 again, which the listener in
    // micFor compares with got.size().
    got.clear();
    auto mic = micFor(path);
    mic->setGain(c.gain);
    ASSERT_TRUE(mic->start());
    rt().advance(100);
    float peak = 0;
    for (float v : got) peak = std::max(peak, std::abs(v));
    EXPECT_NEAR(peak, c.expectPeak, 0.01f);
    EXPECT_NEAR(mic->activityLevel(), c.activity, 1);
    mic->stop();
  }
}

TEST_F(MicrophoneTest, PermissionIsAskedOnceAndADenialMutes) {
  auto mic = micFor(rampWav(8000));
  std::function<void(bool)> pending;
  int asked = 0;
  // The answer callback is stored instead of called, so the test decides when the reply comes.
  mic->setPermissionRequester([&](std::function<void(bool)> answer) { ++asked; pending = answer; });
  std::vector<std::string> statuses;
  mic->addEventListener(rt::StatusEvent::STATUS, [&](rt::Event& e) { statuses.push_back(static_cast<rt::StatusEvent&>(e).code); }).release();
  EXPECT_TRUE(mic->start()) << "pending the answer";
  rt().advance(200);
  EXPECT_TRUE(got.empty()) << "nothing before permission";
  pending(false);
  EXPECT_TRUE(mic->muted());
  // The denial is remembered: start() now fails at once and the requester is not called again, so
  // asked stays at 1.
  EXPECT_FALSE(mic->start());
  rt().advance(200);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(statuses, std::vector<std::string>{"Microphone.Muted"});

  auto granted = micFor(rampWav(8000));
  // This requester answers inside the call, so start() returns with the capture already allowed,
  // and 100 ms give 1600 samples.
  granted->setPermissionRequester([](std::function<void(bool)> answer) { answer(true); });
  ASSERT_TRUE(granted->start());
  EXPECT_FALSE(granted->muted());
  rt().advance(100);
  EXPECT_EQ(got.size(), 1600u);
}

TEST_F(MicrophoneTest, PermissionComesFromThePermissionService) {
  using rt::PermissionStatus;
  using rt::PermissionType;
  using Outcome = rt::HeadlessPermissions::Outcome;
  auto perms = rt::HeadlessPermissions::install(rt());
  auto mic = micFor(rampWav(16000));
  std::vector<std::string> statuses;
  mic->addEventListener(rt::StatusEvent::STATUS, [&](rt::Event& e) { statuses.push_back(static_cast<rt::StatusEvent&>(e).code); }).release();

  // The learner has not decided yet: nothing is captured; a denial mutes.
  EXPECT_EQ(mic->permission(), rt::Microphone::Permission::Unknown);
  EXPECT_TRUE(mic->start()) << "pending the answer";
  EXPECT_TRUE(perms->isPending(PermissionType::Microphone));
  rt().advance(200);
  EXPECT_TRUE(got.empty());
  ASSERT_TRUE(perms->answer(PermissionType::Microphone, PermissionStatus::Denied));
  // One step of the clock lets the answer reach the microphone before its state is checked.
  rt().advance(1);
  EXPECT_TRUE(mic->muted());
  EXPECT_FALSE(mic->isCapturing());
  EXPECT_EQ(statuses, std::vector<std::string>{"Microphone.Muted"});

  // A later start asks the service again; a grant starts the capture.
  perms->queueOutcome(PermissionType::Microphone, Outcome::Grant);
  EXPECT_TRUE(mic->start());
  // Unlike a requester's denial in the test above, a denial from the service does not keep start()
  // from asking again, so the count goes from 1 to 2.
  EXPECT_EQ(perms->requests(PermissionType::Microphone), 2);
  rt().advance(100);
  EXPECT_TRUE(mic->isCapturing());
  EXPECT_FALSE(mic->muted());
  EXPECT_EQ(statuses.back(), "Microphone.Unmuted");
  EXPECT_EQ(got.size(), 1600u);
  mic->stop();

  // Granted in the service: capture begins at once, without a request.
  auto second = micFor(rampWav(16000));
  EXPECT_TRUE(second->start());
  EXPECT_TRUE(second->isCapturing());
  EXPECT_EQ(perms->requests(PermissionType::Microphone), 2);
  second->stop();

  // A request the service refuses at once starts nothing.
  perms->setStatus(PermissionType::Microphone, PermissionStatus::Unknown);
  perms->queueOutcome(PermissionType::Microphone, Outcome::Refuse);
  auto refused = micFor(rampWav(16000));
  // A request still waiting for its answer makes start() return true; one refused outright makes
  // it return false.
  EXPECT_FALSE(refused->start());
  EXPECT_FALSE(refused->isCapturing());

  // A requester set on the microphone takes the place of the service.
  auto hooked = micFor(rampWav(16000));
  hooked->setPermissionRequester([](std::function<void(bool)> answer) { answer(true); });
  const int before = perms->requests(PermissionType::Microphone);
  EXPECT_TRUE(hooked->start());
  EXPECT_TRUE(hooked->isCapturing());
  EXPECT_EQ(perms->requests(PermissionType::Microphone), before);
}

TEST_F(MicrophoneTest, ADeviceSourceHandsItsSamplesToTheLoopAndStops) {
  // SDL's dummy driver captures silence on a device thread, in real time.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto source = std::make_unique<rt::SdlMicSource>();
  // The microphone takes ownership of the source; this pointer serves only to look at isRunning()
  // and is valid while mic lives.
  rt::SdlMicSource* raw = source.get();
  rt::Microphone mic(std::move(source));
  std::size_t samples = 0;
  mic.addEventListener(rt::MicSampleEvent::SAMPLE_DATA, [&](rt::Event& e) {
    auto& m = static_cast<rt::MicSampleEvent&>(e);
    EXPECT_EQ(m.rate, 16000);
    EXPECT_DOUBLE_EQ(m.position, double(samples));
    samples += m.samples.size();
  }).release();
  const bool started = mic.start();
  unsetenv("SDL_AUDIODRIVER");  // read when the device opens
  if (!started) GTEST_SKIP() << "no SDL capture driver";
  EXPECT_TRUE(raw->isRunning());
  // The device thread works in real time while the runtime's clock is manual, so each round does
  // both: it advances the clock and lets the loop wait 10 ms on a condition that is never true. It
  // ends at 1600 samples, 100 ms of sound, or after 200 rounds.
  for (int i = 0; i < 200 && samples < 1600; ++i) {
    rt().advance(20);
    rt().waitFor([] { return false; }, 10);
  }
  EXPECT_GE(samples, 1600u);
  mic.stop();
  EXPECT_FALSE(raw->isRunning());
  const std::size_t atStop = samples;
  rt().advance(200);
  EXPECT_EQ(samples, atStop);
}

TEST_F(MicrophoneTest, DefaultMicrophoneIsWhatTheHostSet) {
  EXPECT_FALSE(rt::Microphone::isSupported());
  auto mic = micFor(rampWav(100));
  rt::Microphone::setDefault(rt(), mic);
  EXPECT_EQ(rt::Microphone::getMicrophone(), mic);
  // The missing file does not fail in the constructor; it is start() that reports it.
  auto broken = std::make_shared<rt::Microphone>(std::make_unique<rt::WavFileMicSource>("/nonexistent/x.wav"));
  EXPECT_FALSE(broken->start());
}

TEST_F(MicrophoneTest, SpokenKoreanPlaysIntoTheMicrophoneAt16kHz) {
  const std::string dir = parlo::test::tempDir("speech");
  const std::string wav = parlo::test::makeSpeechWav("안녕하세요", 16000, dir);
  if (wav.empty()) GTEST_SKIP() << "espeak-ng or sox missing";
  auto mic = micFor(wav, 100);
  int loudest = 0;
  std::size_t pcmCount = 0;
  mic->addEventListener(rt::MicSampleEvent::SAMPLE_DATA, [&](rt::Event& e) {
    // The level is read inside the event, chunk by chunk, because a quiet last chunk would hide
    // the speech before it.
    loudest = std::max(loudest, mic->activityLevel());
    pcmCount += static_cast<rt::MicSampleEvent&>(e).pcm16().size();
  }).release();
  ASSERT_TRUE(mic->start());
  rt().advance(3000);
  // Three seconds at 16000 Hz, whatever the length of the speech, as silence follows the end of
  // the file.
  EXPECT_EQ(got.size(), 48000u);
  EXPECT_EQ(pcmCount, got.size());
  EXPECT_GE(loudest, 8) << "speech shows as activity";
  double energy = 0;
  for (float v : got) energy += double(v) * v;
  EXPECT_GT(energy, 10.0);
}

}  // namespace
