/*
 * Drives the microphone wrapper against a scripted extension: start and stop must reach it as the
 * right calls, and its notices must come back to the callback as 16-bit samples. MicExt is a
 * single shared instance that holds on to its extension context, so it is destroyed around each
 * test to make the next one connect afresh.
 */
#include "vela/ext/mic/MicExt.h"

#include <gtest/gtest.h>

#include "tests/support/FakeExtension.h"

namespace {

using parlo::test::FakeExtensionScope;
using parlo::test::FakeExtensionScript;
using vela::MicExt;
using Strings = std::vector<std::string>;

std::vector<std::int16_t> samplesOf(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int16_t> out;
  // Two bytes make one sample, low byte first: 0x2C, 0x01 gives 300. An odd byte at the end is
  // ignored.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8))));
  return out;
}

class MicCapture : public ::testing::Test {
protected:
  // Runs once the scope below is in place, so the next instance() call builds its context on the
  // scripted extension.
  void SetUp() override { MicExt::destroyInstance(); }
  void TearDown() override { MicExt::destroyInstance(); }
  FakeExtensionScript script;
  FakeExtensionScope scope{MicExt::EXTENSION_ID, script};
  std::vector<std::vector<std::int16_t>> chunks;
  // Decodes into its own vector at once, because the byte buffer is emptied after the callback.
  MicExt::Callback collect = [this](std::vector<std::uint8_t>& c) { chunks.push_back(samplesOf(c)); };
};

TEST_F(MicCapture, StartsAtTheRateCodesRateAndStops) {
  for (auto [code, hz] : {std::pair{44, 44100}, {22, 22050}, {16, 16000}, {8, 8000}}) {
    EXPECT_TRUE(MicExt::instance().start(collect, code));
    MicExt::instance().stop();
    EXPECT_EQ(script.take(), (Strings{"start(" + std::to_string(hz) + ")", "stop()"}));
  }
  // One context served all four rounds of start and stop.
  EXPECT_EQ(script.contextTypes, Strings{""});
  script.fail("start");
  EXPECT_FALSE(MicExt::instance().start(collect, 16));
  script.fail("stop");
  MicExt::instance().stop();  // never fails
}

TEST_F(MicCapture, OnlyRecordDataNoticesAreChunksAndTheyArriveAs16BitSamples) {
  MicExt::instance().start(collect, 16);
  // Numbers are cut towards zero and text that is no number reads as 0. Only the low 16 bits are
  // kept: 65537 is 0x10001, which gives 1.
  struct Case {
    const char* code;
    const char* level;
    std::vector<std::int16_t> samples;  // none: not delivered
  } cases[] = {
      {"record_data", "1,-2,300", {1, -2, 300}},
      {"record_data", "", {0}},                                   // one sample of 0
      {"record_data", "65537,-32769,32768", {1, 32767, -32768}},  // low 16 bits
      {"record_data", "3.9,-3.9, 7 ,abc,1e2", {3, -3, 7, 0, 100}},
      {"error", "1,2,3", {}},
      {"Microphone.Muted", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.level);
    chunks.clear();
    script.send(c.code, c.level);
    if (c.samples.empty()) EXPECT_TRUE(chunks.empty());
    else EXPECT_EQ(chunks, std::vector<std::vector<std::int16_t>>{c.samples});
  }
  // The buffer is emptied after each chunk, and chunks after stop are dropped.
  chunks.clear();
  script.send("record_data", "5");
  EXPECT_EQ(chunks, std::vector<std::vector<std::int16_t>>{{5}});
  MicExt::instance().stop();
  script.send("record_data", "6");
  EXPECT_EQ(chunks.size(), 1u);
}

TEST(MicCaptureWithoutExtension, StartFailsAndStopDoesNothing) {
  // Drops any instance that still holds another test's context; no scope is set up here.
  MicExt::destroyInstance();
  EXPECT_FALSE(MicExt::instance().start([](std::vector<std::uint8_t>&) {}, 16));
  MicExt::instance().stop();
  MicExt::destroyInstance();
}

}  // namespace
