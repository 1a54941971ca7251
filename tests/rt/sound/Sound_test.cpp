// Sound decoding, channels, generated sound and extraction, on the manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "rt/net/HttpResponse.h"
#include "rt/net/NetworkService.h"
#include "rt/sound/MediaDecoder.h"
#include "rt/sound/SampleDataEvent.h"
#include "rt/sound/SdlAudioOutput.h"
#include "rt/sound/Sound.h"
#include "rt/sound/SoundChannel.h"
#include "rt/sound/SoundMixer.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using parlo::test::makeWav;
using parlo::test::sineTone;

// Loads, plays, generates and extracts sounds through the runtime and checks what listeners and
// channels report. Two kinds of time meet here: loads finish on a worker, so the load helpers
// attach listeners, start the load and wait in real time, while playback moves when a test calls
// advance, which lets positions and completion times be compared to fractions of a millisecond.
// Only the device test mixes both, because its output takes frames on its own thread. Output and
// loading limits are shared beyond one sound, so tests that change the limits put them back.
class SoundTest : public parlo::test::MediaServerTest {
protected:
  // Both flags start false and id starts at 0, so an answer that never came differs from success
  // and from failure.
  struct Outcome {
    bool complete = false;
    bool error = false;
    std::string text;
    int id = 0;
  };

  // Loads bytes and waits (real time) for the worker's answer.
  Outcome loadBytes(const std::shared_ptr<rt::Sound>& s, std::vector<std::uint8_t> bytes) {
    // The listeners hold the Outcome by shared pointer, so an event that arrives after the wait
    // has given up still writes to live memory.
    auto o = std::make_shared<Outcome>();
    listen(s, o);
    s->loadBytes(std::move(bytes));
    // Either event ends the wait. On a timeout the expectation fails and an Outcome with both
    // flags false goes back, so the caller's own check fails as well.
    EXPECT_TRUE(rt().waitFor([&] { return o->complete || o->error; }, 20000));
    return *o;
  }
  Outcome loadUrl(const std::shared_ptr<rt::Sound>& s, const std::string& url) {
    auto o = std::make_shared<Outcome>();
    listen(s, o);
    s->load(url);
    EXPECT_TRUE(rt().waitFor([&] { return o->complete || o->error; }, 20000));
    return *o;
  }
  // Must run before the load starts, so that no answer is missed. Loading one sound twice adds a
  // second pair of listeners with a fresh Outcome, so the second result does not start with the
  // flags of the first.
  void listen(const std::shared_ptr<rt::Sound>& s, std::shared_ptr<Outcome> o) {
    s->addEventListener(rt::Event::COMPLETE, [o](rt::Event&) { o->complete = true; }).release();
    s->addEventListener(rt::ErrorEvent::IO_ERROR, [o](rt::Event& e) {
      auto& err = static_cast<rt::ErrorEvent&>(e);
      o->error = true;
      o->text = err.text;
      o->id = err.errorID;
    }).release();
  }
  // A loaded 44.1 kHz stereo WAV sound of the given length.
  std::shared_ptr<rt::Sound> toneSound(double ms) {
    auto s = std::make_shared<rt::Sound>();
    auto o = loadBytes(s, makeWav(sineTone(440, ms, 44100, 2), 44100, 2));
    // A failed load is recorded without leaving the helper, because the ASSERT macros can only be
    // used in functions that return void.
    EXPECT_TRUE(o.complete) << o.text;
    return s;
  }
  // Sums in double to keep precision over many samples, and gives 0 for an empty vector instead of
  // dividing by zero.
  static double rms(const std::vector<float>& v) {
    double sum = 0;
    for (float x : v) sum += double(x) * x;
    return v.empty() ? 0 : std::sqrt(sum / double(v.size()));
  }
};

