#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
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
  f->addEventListener(Event::CHANGE, [&](Event&) { ++changes; }).release();
  f->addEventListener(KeyboardEvent::KEY_DOWN, [&](Event&) { ++downs; }).release();
  f->addEventListener(KeyboardEvent::KEY_UP, [&](Event&) { ++ups; }).release();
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
    fields[i]->addEventListener(FocusEvent::FOCUS_IN, [&log, i](Event&) { log.push_back("in" + std::to_string(i)); }).release();
    fields[i]->addEventListener(FocusEvent::FOCUS_OUT, [&log, i](Event&) { log.push_back("out" + std::to_string(i)); }).release();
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

// The field drawn over the stage, as a learner sees it: the box, the text in it, and while it
// has the focus the accent border, the selection behind the selected characters and the caret.
class HeadlessTextInputDrawing : public parlo::test::RuntimeTest {};

TEST_F(HeadlessTextInputDrawing, TextCaretAndSelectionShowOnTheStage) {
  rt().stage().setColor(0x808080);
  auto f = std::dynamic_pointer_cast<HeadlessTextInputField>(TextInputField::create({}));
  const Rectangle box(40, 30, 300, 40);
  f->setViewPort(box);
  f->attach(&rt().stage());
  f->setText("Hello world");
  ASSERT_TRUE(f->view());
  auto count = [](const BitmapData& s, int x0, int y0, int x1, int y1, auto pred) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pred(s.getPixel(x, y)) ? 1 : 0;
    return n;
  };
  auto dark = [](std::uint32_t p) { return (p & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60; };
  auto accent = [](std::uint32_t p) { return p == HeadlessTextInputField::ACCENT; };
  auto selection = [](std::uint32_t p) { return p == HeadlessTextInputField::SELECTION; };

  // Unfocused: a white box with a grey edge and dark text; no caret, no accent.
  auto snap = rt().stage().snapshot();
  EXPECT_EQ(snap->getPixel(35, 50), 0x808080u);  // outside the box: the stage
  EXPECT_EQ(snap->getPixel(box.right() - 4, 50), 0xFFFFFFu);
  EXPECT_EQ(snap->getPixel(40, 50), 0x9E9E9Eu);
  EXPECT_GT(count(*snap, 42, 32, 200, 68, dark), 80);
  EXPECT_EQ(count(*snap, 40, 30, 340, 70, accent), 0);

  // Focused with the caret after "Hello": an accent border and one caret column in the text.
  f->assignFocus();
  f->selectRange(5, 5);
  snap = rt().stage().snapshot();
  EXPECT_EQ(snap->getPixel(40, 50), HeadlessTextInputField::ACCENT);
  int caretCols = 0, caretX = -1;
  for (int x = 44; x < 336; ++x)
    if (count(*snap, x, 36, x + 1, 64, accent) > 12) ++caretCols, caretX = x;
  EXPECT_EQ(caretCols, 2);
  // The caret sits after the ink of "Hello" and before that of "world".
  EXPECT_GT(count(*snap, 44, 32, caretX - 1, 68, dark), 40);
  EXPECT_GT(count(*snap, caretX + 6, 32, 336, 68, dark), 40);

  // A selection of "world": its colour behind those letters only, and no caret.
  f->selectRange(6, 11);
  snap = rt().stage().snapshot();
  EXPECT_GT(count(*snap, caretX + 4, 32, 336, 68, selection), 150);
  EXPECT_EQ(count(*snap, 44, 32, caretX - 2, 68, selection), 0);
  for (int x = 44; x < 336; ++x) EXPECT_LE(count(*snap, x, 36, x + 1, 64, accent), 12) << x;

  // A long text scrolls so that the caret at its end stays inside the box.
  f->setText(std::string(80, 'm'));
  snap = rt().stage().snapshot();
  int lastCaret = -1;
  for (int x = 44; x < 336; ++x)  // inside the accent border
    if (count(*snap, x, 36, x + 1, 64, accent) > 12) lastCaret = x;
  EXPECT_GT(lastCaret, 300);
  EXPECT_EQ(snap->getPixel(345, 50), 0x808080u);  // nothing past the box

  // Hidden or detached, nothing is drawn.
  f->setVisible(false);
  EXPECT_FALSE(f->view());
  f->setVisible(true);
  f->detach();
  EXPECT_FALSE(f->view());
  EXPECT_EQ(rt().stage().snapshot()->getPixel(200, 50), 0x808080u);
}

TEST_F(HeadlessTextInputDrawing, StaysOverWhatIsAddedLater) {
  auto f = std::dynamic_pointer_cast<HeadlessTextInputField>(TextInputField::create({}));
  f->setViewPort({10, 10, 100, 30});
  f->attach(&rt().stage());
  auto cover = make<Sprite>();
  cover->graphics().beginFill(0xFF0000, 1);
  cover->graphics().drawRect(0, 0, 200, 200);
  cover->graphics().endFill();
  rt().stage().addChild(cover);
  EXPECT_EQ(rt().stage().snapshot()->getPixel(100, 25), 0xFFFFFFu);
  EXPECT_EQ(rt().stage().snapshot()->getPixel(150, 25), 0xFF0000u);
}
