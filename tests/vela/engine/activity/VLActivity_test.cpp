/*
 * Tests the activity model: readData turns JSON text into data, a VLActivity wraps it with a page
 * index and a key, and typed getters, answer records and the input gate are then checked. Answers
 * go in through userInputAnswer and come out of lastUserInput as a ten-field record, while
 * userInputCache keeps one across a retry. The plain tests share the VLConfig statics, which their
 * fixture resets afterwards. The clock tests use fake guides, cards and audio, and dispatch the
 * events and advance the time themselves.
 */
#include "vela/engine/activity/VLActivity.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "rt/core/Event.h"
#include "vela/common/action/IActionPlayer.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLEmbedPage.h"
#include "tests/support/TestSupport.h"

using vela::Json;
using vela::VLActivity;
using vela::VLConfig;

namespace {

const std::string kKey = "page-key";

// The check is not fatal: after a failed read the model is still built from read.data, and the
// message shows the JSON and the error. The index is what records report as activity_idx, and kKey
// is the key that later answers must present.
std::shared_ptr<VLActivity> model(const std::string& json, int idx = 1) {
  auto read = VLActivity::readData(json);
  EXPECT_TRUE(read.ok()) << json << ": " << read.error;
  return std::make_shared<VLActivity>(read.data, idx, kKey);
}

// Arguments of one userInputAnswer call in their order, except that the page key goes between
// point and unknown.
struct Answer {
  std::string text;
  bool correct, all;
  double point;
  bool unknown = false;
};

// The ten fields in report order.
Json record(const char* type, int idx, int seq, unsigned point, const char* correct, const char* inputs,
            bool isCorrect, unsigned userPoint, bool isAll, bool unknown = false) {
  Json r = Json::object();
  r["activity_type"] = type;
  r["activity_idx"] = idx;
  r["script_seq"] = seq;
  // Both points are whole and not negative in a record, hence the unsigned parameters: an authored
  // 2.7 is expected as 2 and an authored -1 as 0.
  r["activity_point"] = point;
  r["correct-answer"] = correct;
  r["user_inputs"] = inputs;
  r["user_is_correct"] = isCorrect;
  r["user_point"] = userPoint;
  r["user_is_all"] = isAll;
  r["user_isunknown"] = unknown;
  return r;
}

class VLActivityTest : public ::testing::Test {
protected:
  // These statics outlive a test, so first-answer saving or extra languages left behind would
  // change the results of the tests that run later. currentLang is set to the list's own entry,
  // which leaves one configured language that is also the current one.
  void TearDown() override {
    VLConfig::bSaveFirstUserInput = false;
    VLConfig::multiLangs = {std::make_shared<vela::VLLang>("en", "English", "Roboto")};
    VLConfig::currentLang = VLConfig::multiLangs.front();
  }
};

// Compares the whole record of a page that was answered once or not at all. The index 4 passed to
// the model comes back as activity_idx, and script_seq stays -1 because no sequence is set here.
TEST_F(VLActivityTest, RecordsByKindAndCompletionRule) {
  struct Case {
    const char* name;
    std::string json;
    std::optional<Answer> answer;
    Json expected;
  };
  // The kind can override what the answer claims. The scored recording is answered with
  // correct=false, all=false and 72.9 points, yet its record says correct, complete and 72. The
  // finished recognition also turns correct=false into true, but takes its completion from the
  // answer. Among the answerable kinds both flags pass through, a score of -3 becomes 0, and a
  // stored correct answer of 3 is reported as the text "3".
  const std::vector<Case> cases = {
      // Content pages are always done and correct.
      {"multimedia", R"({"activity_type":"mm"})", std::nullopt, record("mm", 4, -1, 0, "", "", true, 0, true)},
      {"etc", R"({"activity_type":"et","activity_point":5})", std::nullopt, record("et", 4, -1, 5, "", "", true, 0, true)},
      {"title", R"({"activity_type":"tp"})", std::nullopt, record("tp", 4, -1, 0, "", "", true, 0, true)},
      {"dictionary", R"({"activity_type":"dt"})", std::nullopt, record("dt", 4, -1, 0, "", "", true, 0, true)},
      {"result", R"({"activity_type":"re"})", std::nullopt, record("re", 4, -1, 0, "", "", true, 0, true)},
      // A recording is correct and complete at once; the score travels in the point.
      {"recording", R"({"activity_type":"rc","data":"Hello"})", std::nullopt,
       record("rc", 4, -1, 0, "", "", true, 0, true)},
      {"recording scored", R"({"activity_type":"rc","activity-sub-type":"record"})", Answer{"hello", false, false, 72.9},
       record("rc", 4, -1, 0, "", "hello", true, 72, true)},
      // A recognition is complete only when its answer says so.
      {"recognition open", R"({"activity_type":"rc","activity-sub-type":"recognize"})", std::nullopt,
       record("rc", 4, -1, 0, "", "", true, 0, false)},
      {"recognition done", R"({"activity_type":"rc","activity-sub-type":"recognize"})", Answer{"hi", false, true, 55},
       record("rc", 4, -1, 0, "", "hi", true, 55, true)},
      // Answerable kinds report what was answered.
      {"multiple choice", R"({"activity_type":"mc","correct-answer":"[1,3]","activity_point":2.7})",
       Answer{"[1,3]", true, true, 2.7}, record("mc", 4, -1, 2, "[1,3]", "[1,3]", true, 2, true)},
      {"multiple choice number", R"({"activity_type":"mc","correct-answer":3})", Answer{"2", false, true, 0},
       record("mc", 4, -1, 0, "3", "2", false, 0, true)},
      {"short answer", R"({"activity_type":"sa","correct-answer":"[\"am\",\"boy\"]","activity_point":-1})",
       Answer{"[\"am\",\"\"]", false, false, -3}, record("sa", 4, -1, 0, "[\"am\",\"boy\"]", "[\"am\",\"\"]", false, 0, false)},
      {"don't know", R"({"activity_type":"sa","correct-answer":"x"})", Answer{"", false, true, 0, true},
       record("sa", 4, -1, 0, "x", "", false, 0, true, true)},
      {"line", R"({"activity_type":"ln","correct-answer":"1-2,2-1"})", Answer{"1-2", false, false, 0},
       record("ln", 4, -1, 0, "1-2,2-1", "1-2", false, 0, false)},
      {"puzzle", R"({"activity_type":"pz","correct-answer":"[2,1]"})", Answer{"[2,1]", true, true, 10},
       record("pz", 4, -1, 0, "[2,1]", "[2,1]", true, 10, true)},
      {"reading", R"({"activity_type":"rd"})", std::nullopt, record("rd", 4, -1, 0, "", "", false, 0, false)},
      {"tracing", R"({"activity_type":"dw"})", Answer{"", true, true, 0}, record("dw", 4, -1, 0, "", "", true, 0, true)},
      {"portfolio", R"({"activity_type":"pf"})", std::nullopt, record("pf", 4, -1, 0, "", "", false, 0, false)},
      {"find the word", R"({"activity_type":"fw","correct-answer":"[\"cat\"]"})", Answer{"[\"dog\"]", false, true, 0},
       record("fw", 4, -1, 0, "[\"cat\"]", "[\"dog\"]", false, 0, true)},
      {"make a story", R"({"activity_type":"ms","correct-answer":"1,2,3"})", Answer{"1,3,2", false, true, 0},
       record("ms", 4, -1, 0, "1,2,3", "1,3,2", false, 0, true)},
      {"memory game", R"({"activity_type":"mg"})", Answer{"", true, true, 3}, record("mg", 4, -1, 0, "", "", true, 3, true)},
      {"typing", R"({"activity_type":"ty"})", Answer{"abc", true, false, 0}, record("ty", 4, -1, 0, "", "abc", true, 0, false)},
      {"talk", R"({"activity_type":"tk"})", std::nullopt, record("tk", 4, -1, 0, "", "", false, 0, false)},
      {"role play", R"({"activity_type":"rp"})", Answer{"A", true, true, 90}, record("rp", 4, -1, 0, "", "A", true, 90, true)},
      {"free talk", R"({"activity_type":"ft"})", std::nullopt, record("ft", 4, -1, 0, "", "", false, 0, false)},
      // What the author stored is reported until the first answer.
      {"authored answer", R"({"activity_type":"sa","user_inputs":"x","user_is_correct":true,"user_point":"7"})",
       std::nullopt, record("sa", 4, -1, 0, "", "x", true, 7, false)},
      {"no type", R"({})", std::nullopt, record("", 4, -1, 0, "", "", false, 0, false)},
  };
  for (const auto& c : cases) {
    auto m = model(c.json, 4);
    if (c.answer) m->userInputAnswer(c.answer->text, c.answer->correct, c.answer->all, c.answer->point, kKey,
                                     c.answer->unknown);
    EXPECT_EQ(m->lastUserInput(), c.expected) << c.name << "\n" << m->lastUserInput().dump();
    // First-answer saving is off here, so an incomplete answer, such as the one in the typing row,
    // must reach the cache as well.
    if (c.answer) {
      EXPECT_EQ(m->userInputCache(), c.expected) << c.name << " (first-answer cache)";
    }
  }
}

