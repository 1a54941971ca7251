// Typed answers on a real page: the typed-answer element's place and expected answer, the
// short-answer boxes of the question text, typing through the headless text input in tab
// order to the page's answer record and its "user_input", the typing drill over the
// question text, and the widening of a minimised blank.
#include "vela/engine/element/activity/VLInputBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/text/HeadlessTextInputField.h"
#include "tests/vela/engine/element/activity/ActivityPageKit.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/activity/VLActivityText.h"
#include "vela/engine/element/activity/VLSABox.h"

using namespace vela;

namespace {

std::string input(const std::string& id, const std::string& extra = "", double x = 20) {
  return "<input id=\"" + id + "\" " + extra + " style=\"-zeto-horizontal-position:" + std::to_string(int(x)) +
         "px;-zeto-vertical-position:300px;width:150px;height:40px;font-size:20px;border-width:2;border-color:#333333\"/>";
}

std::string typedQuestion(const std::string& src, const std::string& css = "width:700px;height:120px;font-size:24px") {
  return "<zeto:activitytext id=\"q\" data-quiz-question-text=\"true\" style=\"" + css +
         "\" data-activity-style=\"-zeto-box-type:underline\" src=\"" + src + "\"></zeto:activitytext>";
}

class TypedAnswerTest : public parlo::test::ActivityPageTest {
protected:
  void SetUp() override {
    ActivityPageTest::SetUp();
    savedExtra = VLConfig::extraLenForSA;
  }
  void TearDown() override {
    VLConfig::scriptRepeatCnt = 0;
    VLConfig::extraLenForSA = savedExtra;
    ActivityPageTest::TearDown();
  }
  std::vector<int> places() const {
    std::vector<int> v;
    for (IPageInput* in : *m_page->inputs_sa()) v.push_back(in->myTabIndex());
    return v;
  }
  std::uint32_t savedExtra = 0;
  std::string answer() const { return StrUtil::textForm(m_page->activity()->user_inputs()); }
  // Types into the focused field and presses its return key.
  void typeAndReturn(const std::string& text) {
    ASSERT_TRUE(rt::ScriptedKeyboard::type(text)) << text;
    ASSERT_TRUE(rt::ScriptedKeyboard::pressReturn());
    runtime->stepFrames(3);
  }
};

TEST_F(TypedAnswerTest, PlacesComeFromTabIndexOrTheListAndTheListIsSortedOnLoad) {
  ASSERT_TRUE(build(R"({"activity_type":"sa"})", input("a") + input("b") + input("c", "tabindex=\"7\"")));
  EXPECT_EQ(places(), (std::vector<int>{1, 2, 7}));
  // Without a place of its own an element takes the next after those listed before it.
  ASSERT_TRUE(build(R"({"activity_type":"sa"})", input("c", "tabindex=\"7\"") + input("a") + input("b")));
  EXPECT_EQ(places(), (std::vector<int>{2, 3, 7}));
  EXPECT_EQ(child<VLInputBox>("a").input()->myTabIndex(), 2);
}

TEST_F(TypedAnswerTest, ExpectedAnswersComeFromTheActivitysAnswerList) {
  const std::string act = R"({"activity_type":"sa","correct-answer":"[\"a\",[\"b\",\"c\"],5,[\" d \"]]"})";
  ASSERT_TRUE(build(act, input("f1", "tabindex=\"1\"") + input("f2", "tabindex=\"2\"") + input("f3", "tabindex=\"3\"") +
                             input("f4", "tabindex=\"4\"") + input("f5", "tabindex=\"5\"")));
  const char* want[] = {"a", "b", "5", "d", ""};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(child<VLInputBox>("f" + std::to_string(i + 1)).input()->correct(), want[i]) << i;
  for (const char* bad : {R"("not json")", R"("{\"a\":1}")", R"("[\"only\"]")"}) {
    ASSERT_TRUE(build(std::string(R"({"activity_type":"sa","correct-answer":)") + bad + "}", input("f", "tabindex=\"2\"")));
    EXPECT_EQ(child<VLInputBox>("f").input()->correct(), "") << bad;
  }
}

TEST_F(TypedAnswerTest, AMissingTabIndexOffAnAnswerPageStopsThePage) {
  EXPECT_FALSE(build(R"({"activity_type":"mc"})", input("f")));
  EXPECT_NE(error.find(VLInputBox::TAB_INDEX_ERROR), std::string::npos) << error;
  // With a place of its own it builds, and the page collects nothing.
  ASSERT_TRUE(build(R"({"activity_type":"mc"})", input("f", "tabindex=\"1\"")));
  EXPECT_EQ(m_page->inputs_sa(), nullptr);
}

// The learner types each blank of the question text and the typed-answer element in tab
// order: Return moves on, the last Return gives the page its answer and "user_input".
TEST_F(TypedAnswerTest, TypingThroughTheBlanksReachesThePagesAnswer) {
  const std::string act = R"({"activity_type":"sa","correct-answer":"[\"x\",\"x\",\"here\"]",)"
                          R"("contractions":[["I am","I'm"]]})";
  ASSERT_TRUE(build(act, typedQuestion("Yesterday I {went} and {I\xE2\x80\x99m} ok") + input("last", "tabindex=\"3\"")));
  auto boxes = child<VLActivityText>("q").getVLBoxs();
  ASSERT_EQ(boxes.size(), 2u);
  ASSERT_EQ(m_page->inputs_sa()->size(), 3u);
  m_page->playElement(false);  // the first field takes the focus
  EXPECT_TRUE(boxes[0]->answerField()->focused());
  typeAndReturn("went");
  EXPECT_TRUE(boxes[1]->answerField()->focused());
  EXPECT_EQ(answer(), R"(["went","",""])");
  EXPECT_TRUE(events.empty() || events == std::vector<std::string>{"user_input_start"});
  typeAndReturn("I am");  // the long form of the blank's contraction, written with U+2019
  EXPECT_TRUE(child<VLInputBox>("last").input()->focused());
  typeAndReturn("here");
  EXPECT_EQ(answer(), R"(["went","I am","here"])");
  EXPECT_TRUE(m_page->activity()->user_isCorrect());
  EXPECT_TRUE(m_page->activity()->user_isAll());
  EXPECT_EQ(std::count(events.begin(), events.end(), "user_input"), 1);
  EXPECT_EQ(rt::HeadlessTextInputField::focused(), nullptr);
}

TEST_F(TypedAnswerTest, AWrongBlankMakesTheAnswerWrong) {
  ASSERT_TRUE(build(R"({"activity_type":"sa"})", typedQuestion("a {b} c {d}")));
  m_page->playElement(false);
  typeAndReturn("b");
  typeAndReturn("x");
  EXPECT_EQ(answer(), R"(["b","x"])");
  EXPECT_FALSE(m_page->activity()->user_isCorrect());
  EXPECT_TRUE(m_page->activity()->user_isAll());
}

// The typing drill: the question text shows each sentence in turn; each is typed right as
// often as the repeat count asks (the engine setting wins over the activity's).
TEST_F(TypedAnswerTest, TypingDrillWalksTheSentencesInTheQuestionText) {
  struct Case {
    int retry, engine, times;
  } cases[] = {{0, 0, 1}, {1, 0, 1}, {3, 0, 3}, {3, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.retry) + "/" + std::to_string(c.engine));
    VLConfig::scriptRepeatCnt = c.engine;
    const std::string act = std::string(R"({"activity_type":"ty","data-script":["I am fine","Thanks"],)") +
                            R"("data-retry-limit":)" + std::to_string(c.retry) +
                            R"(,"groups":[{"id":"activity_question","data":[{"id":"q","type":"text","src":"start"}]}]})";
    ASSERT_TRUE(build(act, typedQuestion("") + input("f", "tabindex=\"1\"")));
    VLActivityText& q = child<VLActivityText>("q");
    auto field = child<VLInputBox>("f").input();
    EXPECT_EQ(q.getDataSrc(), "I am fine");
    EXPECT_EQ(field->correct(), "I am fine Thanks");
    m_page->playElement(false);
    ASSERT_TRUE(field->focused());
    typeAndReturn("wrong");
    EXPECT_EQ(field->typedCount(), 0);
    EXPECT_EQ(q.getDataSrc(), "I am fine");
    ASSERT_TRUE(rt::ScriptedKeyboard::select(0, 5));  // the wrong entry stays until replaced
    ASSERT_TRUE(rt::ScriptedKeyboard::press(rt::Keyboard::BACKSPACE));
    for (int i = 0; i < c.times; ++i) {
      EXPECT_EQ(q.getDataSrc(), "I am fine") << i;
      typeAndReturn("i am fine");
    }
    EXPECT_EQ(q.getDataSrc(), "Thanks");
    EXPECT_EQ(q.textFlow()->getText(), "Thanks");
    EXPECT_TRUE(field->focused());
    EXPECT_TRUE(events.empty() || events == std::vector<std::string>{"user_input_start"});
    for (int i = 0; i < c.times; ++i) typeAndReturn("Thanks");
    EXPECT_EQ(std::count(events.begin(), events.end(), "user_input"), 1);
    EXPECT_TRUE(m_page->activity()->user_isCorrect());
    // A reset starts the drill over with an empty field.
    m_page->initElement();
    EXPECT_EQ(q.getDataSrc(), "I am fine");
    EXPECT_EQ(field->inputText(), "");
    EXPECT_EQ(field->typingIndex(), 0);
    events.clear();
  }
}

