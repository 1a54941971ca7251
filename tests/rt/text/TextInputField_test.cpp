#include "rt/text/HeadlessTextInputField.h"
#include "tests/support/TestSupport.h"

using namespace rt;

namespace {
std::shared_ptr<HeadlessTextInputField> field(int maxChars = 0) {
  TextInputOptions o;
  o.maxChars = maxChars;
  auto f = std::dynamic_pointer_cast<HeadlessTextInputField>(TextInputField::create(o));
  f->attach(nullptr);
  return f;
}
}  // namespace

TEST(HeadlessTextInput, TypingRespectsTheMaximumLength) {
  auto f = field(8);
  EXPECT_FALSE(f->options().autoCorrect);
  EXPECT_EQ(f->options().returnKeyLabel, ReturnKeyLabel::Next);
  int changes = 0, downs = 0, ups = 0;
  f->addEventListener(Event::CHANGE, [&](Event&) { ++changes; });
  f->addEventListener(KeyboardEvent::KEY_DOWN, [&](Event&) { ++downs; });
  f->addEventListener(KeyboardEvent::KEY_UP, [&](Event&) { ++ups; });
  EXPECT_FALSE(ScriptedKeyboard::type("x"));  // nothing has the focus
  f->assignFocus();
  ASSERT_TRUE(ScriptedKeyboard::type("abcdefghij"));
  EXPECT_EQ(f->text(), "abcdefgh");
  EXPECT_EQ(changes, 8);
  EXPECT_EQ(downs, 10);
  EXPECT_EQ(ups, 10);
  // Typing over a selection may fill the field up to the limit again.
  ScriptedKeyboard::select(2, 5);
  ScriptedKeyboard::type("XYZW");
  EXPECT_EQ(f->text(), "abXYZfgh");
  EXPECT_EQ(f->selectionActiveIndex(), 5);
  // The limit counts characters, not bytes.
  auto k = field(3);
  k->assignFocus();
  EXPECT_FALSE(f->hasFocus());
  ScriptedKeyboard::type("한국어입니다");
  EXPECT_EQ(k->text(), "한국어");
  // Text set by the program is kept whole, on one line; the caret goes to its end.
  k->setText("첫 줄\n둘째 줄 긴 텍스트");
  EXPECT_EQ(k->text(), "첫 줄둘째 줄 긴 텍스트");
  EXPECT_EQ(k->selectionAnchorIndex(), 13);
  // A cancelled key down types nothing.
  k->setText("");
  auto key = k->addEventListener(KeyboardEvent::KEY_DOWN, [](Event& e) { e.preventDefault(); });
  ScriptedKeyboard::type("a");
  EXPECT_EQ(k->text(), "");
  k->removeEventListener(KeyboardEvent::KEY_DOWN, key);
}

TEST(HeadlessTextInput, NextMovesTheFocusByTheEnginesHandler) {
  std::vector<std::shared_ptr<HeadlessTextInputField>> fields = {field(), field(), field()};
  std::vector<std::string> log;
  for (size_t i = 0; i < fields.size(); ++i) {
    fields[i]->addEventListener(FocusEvent::FOCUS_IN, [&log, i](Event&) { log.push_back("in" + std::to_string(i)); });
    fields[i]->addEventListener(FocusEvent::FOCUS_OUT, [&log, i](Event&) { log.push_back("out" + std::to_string(i)); });
    fields[i]->setNextFocusHandler([&fields, i](TextInputField& self) {
      EXPECT_EQ(&self, fields[i].get());
      if (i + 1 < fields.size()) fields[i + 1]->assignFocus();
      else self.releaseFocus();
    });
  }
  fields[0]->assignFocus();
  ScriptedKeyboard::pressReturn();
  EXPECT_TRUE(fields[1]->hasFocus());
  EXPECT_EQ(log, (std::vector<std::string>{"in0", "out0", "in1"}));
  // A key-up listener that cancels the key keeps the focus where it is.
  auto key = fields[1]->addEventListener(KeyboardEvent::KEY_UP, [](Event& e) {
    if (static_cast<KeyboardEvent&>(e).keyCode == Keyboard::NEXT) e.preventDefault();
  });
  ScriptedKeyboard::pressReturn();
  EXPECT_TRUE(fields[1]->hasFocus());
  fields[1]->removeEventListener(KeyboardEvent::KEY_UP, key);
  ScriptedKeyboard::press(Keyboard::NEXT);
  ScriptedKeyboard::press(Keyboard::NEXT);
  EXPECT_EQ(HeadlessTextInputField::focused(), nullptr);  // the last field lets go
  EXPECT_EQ(log.back(), "out2");
  // Enter does not move the focus; a detached field cannot take it.
  fields[0]->setReturnKeyLabel(ReturnKeyLabel::Done);
  fields[0]->assignFocus();
  ScriptedKeyboard::pressReturn();
  EXPECT_TRUE(fields[0]->hasFocus());
  fields[0]->detach();
  EXPECT_FALSE(fields[0]->hasFocus());
  fields[0]->assignFocus();
  EXPECT_FALSE(fields[0]->hasFocus());
  // A disposed field sends nothing more and cannot be attached.
  fields[1]->assignFocus();
  fields[1]->dispose();
  EXPECT_FALSE(fields[1]->hasFocus());
  EXPECT_EQ(log.back(), "out1");  // losing the focus is still told
  size_t before = log.size();
  fields[1]->attach(nullptr);
  fields[1]->assignFocus();
  EXPECT_FALSE(fields[1]->hasFocus());
  EXPECT_EQ(log.size(), before);
}

TEST(HeadlessTextInput, SelectionRangesAndEditingKeys) {
  auto f = field();
  f->setViewPort(Rectangle(300, 200, -100, -20));  // corners in any order
  EXPECT_EQ(f->viewPort(), Rectangle(200, 180, 100, 20));
  f->assignFocus();
  ScriptedKeyboard::type("hello world");
  struct Case { int anchor, active, expAnchor, expActive; } cases[] = {
      {0, 5, 0, 5}, {8, 2, 8, 2}, {-4, 99, 0, 11}, {6, 6, 6, 6}};
  for (auto& c : cases) {
    f->selectRange(c.anchor, c.active);
    EXPECT_EQ(f->selectionAnchorIndex(), c.expAnchor);
    EXPECT_EQ(f->selectionActiveIndex(), c.expActive);
  }
  ScriptedKeyboard::select(11, 5);  // selected backwards: " world"
  ScriptedKeyboard::press(Keyboard::BACKSPACE);
  EXPECT_EQ(f->text(), "hello");
  ScriptedKeyboard::press(Keyboard::LEFT);
  ScriptedKeyboard::press(Keyboard::BACKSPACE);
  EXPECT_EQ(f->text(), "helo");
  EXPECT_EQ(f->selectionActiveIndex(), 3);
  ScriptedKeyboard::press(Keyboard::DELETE);
  EXPECT_EQ(f->text(), "hel");
  ScriptedKeyboard::select(0, 3);
  ScriptedKeyboard::press(Keyboard::RIGHT);
  EXPECT_EQ(f->selectionAnchorIndex(), 3);
  EXPECT_EQ(f->selectionActiveIndex(), 3);
  ScriptedKeyboard::blur();
  EXPECT_FALSE(f->hasFocus());
}
