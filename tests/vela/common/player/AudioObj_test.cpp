#include "vela/common/player/AudioObj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/vela/common/player/PlayerFixture.h"

using namespace vela;
using parlo::test::Events;

namespace {

class AudioObjTest : public parlo::test::PlayerTest {};

TEST_F(AudioObjTest, PassesOfTheRangeEndInOrderAndPlayingAgainStartsAtZero) {
  MediaPlayer& p = makePlayer([](PlayerConfig& c) { c.loop = 2; });
  p.loadByURL(mp3("tone.mp3", 1000));
  EXPECT_EQ(p.state(), "uninitialized");  // sound loads on demand
  playAndWait();
  EXPECT_EQ(since(), (Events{"loading", "ready", "buffering", "playing"}));
  const double dur = p.duration();
  EXPECT_NEAR(dur, 1000, 80);  // the encoder's padding
  EXPECT_TRUE(p.playing());
  rt().advance(dur + 260);
  EXPECT_EQ(since(), (Events{"mprCompleted_one", "buffering", "playing"}));
  rt().advance(dur + 260);
  EXPECT_EQ(since(), (Events{"mprCompleted_one", "paused", "mprCompleted"}));
  EXPECT_TRUE(p.isPlayEnd());
  EXPECT_FALSE(p.playing());
  p.play();
  EXPECT_EQ(p.state(), "playing");
  EXPECT_NEAR(p.currentTime(), 0, 1);
  EXPECT_FALSE(p.isPlayEnd());
}

TEST_F(AudioObjTest, PositionFollowsTheSamplesTheSinkTook) {
  MediaPlayer& p = makePlayer();
  p.loadByURL(mp3("tone.mp3", 3000));
  playAndWait();
  auto* sink = dynamic_cast<rt::NullAudioOutput*>(rt::SoundMixer::of(rt()).output());
  ASSERT_NE(sink, nullptr);
  const double t0 = p.currentTime();
  const double f0 = static_cast<double>(sink->consumedFrames());
  std::vector<double> reported;
  p.addEventListener(MPRTimeEvent::MPR_CURRENT_TIME_CHANGE,
                     [&](rt::Event& e) { reported.push_back(static_cast<MPRTimeEvent&>(e).time()); }).release();
  for (int step : {37, 250, 480, 1000}) {
    rt().advance(step);
    const double played = (static_cast<double>(sink->consumedFrames()) - f0) / 44.1;
    EXPECT_NEAR(p.currentTime() - t0, played, 2048 / 44.1) << "after " << step;
  }
  // The check timer reported every 250 ms while playing, in increasing times.
  EXPECT_GE(reported.size(), 6u);
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
}

TEST_F(AudioObjTest, TemporaryRangesAndTheirCompletions) {
  MediaPlayer& p = makePlayer();
  p.loadByURL(mp3("tone.mp3", 3000));
  p.load();
  ASSERT_TRUE(runUntil([&] { return p.state() == "paused"; }));
  since();

  // 500..1500 once: only "mprCompleted_temp", no play end; play continues from there.
  p.playFrom(500, 1500, 1);
  EXPECT_EQ(p.state(), "playing");
  EXPECT_NEAR(p.currentTime(), 500, 1);
  rt().advance(1300);
  EXPECT_EQ(since(), (Events{"buffering", "playing", "paused", "mprCompleted_temp"}));
  EXPECT_FALSE(p.isPlayEnd());
  EXPECT_NEAR(p.currentTime(), 1500, 260);
  const double stoppedAt = p.currentTime();
  p.play();
  EXPECT_NEAR(p.currentTime(), stoppedAt, 1);
  p.pause();
  since();

  // 2000 to the range end once: temp, one, then the pause; playing again starts at 0.
  p.playFrom(2000, -1, 1);
  rt().advance(p.duration() - 2000 + 300);
  EXPECT_EQ(since(), (Events{"buffering", "playing", "mprCompleted_temp", "mprCompleted_one", "paused"}));
  EXPECT_TRUE(p.isPlayEnd());
  p.play();
  EXPECT_NEAR(p.currentTime(), 0, 1);
  p.pause();
  since();

  // A range repeated without end until a seek outside it drops it.
  p.playFrom(1000, 1400, 0);
  rt().advance(1600);
  const Events passes = since();
  EXPECT_GE(std::count(passes.begin(), passes.end(), "playing"), 3);  // a pass per 500 ms
  for (const auto& e : passes) EXPECT_TRUE(e == "buffering" || e == "playing") << e;
  EXPECT_GE(p.currentTime(), 1000);
  EXPECT_LE(p.currentTime(), 1400 + 260);
  p.seekMilliSecond(200);
  EXPECT_EQ(audio().loop_temp(), -1);
  since();

  // An empty range (start after end) plays on from where it stands.
  p.playFrom(900, 800, 1);
  EXPECT_EQ(audio().endTime_temp(), -1);
  EXPECT_TRUE(p.playing());
}

TEST_F(AudioObjTest, RangeFromSettingsAndTheEndGuard) {
  // A 2000 ms range from 500 ms: it ends at the first tick after 1998 ms of it.
  MediaPlayer& p = makePlayer([](PlayerConfig& c) {
    c.startTime = 500;
    c.endTime = 2500;
    c.initTime = 900;
  });
  p.loadByURL(mp3("tone.mp3", 3000));
  playAndWait();
  EXPECT_EQ(p.duration(), 2000);
  EXPECT_EQ(p.starttime(), 500);
  EXPECT_NEAR(p.currentTime(), 400, 1);  // the initial time, in range time
  EXPECT_NEAR(p.currentTime_real(), 900, 1);
  since();
  rt().advance(1500);  // 1900 of 2000: not yet
  EXPECT_TRUE(since().empty());
  rt().advance(250);
  EXPECT_EQ(since(), (Events{"mprCompleted_one", "paused", "mprCompleted"}));
  EXPECT_LE(p.currentTime(), 2000);

  // Seeking to the range end while playing ends at once.
  p.play();
  since();
  p.seekMilliSecond(2000);
  EXPECT_EQ(since(), (Events{"buffering", "mprCompleted_one", "paused", "mprCompleted"}));

  // stop at range time 0 only pauses; elsewhere it seeks to 0.
  p.play();
  rt().advance(300);
  since();
  p.stop();
  EXPECT_EQ(p.currentTime(), 0);
  EXPECT_EQ(since(), (Events{"paused", "buffering", "paused"}));
  p.stop();
  EXPECT_TRUE(since().empty());
  // stopAt inside the range moves there paused; beyond it only pauses.
  p.stopAt(1200);
  EXPECT_EQ(p.currentTime(), 1200);
  EXPECT_EQ(p.state(), "paused");
  p.stopAt(99999);
  EXPECT_EQ(p.currentTime(), 1200);
}

TEST_F(AudioObjTest, StandByHoldsTheSoundWithoutCompletion) {
  MediaPlayer& p = makePlayer();
  p.loadByURL(mp3("tone.mp3", 1000));
  playAndWait();
  since();
  p.setStandBy(true);
  EXPECT_EQ(p.state(), "standby");
  EXPECT_FALSE(p.playing());
  EXPECT_EQ(audio().channel(), nullptr);
  rt().advance(2000);
  EXPECT_EQ(since(), (Events{"standby"}));
  p.setStandBy(false);
  EXPECT_EQ(since(), (Events{"paused"}));
  // pause while standing by ends stand-by; pause while idle does nothing.
  p.setStandBy(true);
  p.pause();
  EXPECT_FALSE(p.standBy());
  EXPECT_EQ(since(), (Events{"standby", "paused"}));
  p.pause();
  EXPECT_TRUE(since().empty());
}

TEST_F(AudioObjTest, SpeedResamplesAndKeepsThePositionInTheSound) {
  MediaPlayer& p = makePlayer();
  p.loadByURL(mp3("tone.mp3", 4000));
  playAndWait();
  rt().advance(500);
  double speedEvent = 0;
  p.addEventListener(MPRAudioEvent::MPR_SPEED_CHANGE,
                     [&](rt::Event& e) { speedEvent = static_cast<MPRAudioEvent&>(e).speed(); }).release();
  const double before = p.currentTime();
  p.setSpeed(1.5);
  EXPECT_EQ(speedEvent, 1.5);
  EXPECT_TRUE(audio().resampling());
  EXPECT_NEAR(p.currentTime(), before, 1);
  rt().advance(1000);
  EXPECT_NEAR(p.currentTime() - before, 1500, 2 * 2048 / 44.1);
  EXPECT_NEAR(p.currentTime(), audio().channel()->position() * 1.5, 0.5);
  // 0.9 resamples too; only 1.0 plays the cached sound directly.
  p.setSpeed(0.9);
  EXPECT_TRUE(audio().resampling());
  p.setSpeed(1);
  EXPECT_FALSE(audio().resampling());
  // While paused the speed is only stored.
  p.pause();
  p.setSpeed(2);
  EXPECT_EQ(p.state(), "paused");
  EXPECT_EQ(audio().channel(), nullptr);
  // At 2x the sound plays out in half the time and completes.
  p.play();
  since();
  rt().advance((p.duration() - p.currentTime()) / 2 + 400);
  EXPECT_EQ(since(), (Events{"mprCompleted_one", "paused", "mprCompleted"}));
}

// At half speed each frame of the sound comes out twice in a row, across every sample
// request (each request ends on the last frame it extracted), over ten seconds of an MP3.
TEST_F(AudioObjTest, HalfSpeedPlaysEveryFrameOfTheSoundExactlyTwice) {
  auto* sink = dynamic_cast<rt::NullAudioOutput*>(rt::SoundMixer::of(rt()).output());
  ASSERT_NE(sink, nullptr);
  std::vector<float> out;
  sink->setTap([&](const float* f, std::size_t n) { out.insert(out.end(), f, f + 2 * n); });
  MediaPlayer& p = makePlayer();
  p.loadByURL(mp3("ten.mp3", 10500, 523));
  p.setSpeed(0.5);
  playAndWait();
  ASSERT_TRUE(audio().resampling());
  rt().advance(2 * 10000 + 500);
  sink->setTap(nullptr);

  constexpr std::size_t kFrames = 10 * 44100;
  std::vector<float> src;
  ASSERT_GE(audio().sound()->extract(src, kFrames, 0), kFrames);
  // The first sounding frame of each lines the output up with the sound.
  auto firstSounding = [](const std::vector<float>& v) {
    std::size_t i = 0;
    while (2 * i + 1 < v.size() && v[2 * i] == 0 && v[2 * i + 1] == 0) ++i;
    return i;
  };
  const std::size_t s0 = firstSounding(src), o0 = firstSounding(out);
  ASSERT_LT(s0, 44100u);
  ASSERT_GE(o0, 2 * s0);
  const std::size_t begin = o0 - 2 * s0;  // output frame of the sound's frame 0
  ASSERT_GE(out.size() / 2, begin + 2 * kFrames) << "the output ran short";
  std::size_t wrong = 0, firstWrong = kFrames;
  for (std::size_t j = 0; j < kFrames; ++j) {
    for (std::size_t copy = 0; copy < 2; ++copy) {
      const std::size_t o = begin + 2 * j + copy;
      const bool same = std::abs(out[2 * o] - src[2 * j]) < 1e-6f && std::abs(out[2 * o + 1] - src[2 * j + 1]) < 1e-6f;
      if (!same && wrong++ == 0) firstWrong = j;
    }
  }
  EXPECT_EQ(wrong, 0u) << "first wrong at sound frame " << firstWrong;
}

// A seek made before the sound has loaded is where playback begins, unless a range start or
// an initial time is given after it.
TEST_F(AudioObjTest, ASeekBeforeLoadingIsKeptUntilALaterStartReplacesIt) {
  struct Case {
    const char* name;
    std::function<void(MediaPlayer&)> before;
    double want;
  };
  const Case cases[] = {
      {"seek then play", [](MediaPlayer& p) { p.seekMilliSecond(1500); p.play(); }, 1500},
      {"seek while playing is asked", [](MediaPlayer& p) { p.play(); p.seekMilliSecond(1200); }, 1200},
      {"seek then a range", [](MediaPlayer& p) { p.seekMilliSecond(1500); p.playFrom(500, -1, 1); }, 500},
      {"a range then a seek", [](MediaPlayer& p) { p.playFrom(500, -1, 1); p.seekMilliSecond(1700); }, 1700},
      {"seek then a range from here", [](MediaPlayer& p) { p.seekMilliSecond(1300); p.playFrom(-1, -1, -1); }, 1300},
      {"seek then an initial time",
       [](MediaPlayer& p) {
         p.seekMilliSecond(1500);
         PlayerConfig c;
         c.autoPlay = false;
         c.initTime = 800;
         p.setConfig(c);
         p.play();
       },
       800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaPlayer& p = makePlayer();
    p.loadByURL(mp3("tone.mp3", 3000));
    double announced = -1;
    p.addEventListener(MPRTimeEvent::MPR_SEEK_TIME_CHANGE,
                       [&](rt::Event& e) { announced = static_cast<MPRTimeEvent&>(e).time(); }).release();
    c.before(p);
    ASSERT_TRUE(runUntil([&] { return p.state() == "playing"; }));
    EXPECT_NEAR(p.currentTime(), c.want, 1);
    if (std::string(c.name).find("seek") == 0) {
      EXPECT_GT(announced, 0);
    }
    player->unload();
    vela::SoundCache::clearChahe();
  }
}

TEST_F(AudioObjTest, NoChannelIsAFailedTryAndEndsInAnError) {
  MediaPlayer& p = makePlayer();
  p.loadByURL(mp3("tone.mp3", 1000));
  p.load();
  ASSERT_TRUE(runUntil([&] { return p.state() == "paused"; }));
  vela::SoundCache::clearChahe();  // the entry no longer plays
  since();
  p.play();
  EXPECT_EQ(p.state(), "buffering");
  EXPECT_EQ(audio().tries(), 1);
  rt().stepFrames(2);
  EXPECT_EQ(audio().tries(), 2);
  EXPECT_EQ(p.state(), "buffering");
  rt().stepFrames(2);
  EXPECT_EQ(audio().tries(), 3);
  EXPECT_EQ(since(), (Events{"buffering", "playbackError"}));
  rt().stepFrames(10);
  EXPECT_EQ(p.state(), "playbackError");
  // Only clear gives it back its tries.
  p.clearPlayObj();
  EXPECT_EQ(audio().tries(), 0);
  EXPECT_EQ(p.state(), "uninitialized");
}

TEST_F(AudioObjTest, NoAudioOutputCompletesEveryPlayAtOnce) {
  MediaPlayer& p = makePlayer();
  p.loadByURL(mp3("tone.mp3", 1000));
  rt::SoundMixer::of(rt()).setOutput(nullptr);
  p.play();
  EXPECT_EQ(since(), (Events{"mprCompleted_one", "mprCompleted"}));
  EXPECT_FALSE(p.playing());
}

}  // namespace

namespace {

// Settings that hand the sound over from the open content package (one for the process, as
// the page engine's package reader is; the hooks read it, so clones answer the same).
class PackagedConfig : public vela::PlayerConfig {
public:
  static inline std::string name;
  static inline std::vector<std::uint8_t> bytes;
  double lengthOfZPK(const std::string& url) const override { return url == name ? double(bytes.size()) : 0; }
  std::vector<std::uint8_t> loadZPK(const std::string& url) const override {
    return url == name ? bytes : std::vector<std::uint8_t>{};
  }

protected:
  vela::PlayerConfigPtr makeEmpty() const override { return std::make_shared<PackagedConfig>(); }
};

class PackagedAudioTest : public parlo::test::PlayerTest {};

TEST_F(PackagedAudioTest, APackagedSoundPlaysFromTheBytesOfThePackage) {
  PackagedConfig cfg;
  cfg.autoPlay = false;
  PackagedConfig::name = "pkg/assets/voice.mp3";  // no such file: only the package has it
  PackagedConfig::bytes = parlo::test::readFileBytes(mp3("voice.mp3", 1200));
  player = rt::make<vela::MediaPlayer>();
  player->setup(false);
  player->setConfig(cfg);
  player->loadByURL(PackagedConfig::name);
  player->play();
  ASSERT_TRUE(runUntil([&] { return player->state() == vela::MPRState::PLAYING; }));
  EXPECT_NEAR(player->duration(), 1200, 80);
  PackagedConfig::bytes.clear();
}

}  // namespace

namespace {

class AudioGuardTest : public parlo::test::PlayerTest {};

// The end of a range is seen up to a thousandth of its length early: a 60,000 ms range with
// 50 ms checks ends at the check at 59,950 ms (59,950 + 60 > 60,000), not at 59,900.
TEST_F(AudioGuardTest, ASixtySecondRangeEndsAtTheFirstCheckAfter59940) {
  MediaPlayer& p = makePlayer([](PlayerConfig& c) {
    c.endTime = 60000;
    c.chkTime = 50;
  });
  p.loadByURL(mp3("long.mp3", 61000));
  playAndWait();
  ASSERT_EQ(p.duration(), 60000);
  since();
  rt().advance(59920);
  EXPECT_TRUE(since().empty()) << p.currentTime();
  rt().advance(40);
  EXPECT_EQ(since(), (Events{"mprCompleted_one", "paused", "mprCompleted"}));
}

}  // namespace

namespace {

class SpokenAudioTest : public parlo::test::PlayerTest {};

// A sentence spoken by espeak-ng, encoded to MP3 by FFmpeg, plays through once.
TEST_F(SpokenAudioTest, ASpokenSentencePlaysThroughOnce) {
  const std::string wav = parlo::test::makeSpeechWav("안녕하세요, 반갑습니다.", 22050, dir);
  if (wav.empty()) GTEST_SKIP() << "espeak-ng or sox missing";
  const auto bytes = parlo::test::readFileBytes(wav);
  // The 16-bit mono samples after the "data" chunk header.
  const std::string tag = "data";
  auto it = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
  ASSERT_NE(it, bytes.end());
  std::vector<float> samples;
  for (auto p = it + 8; p + 1 < bytes.end(); p += 2)
    samples.push_back(static_cast<std::int16_t>(p[0] | (p[1] << 8)) / 32768.0f);
  const double spokenMs = samples.size() * 1000.0 / 22050;
  const auto mp3Bytes = parlo::test::encodeAudio("mp3", samples, 22050, 1);
  ASSERT_FALSE(mp3Bytes.empty());
  ASSERT_TRUE(parlo::test::writeFileBytes(dir + "/spoken.mp3", mp3Bytes));

  MediaPlayer& p = makePlayer();
  p.loadByURL(dir + "/spoken.mp3");
  playAndWait();
  EXPECT_NEAR(p.duration(), spokenMs, 80);
  since();
  rt().advance(p.duration() / 2);
  EXPECT_NEAR(p.currentTime(), p.duration() / 2, 2048 / 44.1);
  rt().advance(p.duration() / 2 + 300);
  EXPECT_EQ(since(), (Events{"mprCompleted_one", "paused", "mprCompleted"}));
}

}  // namespace