// WAV lengths must match to 0.1 ms. The compressed formats get 30 to 60 ms, since their encoders
// work in whole blocks and may pad the ends.
TEST_F(SoundTest, DecodesEveryFormatToStereo44k) {
  struct Case { const char* format; int rate; int channels; double tolerance; };
  const Case cases[] = {
      {"wav", 44100, 2, 0.1}, {"wav", 22050, 1, 0.1}, {"wav", 16000, 1, 0.1},
      {"mp3", 44100, 2, 60}, {"ogg", 44100, 2, 30}, {"m4a", 44100, 2, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.rate));
    auto pcm = sineTone(440, 1000, c.rate, c.channels, 0.5f);
    auto bytes = std::string(c.format) == "wav" ? makeWav(pcm, c.rate, c.channels)
                                                : parlo::test::encodeAudio(c.format, pcm, c.rate, c.channels);
    ASSERT_FALSE(bytes.empty()) << "no encoder for " << c.format;
    auto s = std::make_shared<rt::Sound>();
    Outcome o = loadBytes(s, bytes);
    ASSERT_TRUE(o.complete) << o.text;
    EXPECT_FALSE(o.error);
    EXPECT_NEAR(s->length(), 1000, c.tolerance);
    std::vector<float> mid;
    // Takes 100 ms starting at 250 ms, clear of both ends where a codec may add padding. At 44.1
    // kHz, 4410 frames hold exactly 44 periods of 440 Hz, so the RMS below is not skewed by a
    // partial period.
    ASSERT_EQ(s->extract(mid, 4410, 11025), 4410u);
    EXPECT_NEAR(rms(mid), 0.5 / std::sqrt(2.0), 0.03);  // a sine of amplitude 0.5, both channels
    // Samples are interleaved, so 200 and 201 are the left and right values of frame 100.
    EXPECT_NEAR(mid[200], mid[201], 1e-6);             // mono sources fill both channels alike
  }
}