// Covers reads where the stored JSON type differs from the one the getter returns, and what comes
// back when the value cannot be used or is absent.
TEST_F(VLActivityTest, TypedReadsAndTheirDefaults) {
  auto m = model(R"({"activity_type":"rc","line-color":"0xFF0000","line-thick":"wide","limit_top":"90",
                     "limit_middle":-5,"activity_mc_correct_color":"abc","user_input_delay":"true",
                     "correct-action":"a1","wrong-action":7})");
  // Text is converted: "0xFF0000" is read as hexadecimal, "90" as 90 and "true" as a set flag.
  // Unusable text gives a value that depends on the getter, 0 for the line thickness "wide" but -1
  // for the colour "abc".
  EXPECT_EQ(m->lineColor(), 0xFF0000);
  EXPECT_EQ(m->lineThick(), 0);
  EXPECT_EQ(m->limit_top(), 90u);
  // The stored -5 must not wrap round to a huge unsigned limit; 60 comes back instead.
  EXPECT_EQ(m->limit_middle(), 60u);
  EXPECT_EQ(m->mc_correct_color(), -1);
  EXPECT_TRUE(m->userInputDelay());
  EXPECT_EQ(m->correct_action(), "a1");
  EXPECT_EQ(m->wrong_action(), 7);
  // A missing attribute reads as null, which a caller can tell apart from an empty text.
  EXPECT_TRUE(m->middle_action().is_null());
  EXPECT_TRUE(m->getValue("nothing").is_null());

  // Multiple-choice answers are computed from the choices; other kinds give what is stored.
  struct McCase {
    std::string correct;
    Json expected;
  };
  // One correct number gives its bare text, so "[2]" becomes "2", while several give the text of a
  // list, "[1,3]", whether they were stored as text or as a real list. Empty text and null both
  // give empty text, and a value that is no number, such as "b", is kept.
  for (const McCase& c : std::vector<McCase>{{"3", "3"}, {"\"[2]\"", "2"}, {"\"[1,3]\"", "[1,3]"}, {"[1,3]", "[1,3]"},
                                             {"\"\"", ""}, {"null", ""}, {"\"b\"", "b"}, {"\"4\"", "4"}}) {
    EXPECT_EQ(model(R"({"activity_type":"mc","correct-answer":)" + c.correct + "}")->correct_answer(), c.expected)
        << c.correct;
  }
  EXPECT_EQ(model(R"({"activity_type":"sa","correct-answer":[1,3]})")->correct_answer(), Json::parse("[1,3]"));
  EXPECT_EQ(model(R"({"correct-answer":"[\"a\",2]"})")->getCorrects(), Json::parse(R"(["a",2])"));
  EXPECT_EQ(model(R"({"correct-answer":[1,2]})")->getCorrects(), Json::parse("[1,2]"));  // already a list
  EXPECT_EQ(model(R"({"correct-answer":3})")->getCorrects(), Json::array());
  EXPECT_EQ(model(R"({"correct-answer":"[1,"})")->getCorrects(), Json::array());
}

// The list of correct answers that short answers, puzzles and word banks read.
TEST_F(VLActivityTest, CorrectAnswerListFromJsonTextOrAStoredList) {
  struct Case {
    const char* stored;  // the "correct-answer" value as JSON
    const char* list;
  } cases[] = {
      {R"("[\"a\",[\"b\",\"c\"],2]")", R"(["a",["b","c"],2])"},  // JSON text holding a list
      {R"(["x",1])", R"(["x",1])"},                                   // a real list is kept
      {"3", "[]"},                                                    // a number
      {R"("plain")", "[]"},                                           // garbage text
      {R"("[1,")", "[]"},                                             // broken JSON
      {R"("{\"a\":[1]}")", "[]"},                                   // JSON of another kind
      {"true", "[]"},
      {"null", "[]"},
  };
  // The stored value is spliced in as raw JSON, so the text rows carry their own quotes and escape
  // the inner ones. The broken JSON is therefore inside a valid string: the page itself still
  // reads, and getCorrects has to cope with the bad text.
  for (const Case& c : cases)
    EXPECT_EQ(model(std::string(R"({"correct-answer":)") + c.stored + "}")->getCorrects(), Json::parse(c.list)) << c.stored;
}

// Choice numbers are compared as numbers and stored sorted, so that the correct answer's text
// is the one a choice builds from the same selection.
TEST_F(VLActivityTest, ChoiceCorrectNumbersAreSortedNumbers) {
  struct Case {
    const char* stored;
    const char* numbers;
    const char* text;
  } cases[] = {
      {R"("[3,1]")", "[1,3]", "[1,3]"},
      {R"([3,1,2])", "[1,2,3]", "[1,2,3]"},
      {R"(["3","1"])", "[1,3]", "[1,3]"},
      {R"("[\"2\"]")", "[2]", "2"},
      {R"(" 2 ")", "[2]", "2"},
      {R"(2.0)", "[2]", "2"},
      {R"([2,"x",1])", R"([1,2,"x"])", R"([1,2,"x"])"},
      {R"("[]")", "[]", ""},
      {R"([])", "[]", ""},
  };
  // Both results come from the same stored value. For the text "[3,1]" the numbers are 1 and 3 and
  // the answer text is "[1,3]". Digits in quotes, blanks around a number and 2.0 all end up as
  // whole numbers, and an entry that is no number is kept behind the numbers, as in [1,2,"x"].
  for (const Case& c : cases) {
    auto m = model(std::string(R"({"activity_type":"mc","correct-answer":)") + c.stored + "}");
    EXPECT_EQ(VLActivity::mcCorrects(m->getValue("correct-answer")), Json::parse(c.numbers)) << c.stored;
    EXPECT_EQ(m->correct_answer(), c.text) << c.stored;
  }
  // Counting down in text form tells the two ways of sorting apart: sorted as text, "10" would
  // come before "2" and the last entry would be "999", not 1000.
  Json many = Json::array();
  for (int n = 1000; n >= 1; --n) many.push_back(std::to_string(n));
  const Json sorted = VLActivity::mcCorrects(many);
  // Fatal, because front and back must not be read from an empty list.
  ASSERT_EQ(sorted.size(), 1000u);
  EXPECT_EQ(sorted.front(), 1);
  EXPECT_EQ(sorted.back(), 1000);
}

TEST_F(VLActivityTest, ChoiceIconAndCorrectView) {
  struct Case {
    std::string json;
    bool viewCorrect;
    std::string icon;
  };
  // The correct view needs the flag, given as true or as the text "true", together with the result
  // view "now" or "confirm"; with "submit" the same flag has no effect. Once the view is on, the
  // icon becomes the check mark whatever was stored. Otherwise the "ox" icon stays as it is under
  // "now" and is reduced to "o" under "confirm" and "submit".
  const std::vector<Case> cases = {
      {R"({"mc_icon":"mc-icon-type-ox","activity_result_view":"confirm"})", false, "mc-icon-type-o"},
      {R"({"mc_icon":"mc-icon-type-ox","activity_result_view":"now"})", false, "mc-icon-type-ox"},
      {R"({"mc_icon":"mc-icon-type-ox","activity_result_view":"now","activity_view_correct":true})", true,
       "mc-icon-type-check"},
      {R"({"mc_icon":"mc-icon-type-o","activity_result_view":"confirm","activity_view_correct":"true"})", true,
       "mc-icon-type-check"},
      {R"({"mc_icon":"mc-icon-type-ox","activity_result_view":"submit","activity_view_correct":true})", false,
       "mc-icon-type-o"},
      {R"({"mc_icon":"mc-icon-type-check","activity_view_correct":"yes"})", false, "mc-icon-type-check"},
  };
  for (const auto& c : cases) {
    auto m = model(c.json);
    EXPECT_EQ(m->view_correct(), c.viewCorrect) << c.json;
    EXPECT_EQ(m->mcIconType(), c.icon) << c.json;
  }
}

TEST_F(VLActivityTest, ContractionPairs) {
  auto pairs = [](const std::string& json) { return model(json)->contractions(); };
  EXPECT_EQ(pairs(R"({"contractions":{"don't":"do not","same":"same","x":""}})"),
            Json::parse(R"([["do not","don't"]])"));
  EXPECT_EQ(pairs(R"({"contractions":[[" I'm ","I am"],["a","a"],["","b"],["x","y","z"],"no",["can't","cannot"]]})"),
            Json::parse(R"([["I am","I'm"],["cannot","can't"]])"));
  // Plain text gives null just like a missing attribute, not an empty list.
  EXPECT_TRUE(pairs(R"({"contractions":"don't=do not"})").is_null());
  EXPECT_TRUE(pairs(R"({})").is_null());
  auto m = model(R"({})");
  m->setContractions(Json::parse(R"([["do not","don't"]])"));
  EXPECT_EQ(m->contractions().size(), 1u);
}

// The actions may be stored as a list or as JSON text holding one. An index past the end or below
// zero gives empty text, so a caller need not check the range first.
TEST_F(VLActivityTest, ChoiceActionsByIndex) {
  auto m = model(R"({"choice-actions":["a0","a1"],"unchoice-actions":"[\"u0\"]"})");
  EXPECT_EQ(VLActivity::getChoiceAction(*m, 1), "a1");
  EXPECT_EQ(VLActivity::getChoiceAction(*m, 2), "");
  EXPECT_EQ(VLActivity::getChoiceAction(*m, -1), "");
  EXPECT_EQ(VLActivity::getUnChoiceAction(*m, 0), "u0");
  // JSON text that is not a list holds no actions.
  EXPECT_EQ(VLActivity::getUnChoiceAction(*model(R"({"unchoice-actions":"{\"a\":[1]}"})"), 0), "");
}

// An answer or a disable request with another key is ignored without an error, so the test has to
// look at the stored state to see the difference. After disabling with the right key, even an
// answer with that key is dropped and "go" remains.
TEST_F(VLActivityTest, OnlyThePageKeyStoresAnswers) {
  auto m = model(R"({"activity_type":"sa","correct-answer":"go"})");
  m->userInputAnswer("went", false, true, 0, "other-key");
  EXPECT_TRUE(m->user_inputs().is_null());
  m->userInputAnswer("go", true, true, 5, kKey);
  EXPECT_EQ(m->user_inputs(), "go");
  m->disableUserInput("other-key");
  EXPECT_TRUE(m->canUserInput_org());
  m->disableUserInput(kKey);
  EXPECT_FALSE(m->canUserInput());
  m->userInputAnswer("went", false, true, 0, kKey);
  EXPECT_EQ(m->user_inputs(), "go");
  // Storing an answer writes it into the page data itself, behind the authored fields. The point
  // is kept there as the floating 5.0, whereas the records report whole points.
  EXPECT_EQ(m->toString(), R"({"activity_type":"sa","correct-answer":"go","user_inputs":"go","user_is_correct":true,)"
                           R"("user_is_all":true,"user_point":5.0,"user_isunknown":false})");
}

TEST_F(VLActivityTest, RetryStartsFromNothing) {
  auto m = model(R"({"activity_type":"pz","correct-answer":"[2,1]","activity_point":3})");
  m->userInputAnswer("[2,1]", true, true, 3, kKey);
  m->disableUserInput(kKey);
  // Going back to the beginning reopens the gate that disableUserInput closed, as well as clearing
  // the answer. Authored values survive, which is why the record below still has the point 3 and
  // the correct answer.
  m->gotoBegin();
  EXPECT_TRUE(m->canUserInput());
  // A retried, unanswered page reports no answer and no points; the cache keeps the answer.
  EXPECT_EQ(m->lastUserInput(), record("pz", 1, -1, 3, "[2,1]", "", false, 0, false));
  EXPECT_EQ(m->userInputCache(), record("pz", 1, -1, 3, "[2,1]", "[2,1]", true, 3, true));
}

TEST_F(VLActivityTest, FirstAnswerCache) {
  // The flag is set before the model is built and answered. With it off, the cache follows the
  // latest answer and ends at "c" with 1 point. With it on, the incomplete "a" does not count, "b"
  // with 4 points is the first complete answer, and "c" no longer replaces it.
  for (bool first : {false, true}) {
    VLConfig::bSaveFirstUserInput = first;
    auto m = model(R"({"activity_type":"sa"})");
    m->userInputAnswer("a", false, false, 0, kKey);  // incomplete: never the first answer
    m->userInputAnswer("b", true, true, 4, kKey);
    m->userInputAnswer("c", false, true, 1, kKey);
    // Clears the current answer, so the values checked next can come from the cache alone.
    m->gotoBegin();
    const Json cache = m->userInputCache();
    EXPECT_EQ(cache["user_inputs"], first ? "b" : "c") << first;
    EXPECT_EQ(cache["user_point"], first ? 4 : 1) << first;
    // Marks the current answer complete too. The retry had reset that flag, so user_isAll is true
    // below because of this call.
    m->setUserInputAll();
    EXPECT_TRUE(m->userInputCache()["user_is_all"].get<bool>());
    EXPECT_TRUE(m->user_isAll());
  }
}

TEST_F(VLActivityTest, LinkedUsesGetTheAnswersAndLinksRegister) {
  // Notes down the registrations that setBaseBody makes, so that their order, index and id can be
  // compared in one go.
  struct Slot : vela::IActivitySlot {
    std::vector<std::pair<int, std::string>> calls;
    bool setBlankUserInput(std::int32_t idx, const std::string& unic, bool add) override {
      EXPECT_TRUE(add);
      calls.emplace_back(idx, unic);
      return true;
    }
  } slot;
  auto base = model(R"({"activity_type":"mm","activity_link_activities":[{"unic":"L1","activity_idx":2},
      {"unic":"","activity_idx":3},{"unic":"L3","activity_idx":0},{"unic":"L4","activity_idx":"5"},7]})");
  base->setBaseBody(slot);
  // Two of the five entries register. The index "5" is accepted as text; the entry with an empty
  // id, the one with index 0 and the bare 7 are skipped.
  EXPECT_EQ(slot.calls, (std::vector<std::pair<int, std::string>>{{2, "L1"}, {5, "L4"}}));
  ASSERT_NE(base->getLinkActivitie("L4"), nullptr);
  // The lookup returns the entry as it was stored, so the index is still the text "5" and not the
  // number passed to the slot.
  EXPECT_EQ((*base->getLinkActivitie("L4"))["activity_idx"], "5");
  EXPECT_EQ(base->getLinkActivitie("nope"), nullptr);
  auto bare = model(R"({"activity_link_activities":"x"})");
  EXPECT_EQ(bare->getLinkActivitie("x"), nullptr);
  // A links attribute that is no list is replaced in the data by an empty one, so later reads need
  // not check its type.
  EXPECT_EQ(bare->getValue("activity_link_activities"), Json::array());

  auto embedded = model(R"({"activity_type":"sa","correct-answer":"go"})", 2);
  auto use = std::make_shared<vela::VLUserInput>("L1", "sa", "", "go");
  // From here on an answer to the model is passed on to the linked use. The use reports the
  // model's index 2 and sequence 6 rather than numbers of its own, and the score 9.5 as 9.
  embedded->setInputObj(use);
  embedded->setScript_seq(6);
  embedded->userInputAnswer("go", true, true, 9.5, kKey);
  // Linked uses carry no activity point.
  EXPECT_EQ(use->lastUserInput(), record("sa", 2, 6, 0, "go", "go", true, 9, true));
  embedded->gotoBegin();  // drops the link
  // The use must not see this answer, so it still reports "go".
  embedded->userInputAnswer("went", false, true, 0, kKey);
  EXPECT_EQ(use->lastUserInput()["user_inputs"], "go");
}

TEST_F(VLActivityTest, GroupsAndItems) {
  auto m = model(R"({"groups":[
      {"id":"activity_question","src":"q","data":[{"id":"q_text","type":"text","src":"Hello","data-break-word":"/"},
                                                  {"id":"q_audio","type":"audio","src":"a.mp3","data-startTime":"1500",
                                                   "data-endTime":-3,"data-media-idx":"x"}]},
      {"id":"activity_mc_1","data":"none"},
      "junk",
      {"id":"activity_option","data":[5,{"id":"o","type":"translation","src":"{\"en\":\"Yes\",\"ja\":\"Hai\"}"}]}]})");
  // Five entries were given, but "junk" is no object and is left out. The group whose data is the
  // text "none" is kept, only without items.
  ASSERT_EQ(m->groups().size(), 4u);
  EXPECT_EQ(m->getGroupById("activity_question")->types(), (std::vector<std::string>{"text", "audio"}));
  EXPECT_EQ(m->getGroupById("activity_question")->src(), "q");
  EXPECT_TRUE(m->getGroupById("activity_mc_1")->datas().empty());
  EXPECT_EQ(m->getGroupById("missing"), nullptr);
  auto audio = m->getDataById("q_audio");
  ASSERT_NE(audio, nullptr);
  // Times and indexes accept numeric text, so "1500" is 1500. The negative end time and the index
  // "x" both become 0.
  EXPECT_EQ(audio->stime(), 1500u);
  EXPECT_EQ(audio->etime(), 0u);
  EXPECT_EQ(audio->media_idx(), 0);
  EXPECT_EQ(m->getDataById("q_text")->breakWord(), "/");
  // Compares pointers: looking up by type and by id must lead to the same item, not to two copies.
  EXPECT_EQ(m->getGroupById("activity_question")->getDataByType("audio"), audio);

  // With one configured language a translation is read as stored.
  EXPECT_EQ(m->getDataById("o")->src(), R"({"en":"Yes","ja":"Hai"})");
  // The languages are set before the data is read into a second model, which then has more than
  // one language configured and treats the stored text as a table of translations.
  VLConfig::multiLangs = {std::make_shared<vela::VLLang>("en", "English", "Roboto"),
                          std::make_shared<vela::VLLang>("ja", "Japanese", "Noto")};
  VLConfig::currentLang = VLConfig::multiLangs[0];
  auto multi = model(m->toString());
  auto option = multi->getDataById("o");
  EXPECT_EQ(option->src(), "Yes");
  // src looks at the current language on every call, so the item already handed out changes its
  // answer. There is no "ko" entry yet, which gives empty text and not another language's.
  VLConfig::currentLang = std::make_shared<vela::VLLang>("ko", "Korean", "Noto");
  EXPECT_EQ(option->src(), "");
  // With true the text is filed under the current language and the other translations stay.
  // Without it, as below, the whole table is replaced by the plain text.
  option->setSrc("\ub124", true);
  EXPECT_EQ(option->src(), "\ub124");
  EXPECT_EQ(option->orgSrc(), Json::parse(R"({"en":"Yes","ja":"Hai","ko":"\ub124"})"));
  option->setSrc("plain");
  EXPECT_EQ(option->orgSrc(), "plain");
  EXPECT_EQ(option->src(), "plain");
}

TEST_F(VLActivityTest, ReferenceData) {
  // Applied to the stored text and to the one looked up, so "Hello." and "hello!" both become
  // "hello" and match. The cast is needed because tolower is undefined for negative char values.
  auto lowerNoDot = [](std::string_view s) {
    std::string out;
    for (char c : s)
      if (c != '.' && c != '!') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  auto m = model(R"({"record_ref_data":"[{\"text\":\"Hello.\",\"xml\":\"<r/>\"},{\"text\":\"Bye\",\"xml\":\"<b/>\"}]"})");
  EXPECT_EQ(m->recgRefData().size(), 2u);
  EXPECT_EQ(m->getTextRefData("hello!", lowerNoDot), "<r/>");
  EXPECT_EQ(m->getTextRefData("Hi", lowerNoDot), std::nullopt);
  // Broken JSON text and a single object both count as no reference data, so a caller sees an
  // empty list and not an error.
  EXPECT_TRUE(model(R"({"record_ref_data":"[oops"})")->recgRefData().empty());
  EXPECT_TRUE(model(R"({"record_ref_data":{"text":"a"}})")->recgRefData().empty());
  // A null function is accepted too, and equal texts still match.
  EXPECT_EQ(model(R"({"record_ref_data":[{"text":"a","xml":"x"}]})")->getTextRefData("a", nullptr), "x");
}

TEST_F(VLActivityTest, MalformedDataIsAnErrorNeverACrash) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The nested and oversized rows are balanced JSON, so a syntax check alone would let them
  // through. The 40 nested lists would be refused as a list anyway, but the 60 inside an object
  // can fail only on their depth, and the blanks in the last row only on size.
  const std::vector<Case> errors = {
      {"not JSON", "{activity_type:mc}"},
      {"truncated", R"({"activity_type":"mc","groups":[)"},
      {"an array", R"([{"activity_type":"mc"}])"},
      {"a text", R"("mc")"},
      {"empty", ""},
      {"too deep", std::string(40, '[') + std::string(40, ']')},
      {"deep inside an object", R"({"groups":)" + std::string(60, '[') + std::string(60, ']') + "}"},
      {"too large", R"({"groups":[)" + std::string(VLActivity::MAX_DATA_SIZE, ' ') + "]}"},
  };
  for (const auto& c : errors) {
    const auto r = VLActivity::readData(c.text);
    EXPECT_FALSE(r.ok()) << c.name;
    EXPECT_FALSE(r.error.empty()) << c.name;
  }
  // Wrong types inside a good object fall back to defaults.
  auto m = model(R"({"activity_type":5,"activity-sub-type":["recognize"],"groups":{"id":"g"},"correct-answer":{},
                     "contractions":[[1,2],[null,"x"]],"activity_point":"lots","user_point":1e300,
                     "activity_link_activities":[{"unic":7,"activity_idx":2}],"choice-actions":3,
                     "view_correct_start_time":"soon","limit_top":true})");
  // A value of the wrong type costs only its own attribute, not the page. The type 5 is read as
  // the text "5", a limit of true as 1, and the unusable point "lots" as 0.
  EXPECT_TRUE(m->groups().empty());
  EXPECT_EQ(m->typeCode(), "5");
  EXPECT_EQ(m->point(), 0);
  EXPECT_EQ(m->limit_top(), 1u);
  EXPECT_EQ(m->contractions(), Json::parse(R"([["1","2"]])"));
  // 1e300 does not fit an unsigned point, and converting such a double is undefined in C++, so it
  // has to be caught before the conversion. NaN, used as a score below, needs the same care.
  EXPECT_EQ(m->lastUserInput()["user_point"], 0);
  // A single value that is no list acts as the action at index 0, in text form.
  EXPECT_EQ(VLActivity::getChoiceAction(*m, 0), "3");
  m->userInputAnswer("a", true, true, std::nan(""), kKey);
  EXPECT_EQ(m->lastUserInput()["user_point"], 0);
  // A huge but well-formed list is read whole.
  std::string many = R"({"groups":[)";
  // The comma is left out before the first group, since JSON allows none there. Each group gets
  // one empty item, so 20000 items are read along with the groups.
  for (int i = 0; i < 20000; ++i) many += std::string(i ? "," : "") + R"({"id":"g)" + std::to_string(i) + R"(","data":[{}]})";
  many += "]}";
  EXPECT_EQ(model(many)->groups().size(), 20000u);
  // Not an object: an empty model that accepts answers.
  VLActivity empty(std::make_shared<Json>(Json::array({1, 2})), -1, kKey);
  // The constructor was handed a list directly, without passing readData, which refuses one.
  // Answers are stored under names, so they need an object to go into.
  empty.userInputAnswer("x", true, true, 1, kKey);
  EXPECT_EQ(empty.user_inputs(), "x");
}

TEST_F(VLActivityTest, UnloadEmptiesTheModel) {
  auto m = model(R"({"activity_type":"sa","groups":[{"id":"g","data":[{"id":"i"}]}]})");
  // Fetched before the unload, because afterwards there is no group left to search.
  auto item = m->getDataById("i");
  m->unload();
  EXPECT_TRUE(m->groups().empty());
  EXPECT_EQ(m->toString(), "{}");
  EXPECT_EQ(item->id(), "i");  // items handed out stay valid
}

// --- the input gate with guide players and the memory-game preview, on the manual clock

struct FakeGuide : vela::IGuidePlayer {
  // Public so that a test can change them after the guide was handed over; the model asks for them
  // again at each check of the gate.
  bool played = false, dontPlay = false;
  bool isOneTimePlayed() const override { return played; }
  bool ownerDontPlayGuide() const override { return dontPlay; }
};

struct FakeCard : vela::IMemoryCard {
  // A plain pointer to the fixture's vector. Each card thereby sees the cards added after it, and
  // the cards do not keep one another alive in a cycle of shared pointers.
  std::vector<std::shared_ptr<vela::IMemoryCard>>* set = nullptr;
  bool up = false;
  mutable int flipFrames = 0;  // checks during which the card is still turning
  std::vector<std::shared_ptr<vela::IMemoryCard>> getAllCard() const override { return *set; }
  // The new side counts at once, while isFlipping still reports a turn in progress, so a card can
  // be face up and not yet settled.
  void toggle(bool faceUp) override {
    up = faceUp;
    flipFrames = 1;
  }
  // Asking is what moves the turn on, hence the mutable counter. After a toggle the first call
  // returns true and leaves 0, the next returns false; the count then keeps falling until another
  // toggle sets it to 1.
  bool isFlipping() const override { return flipFrames-- > 0; }
  bool isFaceUp() const override { return up; }
};

struct FakeAudio : vela::IGuideAudio {
  std::shared_ptr<rt::EventDispatcher> player = std::make_shared<rt::EventDispatcher>();
  std::string url = "guide.mp3";
  std::shared_ptr<vela::IMemoryCard> first;
  std::shared_ptr<rt::EventDispatcher> guidePlayer() const override { return player; }
  std::string mediaURL() const override { return url; }
  bool hasPage() const override { return true; }
  std::shared_ptr<vela::IMemoryCard> findMemoryCard(const std::string& id) const override {
    // Just this id finds a card. The other two cards can be reached only through its getAllCard.
    return id == "activity_mg_1" ? first : nullptr;
  }
  // The tests look at the cards straight after this call without stepping a frame, so the
  // listeners have to run inside dispatchEvent.
  void playedOnce() {
    vela::ActionPlayerEvent e(vela::ActionPlayerEvent::COMPLETED_ONE);
    player->dispatchEvent(e);
  }
};

class VLActivityClockTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    vela::DelayPool::allocateDelay(nullptr, 30, 10);
    // Each card points to the shared vector, so it does not matter that the vector is still
    // growing here.
    for (int i = 0; i < 3; ++i) {
      auto c = std::make_shared<FakeCard>();
      c->set = &cards;
      cards.push_back(c);
    }
    audio->first = cards[0];
  }
  void TearDown() override {
    // Released in the reverse order of SetUp, while the base fixture is still in place.
    vela::DelayPool::deallocateDelay();
    RuntimeTest::TearDown();
  }
  // Not the opposite of anyUp: with one card of three turned up, this is false and anyUp is true.
  // The tests use this to show that the whole set was turned up, and a false anyUp to show that
  // the whole set was turned back.
  bool allUp() const {
    for (auto& c : cards)
      if (!c->isFaceUp()) return false;
    return true;
  }
  bool anyUp() const {
    for (auto& c : cards)
      if (c->isFaceUp()) return true;
    return false;
  }
  std::vector<std::shared_ptr<vela::IMemoryCard>> cards;
  std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>();
};

TEST_F(VLActivityClockTest, GuidePlayersHoldInputBack) {
  auto m = model(R"({"activity_type":"sa","user_input_delay":true})");
  auto a = std::make_shared<FakeGuide>(), b = std::make_shared<FakeGuide>();
  m->addGuidePlayer(a);
  m->addGuidePlayer(b);
  EXPECT_TRUE(m->haveGuidePlayer());
  EXPECT_FALSE(m->canUserInput());
  a->played = true;
  // One guide that has played is not enough while the other is still outstanding.
  EXPECT_FALSE(m->canUserInput());
  b->played = true;
  EXPECT_TRUE(m->canUserInput());
  a->played = b->played = false;
  // Here b has neither played nor been silenced, yet the gate opens: the one silent guide, added
  // first, is enough.
  a->dontPlay = true;  // the retry keeps the guide silent
  EXPECT_TRUE(m->canUserInput());
  auto noDelay = model(R"({"activity_type":"sa","user_input_delay":"no"})");
  // b has still not played, but with the delay set to "no" an outstanding guide does not close the
  // gate.
  noDelay->addGuidePlayer(b);
  EXPECT_TRUE(noDelay->canUserInput());
}

// Follows the preview through its states: Waiting until the guide has played once, Showing while
// the cards turn up and settle, Timed while they stay up, then Idle. Input stays shut from
// setGuideAudio until Idle is reached.
TEST_F(VLActivityClockTest, MemoryGamePreviewsItsCards) {
  auto m = model(R"({"activity_type":"mg","view_correct_start_time":1000})");
  m->setGuideAudio(audio);
  EXPECT_EQ(m->previewState(), VLActivity::Preview::Waiting);
  EXPECT_FALSE(m->canUserInput());
  runtime->advance(5000);  // nothing happens before the guide has played
  EXPECT_FALSE(anyUp());
  audio->playedOnce();
  EXPECT_TRUE(allUp());
  EXPECT_EQ(m->previewState(), VLActivity::Preview::Showing);
  // Each fake card reports one more check of turning after its toggle, so a few frames are needed
  // before the cards count as settled. Six leaves room for that.
  for (int i = 0; i < 6; ++i) runtime->stepFrame();  // the cards settle, then the timed view starts
  EXPECT_EQ(m->previewState(), VLActivity::Preview::Timed);
  EXPECT_FALSE(m->canUserInput());
  // The two steps lie on either side of the 1000 in view_correct_start_time: after 990 the cards
  // are still up, after 1010 they are down.
  runtime->advance(990);
  EXPECT_TRUE(allUp());
  runtime->advance(20);
  EXPECT_FALSE(anyUp());
  EXPECT_EQ(m->previewState(), VLActivity::Preview::Idle);
  EXPECT_TRUE(m->canUserInput());
  audio->playedOnce();  // only the first play-through previews
  EXPECT_FALSE(anyUp());

  // A retry arms it again; leaving the page before the timeout cancels the turn-back.
  m->gotoBegin();
  // The audio set earlier is still in use after the retry, so setGuideAudio need not be called
  // again.
  EXPECT_EQ(m->previewState(), VLActivity::Preview::Waiting);
  audio->playedOnce();
  for (int i = 0; i < 6; ++i) runtime->stepFrame();
  // By now the timed view is running, so the unload meets a pending timeout. Had it survived, the
  // 2000 that follow would have turned the cards back.
  m->unload();
  runtime->advance(2000);
  EXPECT_TRUE(allUp());
  EXPECT_TRUE(m->canUserInput());
}

// The preview needs the memory-game kind, a start flag that is not false, and audio with a media
// URL. Where one of these is lacking the gate is open straight after setGuideAudio; a missing card
// shows up only later.
TEST_F(VLActivityClockTest, NoPreviewWithoutItsParts) {
  auto off = model(R"({"activity_type":"mg","view_correct_start":false})");
  off->setGuideAudio(audio);
  EXPECT_TRUE(off->canUserInput());

  auto notGame = model(R"({"activity_type":"sa"})");
  notGame->setGuideAudio(audio);
  EXPECT_TRUE(notGame->canUserInput());

  // A waiting preview whose audio is replaced by one that cannot preview opens the gate.
  auto replaced = model(R"({"activity_type":"mg"})");
  replaced->setGuideAudio(audio);
  EXPECT_FALSE(replaced->canUserInput());
  // A second object, because clearing the URL of the shared audio would also change the one the
  // model already holds.
  auto silent = std::make_shared<FakeAudio>();
  silent->url.clear();
  replaced->setGuideAudio(silent);
  EXPECT_TRUE(replaced->canUserInput());

  audio->url.clear();
  auto noMedia = model(R"({"activity_type":"mg"})");
  noMedia->setGuideAudio(audio);
  EXPECT_TRUE(noMedia->canUserInput());

  // Restored because the step above emptied it in the fixture's shared audio; otherwise the
  // missing card would not be what is tested.
  audio->url = "guide.mp3";
  audio->first = nullptr;  // no first card: the preview ends at once
  auto noCards = model(R"({"activity_type":"mg"})");
  noCards->setGuideAudio(audio);
  // The missing card is not noticed while waiting, so the gate closes as usual. The preview looks
  // for the card when the guide has played, and with none found it must end there, or input would
  // stay shut.
  EXPECT_FALSE(noCards->canUserInput());
  audio->playedOnce();
  EXPECT_TRUE(noCards->canUserInput());
}

}  // namespace
