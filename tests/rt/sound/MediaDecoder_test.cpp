// Audio decoding within its limits: what a file may declare and how long it may decode.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "rt/sound/MediaDecoder.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/MediaFixtures.h"

namespace {

using parlo::test::makeWav;
using parlo::test::sineTone;

struct Decoded {
  bool ok = false;
  std::string error;
  std::vector<float> pcm;
};

Decoded decode(std::vector<std::uint8_t> bytes, const rt::AudioDecodeLimits& limits = rt::MediaDecoder::defaultAudioLimits(),
               const std::atomic<bool>* cancel = nullptr) {
  Decoded d;
  rt::MediaDecoder dec;
  dec.setAudioLimits(limits);
  d.ok = dec.openBytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) &&
         dec.decodeAudio(44100, 2, d.pcm, cancel);
  d.error = dec.error();
  return d;
}

TEST(MediaDecoder, RefusesAbsurdRatesAndChannelCountsBeforeResampling) {
  struct Case { const char* name; int rate, channels; const char* error; };
  const Case cases[] = {
      {"654 MHz", 654000000, 1, "sample rate"},
      {"500 Hz", 500, 1, "sample rate"},
      {"48 channels", 44100, 48, "channels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A handful of frames, the header declaring the rate and channels.
    auto wav = makeWav(std::vector<float>(static_cast<std::size_t>(c.channels) * 8, 0.25f), c.rate, c.channels);
    parlo::test::AllocationProbe probe;
    Decoded d = decode(wav);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.error.find(c.error), std::string::npos) << d.error;
    EXPECT_TRUE(d.pcm.empty());
    if (probe.available()) {
      EXPECT_LT(probe.largest(), 16u << 20);
    }
  }
  // The edges of the defaults decode.
  const Case accepted[] = {{"1 kHz", 1000, 1, ""}, {"384 kHz", 384000, 2, ""}, {"8 channels", 8000, 8, ""}};
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.name);
    Decoded d = decode(makeWav(sineTone(100, 50, c.rate, c.channels), c.rate, c.channels));
    EXPECT_TRUE(d.ok) << d.error;
    EXPECT_NEAR(static_cast<double>(d.pcm.size()) / 2, 44100 * 0.05, 100);
  }
}

TEST(MediaDecoder, RefusesASoundLongerThanTheCap) {
  EXPECT_EQ(rt::MediaDecoder::defaultAudioLimits().maxDurationMs, 30 * 60 * 1000);
  rt::AudioDecodeLimits limits;
  limits.maxDurationMs = 1000;
  struct Case { int rate, channels; double ms; bool ok; };
  const Case cases[] = {{44100, 2, 2000, false}, {8000, 1, 5000, false}, {44100, 2, 990, true}, {22050, 1, 990, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.ms) + " ms");
    Decoded d = decode(makeWav(sineTone(440, c.ms, c.rate, c.channels), c.rate, c.channels), limits);
    EXPECT_EQ(d.ok, c.ok) << d.error;
    if (!c.ok) {
      EXPECT_NE(d.error.find("longer than 1 s"), std::string::npos) << d.error;
      EXPECT_LE(d.pcm.size(), 44100u * 2 + 8192);  // decoding stopped at the cap
    }
  }
  // A new decoder takes the process's defaults.
  rt::MediaDecoder::setDefaultAudioLimits(limits);
  EXPECT_EQ(rt::MediaDecoder().audioLimits().maxDurationMs, 1000);
  rt::MediaDecoder::setDefaultAudioLimits({});
  EXPECT_TRUE(decode(makeWav(sineTone(440, 2000, 44100, 2), 44100, 2)).ok);
}

TEST(MediaDecoder, ACancelledDecodeStopsWithAFailure) {
  std::atomic<bool> cancel{true};
  Decoded d = decode(makeWav(sineTone(440, 500, 44100, 2), 44100, 2), {}, &cancel);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.error, "cancelled");
  EXPECT_TRUE(d.pcm.empty());
}

}  // namespace
