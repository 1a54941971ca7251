/*
 * Follows a learner's answers from being recorded to being reported. An embedded page gets its
 * activity from the page's model, setBlankUserInput adds an unanswered use under a link's key,
 * getInput finds it again, userInputAnswer fills it, and the list methods write the reports. So a
 * use has to be added before it can be looked up and answered. The static rules for completion and
 * points are also checked on their own, and a static switch decides whether the first complete
 * answer is kept.
 */
#include "vela/engine/activity/VLUserInput.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/activity/VLEmbedPage.h"

using vela::Json;
using vela::VLConfig;
using vela::VLEmbedPage;
using vela::VLUserInput;

namespace {

struct Page : vela::IActivityPage {
  std::shared_ptr<vela::VLActivity> model;
  std::shared_ptr<vela::VLActivity> activityModel() const override { return model; }
};

std::shared_ptr<Page> page(const std::string& json) {
  auto p = std::make_shared<Page>();
  p->model = std::make_shared<vela::VLActivity>(vela::VLActivity::readData(json).data, 2, "k");
  return p;
}

class VLUserInputTest : public ::testing::Test {
protected:
  // The switch is static, so a test that turns it on would change the ones after it in the same
  // process.
  void TearDown() override { VLConfig::bSaveFirstUserInput = false; }
};

TEST_F(VLUserInputTest, CompletionRules) {
  struct Case {
    std::string type, subType;
    bool answeredAll;
    bool correct, all;
  };
  // Each row starts with user_is_correct false, so a true result was set by the call. The
  // "recognize" sub type is marked correct but must still be answered to count as complete; "sa",
  // "mc" and the empty type are left as they came.
  const std::vector<Case> cases = {
      {"mm", "", false, true, true},  {"et", "", false, true, true},         {"re", "x", false, true, true},
      {"tp", "", false, true, true},  {"dt", "", false, true, true},         {"rc", "", false, true, true},
      {"rc", "record", false, true, true}, {"rc", "recognize", false, true, false}, {"rc", "recognize", true, true, true},
      {"sa", "word", false, false, false}, {"mc", "", true, false, true},     {"", "", false, false, false},
  };
  for (const auto& c : cases) {
    Json r = Json::object({{"user_is_correct", false}, {"user_is_all", c.answeredAll}});
    VLUserInput::setIsAll(c.type, c.subType, r);
    EXPECT_EQ(r["user_is_correct"], c.correct) << c.type << "/" << c.subType;
    EXPECT_EQ(r["user_is_all"], c.all) << c.type << "/" << c.subType;
  }
}

TEST_F(VLUserInputTest, PointsAsReported) {
  // Fractions are cut, not rounded, and a value out of range gives 0 rather than the nearest
  // limit: 2147483647.9 still gives 2147483647, while 2147483648.0 gives 0.
  for (auto [in, out] : std::vector<std::pair<double, unsigned>>{
           {2.7, 2}, {-1, 0}, {-0.5, 0}, {0, 0}, {2147483647.9, 2147483647}, {2147483648.0, 0}, {1e20, 0},
           {std::nan(""), 0}, {INFINITY, 0}})
    EXPECT_EQ(VLUserInput::toPoint(in), out) << in;
  EXPECT_EQ(VLUserInput::toPoint(Json("12.9")), 12u);
  EXPECT_EQ(VLUserInput::toPoint(Json("abc")), 0u);
}

TEST_F(VLUserInputTest, LinkedUsesOfAnEmbeddedPage) {
  VLEmbedPage embed(page(R"({"activity_type":"mm"})"));
  embed.setBlankUserInput("L1", true, "");
  embed.setBlankUserInput("L1", true, "");
  embed.setBlankUserInput("L2", true, "");
  Json list = Json::array();
  embed.setLastUserInputs(list);
  ASSERT_EQ(list.size(), 3u);
  // An unanswered use of a multimedia page is done and correct, with no index yet.
  const Json unanswered = Json::parse(R"({"activity_type":"mm","activity_idx":-1,"script_seq":-1,"activity_point":0,
      "correct-answer":"","user_inputs":"","user_is_correct":true,"user_point":0,"user_is_all":true,"user_isunknown":false})");
  EXPECT_EQ(list[0], unanswered);

  embed.getInput("L1")->userInputAnswer("x", true, true, 4, "", 2, 1, false);
  // One call withdraws both uses of L1, so of the three uses added only L2 is left to report.
  embed.setBlankUserInput("L1", false, "");
  list = Json::array();
  embed.setUserInputs(list);
  ASSERT_EQ(list.size(), 1u);  // withdrawn uses are no longer reported
  EXPECT_EQ(embed.getInput("L1")->unic(), "L1");  // but still found
  EXPECT_EQ(embed.getInput("L1")->lastUserInput()["user_point"], 4);
  EXPECT_EQ(embed.getInput("nope"), nullptr);
  embed.unload();
  EXPECT_EQ(embed.getInput("L1"), nullptr);
  EXPECT_EQ(embed.page(), nullptr);
}

TEST_F(VLUserInputTest, RecognitionUseAndRetry) {
  VLEmbedPage embed(page(R"({"activity_type":"rc","activity-sub-type":"recognize"})"));
  embed.setBlankUserInput("R", true, "Hello");
  auto use = embed.getInput("R");
  EXPECT_EQ(use->lastUserInput()["user_is_all"], false);
  EXPECT_EQ(use->lastUserInput()["user_is_correct"], true);
  EXPECT_EQ(use->lastUserInput()["correct-answer"], "Hello");
  // The 88.8 is cut to 88. After gotoBegin it remains in the cache, while the last report shows 0
  // points but keeps the index 3.
  use->userInputAnswer("hello", false, true, 88.8, "Hello", 3, 0, false);
  EXPECT_EQ(use->lastUserInput()["user_is_all"], true);
  embed.gotoBegin();
  const Json after = use->lastUserInput();
  EXPECT_EQ(after["user_inputs"], "");
  EXPECT_EQ(after["user_point"], 0);  // the retry reports no points until answered again
  EXPECT_EQ(after["activity_idx"], 3);
  EXPECT_EQ(use->userInputCache()["user_point"], 88);
}

TEST_F(VLUserInputTest, FirstAnswerCacheOfAUse) {
  VLConfig::bSaveFirstUserInput = true;
  VLUserInput use("L", "sa", "", "go");
  use.userInputAnswer("g", false, false, 0, "go", 1, -1, false);
  EXPECT_EQ(use.userInputCache()["user_inputs"], "");  // incomplete answers are not first answers
  // This answer is wrong but complete, so it becomes the first answer; neither the correct one
  // after it nor gotoBegin replaces it in the cache.
  use.userInputAnswer("went", false, true, 0, "go", 1, -1, false);
  use.userInputAnswer("go", true, true, 5, "go", 1, -1, false);
  use.gotoBegin();
  EXPECT_EQ(use.userInputCache()["user_inputs"], "went");
  EXPECT_EQ(use.lastUserInput()["user_inputs"], "");
}

}  // namespace
