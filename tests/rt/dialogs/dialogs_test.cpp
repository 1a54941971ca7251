/*
 * Checks the headless dialogs, which answer alerts and saves without a screen. An alert takes the
 * next queued answer if there is one, and its callback then runs on the loop; otherwise it stays
 * pending until the test answers or dismisses it by hand, which calls back at once. Answers are
 * button indices written as text, with -1 for a dismissal. What is shown is also kept as records
 * and as printable lines.
 */
#include "rt/dialogs/HeadlessDialogs.h"
#include "tests/support/TestSupport.h"
#include <fstream>
#include <iterator>

namespace {

using parlo::test::RuntimeTest;
using rt::Dialogs;

class DialogsTest : public RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    dialogs = rt::HeadlessDialogs::install(rt());
  }
  // Shows an OK/Cancel confirmation and collects its answers.
  Dialogs::AlertId confirm(const std::string& message = "Are you sure you want to close the app?") {
    // The callback writes into the fixture, so answers gathers the replies of all confirmations in
    // the order they arrive, not the order they were shown.
    return dialogs->alert("", message, {"OK", "Cancel"}, [this](const std::string& i) { answers.push_back(i); });
  }
  std::shared_ptr<rt::HeadlessDialogs> dialogs;
  std::vector<std::string> answers;
};

TEST_F(DialogsTest, InstallRegistersBothInterfaces) {
  EXPECT_EQ(rt().service<Dialogs>(), dialogs.get());
  EXPECT_TRUE(rt().service<Dialogs>()->isSupported());
}

TEST_F(DialogsTest, ScriptedAnswersArriveLaterOnTheLoop) {
  // With two buttons the valid indices are 0 and 1, so 2 falls outside and becomes -1. The text
  // must match exactly: 01 is not taken as 1.
  struct Case {
    std::string scripted;
    std::string delivered;
  } cases[] = {
      {"0", "0"}, {"1", "1"}, {"-1", "-1"},
      {"2", "-1"},   // names no button: dismissed
      {"01", "-1"}, {"x", "-1"}, {"", "-1"},
  };
  for (const auto& c : cases) {
    answers.clear();
    dialogs->queueAnswer(c.scripted);
    confirm();
    EXPECT_TRUE(answers.empty()) << "never inside alert()";
    EXPECT_TRUE(dialogs->pending().empty()) << "a scripted alert cannot be answered by hand";
    rt().runPosted();
    EXPECT_EQ(answers, std::vector<std::string>{c.delivered}) << c.scripted;
  }
}

TEST_F(DialogsTest, ScriptIsTakenInOrderByTheAlertsShown) {
  dialogs->queueAnswer("1");
  dialogs->queueAnswer("0");
  confirm("first");
  confirm("second");
  rt().runPosted();
  EXPECT_EQ(answers, (std::vector<std::string>{"1", "0"}));
  EXPECT_EQ(dialogs->queuedAnswers(), 0u);
}

TEST_F(DialogsTest, UnansweredConfirmationStaysPendingAndDismissCountsAsCancel) {
  auto id = confirm();
  rt().runPosted();
  rt().advance(10000);
  EXPECT_TRUE(answers.empty());
  ASSERT_EQ(dialogs->pending(), std::vector<Dialogs::AlertId>{id});
  // A refused answer leaves the alert pending, so the dismissal below can still settle it.
  EXPECT_FALSE(dialogs->answer("2")) << "no such button";
  EXPECT_TRUE(dialogs->dismiss());
  // No loop has run since dismiss(): answers given by hand are delivered inside the call.
  EXPECT_EQ(answers, std::vector<std::string>{Dialogs::DISMISSED});
  EXPECT_FALSE(dialogs->dismiss()) << "answered once";
  EXPECT_EQ(*dialogs->record(id)->answer, "-1");

  dialogs->setDismissUnanswered(true);
  confirm();
  rt().runPosted();
  EXPECT_EQ(answers, (std::vector<std::string>{"-1", "-1"}));
}

TEST_F(DialogsTest, AnswerByHandGoesToTheOldestOrTheNamedAlert) {
  auto a = confirm("a");
  auto b = confirm("b");
  auto c = confirm("c");
  // Answering b by its id takes it out of the middle. The unnamed answer then goes to a as the
  // oldest, and c is left for dismissAll().
  EXPECT_TRUE(dialogs->answer(b, "0"));
  EXPECT_TRUE(dialogs->answer("1"));  // a
  dialogs->dismissAll();              // c
  EXPECT_EQ(answers, (std::vector<std::string>{"0", "1", "-1"}));
  EXPECT_EQ(*dialogs->record(a)->answer, "1");
  EXPECT_EQ(*dialogs->record(c)->answer, "-1");
  EXPECT_TRUE(dialogs->pending().empty());
}

