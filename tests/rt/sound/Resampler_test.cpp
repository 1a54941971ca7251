#include "rt/sound/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One second of a tone at 16 kHz becomes one second at 44.1 kHz, in blocks as a player hands it.
TEST(Resampler, BlocksOfARecordingBecomeOneStreamAtTheOutputRate) {
  rt::Resampler r(16000);
  ASSERT_TRUE(r.ok());
  std::vector<float> in(16000), out;
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = 0.5f * float(std::sin(2 * M_PI * 440 * double(i) / 16000));
  for (std::size_t at = 0; at < in.size(); at += 2048) r.push(in.data() + at, std::min<std::size_t>(2048, in.size() - at), out);
  r.flush(out);
  const double frames = double(out.size()) / 2;
  EXPECT_NEAR(frames, 44100, 60);
  // Both channels carry the tone, with its level.
  float peak = 0;
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
    EXPECT_FLOAT_EQ(out[i], out[i + 1]);
    peak = std::max(peak, std::fabs(out[i]));
  }
  EXPECT_NEAR(peak, 0.5, 0.03);
  // Zero crossings of 440 Hz over one second: about 880.
  int crossings = 0;
  for (std::size_t i = 2; i < out.size(); i += 2) crossings += (out[i - 2] < 0) != (out[i] < 0);
  EXPECT_NEAR(crossings, 880, 6);
}

TEST(Resampler, AnUnusableRateMakesNothing) {
  rt::Resampler r(0);
  EXPECT_FALSE(r.ok());
  std::vector<float> in(100, 0.1f), out;
  EXPECT_EQ(r.push(in.data(), in.size(), out), 0u);
  EXPECT_TRUE(out.empty());
}

}  // namespace
