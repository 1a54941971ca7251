// The activity buttons on a real multiple-choice page: the look each icon type gives, confirm
// and don't-know committing the staged answer once, the retry limit and when it starts over,
// and the close button's two jobs.
#include "vela/engine/element/activity/VLActivityButtons.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/vela/engine/element/activity/ActivityPageKit.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/activity/VLMC.h"

using namespace vela;

namespace {

// Options 1 and 2 side by side at the top; buttons along y = 400.
std::string choices() {
  std::string s;
  for (int n : {1, 2})
    s += "<zeto:mc id=\"o" + std::to_string(n) + "\" data-mc-num=\"" + std::to_string(n) +
         "\" style=\"-zeto-horizontal-position:" + std::to_string(20 + (n - 1) * 120) +
         "px;width:100px;height:100px;background-color:#ffffff\"/>";
  return s;
}

std::string button(const char* tag, const std::string& id, const std::string& attrs = "", int x = 20) {
  return std::string("<") + tag + " id=\"" + id + "\" " + attrs + " style=\"-zeto-horizontal-position:" +
         std::to_string(x) + "px;-zeto-vertical-position:400px;width:120px;height:48px\"/>";
}

class ActivityButtons : public parlo::test::ActivityPageTest {
protected:
  void tapAt(double x, double y) {
    runtime->stage().tap(x, y);
    runtime->stepFrames(3);
  }
  void choose(int n) { tapAt(70 + (n - 1) * 120, 50); }
  void press(const std::string& id) {
    const rt::Rectangle r = *child<VLElement>(id).getGlobalRect();
    tapAt(r.x + r.width / 2, r.y + r.height / 2);
  }
  int inputs() const { return int(std::count(events.begin(), events.end(), "user_input")); }
  std::uint32_t px(int x, int y) { return runtime->stage().snapshot()->getPixel(x, y); }
};

TEST_F(ActivityButtons, EachTypeGivesItsLook) {
  struct Case {
    const char* tag;
    const char* id;
    const char* attrs;
    const char* clip;
  } cases[] = {
      {"zeto:confirmbtn", "c", "", "BTN_CONFIRM"},
      {"zeto:confirmbtn", "c", "data-icon-type=\"iconType02\"", "BTN_CONFIRM_TEXT"},
      {"zeto:confirmbtn", "c", "data-icon-type=\"iconType03\"", "BTN_CONFIRM_TEXT"},
      {"zeto:confirmbtn", "c", "data-icon-type=\"iconTypeNone\"", ""},
      {"zeto:confirmbtn", "activity_save_btn", "data-icon-type=\"iconTypeNone\"", "BTN_SAVE_TEXT"},
      {"zeto:resetbtn", "r", "", "BTN_RESET"},
      {"zeto:resetbtn", "r", "data-icon-type=\"bogus\"", "BTN_RESET_TEXT"},
      {"zeto:closebtn", "x", "data-icon-type=\"iconType03\"", "BTN_CLOSE"},
      {"zeto:closebtn", "x", "data-icon-type=\"iconType02\"", "BTN_CLOSE_TEXT"},
      {"zeto:unknownbtn", "u", "", ""},
      {"zeto:unknownbtn", "u", "data-icon-type=\"iconType02\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + c.attrs);
    ASSERT_TRUE(build(R"({"activity_type":"mc","correct-answer":"2"})", button(c.tag, c.id, c.attrs))) << error;
    EXPECT_EQ(child<VLActivityButton>(c.id).clipName(), c.clip);
  }
  // On screen: the confirm clip's off look fills the box (green), and the pressed look is darker.
  ASSERT_TRUE(build(R"({"activity_type":"mc"})", button("zeto:confirmbtn", "c", "data-icon-type=\"iconType02\"")));
  EXPECT_EQ(px(30, 424), 0x3C9D4Eu);
  runtime->stage().pointerDown(30, 424);
  EXPECT_EQ(px(30, 424), 0x2D753Au);
  runtime->stage().pointerUp(30, 424);
  EXPECT_EQ(px(30, 424), 0x3C9D4Eu);
}

// The answer waits for the confirm (or don't-know) button; a second tap changes nothing.
TEST_F(ActivityButtons, ConfirmAndDontKnowCommitTheStagedAnswerOnce) {
  for (const char* tag : {"zeto:confirmbtn", "zeto:unknownbtn"}) {
    SCOPED_TRACE(tag);
    // A page with a confirm button stages; the don't-know button needs it too to stage.
    std::string buttons = button("zeto:confirmbtn", "ok", "", 20) + button("zeto:unknownbtn", "dk", "", 300);
    ASSERT_TRUE(build(R"({"activity_type":"mc","correct-answer":"2"})", choices() + buttons)) << error;
    events.clear();
    choose(2);
    EXPECT_EQ(StrUtil::textForm(m_page->activity()->user_inputs()), "2");
    EXPECT_FALSE(m_page->activity()->user_isAll());
    EXPECT_EQ(inputs(), 0);
    const std::string id = std::string(tag) == "zeto:confirmbtn" ? "ok" : "dk";
    press(id);
    EXPECT_TRUE(m_page->activity()->user_isAll());
    EXPECT_EQ(inputs(), 1);
    EXPECT_EQ(StrUtil::nteBool(m_page->activity()->getValue(VLAttr::USER_ISUNKNOWN), false), id == "dk");
    press("ok");
    press("dk");
    choose(1);
    EXPECT_EQ(inputs(), 1);
    EXPECT_EQ(StrUtil::textForm(m_page->activity()->user_inputs()), "2");
  }
}

// The retry limit counts this button's restarts; a page reset starts it over; 0 and -1 mean
// no limit.
TEST_F(ActivityButtons, RetryStopsAtItsLimitUntilThePageIsReset) {
  struct Case {
    const char* limit;
    int allowed;
  } cases[] = {{"2", 2}, {"0", 5}, {"-1", 5}, {"x", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    ASSERT_TRUE(build(R"({"activity_type":"mc","correct-answer":"[1,2]","can-duplicate":true})",
                      choices() + button("zeto:resetbtn", "again", std::string("data-retry-limit=\"") + c.limit + "\"")));
    auto restarts = [&] {
      int n = 0;
      for (int i = 0; i < 5; ++i) {
        if (!child<VLMC>("o1").focused()) choose(1);
        press("again");
        n += !child<VLMC>("o1").focused();
      }
      return n;
    };
    EXPECT_EQ(restarts(), c.allowed);
    m_page->initElement();
    runtime->stepFrames(2);
    EXPECT_EQ(child<VLResetBtn>("again").retryCount(), 0u);
    if (c.allowed == 2) {
      EXPECT_EQ(restarts(), 2);
    }
  }
}

// "activity_close_btn" on the base page closes nothing, so the activity is not marked
// complete; the explanation close button shows and hides the panel; any other id does
// nothing.
TEST_F(ActivityButtons, CloseButtonsByTheirId) {
  const std::string page = choices() + button("zeto:closebtn", "activity_close_btn", "", 20) +
                           button("zeto:closebtn", "activity_explanation_close_btn", "", 200) +
                           button("zeto:closebtn", "other", "", 380) +
                           "<zeto:explanation id=\"activity_explanation\" style=\"-zeto-vertical-position:150px;"
                           "width:300px;height:100px;background-color:#FF00FF\"/>";
  ASSERT_TRUE(build(R"({"activity_type":"mc","correct-answer":"2"})", page)) << error;
  ASSERT_FALSE(m_page->activity()->user_isAll());
  press("activity_close_btn");
  EXPECT_FALSE(m_page->activity()->user_isAll());
  EXPECT_EQ(m_page->parent(), &runtime->stage());
  EXPECT_FALSE(m_page->isViewExplanation());
  press("activity_explanation_close_btn");
  EXPECT_TRUE(m_page->isViewExplanation());
  EXPECT_EQ(px(150, 200), 0xFF00FFu);
  press("activity_explanation_close_btn");
  EXPECT_FALSE(m_page->isViewExplanation());
  const std::string stored = StrUtil::textForm(m_page->activity()->user_inputs());
  press("other");
  EXPECT_FALSE(m_page->isViewExplanation());
  EXPECT_EQ(StrUtil::textForm(m_page->activity()->user_inputs()), stored);
}

TEST_F(ActivityButtons, ASecondConfirmButtonFailsThePage) {
  EXPECT_FALSE(build(R"({"activity_type":"mc"})", button("zeto:confirmbtn", "a") + button("zeto:confirmbtn", "b")));
  EXPECT_TRUE(build(R"({"activity_type":"mc"})",
                    button("zeto:confirmbtn", "a") + button("zeto:confirmbtn", "activity_save_btn", "", 200)));
}

}  // namespace