// A typed text longer than its blank widens the blank, and the line lays out again, only when
// the activity minimises blanks; clearing gives the blank its width back.
TEST_F(TypedAnswerTest, AMinimisedBlankWidensWithTheTypedText) {
  VLConfig::extraLenForSA = 10;  // room to type past the blank's word
  for (const char* minimize : {"y", "n"}) {
    SCOPED_TRACE(minimize);
    ASSERT_TRUE(build(std::string(R"({"activity_type":"sa","minimize":")") + minimize + "\"}",
                      typedQuestion("It {is} here")));
    auto box = child<VLActivityText>("q").getVLBoxs().at(0);
    const double before = box->boxWidth();
    m_page->playElement(false);
    ASSERT_TRUE(rt::ScriptedKeyboard::type("isn't it so"));
    runtime->stepFrames(2);
    auto now = child<VLActivityText>("q").getVLBoxs().at(0);
    if (std::string(minimize) == "y") {
      EXPECT_GT(now->boxWidth(), before + 20);
    } else {
      EXPECT_NEAR(now->boxWidth(), before, 0.5);
    }
    now->answerField()->clear();
    runtime->stepFrames(2);
    EXPECT_NEAR(child<VLActivityText>("q").getVLBoxs().at(0)->boxWidth(), before, 0.5);
  }
}

}  // namespace
