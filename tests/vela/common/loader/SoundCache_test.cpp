#include "vela/common/loader/SoundCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "rt/sound/AudioOutput.h"
#include "rt/sound/SoundMixer.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestSupport.h"

using vela::SoundCache;

namespace {

// A mono 16-bit PCM WAV of `ms` milliseconds at 44.1 kHz.
std::vector<std::uint8_t> wav(int ms) {
  const std::uint32_t rate = 44100, n = rate * ms / 1000;
  std::vector<std::uint8_t> b;
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF); };
  auto u16 = [&](std::uint16_t v) { b.push_back(v & 0xFF); b.push_back(v >> 8); };
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  u32(36 + n * 2);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  u32(n * 2);
  for (std::uint32_t i = 0; i < n; ++i) u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 0.06))));
  return b;
}

class SoundCacheTest : public parlo::test::RuntimeTest {
protected:
  void TearDown() override {
    SoundCache::clearChahe();
    SoundCache::setMaxTotalBytes(SoundCache::DEFAULT_MAX_TOTAL_BYTES);
    RuntimeTest::TearDown();
  }
  // Loads an entry and waits; "" when it loaded, else the error text.
  std::string loadNow(const vela::SoundCachePtr& s) {
    bool done = false;
    std::string error;
    s->load([&] { done = true; }, [&](int code, const std::string& t) { done = true; error = std::to_string(code) + " " + t; });
    EXPECT_TRUE(runtime->waitFor([&] { return done; }, 20000));
    return error;
  }
  std::string writeWav(const std::string& name, int ms) {
    std::string path = parlo::test::tempDir("snd") + "/" + name;
    auto b = wav(ms);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    return path;
  }
};

TEST_F(SoundCacheTest, OneEntryPerTrimmedUrl) {
  auto a = SoundCache::getInstance("  file:///x/a.mp3 ");
  auto b = SoundCache::getInstance("file:///x/a.mp3");
  EXPECT_EQ(a, b);
  std::vector<std::uint8_t> bytes = {1, 2, 3};
  EXPECT_EQ(SoundCache::getInstance("file:///x/a.mp3", &bytes), a);
  EXPECT_TRUE(bytes.empty());  // the cache took (and dropped) them
  EXPECT_EQ(a->length(), 0);
  SoundCache::clearChahe();
  EXPECT_EQ(SoundCache::cacheSize(), 0u);
}

TEST_F(SoundCacheTest, LoadsOnceAndAnswersWaitingCallbacksLastFirst) {
  auto s = SoundCache::getInstance(writeWav("tone.wav", 500));
  std::vector<std::string> calls;
  s->load([&] { calls.push_back("first"); }, [&](int, const std::string&) { calls.push_back("error"); });
  s->load([&] { calls.push_back("second"); });
  EXPECT_TRUE(s->isLoading());
  ASSERT_TRUE(runtime->waitFor([&] { return calls.size() >= 2; }, 10000));
  EXPECT_EQ(calls, (std::vector<std::string>{"second", "first"}));
  EXPECT_NEAR(s->length(), 500, 1);
  bool now = false;
  s->load([&] { now = true; }, [&](int, const std::string&) { ADD_FAILURE(); });
  EXPECT_TRUE(now);  // already loaded: before load returns
  std::vector<float> pcm;
  EXPECT_EQ(s->extract(pcm, 100, 0), 100u);
  EXPECT_EQ(pcm.size(), 200u);
}

TEST_F(SoundCacheTest, FailuresCallBackAndLetALaterLoadRetry) {
  auto missing = SoundCache::getInstance(parlo::test::tempDir("snd") + "/none.wav");
  int code = 0;
  std::string text;
  missing->load(nullptr, [&](int c, const std::string& t) { code = c; text = t; });
  ASSERT_TRUE(runtime->waitFor([&] { return !text.empty(); }, 10000));
  EXPECT_FALSE(missing->isLoaded());
  EXPECT_FALSE(missing->isLoading());

  auto empty = SoundCache::getInstance(writeWav("empty.wav", 0));
  std::string emptyText;
  empty->load([] { ADD_FAILURE(); }, [&](int c, const std::string& t) { code = c; emptyText = t; });
  ASSERT_TRUE(runtime->waitFor([&] { return !emptyText.empty(); }, 10000));
  EXPECT_EQ(code, -1);
  EXPECT_EQ(emptyText, "sound.length==0");

  // An entry with neither bytes, request nor URL answers at once.
  auto none = SoundCache::getInstance("   ");
  std::string why;
  none->load([] { ADD_FAILURE(); }, [&](int c, const std::string& t) { code = c; why = t; });
  EXPECT_EQ(code, -1);
  EXPECT_EQ(why, "no source");
}

TEST_F(SoundCacheTest, PackagedBytesAndClearing) {
  std::vector<std::uint8_t> bytes = wav(300);
  auto s = SoundCache::getInstance("pkg/effect.wav", &bytes);
  bool done = false;
  s->load([&] { done = true; });
  ASSERT_TRUE(runtime->waitFor([&] { return done; }, 10000));
  EXPECT_NEAR(s->length(), 300, 1);
  SoundCache::clearChahe();
  EXPECT_FALSE(s->isLoaded());
  EXPECT_EQ(s->length(), 0);
  EXPECT_EQ(s->url(), "");
  EXPECT_EQ(s->play(), nullptr);
}