TEST_F(DialogsTest, EveryShownTextIsLoggedAndPrinted) {
  std::vector<std::string> printed;
  dialogs->setPrinter([&](const std::string& line) { printed.push_back(line); });
  dialogs->queueAnswer("0");
  // An alert may be shown without a callback; its answer is logged all the same.
  dialogs->alert("Title", "Not found", {"OK"}, nullptr);
  dialogs->toast("Loading\u2026");
  rt().runPosted();
  confirm("Leave?");
  dialogs->dismiss();
  // The toast comes before the first answer because the scripted answer waited for the loop. The
  // lines count five but the records three, since an answer is stored in its alert's record.
  std::vector<std::string> expected = {
      "alert #1 \"Title\" \"Not found\" [OK]",
      "toast \"Loading\u2026\" (1)",
      "answer #1 0 [OK]",
      "alert #2 \"\" \"Leave?\" [OK] [Cancel]",
      "answer #2 -1 (dismissed)",
  };
  EXPECT_EQ(dialogs->logLines(), expected);
  EXPECT_EQ(printed, expected);
  ASSERT_EQ(dialogs->log().size(), 3u);
  EXPECT_EQ(dialogs->log()[1].kind, rt::HeadlessDialogs::Record::Kind::Toast);
  EXPECT_EQ(dialogs->log()[1].message, "Loading\u2026");
  EXPECT_EQ(dialogs->log()[1].durationCode, 1);
  EXPECT_EQ(dialogs->log()[2].buttons, (std::vector<std::string>{"OK", "Cancel"}));
}

TEST_F(DialogsTest, ClearLogKeepsPendingAlertsAnswerable) {
  confirm("kept");
  dialogs->toast("gone");
  dialogs->clearLog();
  // The toast is removed, but the record of the unanswered alert has to survive for its answer to
  // be matched.
  ASSERT_EQ(dialogs->log().size(), 1u);
  EXPECT_TRUE(dialogs->answer("0"));
  EXPECT_EQ(answers, std::vector<std::string>{"0"});
}

TEST_F(DialogsTest, AScriptedAnswerForAGoneServiceIsNotDelivered) {
  dialogs->queueAnswer("0");
  confirm();
  rt().setService<Dialogs>(std::shared_ptr<Dialogs>());
  rt().setService<rt::HeadlessDialogs>(std::shared_ptr<rt::HeadlessDialogs>());
  // The runtime's two registrations and this pointer all have to go before the service is
  // destroyed. The answer already posted must then do nothing when the loop reaches it.
  dialogs.reset();
  rt().runPosted();
  EXPECT_TRUE(answers.empty());
}

}  // namespace

namespace {

TEST_F(DialogsTest, ASaveWritesIntoTheSaveFolderUnderTheSuggestedName) {
  const std::string folder = parlo::test::tempDir("saves");
  std::vector<std::string> saved;
  auto onSaved = [&](const std::string& p) { saved.push_back(p); };
  // Without a folder the dialog counts as cancelled.
  dialogs->saveFile("a.pcm", {1, 2, 3}, onSaved);
  EXPECT_TRUE(saved.empty()) << "answered on the loop";
  rt().runPosted();
  // A cancelled save still calls back, with an empty path.
  EXPECT_EQ(saved, std::vector<std::string>{""});
  dialogs->setSaveFolder(folder);
  // Only the name's last part counts: the suggestion does not choose the folder.
  dialogs->saveFile("../../up/90_'학교에 가요'_TIME=1.pcm", {4, 5}, onSaved);
  rt().runPosted();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1], folder + "/90_'학교에 가요'_TIME=1.pcm");
  std::ifstream in(saved[1], std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, std::string("\x04\x05"));
  ASSERT_EQ(dialogs->log().size(), 2u);
  EXPECT_EQ(dialogs->log()[1].kind, rt::HeadlessDialogs::Record::Kind::Save);
  EXPECT_EQ(dialogs->log()[1].bytes, 2u);
  // For a save, the recorded answer is the path of the written file, not a button index.
  EXPECT_EQ(*dialogs->log()[1].answer, saved[1]);
}

}  // namespace