TEST_F(SoundTest, BadDataReportsAnErrorAndNeverCompletes) {
  std::vector<std::uint8_t> garbage(4000);
  // Repeatable noise: the bytes run 0, 138, 25 and so on, the same in each run. The remainder
  // stays at or below 250, so 0xFF, which begins an MPEG audio frame header, cannot occur.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 7919 % 251);
  struct Case { const char* name; std::vector<std::uint8_t> bytes; int id; };
  // Two kinds of failure are kept apart. Input that yields no samples is ERROR_EMPTY, even when it
  // has a valid WAV header, while data that is refused or not understood is ERROR_DECODE.
  const Case cases[] = {
      {"empty", {}, rt::Sound::ERROR_EMPTY},
      {"garbage", garbage, rt::Sound::ERROR_DECODE},
      {"wav without samples", makeWav({}, 44100, 2), rt::Sound::ERROR_EMPTY},
      {"wav declaring 654 MHz", makeWav(std::vector<float>(12, 0.25f), 654000000, 1), rt::Sound::ERROR_DECODE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = std::make_shared<rt::Sound>();
    Outcome o = loadBytes(s, c.bytes);
    EXPECT_TRUE(o.error);
    EXPECT_FALSE(o.complete);
    EXPECT_EQ(o.id, c.id);
    EXPECT_FALSE(o.text.empty());
    EXPECT_EQ(s->length(), 0);
    EXPECT_FALSE(s->isLoaded());
    // A failed load leaves nothing to play, and with no SAMPLE_DATA listener to generate sound,
    // play has no channel to return.
    EXPECT_EQ(s->play(), nullptr);
  }
  Outcome empty = loadBytes(std::make_shared<rt::Sound>(), {});
  EXPECT_EQ(empty.text, "sound.length==0");

  auto missing = std::make_shared<rt::Sound>();
  // The folder exists but the file does not, so the failure comes from reading and not from
  // decoding, and carries its own code.
  Outcome m = loadUrl(missing, "file://" + parlo::test::tempDir("snd") + "/none.mp3");
  EXPECT_TRUE(m.error);
  EXPECT_EQ(m.id, rt::Sound::ERROR_STREAM);
}

TEST_F(SoundTest, ASoundLargerThanTheDecodedSizeCapIsAnError) {
  // 9 kB of FLAC silence that would decode to 635 MB: refused at the 64 MB cap, as a broken
  // file is; a file from the same source within the cap loads.
  const std::string dir = parlo::test::tempDir("flac");
  std::vector<std::uint8_t> flac = parlo::test::makeSilentFlac(1800, 1000, dir);
  if (flac.empty()) GTEST_SKIP() << "the ffmpeg program is missing";
  auto s = std::make_shared<rt::Sound>();
  Outcome o = loadBytes(s, flac);
  EXPECT_TRUE(o.error);
  EXPECT_FALSE(o.complete);
  EXPECT_EQ(o.id, rt::Sound::ERROR_DECODE);
  EXPECT_NE(o.text.find("larger than 64 MB"), std::string::npos) << o.text;
  EXPECT_FALSE(s->isLoaded());
  EXPECT_EQ(s->length(), 0);
  // Reuses the sound that has just failed, so a refused load must not block a later one. Ten
  // seconds decode to about 3.5 MB, far below the cap.
  Outcome small = loadBytes(s, parlo::test::makeSilentFlac(10, 1000, dir));
  EXPECT_TRUE(small.complete) << small.text;
  EXPECT_NEAR(s->length(), 10000, 50);
}

TEST_F(SoundTest, ASoundLongerThanTheDecodingCapIsAnError) {
  rt::AudioDecodeLimits limits;
  limits.maxDurationMs = 500;
  // The limits are process-wide and reach the sound's decoder as its defaults. They are put back
  // as soon as the load has answered, before the checks, or later tests would inherit a 500 ms
  // cap.
  rt::MediaDecoder::setDefaultAudioLimits(limits);
  auto s = std::make_shared<rt::Sound>();
  Outcome o = loadBytes(s, makeWav(sineTone(440, 800, 44100, 2), 44100, 2));
  rt::MediaDecoder::setDefaultAudioLimits({});
  EXPECT_TRUE(o.error);
  EXPECT_EQ(o.id, rt::Sound::ERROR_DECODE);
  EXPECT_NE(o.text.find("longer than 0.5 s"), std::string::npos) << o.text;
  EXPECT_FALSE(s->isLoaded());
  // The same 800 ms of sound loads once the defaults are back, which shows that the cap caused the
  // refusal.
  EXPECT_TRUE(loadBytes(s, makeWav(sineTone(440, 800, 44100, 2), 44100, 2)).complete);
}

TEST_F(SoundTest, LoadsFromAFileUrl) {
  // The space in the name makes the test depend on percent-decoding: the file opens only if %20 in
  // the URL is turned back into a space.
  std::string path = parlo::test::tempDir("snd") + "/tone 1.wav";
  ASSERT_TRUE(parlo::test::writeFileBytes(path, makeWav(sineTone(440, 500, 44100, 2), 44100, 2)));
  auto s = std::make_shared<rt::Sound>();
  double progress = 0;
  s->addEventListener(rt::ProgressEvent::PROGRESS, [&](rt::Event& e) { progress = static_cast<rt::ProgressEvent&>(e).bytesLoaded; }).release();
  std::string url = "file://" + path;
  // Only the first space is replaced, so this relies on the temporary folder's path having none of
  // its own.
  url.replace(url.find(' '), 1, "%20");
  Outcome o = loadUrl(s, url);
  ASSERT_TRUE(o.complete) << o.text;
  EXPECT_NEAR(s->length(), 500, 0.1);
  EXPECT_GT(progress, 0);
}

TEST_F(SoundTest, LoadsOverHttpWithProgressAndErrors) {
  // The sample service on 127.0.0.1, serving a folder of sound files.
  const std::string root = parlo::test::tempDir("sndsrv");
  const auto wav = makeWav(sineTone(440, 300, 44100, 2), 44100, 2);
  std::vector<std::uint8_t> garbage(3000);
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 7919 % 251);
  ASSERT_TRUE(parlo::test::writeFileBytes(root + "/tone.wav", wav));
  ASSERT_TRUE(parlo::test::writeFileBytes(root + "/noise.mp3", garbage));
  ASSERT_TRUE(parlo::test::writeFileBytes(root + "/empty.wav", {}));
  parlo::test::SampleServer& server = startServer(root);

  auto s = std::make_shared<rt::Sound>();
  double progress = 0, total = 0;
  // Each event overwrites the last, so the checks after the load see the final report, which must
  // give the full size both as loaded and as total.
  s->addEventListener(rt::ProgressEvent::PROGRESS, [&](rt::Event& e) {
    progress = static_cast<rt::ProgressEvent&>(e).bytesLoaded;
    total = static_cast<rt::ProgressEvent&>(e).bytesTotal;
  }).release();
  Outcome ok = loadUrl(s, server.url("/tone.wav"));
  EXPECT_TRUE(ok.complete) << ok.text;
  EXPECT_NEAR(s->length(), 300, 0.1);
  EXPECT_DOUBLE_EQ(progress, double(wav.size()));
  EXPECT_DOUBLE_EQ(total, double(wav.size()));
  EXPECT_DOUBLE_EQ(s->bytesLoaded(), double(wav.size()));

  struct Case { const char* name; std::string path; parlo::service::Fault fault; int id; };
  parlo::service::Fault none, status500, drop;
  status500.status = 500;
  drop.drop = true;
  // An id of 0 means that the exact code is not fixed. The two faulty cases use the same path that
  // loaded correctly above, so the injected fault is what makes them fail.
  const Case cases[] = {
      {"missing", "/none.mp3", none, rt::NetError::HTTP_STATUS},
      {"server error", "/tone.wav", status500, rt::NetError::HTTP_STATUS},
      {"dropped", "/tone.wav", drop, 0},  // any transfer error
      {"undecodable", "/noise.mp3", none, rt::Sound::ERROR_DECODE},
      {"empty", "/empty.wav", none, rt::Sound::ERROR_EMPTY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the fault of the previous case first, so each round runs with its own fault or with
    // none.
    server.service().clearFaults();
    if (c.fault.status || c.fault.drop) server.service().setFault(c.path, c.fault);
    auto bad = std::make_shared<rt::Sound>();
    Outcome o = loadUrl(bad, server.url(c.path));
    EXPECT_TRUE(o.error);
    EXPECT_FALSE(o.complete);
    EXPECT_FALSE(o.text.empty());
    // With an id of 0 any error code passes except 0, which would mean that the event carried
    // none.
    if (c.id) EXPECT_EQ(o.id, c.id);
    else EXPECT_NE(o.id, 0);
    EXPECT_FALSE(bad->isLoaded());
  }
  server.service().clearFaults();

  // A sound dropped while its transfer runs reports nothing and leaves no transfer behind.
  parlo::service::Fault slow;
  // The delay keeps the transfer open long enough for the count of 1 to be seen before the sound
  // is dropped.
  slow.delayMs = 300;
  server.service().setFault("/tone.wav", slow);
  {
    auto gone = std::make_shared<rt::Sound>();
    gone->load(server.url("/tone.wav"));
    EXPECT_EQ(rt::NetworkService::get().activeCount(), 1u);
  }
  // Checked straight after the block, without running the loop, so dropping the last reference has
  // to end the transfer at once.
  EXPECT_EQ(rt::NetworkService::get().activeCount(), 0u);
}

// A host that runs the clock by hand waits for sounds in flight: each sound counts from its load
// to its end, however the load ends.
TEST_F(SoundTest, ASoundCountsAsLoadingUntilItsLoadEnds) {
  const std::string root = parlo::test::tempDir("sndcount");
  ASSERT_TRUE(parlo::test::writeFileBytes(root + "/tone.wav", makeWav(sineTone(440, 200, 44100, 2), 44100, 2)));
  parlo::test::SampleServer& server = startServer(root);
  // The counter is shared by all sounds in the process, so the test compares against its starting
  // value and not against zero.
  const int before = rt::Sound::loadsInFlight();
  auto a = std::make_shared<rt::Sound>(), b = std::make_shared<rt::Sound>();
  auto oa = std::make_shared<Outcome>(), ob = std::make_shared<Outcome>();
  listen(a, oa);
  listen(b, ob);
  a->load(server.url("/tone.wav"));
  b->load(server.url("/none.mp3"));
  EXPECT_EQ(rt::Sound::loadsInFlight(), before + 2);
  // A load started again counts once.
  a->load(server.url("/tone.wav"));
  EXPECT_EQ(rt::Sound::loadsInFlight(), before + 2);
  // One load succeeds and the other fails on a missing file, so both ways of ending must take the
  // count down.
  ASSERT_TRUE(rt().waitFor([&] { return oa->complete && ob->error; }, 20000));
  EXPECT_EQ(rt::Sound::loadsInFlight(), before);
  // Decoding bytes counts too; a closed or dropped sound stops counting.
  auto c = std::make_shared<rt::Sound>();
  c->loadBytes(makeWav(sineTone(440, 200, 44100, 2), 44100, 2));
  // Three loads now count: c decoding, a loading again and gone. Dropping gone leaves before + 2,
  // closing a leaves before + 1, and the end of c's decode brings the count back to before.
  a->load(server.url("/tone.wav"));
  {
    auto gone = std::make_shared<rt::Sound>();
    gone->load(server.url("/tone.wav"));
    EXPECT_EQ(rt::Sound::loadsInFlight(), before + 3);
  }
  EXPECT_EQ(rt::Sound::loadsInFlight(), before + 2);
  a->close();
  EXPECT_EQ(rt::Sound::loadsInFlight(), before + 1);
  EXPECT_TRUE(rt().waitFor([&] { return rt::Sound::loadsInFlight() == before; }, 20000));
  EXPECT_TRUE(c->isLoaded());
}

TEST_F(SoundTest, PlayFromAnOffsetCompletesAtTheEndOnTheClock) {
  auto s = toneSound(1000);
  const double t0 = rt().now();
  auto ch = s->play(200);
  ASSERT_NE(ch, nullptr);
  // A value of -1 means not completed yet, which the check for less than 0 relies on.
  double doneAt = -1;
  ch->addEventListener(rt::Event::SOUND_COMPLETE, [&](rt::Event&) { doneAt = rt().now(); }).release();
  EXPECT_DOUBLE_EQ(ch->position(), 200);
  rt().advance(300);
  EXPECT_NEAR(ch->position(), 500, 0.05);
  // 799 ms have now passed of the 800 that remain after the 200 ms offset, so completion must
  // still be pending.
  rt().advance(499);
  EXPECT_LT(doneAt, 0);
  rt().advance(2);
  // The step of 2 ms runs to 801, yet the listener must read 800: advance has to deliver the event
  // at its due time and not at the end of the step.
  EXPECT_NEAR(doneAt - t0, 800, 0.01);
  EXPECT_NEAR(ch->position(), 1000, 0.05);
  EXPECT_EQ(rt::SoundMixer::of(rt()).activeVoices(), 0u);
}

TEST_F(SoundTest, LoopsRestartAtTheStartAndStopEndsWithoutCompletion) {
  auto s = toneSound(1000);
  const double t0 = rt().now();
  // Each of the three plays starts again at 250 ms, not at 0, and so lasts 750 ms, 2250 ms in all.
  auto looped = s->play(250, 3);
  auto stopped = s->play(0);
  int completions = 0, stoppedCompletions = 0;
  double doneAt = -1;
  looped->addEventListener(rt::Event::SOUND_COMPLETE, [&](rt::Event&) { ++completions; doneAt = rt().now(); }).release();
  stopped->addEventListener(rt::Event::SOUND_COMPLETE, [&](rt::Event&) { ++stoppedCompletions; }).release();
  rt().advance(1000);  // first play: 750 ms, then 250 ms into the second
  EXPECT_NEAR(looped->position(), 500, 0.05);
  rt().advance(100);
  // This sound was 1000 ms long and 1100 ms have passed, so stop comes after its natural end and
  // the position stays at 1000.
  stopped->stop();
  EXPECT_FALSE(stopped->isPlaying());
  const double frozen = stopped->position();
  EXPECT_NEAR(frozen, 1000, 0.05) << "the second channel had reached its end";
  rt().advance(2000);
  EXPECT_EQ(completions, 1);
  EXPECT_NEAR(doneAt - t0, 750 * 3, 0.01);
  // The channel ran to its end before stop was called, so one completion is acceptable, but the
  // 2000 ms after the stop must not add a second.
  EXPECT_LE(stoppedCompletions, 1);
}

TEST_F(SoundTest, StopHaltsPositionAndSilencesCompletion) {
  auto s = toneSound(1000);
  auto ch = s->play();
  bool done = false;
  ch->addEventListener(rt::Event::SOUND_COMPLETE, [&](rt::Event&) { done = true; }).release();
  rt().advance(400);
  ch->stop();
  EXPECT_NEAR(ch->position(), 400, 0.05);
  // The sound would have ended 600 ms after the stop, so this step passes that moment and a
  // completion still scheduled would show up.
  rt().advance(1000);
  EXPECT_NEAR(ch->position(), 400, 0.05);
  EXPECT_FALSE(done);
}

TEST_F(SoundTest, GeneratedSoundEndsAfterAShortRequest) {
  auto s = std::make_shared<rt::Sound>();
  std::vector<std::size_t> asked;
  std::vector<double> positions;
  // A sound with no loaded data gets its samples from this listener. The position in a request
  // counts frames, not milliseconds: 0, then 8192, then 13653.
  s->addEventListener(rt::SampleDataEvent::SAMPLE_DATA, [&](rt::Event& e) {
    auto& req = static_cast<rt::SampleDataEvent&>(e);
    positions.push_back(req.position);
    std::size_t n = asked.empty() ? 8192 : asked.size() == 1 ? 5461 : 100;  // the third is short
    asked.push_back(n);
    for (std::size_t i = 0; i < n; ++i) req.writeFrame(0.25f, -0.25f);
  }).release();
  const double t0 = rt().now();
  auto ch = s->play();
  ASSERT_NE(ch, nullptr);
  double doneAt = -1;
  ch->addEventListener(rt::Event::SOUND_COMPLETE, [&](rt::Event&) { doneAt = rt().now(); }).release();
  // At 44.1 frames per millisecond, the 13753 frames last about 311.9 ms. The steps below stop 1
  // ms before that and then 1 ms after it.
  const double total = (8192 + 5461 + 100) / 44.1;
  rt().advance(100);
  EXPECT_NEAR(ch->position(), 100, 0.05);
  rt().advance(total - 100 - 1);
  EXPECT_LT(doneAt, 0);
  rt().advance(2);
  EXPECT_NEAR(doneAt - t0, total, 0.03);
  // Stops the test here if the count is wrong, since the lines below index into positions.
  ASSERT_EQ(asked.size(), 3u) << "no request after the short one";
  EXPECT_DOUBLE_EQ(positions[1], 8192);
  EXPECT_DOUBLE_EQ(positions[2], 8192 + 5461);
}

TEST_F(SoundTest, GeneratedSoundEndsAtTheFirstRequestBelowTheMinimumBlock) {
  // Answers of successive requests; the sound ends after the first one below 2,048 frames.
  struct Case { const char* name; std::vector<std::size_t> answers; std::size_t requests; };
  // In the first case 2048 samples give 5461 frames and 952 give 2538. That second block is still
  // above 2048, so a third request follows and its 0 ends the sound. In the second case 2047 ends
  // it, and the 4096 is never asked for.
  const Case cases[] = {
      // A 3,000-sample 16 kHz recording replayed 8 frames per 3 samples: 2,048 then 952 samples.
      {"recording replay", {5461, 2538, 0}, 3},
      {"one frame short of a block", {8192, 2047, 4096}, 2},
      {"exactly one block goes on", {2048, 2048, 100}, 3},
      {"too many frames are cut to 8,192", {9000, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = std::make_shared<rt::Sound>();
    std::size_t requests = 0, delivered = 0;
    s->addEventListener(rt::SampleDataEvent::SAMPLE_DATA, [&](rt::Event& e) {
      auto& req = static_cast<rt::SampleDataEvent&>(e);
      EXPECT_DOUBLE_EQ(req.position, double(delivered));
      // Requests beyond the listed answers get no frames, so an unexpected one ends the sound and
      // shows up in the request count.
      std::size_t n = requests < c.answers.size() ? c.answers[requests] : 0;
      ++requests;
      for (std::size_t i = 0; i < n; ++i) req.writeFrame(0.1f, 0.1f);
      // Counts what the event keeps and not what was written: 9000 frames count as 8192, and the
      // next position must agree with that.
      delivered += std::min(n, rt::SampleDataEvent::MAX_FRAMES);
    }).release();
    const double t0 = rt().now();
    auto ch = s->play();
    ASSERT_NE(ch, nullptr);
    double doneAt = -1;
    ch->addEventListener(rt::Event::SOUND_COMPLETE, [&](rt::Event&) { doneAt = rt().now(); }).release();
    // Long enough for each case, as the longest delivers 10239 frames, about 232 ms.
    rt().advance(2000);
    EXPECT_EQ(requests, c.requests);
    EXPECT_NEAR(doneAt - t0, double(delivered) / 44.1, 0.03);
    EXPECT_NEAR(ch->position(), double(delivered) / 44.1, 0.03);
  }
}

TEST_F(SoundTest, GeneratedSoundWithoutSamplesEndsAtOnce) {
  auto s = std::make_shared<rt::Sound>();
  int requests = 0;
  s->addEventListener(rt::SampleDataEvent::SAMPLE_DATA, [&](rt::Event&) { ++requests; }).release();
  // The start offset is kept as the channel's position even though no frame is ever played.
  auto ch = s->play(1000);
  ASSERT_NE(ch, nullptr);
  bool done = false;
  // The listener is added after play has returned, so completion must be delivered later by the
  // clock and not from inside play, or it would be missed.
  ch->addEventListener(rt::Event::SOUND_COMPLETE, [&](rt::Event&) { done = true; }).release();
  rt().advance(5);
  EXPECT_TRUE(done);
  EXPECT_EQ(requests, 1);
  EXPECT_DOUBLE_EQ(ch->position(), 1000);
  EXPECT_EQ(std::make_shared<rt::Sound>()->play(), nullptr) << "no data and no listener";
}

TEST_F(SoundTest, ExtractGivesTheRightFramesNearTheEnd) {
  std::vector<float> ramp(2 * 44100);
  // Neighbouring frames differ by 0.0005, more than the 0.0001 allowed below, so a result shifted
  // by one frame fails. The right channel is the negative of the left, which exposes swapped
  // channels.
  for (std::size_t i = 0; i < 44100; ++i) {
    ramp[2 * i] = float(i % 1000) / 2000.0f;
    ramp[2 * i + 1] = -float(i % 1000) / 2000.0f;
  }
  auto s = std::make_shared<rt::Sound>();
  ASSERT_TRUE(loadBytes(s, makeWav(ramp, 44100, 2)).complete);
  ASSERT_EQ(s->frameCount(), 44100);
  std::vector<float> out;
  // Asks for 8192 frames where only 500 remain, and the return value is the number actually given.
  EXPECT_EQ(s->extract(out, 8192, 44100 - 500), 500u);
  ASSERT_EQ(out.size(), 1000u);
  for (std::size_t k = 0; k < 500; k += 37) {
    std::size_t i = 44100 - 500 + k;
    EXPECT_NEAR(out[2 * k], ramp[2 * i], 1e-4);
    EXPECT_NEAR(out[2 * k + 1], ramp[2 * i + 1], 1e-4);
  }
  // Without a start position, extract continues where the previous call stopped, here at the end
  // of the sound.
  EXPECT_EQ(s->extract(out, 10), 0u) << "continuing after the end gives nothing";
  EXPECT_EQ(s->extract(out, 10, 50000), 0u);
  // Extract appends to the vector, so it is emptied to make the indexes below start at 0.
  out.clear();
  EXPECT_EQ(s->extract(out, 3, 10), 3u);
  EXPECT_EQ(s->extract(out, 2), 2u);  // continues at frame 13
  // Output frames 0 to 2 are source frames 10 to 12, so output frame 3 is the first one from the
  // second call.
  EXPECT_NEAR(out[2 * 3], ramp[2 * 13], 1e-4);
}

TEST_F(SoundTest, MixerClampsAndAppliesTransforms) {
  auto& mixer = rt::SoundMixer::of(rt());
  auto sink = std::make_unique<rt::NullAudioOutput>();
  float maxAbs = 0, maxRight = 0;
  // The count n is in frames and f is interleaved, so frame i has its left value at 2i and its
  // right value at 2i + 1.
  sink->setTap([&](const float* f, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      maxAbs = std::max({maxAbs, std::abs(f[2 * i]), std::abs(f[2 * i + 1])});
      maxRight = std::max(maxRight, std::abs(f[2 * i + 1]));
    }
  });
  ASSERT_TRUE(mixer.setOutput(std::move(sink)));
  auto s = std::make_shared<rt::Sound>();
  ASSERT_TRUE(loadBytes(s, makeWav(sineTone(100, 500, 44100, 2, 0.9f), 44100, 2)).complete);
  // Two equal tones start together, so their peaks of 0.9 add up to 1.8 and the mixer must limit
  // them to 1.
  s->play();
  s->play();
  rt().advance(100);
  EXPECT_FLOAT_EQ(maxAbs, 1.0f) << "two loud sounds clip at 1";
  // Lets both 500 ms tones run out before the maxima are reset, so that only the next channel is
  // measured.
  rt().advance(1000);
  maxAbs = maxRight = 0;
  // Half volume, panned fully left: the 0.9 peak becomes 0.45 on the left and the right stays at
  // exactly 0.
  rt::SoundTransform left(0.5, -1);
  auto ch = s->play(0, 0, &left);
  rt().advance(100);
  EXPECT_NEAR(maxAbs, 0.45f, 0.01f);
  EXPECT_EQ(maxRight, 0.0f);
  // Changes a channel that is already playing. Only 100 of its 500 ms have passed, so the silence
  // measured next comes from the new volume and not from the end of the sound.
  ch->setSoundTransform(rt::SoundTransform(0, 0));
  maxAbs = 0;
  rt().advance(100);
  EXPECT_EQ(maxAbs, 0.0f);
}

TEST_F(SoundTest, ADevicePullsDecodedAndGeneratedSoundOnItsOwnThread) {
  // SDL's dummy driver runs a device thread that takes frames in real time.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto& mixer = rt::SoundMixer::of(rt());
  const bool opened = mixer.setOutput(std::make_unique<rt::SdlAudioOutput>());
  unsetenv("SDL_AUDIODRIVER");  // read when the device opens
  if (!opened) GTEST_SKIP() << "no SDL audio driver";
  EXPECT_FALSE(mixer.output()->paced());
  auto tone = toneSound(150);
  auto generated = std::make_shared<rt::Sound>();
  int requests = 0;
  generated->addEventListener(rt::SampleDataEvent::SAMPLE_DATA, [&](rt::Event& e) {
    auto& req = static_cast<rt::SampleDataEvent&>(e);
    // The first two requests get 4096 frames each and the third gets none, which ends the sound
    // after 8192 frames, about 185.8 ms.
    const std::size_t n = ++requests < 3 ? 4096 : 0;
    for (std::size_t i = 0; i < n; ++i) req.writeFrame(0.2f, 0.2f);
  }).release();
  bool toneDone = false, generatedDone = false;
  auto ch1 = tone->play();
  auto ch2 = generated->play();
  ASSERT_NE(ch1, nullptr);
  ASSERT_NE(ch2, nullptr);
  ch1->addEventListener(rt::Event::SOUND_COMPLETE, [&](rt::Event&) { toneDone = true; }).release();
  ch2->addEventListener(rt::Event::SOUND_COMPLETE, [&](rt::Event&) { generatedDone = true; }).release();
  // The device moves in real time; the loop's checks run on the runtime's clock.
  for (int i = 0; i < 200 && !(toneDone && generatedDone); ++i) {
    rt().advance(50);
    // The condition is never true, so the call serves as a pause and its result is ignored.
    rt().waitFor([&] { return false; }, 20);
  }
  EXPECT_TRUE(toneDone);
  EXPECT_TRUE(generatedDone);
  EXPECT_EQ(requests, 3);
  EXPECT_NEAR(ch1->position(), 150, 0.05);
  EXPECT_NEAR(ch2->position(), 8192 / 44.1, 0.05);
  EXPECT_EQ(mixer.activeVoices(), 0u);
  mixer.setOutput(nullptr);
}

TEST_F(SoundTest, WithoutOutputPlayReturnsNull) {
  auto s = toneSound(100);
  auto& mixer = rt::SoundMixer::of(rt());
  EXPECT_TRUE(mixer.hasAudioOutput());
  auto ch = s->play();
  ASSERT_NE(ch, nullptr);
  // Taking the output away must also end the channel that is playing, not just refuse new ones.
  mixer.setOutput(nullptr);
  EXPECT_FALSE(mixer.hasAudioOutput());
  EXPECT_EQ(s->play(), nullptr);
  EXPECT_FALSE(ch->isPlaying());
  // Runs the clock past the 100 ms length of the tone, so anything still scheduled for the ended
  // channel would come due while the test is running.
  rt().advance(500);
}

}  // namespace
