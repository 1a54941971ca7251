#include "vela/common/loader/SoundCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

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
    RuntimeTest::TearDown();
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

}  // namespace
