/*
 * Checks when the packaged vocuData folder must be copied into application storage and what a copy
 * leaves there when it fails. The fixture points both FileSystem directories at temporary folders,
 * and put() gives either one a version and a model for the manager to compare. A copy reports its
 * end by event, so the test runs the runtime until COMPLETE or ERROR arrives.
 */
#include "app/data/VocuDataManager.h"

#include <gtest/gtest.h>

#include "rt/files/FileSystem.h"
#include "tests/support/TestSupport.h"

namespace app {
namespace {

TEST(VocuVersion, ReadsTheNumber) {
  // A fraction is dropped (2.9 gives 2); negative or malformed text gives 0. The literal is split
  // after \xBF because the hex escape would otherwise take in the digits 12.
  struct Case { const char* text; long long v; } cases[] = {
      {"3", 3},      {"3\n", 3},   {"\xEF\xBB\xBF" "12\r\n", 12}, {" 7 ", 7}, {"2.9", 2},
      {"-4", 0},     {"1.2.3", 0}, {"", 0},   {"v3", 0},  {"3 4", 0}, {"--", 0}};
  for (auto& c : cases) EXPECT_EQ(VocuDataManager::versionOfText(c.text), c.v) << c.text;
}

class VocuCopy : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    appDir = parlo::test::tempDir("vapp");
    storage = parlo::test::tempDir("vstore");
    rt::FileSystem::setApplicationDirectory(appDir);
    rt::FileSystem::setApplicationStorageDirectory(storage);
  }
  void TearDown() override {
    rt::FileSystem::setApplicationDirectory({});
    rt::FileSystem::setApplicationStorageDirectory({});
    RuntimeTest::TearDown();
  }
  static void put(const std::string& root, const std::string& version, const std::string& model) {
    rt::FileSystem::createDirectories(root + "/vocuData");
    rt::FileSystem::writeFile(root + "/vocuData/version.txt", version);
    rt::FileSystem::writeFile(root + "/vocuData/model.bin", model);
  }
  std::string appDir, storage;
};

TEST_F(VocuCopy, DecidesFromTheTwoVersions) {
  auto m = VocuDataManager::create();
  EXPECT_FALSE(m->checkNeedCopyFile());  // nothing in the package
  put(appDir, "3\n", "new");
  EXPECT_TRUE(m->checkNeedCopyFile());   // nothing installed
  put(storage, "2", "old");
  EXPECT_TRUE(m->checkNeedCopyFile());
  // Only versions decide: 3 against 3 needs no copy although the models differ.
  put(storage, "3\n", "old");
  EXPECT_FALSE(m->checkNeedCopyFile());
  put(storage, "4", "old");
  EXPECT_FALSE(m->checkNeedCopyFile());
}

TEST_F(VocuCopy, FailedAttemptsLeaveTheInstalledDataWholeAndAreReported) {
  put(appDir, "5", "new model");
  put(storage, "4", "old model");
  auto m = VocuDataManager::create();
  ASSERT_TRUE(m->checkNeedCopyFile());
  int attempts = 0, errors = 0, done = 0;
  // Fails model.bin alone; the && keeps attempts from counting other files.
  m->setFailureInjection([&](const std::string& rel) { return rel == "model.bin" && ++attempts > 0; });
  m->addEventListener(rt::ErrorEvent::ERROR, [&](rt::Event&) { ++errors; }).release();
  m->addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { ++done; }).release();
  m->copyFile();
  // Waiting for either event lets a wrong COMPLETE fail the checks below instead of timing out.
  ASSERT_TRUE(rt().waitFor([&] { return errors + done > 0; }));
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(done, 0);
  // Three failed tries end in one ERROR event.
  EXPECT_EQ(m->failures(), 3u);
  EXPECT_EQ(*rt::FileSystem::readFile(storage + "/vocuData/model.bin"), "old model");
  EXPECT_EQ(VocuDataManager::versionOfFolder(storage + "/vocuData"), 4);

  // The installed version is still 4 against 5, so the same manager can try again without the
  // injected failure.
  m->setFailureInjection({});
  ASSERT_TRUE(m->checkNeedCopyFile());
  m->copyFile();
  ASSERT_TRUE(rt().waitFor([&] { return done > 0; }));
  EXPECT_EQ(*rt::FileSystem::readFile(storage + "/vocuData/model.bin"), "new model");
  EXPECT_FALSE(m->checkNeedCopyFile());
}

}  // namespace
}  // namespace app
