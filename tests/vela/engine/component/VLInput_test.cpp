/*
 * Drives text input fields on a hand-stepped stage: a scripted keyboard or a tap sends input, the
 * fields report to a fake page, and the tests read back the page's log, the fields' getters and
 * snapshot pixels. The fake page also supplies what the fields ask for, such as activity settings,
 * the blank's text and the verdict on an answer, so a test sets those before the call that needs
 * them. Typing needs a focused field, and a move of the focus after Enter shows only after stepped
 * frames. Fields go into the page's list in the order they are added, and teardown unloads just
 * the ones still listed.
 */
#include "vela/engine/component/VLInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "rt/display/Stage.h"
#include "rt/text/HeadlessTextInputField.h"
#include "rt/text/TextLine.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/engine/tfl/TextTestFonts.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/VLConfig.h"

using namespace vela;

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes of non-ASCII text can be where char is signed. "Apple " becomes "apple".
std::string lowerTrim(std::string s) {
  s = StrUtil::trim(s);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A page with an activity, recording what its fields report.
struct FakePage : IAnswerPage {
  // The order of this list is the order in which Enter walks the fields. It shares ownership, so a
  // field taken off the stage lives on until it leaves the list too.
  std::vector<std::shared_ptr<VLInput>> fields;
  Json activity = Json::object();
  std::string type = "sa";
  bool canInput = true, showHint = false, all = false;
  int thick = 0, colour = 0;
  std::vector<std::string> log;
  std::string blank;
  std::vector<std::string> blankLog;

  std::string blankText(VLInput&) override { return blank; }
  // Each write is logged before it is stored, so a test can count the writes as well as see the
  // last one. The next blankText call returns the new text.
  void setBlankText(VLInput&, const std::string& t) override {
    blankLog.push_back(t);
    blank = t;
  }
  std::vector<std::shared_ptr<VLInput>> inputs_sa() const override { return fields; }
  void addSAInput(const std::shared_ptr<VLInput>& f) override { fields.push_back(f); }
  // Matches by address, because the caller passes a reference and not the shared pointer. A field
  // that is not listed leaves the list as it was.
  void removeSAInput(const VLInput& f) override { std::erase_if(fields, [&](auto& x) { return x.get() == &f; }); }
  // The three flags become three digits in argument order: true, false, false is logged as "answer
  // 100".
  void setAnswerSA(bool f, bool r, bool c) override {
    log.push_back(std::string("answer ") + (f ? "1" : "0") + (r ? "1" : "0") + (c ? "1" : "0"));
  }
  // The two digits are correct and complete, then comes the point: an empty, wrong, unfinished
  // entry with point -1 and run set reads "input '' 00 -1 run".
  void userInputs(const std::string& t, bool correct, bool complete, int point, bool run) override {
    log.push_back("input '" + t + "' " + (correct ? "1" : "0") + (complete ? "1" : "0") + " " + std::to_string(point) +
                  (run ? " run" : ""));
  }
  bool isShowHint() const override { return showHint; }
  void startCorrectSound() override { log.push_back("correct sound"); }
  void startWrongSound() override { log.push_back("wrong sound"); }
  void showNextSentence(const std::string& s) override { log.push_back("next " + s); }
  bool hasActivity() const override { return true; }
  // A key the test did not set yields a default Json, so a field sees it as absent.
  Json activityValue(const std::string& key) const override {
    return activity.contains(key) ? activity[key] : Json();
  }
  std::string activityType() const override { return type; }
  int lineThick() const override { return thick; }
  int lineColor() const override { return colour; }
  bool canUserInput() const override { return canInput; }
  bool userIsAll() const override { return all; }
  std::string toSAMaxChar(const std::string& t) const override { return t == "I'm" ? "I am" : t; }
  // An empty string on either side never counts as correct, not even against another empty one.
  // Case and outer blanks are ignored.
  bool isCorrectSA(const std::string& typed, const std::string& expected) const override {
    return !typed.empty() && !expected.empty() && lowerTrim(typed) == lowerTrim(expected);
  }
};

class InputTest : public parlo::test::RuntimeTest {
protected:
  // The base class goes first because the delay pool needs the runtime's stage. The extra length
  // is a static setting shared with other tests, so it is saved here and put back in TearDown; the
  // limits in the typing test count on the 5.
  void SetUp() override {
    RuntimeTest::SetUp();
    parlo::test::registerEngineTextFonts();
    DelayPool::allocateDelay(&runtime->stage(), 30, 10);
    savedLen = VLConfig::extraLenForSA;
    VLConfig::extraLenForSA = 5;
  }
  // Runs in the reverse order of SetUp: the fields are unloaded and released while the delay pool
  // and the runtime still exist. The page is a member and outlives this call, so its list has to
  // be emptied by hand.
  void TearDown() override {
    for (auto& f : page.fields) f->unload();
    page.fields.clear();
    DelayPool::deallocateDelay();
    VLConfig::extraLenForSA = savedLen;
    RuntimeTest::TearDown();
  }
  // Fields in a row at y = 100, each 120 x 30, the page's list in that order.
  std::shared_ptr<VLInput> add(const std::string& expected, bool answerBox = true, const std::string& style = "font-size:20px",
                               std::optional<std::vector<std::string>> sentences = std::nullopt, int repeat = 1) {
    auto f = rt::make<VLInput>(&page, answerBox);
    f->setup(expected, VLStyle::parseString(style), sentences, repeat);
    // The list does not hold the new field yet, so its size is the field's own index: the first
    // field sits at x = 40, the second at 200, the third at 360. The tab index below counts from 0
    // the same way. Pixel checks in the tests rely on these places.
    f->setPosition(40 + 160.0 * page.fields.size(), 100);
    runtime->stage().addChild(f);
    f->draw(120, 30);
    f->setMyTabIndex(static_cast<unsigned>(page.fields.size()));
    page.fields.push_back(f);
    return f;
  }
  static std::string native() {
    auto* f = rt::HeadlessTextInputField::focused();
    return f ? f->text() : "<none>";
  }
  int focusedCount() const {
    return static_cast<int>(std::count_if(page.fields.begin(), page.fields.end(), [](auto& f) { return f->focused(); }));
  }
  FakePage page;
  std::uint32_t savedLen = 0;
  parlo::test::DefaultFont font{"DejaVu Sans"};
};

TEST_F(InputTest, TypingIsLimitedToTheLongestAnswerPlusExtra) {
  // The limit counts characters, not bytes: the two Hangul syllables allow 2 + 5 = 7, so six typed
  // ones fit and the eighth of eight is dropped.
  struct Case { const char* expected; const char* typed; const char* shown; } cases[] = {
      {"abc", "abcdefghijk", "abcdefgh"},  // 3 + 5 characters
      {"abc", "   abc", "abc"},           // leading blanks are removed at once
      {"I'm", "I am so glad to", "I am so g"},  // the long form's length counts
      {"학교", "학교에서공부", "학교에서공부"},
      {"학교", "학교에서공부해요", "학교에서공부해"},
      {"", "anything", ""},  // no expected answer: every keystroke is erased
  };
  for (const auto& c : cases) {
    auto f = add(c.expected);
    f->setFocus(true, true);
    ASSERT_TRUE(f->focused());
    ASSERT_TRUE(rt::ScriptedKeyboard::type(c.typed)) << c.typed;
    EXPECT_EQ(f->inputText(), c.shown) << c.typed;
    EXPECT_EQ(native(), c.shown) << c.typed;
    // TearDown reaches listed fields only, so each one is unloaded before the list is cleared. The
    // empty list also puts the next case's field back at x = 40.
    f->unload();
    f->removeFromParent();
    page.fields.clear();
  }
}

TEST_F(InputTest, NothingIsTakenWhileTheActivityRefusesInput) {
  auto f = add("abc");
  page.canInput = false;
  f->setFocus(true, true);
  EXPECT_FALSE(rt::ScriptedKeyboard::type("x"));  // the native field stayed detached
  page.canInput = true;
  // The focus is dropped and taken again so that the field attaches its native field under the new
  // permission. In the second refusal below it is already attached, so the "c" has to be turned
  // away as a keystroke.
  f->setFocus(false, false);
  f->setFocus(true, true);
  rt::ScriptedKeyboard::type("ab");
  page.canInput = false;
  rt::ScriptedKeyboard::type("c");
  EXPECT_EQ(f->inputText(), "ab");
}

TEST_F(InputTest, EnterAndNextWalkTheFields) {
  auto a = add("one"), b = add("two"), c = add("three");
  b->setFocus(true, true);
  rt::ScriptedKeyboard::type("two");
  rt::ScriptedKeyboard::pressReturn();
  // A field with another one after it reports with all three flags off; the last field below
  // reports with all three on.
  EXPECT_EQ(page.log.back(), "answer 000");
  runtime->stepFrame();
  EXPECT_TRUE(b->focused());
  EXPECT_FALSE(c->focused());
  runtime->stepFrame();  // the next field takes the focus on the second frame
  EXPECT_TRUE(c->focused());
  EXPECT_FALSE(b->focused());
  // The empty text shows that the native field now belongs to the third field and did not keep
  // "two".
  EXPECT_EQ(native(), "");
  rt::ScriptedKeyboard::type("three");
  rt::ScriptedKeyboard::press(rt::Keyboard::ENTER);  // the last field: the final answer
  EXPECT_EQ(page.log.back(), "answer 111");
  runtime->stepFrames(3);
  EXPECT_EQ(focusedCount(), 0);
  EXPECT_EQ(rt::HeadlessTextInputField::focused(), nullptr);
  // A field the page does not list does nothing on Enter.
  auto loose = rt::make<VLInput>(&page, true);
  loose->setup("x", VLStyle::parseString(""));
  runtime->stage().addChild(loose);
  loose->draw(50, 20);
  page.log.clear();
  loose->setFocus(true, true);
  rt::ScriptedKeyboard::pressReturn();
  EXPECT_TRUE(page.log.empty());
  // This field was never listed, so TearDown would not unload it.
  loose->unload();
  (void)a;
}

TEST_F(InputTest, MinimisedAnswerBoxGrowsWithTheTypedText) {
  page.activity["minimize"] = "y";
  page.blank = "ab";
  auto f = add("ab");
  f->draw(40, 30);
  f->setFocus(true, true);
  rt::ScriptedKeyboard::type("ab");
  EXPECT_TRUE(page.blankLog.empty());  // fits the blank
  // Together with "ab" this makes 7 characters, exactly the limit of 2 + 5, so nothing is cut and
  // the whole text must reach the blank.
  rt::ScriptedKeyboard::type("cdefg");
  ASSERT_FALSE(page.blankLog.empty());
  EXPECT_EQ(page.blankLog.back(), "abcdefg");
  // The count is kept because a redraw that wrote the blank again could set off another layout and
  // redraw without end.
  const std::size_t grown = page.blankLog.size();
  f->draw(90, 30);  // the question text placed the grown box: nothing more to do
  EXPECT_EQ(page.blankLog.size(), grown);
  f->clear();  // the blank and the field get their text and width back
  EXPECT_EQ(page.blankLog.back(), "ab");
  // The width returns to the 40 of the draw before typing, not to the grown 90 or the 120 that
  // add() used.
  EXPECT_EQ(f->fieldWidth(), 40);
  // Without "minimize" the box never grows.
  page.activity = Json::object();
  page.blankLog.clear();
  auto g = add("ab");
  g->draw(40, 30);
  g->setFocus(true, true);
  rt::ScriptedKeyboard::type("abcdefg");
  EXPECT_TRUE(page.blankLog.empty());
}

TEST_F(InputTest, SubmitViewReevaluatesOnEveryChange) {
  page.activity["activity_result_view"] = "submit";
  page.all = true;
  auto f = add("abc");
  f->setFocus(true, true);
  rt::ScriptedKeyboard::type("a");
  // Searches the whole log, since other reports may follow this one. One letter without Enter must
  // be enough to cause it.
  EXPECT_NE(std::find(page.log.begin(), page.log.end(), "answer 100"), page.log.end());
}

TEST_F(InputTest, TypingDrillRepeatsEachSentence) {
  page.type = "ty";
  // The expected answer is empty, yet typing is accepted here: the sentences supply the text, and
  // correct() joins them with a blank. Each has to be typed 3 times.
  auto f = add("", false, "font-size:20px", std::vector<std::string>{"Hello", "Good night"}, 3);
  EXPECT_EQ(f->correct(), "Hello Good night");
  EXPECT_EQ(f->correct_max(), "Hello Good night");
  f->setFocus(true, true);
  // The index and count are those after Enter. A wrong entry leaves the count at 1, "hello" counts
  // despite its case, and the third hit moves to sentence 1 with the count back at 0.
  struct Step { const char* typed; const char* sound; int index, count; } steps[] = {
      {"Hello", "correct sound", 0, 1}, {"Helo", "wrong sound", 0, 1}, {"hello", "correct sound", 0, 2},
      {"Hello", "correct sound", 1, 0}, {"Good night", "correct sound", 1, 1},
  };
  for (const auto& s : steps) {
    page.log.clear();
    rt::ScriptedKeyboard::type(s.typed);
    rt::ScriptedKeyboard::pressReturn();
    ASSERT_FALSE(page.log.empty()) << s.typed;
    EXPECT_EQ(page.log.front(), s.sound) << s.typed;
    EXPECT_EQ(f->typingIndex(), s.index) << s.typed;
    EXPECT_EQ(f->typedCount(), s.count) << s.typed;
    EXPECT_EQ(page.log.back(), "input '' 00 -1 run") << s.typed;
    runtime->stepFrames(2);  // the drill is not done: the field takes the focus again
    ASSERT_TRUE(f->focused()) << s.typed;
    if (std::string(s.sound) == "wrong sound") {
      // Clears the wrong entry so that the next step types into an empty field. The range of 10 is
      // more than the 4 letters of "Helo".
      rt::ScriptedKeyboard::select(0, 10);
      rt::ScriptedKeyboard::press(rt::Keyboard::BACKSPACE);
    }
  }
  // The third "Hello" moved on to the next sentence and the question text was told.
  page.log.clear();
  // The steps above left this sentence at a count of 1, so these two entries bring it to 3 and
  // finish the drill, which turns both digits to 1.
  rt::ScriptedKeyboard::type("Good night");
  rt::ScriptedKeyboard::pressReturn();
  runtime->stepFrames(2);
  rt::ScriptedKeyboard::type("Good night");
  rt::ScriptedKeyboard::pressReturn();
  EXPECT_EQ(page.log.back(), "input '' 11 -1 run");
  runtime->stepFrames(3);
  EXPECT_FALSE(f->focused());
}

TEST_F(InputTest, HintShowsWhileEmpty) {
  page.showHint = true;
  auto f = add("answer");
  f->setFocus(true, true);
  // A leading blank is removed at once, so the field stays empty although a key was pressed.
  rt::ScriptedKeyboard::type(" ");
  ASSERT_TRUE(f->hintLayer());
  EXPECT_EQ(f->hintLayer()->parent(), f.get());
  // The lower child index puts the hint behind the typed text.
  EXPECT_LT(f->getChildIndex(f->hintLayer().get()), f->getChildIndex(f->textLayer().get()));
  // The hint is drawn faintly: a light grey, never black.
  auto snap = runtime->stage().snapshot();
  int darkest = 255;
  for (int x = 40; x < 160; ++x)
    for (int y = 100; y < 130; ++y) {
      std::uint32_t c = snap->getPixel(x, y);
      // Leaves out a margin around the edge, where the box's own line would otherwise be the
      // darkest pixel. Only the green channel is read, which is enough for greys.
      if (x > 44 && x < 156 && y > 104 && y < 126) darkest = std::min<int>(darkest, (c >> 8) & 255);
    }
  // The upper bound proves that something was drawn on the white ground, the lower one that it is
  // faint.
  EXPECT_LT(darkest, 0xF8);
  EXPECT_GT(darkest, 0x90);
  rt::ScriptedKeyboard::type("a");
  EXPECT_EQ(f->hintLayer()->parent(), nullptr);
  // The typed text shows in full black where the hint was.
  snap = runtime->stage().snapshot();
  darkest = 255;
  for (int x = 45; x < 156; ++x)
    for (int y = 105; y < 126; ++y) darkest = std::min<int>(darkest, (snap->getPixel(x, y) >> 8) & 255);
  EXPECT_LT(darkest, 0x40);
}

TEST_F(InputTest, CorrectAnswerShowsBesideAWrongOne) {
  // Offsets are from the text layer in a 120 x 30 field: one width to the left or right, one
  // height up, and 34 down, which is the height plus 4. An empty position behaves like "top".
  struct Case { const char* position; double dx, dy; } cases[] = {
      {"top", 0, -30}, {"", 0, -30}, {"bottom", 0, 34}, {"left", -120, 0}, {"right", 120, 0},
  };
  for (const auto& c : cases) {
    page.activity["correct-position"] = c.position;
    page.activity["correct-color"] = 0x00AA00;
    auto f = add("apple");
    f->inputAnswer("pear");
    f->viewCorrect();
    ASSERT_TRUE(f->correctLayer()) << c.position;
    EXPECT_EQ(f->correctLayer()->parent(), f.get());
    EXPECT_NEAR(f->correctLayer()->x(), f->textLayer()->x() + c.dx, 1e-9) << c.position;
    EXPECT_NEAR(f->correctLayer()->y(), f->textLayer()->y() + c.dy, 1e-9) << c.position;
    EXPECT_EQ(f->flow()->format().lineThrough, true);
    // The correct answer is drawn in its colour.
    auto snap = runtime->stage().snapshot();
    bool green = false;
    // The bounds are taken in stage coordinates because the snapshot is of the stage.
    rt::Rectangle r = f->correctLayer()->getBounds(&runtime->stage());
    for (int x = int(r.x); x < int(r.x + r.width) && !green; ++x)
      for (int y = int(r.y); y < int(r.y + r.height) && !green; ++y) {
        std::uint32_t p = snap->getPixel(x, y);
        // The thresholds accept the solid part of a 0x00AA00 glyph and reject edge pixels blended
        // with white, whose red and blue are too high.
        green = ((p >> 8) & 255) > 0x80 && ((p >> 16) & 255) < 0x60 && (p & 255) < 0x60;
      }
    EXPECT_TRUE(green) << c.position;
    // A right answer shows nothing; clear takes the strike-through away.
    f->inputAnswer("Apple ");
    // Counts as right because the page's comparison ignores the capital and the trailing blank.
    f->viewCorrect();
    EXPECT_EQ(f->correctLayer()->parent(), nullptr);
    f->clear();
    EXPECT_EQ(f->flow()->format().lineThrough, false);
    EXPECT_EQ(f->inputText(), "");
    f->unload();
    f->removeFromParent();
    page.fields.clear();
  }
}

TEST_F(InputTest, ExplicitLookLinesAndFills) {
  page.activity["normal-focus-same"] = true;
  page.activity["line-thick-normal"] = 7;
  page.activity["box-bg-color-normal"] = 0x0000FF;
  page.activity["box-bg-alpha-normal"] = 150;
  auto box = add("a");
  auto element = add("a", false);
  auto snap = runtime->stage().snapshot();
  // Looks down one column, both end rows included, so a line may land a pixel off without failing
  // the check.
  auto anyRow = [&](int x, int y0, int y1, std::uint32_t c) {
    for (int y = y0; y <= y1; ++y)
      if (snap->getPixel(x, y) == c) return true;
    return false;
  };
  // Opaque blue fill in both; a 1 px black line only around the answer box, 2 px above it.
  EXPECT_EQ(snap->getPixel(40 + 60, 100 + 5), 0x0000FFu);
  EXPECT_EQ(snap->getPixel(200 + 60, 100 + 5), 0x0000FFu);
  EXPECT_TRUE(anyRow(40 + 60, 96, 98, 0x000000u));
  EXPECT_FALSE(anyRow(200 + 60, 94, 98, 0x000000u));
  EXPECT_FALSE(anyRow(40 + 60, 90, 95, 0x000000u));  // one pixel, not seven
  // The default look with a focused line thickness draws the focused line colour.
  page.activity = Json::object();
  page.thick = 3;
  page.colour = 0xFF0000;
  // The check at x = 100 below holds only if a draw with zeros keeps the earlier size.
  box->draw(0, 0);
  box->setFocus(true, true);
  snap = runtime->stage().snapshot();
  EXPECT_TRUE(anyRow(40 + 60, 94, 98, 0xFF0000u));
  (void)element;
}

TEST_F(InputTest, TapPlacesTheCaretAndItBlinks) {
  auto f = add("abcdef", false, "font-size:20px;text-align:left");
  f->inputAnswer("abcd");
  f->initText("abcd");
  auto line = f->flow()->getLineAt(0);
  ASSERT_TRUE(line);
  // The fraction runs from the glyph's left edge. A tap in the left half puts the caret before the
  // glyph and one in the right half after it: on atom 1, 0.25 gives 1 and 0.75 gives 2.
  auto tapAt = [&](int atom, double fraction) {
    rt::Rectangle b = line->getAtomBoundsIn(atom, &runtime->stage());
    runtime->stage().tap(b.x + b.width * fraction, b.y + b.height / 2);
  };
  struct Case { int atom; double fraction; int caret; } cases[] = {
      {1, 0.25, 1}, {1, 0.75, 2}, {3, 0.9, 4}, {0, 0.1, 0},
  };
  for (const auto& c : cases) {
    tapAt(c.atom, c.fraction);
    ASSERT_TRUE(f->focused());
    EXPECT_EQ(f->stageInput().nativeField()->selectionActiveIndex(), c.caret) << c.atom << " " << c.fraction;
  }
  // Past the text: at its end.
  runtime->stage().tap(40 + 115, 115);
  EXPECT_EQ(f->stageInput().nativeField()->selectionActiveIndex(), 4);
  // At 60 frames per second the caret shows for 30 frames of every 61.
  runtime->stepFrame();
  // Starts the blink cycle anew so that the 61 frames below cover exactly one whole cycle.
  VLStageInput::resetBlink();
  int shown = 0;
  for (int i = 0; i < 61; ++i) {
    runtime->stepFrame();
    shown += VLStageInput::cursor()->visible();
  }
  EXPECT_EQ(shown, 30);
  // The cursor is reached through the class and not through a field: it hangs on the focused
  // field's input and is detached when the focus goes.
  EXPECT_EQ(VLStageInput::cursor()->parent(), &f->stageInput());
  f->setFocus(false, false);
  EXPECT_EQ(VLStageInput::cursor()->parent(), nullptr);
}

}  // namespace
