/*
 * Checks that a player config answers questions about an entry's length, bytes and temporary file
 * from the package that VLZPKManager has parsed, and that a clone keeps its dynamic type and its
 * fields. The config is never handed the package: the manager's static state links the two, so the
 * same object answers differently before and after parse(), and the teardown clears that state for
 * the next test.
 */
#include "vela/engine/player/VLPlayerConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "vela/engine/loader/VLZPKManager.h"
#include "vela/engine/loader/ZPKFormat.h"

using vela::VLPlayerConfig;
using vela::VLZPKManager;

namespace {

class VLPlayerConfigTest : public parlo::test::RuntimeTest {
protected:
  void TearDown() override {
    VLZPKManager::cleanUp();
    RuntimeTest::TearDown();
  }
};

TEST_F(VLPlayerConfigTest, AnswersFromTheOpenPackage) {
  VLPlayerConfig cfg;
  EXPECT_TRUE(cfg.isMobile());
  EXPECT_EQ(cfg.lengthOfZPK("/v.mp4"), 0);  // no package open
  EXPECT_TRUE(cfg.loadZPK("/v.mp4").empty());
  EXPECT_EQ(cfg.zpkTempFile("/v.mp4"), nullptr);

  const std::string path = parlo::test::tempDir("cfg") + "/b.zpk";
  vela::zpk::Writer w;
  ASSERT_TRUE(w.open(path));
  ASSERT_TRUE(w.addBytes("/s.mp3", "sound"));
  ASSERT_TRUE(w.addBytes("/v.mp4", "video bytes"));
  ASSERT_TRUE(w.finish());
  ASSERT_TRUE(VLZPKManager::instance().parse(path));
  // The length counts the entry's bytes: "video bytes" is 5 + 1 + 5 = 11. An absent entry gives 0,
  // an empty buffer and null, just as with no package open.
  EXPECT_EQ(cfg.lengthOfZPK("/v.mp4"), 11);
  const auto bytes = cfg.loadZPK("/v.mp4");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "video bytes");
  EXPECT_TRUE(cfg.loadZPK("/other.mp4").empty());
  EXPECT_EQ(cfg.lengthOfZPK("/other.mp4"), 0);
  auto temp = cfg.zpkTempFile("/v.mp4");
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp, VLZPKManager::tempFile("/v.mp4"));
  EXPECT_EQ(cfg.zpkTempFile("/other.mp4"), nullptr);
}

TEST_F(VLPlayerConfigTest, CloneKeepsTheKindAndTheSettings) {
  VLPlayerConfig cfg;
  cfg.autoPlay = false;
  cfg.loop = 3;
  cfg.scriptViewLang = "kor";
  auto copy = cfg.clone();
  auto* typed = dynamic_cast<VLPlayerConfig*>(copy.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_TRUE(typed->isMobile());
  EXPECT_FALSE(typed->autoPlay);
  EXPECT_EQ(typed->loop, 3);
  EXPECT_EQ(typed->scriptViewLang, "kor");
}

}  // namespace