// The decoded sounds stay within the cache's bound: the least recently used ones that nothing
// holds or plays make room; with no room to make, the new sound is refused and may load later.
TEST_F(SoundCacheTest, EvictsLeastRecentlyUsedUnusedSoundsAndRefusesBeyondTheBound) {
  const std::int64_t one = 44100 * 2 * 4;  // a 1 s sound, decoded as float stereo
  SoundCache::setMaxTotalBytes(3 * one + one / 2);
  auto& mixer = rt::SoundMixer::of(*runtime);
  ASSERT_TRUE(mixer.setOutput(std::make_unique<rt::NullAudioOutput>()));
  auto url = [&](const char* name) { return writeWav(name, 1000); };
  const std::string a = url("a.wav"), b = url("b.wav"), c = url("c.wav"), d = url("d.wav"), e = url("e.wav");
  auto held = SoundCache::getInstance(a);  // held by a part of the page
  ASSERT_EQ(loadNow(held), "");
  ASSERT_EQ(loadNow(SoundCache::getInstance(b)), "");
  ASSERT_EQ(loadNow(SoundCache::getInstance(c)), "");
  ASSERT_TRUE(SoundCache::getInstance(b)->play());  // b plays on, held by nothing but its channel
  EXPECT_EQ(SoundCache::totalBytes(), 3 * one);

  auto dEntry = SoundCache::getInstance(d);
  ASSERT_EQ(loadNow(dEntry), "");  // c, unused, makes room: a is held and b plays
  EXPECT_EQ(SoundCache::cacheSize(), 3u);
  EXPECT_TRUE(held->isLoaded());
  EXPECT_TRUE(SoundCache::getInstance(b)->isLoaded());
  EXPECT_LE(SoundCache::totalBytes(), SoundCache::maxTotalBytes());

  // Nothing left to evict: e is refused, and the others keep their sound.
  auto eEntry = SoundCache::getInstance(e);
  const std::string why = loadNow(eEntry);
  EXPECT_NE(why.find("-1 sound cache full"), std::string::npos) << why;
  EXPECT_FALSE(eEntry->isLoaded());
  EXPECT_FALSE(eEntry->isLoading());
  EXPECT_EQ(SoundCache::totalBytes(), 3 * one);
  EXPECT_EQ(eEntry->play(), nullptr);

  // Once d is let go, e loads in its place; c comes back as a new entry that loads again.
  dEntry.reset();
  EXPECT_EQ(loadNow(eEntry), "");
  EXPECT_TRUE(eEntry->isLoaded());
  EXPECT_EQ(SoundCache::totalBytes(), 3 * one);
  auto again = SoundCache::getInstance(c);
  EXPECT_FALSE(again->isLoaded());
  // A sound larger than the whole bound is refused at once, evicting nothing.
  SoundCache::setMaxTotalBytes(one / 2);
  const std::string big = loadNow(again);
  EXPECT_NE(big.find("sound cache full"), std::string::npos) << big;
  EXPECT_EQ(SoundCache::totalBytes(), 3 * one);

  // Of two unused sounds, the one used longer ago goes.
  SoundCache::clearChahe();
  SoundCache::setMaxTotalBytes(2 * one + one / 2);
  ASSERT_EQ(loadNow(SoundCache::getInstance(a)), "");
  ASSERT_EQ(loadNow(SoundCache::getInstance(b)), "");
  SoundCache::getInstance(a)->extract(*std::make_unique<std::vector<float>>(), 10, 0);  // a used last
  ASSERT_EQ(loadNow(SoundCache::getInstance(c)), "");
  EXPECT_TRUE(SoundCache::getInstance(a)->isLoaded());
  EXPECT_TRUE(SoundCache::getInstance(c)->isLoaded());
  EXPECT_FALSE(SoundCache::getInstance(b)->isLoaded());
}

// Large sounds from content, each under the sound's own cap: five of 3 minutes (63.5 MB
// each) never hold more than the default 256 MB together.
TEST_F(SoundCacheTest, ManyLargeSoundsStayWithinTheDefaultBound) {
  EXPECT_EQ(SoundCache::maxTotalBytes(), 256 << 20);
  const std::string dir = parlo::test::tempDir("flac");
  std::vector<std::uint8_t> flac = parlo::test::makeSilentFlac(180, 1000, dir);
  if (flac.empty()) GTEST_SKIP() << "the ffmpeg program is missing";
  std::int64_t peak = 0;
  for (int i = 0; i < 5; ++i) {
    std::vector<std::uint8_t> bytes = flac;
    auto s = SoundCache::getInstance("pkg/long-" + std::to_string(i) + ".flac", &bytes);
    ASSERT_EQ(loadNow(s), "") << i;
    EXPECT_NEAR(s->length(), 180000, 50);
    peak = std::max(peak, SoundCache::totalBytes());
  }
  EXPECT_LE(peak, SoundCache::maxTotalBytes());
  EXPECT_GT(peak, 3 * 60 * 44100 * 8 * 3);  // three or more stay cached
  EXPECT_EQ(SoundCache::cacheSize(), 4u);      // the first was evicted
}

}  // namespace
