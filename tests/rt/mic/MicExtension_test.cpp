// The microphone extension through its context: chunks of the default microphone go out as
// "record_data" notices of comma-separated 16-bit samples, on the manual clock.
#include "rt/mic/MicExtension.h"

#include <gtest/gtest.h>

#include <sstream>

#include "rt/core/Event.h"
#include "rt/mic/Microphone.h"
#include "rt/mic/WavFileMicSource.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

class MicExtensionTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    rt::registerMicExtension();
    ctx = rt::ExtensionContext::createExtensionContext(rt::MicExtension::ID, "");
    ASSERT_NE(ctx, nullptr);
    // Each notice adds its code to codes and its numbers to samples, so samples keeps growing
    // across notices and restarts. std::stoi throws on an item that is not a number, so malformed
    // text does not pass unnoticed.
    listener.emplace(ctx->addEventListener(rt::StatusEvent::STATUS, [this](rt::Event& e) {
      auto& s = static_cast<rt::StatusEvent&>(e);
      codes.push_back(s.code);
      std::stringstream in(s.level);
      std::string item;
      while (std::getline(in, item, ',')) samples.push_back(std::stoi(item));
    }));
  }
  void TearDown() override {
    // The connection goes before the context it listens to, and both go before the base fixture's
    // own teardown.
    listener.reset();
    ctx.reset();
    RuntimeTest::TearDown();
  }
  // A default microphone that plays a 16 kHz ramp of samples -1000..999 (as 16-bit values).
  void useRamp() {
    // Dividing by 32767 lets the 16-bit value come back out: -1000 becomes about -0.0305 and
    // returns as -1000, give or take one. The loop appends to ramp, so a second call in one test
    // would double it.
    for (int i = 0; i < 16000; ++i) ramp.push_back(float((i % 2000) - 1000) / 32767.0f);
    const std::string path = parlo::test::tempDir("micext") + "/ramp.wav";
    ASSERT_TRUE(parlo::test::writeFileBytes(path, parlo::test::makeWav(ramp, 16000, 1)));
    rt::Microphone::setDefault(rt(), std::make_shared<rt::Microphone>(std::make_unique<rt::WavFileMicSource>(path, 50)));
  }
  std::shared_ptr<rt::ExtensionContext> ctx;
  std::optional<rt::Connection> listener;
  std::vector<std::string> codes;
  std::vector<int> samples;
  std::vector<float> ramp;
};

TEST_F(MicExtensionTest, StartSendsTheSamplesAsRecordDataUntilStop) {
  useRamp();
  EXPECT_EQ(rt::extensionInt(ctx->call("start", {std::int64_t{16000}})), 0);
  // Chunks of 50 ms at 16000 Hz hold 800 samples, so 200 ms give 4 chunks and 3200 samples.
  rt().advance(200);
  ASSERT_EQ(codes.size(), 4u) << "a notice per 50 ms chunk";
  for (const auto& c : codes) EXPECT_EQ(c, "record_data");
  ASSERT_EQ(samples.size(), 3200u);
  for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(samples[i], int(i % 2000) - 1000, 1) << i;
  EXPECT_EQ(rt::extensionInt(ctx->call("stop")), 0);
  rt().advance(500);
  EXPECT_EQ(samples.size(), 3200u) << "nothing after stop";
  EXPECT_EQ(rt::extensionInt(ctx->call("stop")), 0) << "stopping twice is harmless";

  // Started again, at another rate; disposing the context ends the capture.
  EXPECT_EQ(rt::extensionInt(ctx->call("start", {std::int64_t{8000}})), 0);
  rt().advance(100);
  // 100 ms at 8000 Hz add 800 samples to the 3200 already there.
  EXPECT_EQ(samples.size(), 3200u + 800u);
  ctx->dispose();
  rt().advance(500);
  EXPECT_EQ(samples.size(), 4000u);
  EXPECT_FALSE(rt::Microphone::getMicrophone()->isCapturing());
}

TEST_F(MicExtensionTest, BadRatesAndAMissingMicrophoneRaise) {
  // This has to run before useRamp(), which sets the default microphone.
  EXPECT_THROW(ctx->call("start", {std::int64_t{16000}}), rt::ExtensionError) << "no microphone";
  useRamp();
  // Zero, a negative rate, a rate above what is accepted, and digits passed as a string instead of
  // an integer.
  for (const rt::ExtensionValue& bad : std::vector<rt::ExtensionValue>{std::int64_t{0}, std::int64_t{-5},
                                                                       std::int64_t{500000}, std::string("16000")})
    EXPECT_THROW(ctx->call("start", {bad}), rt::ExtensionError);
  EXPECT_THROW(ctx->call("start"), rt::ExtensionError);
  EXPECT_THROW(ctx->call("record"), rt::ExtensionError);
  // A microphone is set by now, so a rejected call that had still begun a capture would show up
  // here as notices.
  rt().advance(200);
  EXPECT_TRUE(codes.empty());
}

}  // namespace
