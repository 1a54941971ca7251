/*
 * Simulates a text field in memory and paints it with ordinary display objects. The scripted calls
 * find the one focused field through a file-wide pointer and hand it keys. A key goes out as a
 * key-down event first, then edits the text or selection if the dispatch returned true, then ends
 * with key-up. Positions are code point indices, turned into byte offsets only where the string is
 * cut. Listeners run in the middle of these calls and may dispose the field or move the focus, so
 * state is checked again after events.
 */
#include "rt/text/HeadlessTextInputField.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "rt/core/Event.h"
#include "rt/display/NativeLayer.h"
#include "rt/display/Stage.h"
#include "rt/text/TextField.h"
#include "rt/text/Utf8.h"

namespace rt {

namespace {
// Does not own the field. The destructor and releaseFocus() clear it, so it can't outlive its
// target.
HeadlessTextInputField* g_focused = nullptr;
}  // namespace

HeadlessTextInputField::HeadlessTextInputField(const TextInputOptions& options) : m_options(options) {
  if (m_options.maxChars < 0) m_options.maxChars = 0;
}

HeadlessTextInputField::~HeadlessTextInputField() {
  if (g_focused == this) g_focused = nullptr;
  if (m_view) m_view->removeFromParent();
}

std::shared_ptr<DisplayObject> HeadlessTextInputField::view() const {
  // A hidden field keeps its sprite for reuse, so having a parent is what tells that it is shown.
  return m_view && m_view->parent() ? m_view : nullptr;
}

double HeadlessTextInputField::drawnFontSize() const {
  if (m_options.fontSize > 0) return m_options.fontSize;
  // Half the viewport's height within limits: 40 gives 20, 10 gives 5 raised to 8, and 200 gives
  // 100 lowered to 72.
  return std::clamp(std::round(m_viewPort.height * 0.5), 8.0, 72.0);
}

// Draws the field as it stands: called after every change of what it shows.
void HeadlessTextInputField::redraw() {
  const bool shown = m_attached && m_visible && m_stage && m_viewPort.width > 0 && m_viewPort.height > 0;
  if (!shown) {
    if (m_view) m_view->removeFromParent();
    return;
  }
  if (!m_view) {
    m_view = make<Sprite>();
    m_view->setMouseEnabled(false);  // taps reach the stage below, as the scripted input expects
    m_shownText = make<TextField>();
    m_view->addChild(m_shownText);
  }
  auto layer = NativeLayer::of(*m_stage);
  if (m_view->parent() != layer.get()) layer->addChildAt(m_view, 0);  // under dialogs
  const double w = m_viewPort.width, h = m_viewPort.height;
  const bool focus = hasFocus();
  m_view->setPosition(m_viewPort.x, m_viewPort.y);
  Rectangle clip(0, 0, w, h);
  m_view->setScrollRect(&clip);

  // The text: bullets for a password field, one line.
  std::string shownText = m_text;
  if (m_options.displayAsPassword) {
    shownText.clear();
    for (int i = 0; i < length(); ++i) shownText += "â¢";
  }
  TextFieldFormat f;
  f.size = drawnFontSize();
  f.color = m_options.editable ? 0x212121u : 0x757575u;
  m_shownText->setDefaultTextFormat(f);
  m_shownText->setAutoSize(TextFieldAutoSize::Left);
  m_shownText->setText(shownText);
  const double pad = std::max(4.0, std::round(h * 0.15));
  // The caret's place, and the text scrolled so that it stays inside the box.
  auto edge = [&](int index) {
    // Index 0 has no character before it, so its edge is the gutter; other indices use the right
    // side of the preceding character.
    if (index <= 0 || shownText.empty()) return TextField::GUTTER;
    Rectangle r = m_shownText->getCharBoundaries(index - 1);
    return r.x + r.width;
  };
  const int lo = std::min(m_anchor, m_active), hi = std::max(m_anchor, m_active);
  const double caretX = edge(m_active);
  // With w 200, pad 6 and caretX 250 the scroll is 250 + 6 - 194 = 62, which brings the caret back
  // to the right padding. Text that fits gives a negative value, held at 0.
  const double scroll = std::max(0.0, caretX + pad - (w - pad));
  const double tx = pad - TextField::GUTTER - scroll;
  const double ty = std::round((h - m_shownText->fieldHeight()) / 2);
  m_shownText->setPosition(tx, ty);

  auto& g = m_view->graphics();
  g.clear();
  const double border = focus ? 2 : 1;
  g.beginFill(m_options.editable ? 0xFFFFFF : 0xF5F5F5, 1);
  g.drawRect(0, 0, w, h);
  g.endFill();
  g.beginFill(focus ? ACCENT : 0x9E9E9E, 1);  // the border, as four bands on whole pixels
  g.drawRect(0, 0, w, border);
  g.drawRect(0, h - border, w, border);
  g.drawRect(0, 0, border, h);
  g.drawRect(w - border, 0, border, h);
  g.endFill();
  if (focus && lo < hi) {
    const double a = tx + edge(lo), b = tx + edge(hi);
    const double top = ty + TextField::GUTTER, lineH = m_shownText->fieldHeight() - 2 * TextField::GUTTER;
    g.beginFill(SELECTION, 1);
    // Rounded outwards to whole pixels: a stretch from 10.4 to 20.2 is painted from 10 to 21.
    g.drawRect(std::floor(a), top, std::ceil(b) - std::floor(a), lineH);
    g.endFill();
  }
  if (focus && lo == hi) {
    const double x = std::round(tx + caretX);
    const double top = ty + TextField::GUTTER, lineH = m_shownText->fieldHeight() - 2 * TextField::GUTTER;
    g.beginFill(ACCENT, 1);
    g.drawRect(x, std::round(top), 2, std::round(lineH));
    g.endFill();
  }
}

HeadlessTextInputField* HeadlessTextInputField::focused() { return g_focused; }

int HeadlessTextInputField::length() const { return utf8::length(m_text); }

void HeadlessTextInputField::attach(Stage* stage) {
  if (m_disposed) return;
  m_stage = stage;
  m_attached = true;
  redraw();
}

void HeadlessTextInputField::detach() {
  // Comes before the stage is cleared, so FOCUS_OUT listeners still find the field attached to its
  // stage.
  releaseFocus();
  m_attached = false;
  m_stage = nullptr;
  redraw();
}

void HeadlessTextInputField::setViewPort(const Rectangle& r) {
  m_viewPort = normalViewPort(r);
  redraw();
}

void HeadlessTextInputField::setText(const std::string& t) {
  if (m_disposed) return;
  m_text = oneLine(t);
  // The old indices may lie past the new text, so the caret goes to its end. Unlike typing, this
  // sends no CHANGE.
  m_anchor = m_active = length();
  redraw();
}

void HeadlessTextInputField::selectRange(int anchor, int active) {
  int n = length();
  // The ends are clamped separately and not sorted, so a backward selection stays backward: (9, 2)
  // in a text of 5 becomes (5, 2).
  m_anchor = std::clamp(anchor, 0, n);
  m_active = std::clamp(active, 0, n);
  redraw();
}

void HeadlessTextInputField::assignFocus() {
  if (m_disposed || !m_attached || g_focused == this) return;
  // A listener may drop the last outside reference to the field while its events are being sent.
  auto keep = shared_from_this();
  if (HeadlessTextInputField* old = g_focused) {
    auto keepOld = old->shared_from_this();
    // Cleared before the old field redraws and sends FOCUS_OUT, so it already reports no focus. A
    // non-null pointer after the dispatch can then only come from a listener.
    g_focused = nullptr;
    old->redraw();
    FocusEvent out(FocusEvent::FOCUS_OUT);
    old->dispatchEvent(out);
    if (g_focused) return;  // a listener moved the focus elsewhere
  }
  g_focused = this;
  redraw();
  FocusEvent in(FocusEvent::FOCUS_IN);
  dispatchEvent(in);
}

void HeadlessTextInputField::releaseFocus() {
  if (g_focused != this) return;
  auto keep = shared_from_this();
  // Cleared before the event, so a listener that calls releaseFocus() again returns at once.
  g_focused = nullptr;
  redraw();
  FocusEvent out(FocusEvent::FOCUS_OUT);
  dispatchEvent(out);
}

bool HeadlessTextInputField::hasFocus() const { return g_focused == this; }

void HeadlessTextInputField::dispose() {
  if (m_disposed) return;
  // Runs while the listeners are still registered and m_disposed is false, so a focused field
  // still reports FOCUS_OUT.
  detach();
  m_disposed = true;
  m_next = nullptr;
  removeAllEventListeners();
}

bool HeadlessTextInputField::sendKey(const char* type, std::uint32_t keyCode, std::uint32_t charCode) {
  KeyboardEvent e(type, keyCode, charCode);
  return dispatchEvent(e);
}

void HeadlessTextInputField::changed() {
  redraw();
  Event e(Event::CHANGE);
  dispatchEvent(e);
}

void HeadlessTextInputField::replaceSelection(const std::string& with) {
  // Both ends may equal the length, so the offsets must include the end of the text. Replacing 1
  // to 3 of "hello" with "a" gives "halo" and puts the caret at 2.
  auto off = utf8::offsets(m_text);
  int lo = std::min(m_anchor, m_active), hi = std::max(m_anchor, m_active);
  m_text = m_text.substr(0, static_cast<size_t>(off[static_cast<size_t>(lo)])) + with +
           m_text.substr(static_cast<size_t>(off[static_cast<size_t>(hi)]));
  m_anchor = m_active = lo + utf8::length(with);
}

void HeadlessTextInputField::typeCharacter(char32_t c) {
  if (m_disposed || !hasFocus()) return;
  auto keep = shared_from_this();
  // Lower-case letters share the key code of their capitals: 'a' (97) gives 65. Characters beyond
  // ASCII have key code 0 and are told apart by charCode alone.
  std::uint32_t keyCode = (c >= 'a' && c <= 'z') ? c - 32 : (c < 128 ? c : 0);
  bool typed = sendKey(KeyboardEvent::KEY_DOWN, keyCode, static_cast<std::uint32_t>(c));
  if (typed && m_options.editable && !m_disposed && c != '\n' && c != '\r') {
    // Selected characters are about to go, so they don't count. With a limit of 5 and a full
    // field, 2 selected give 5 - 2 + 1 = 4 and the character fits; with none selected, 6 is too
    // many and the text stays as it is.
    int selected = std::abs(m_active - m_anchor);
    if (m_options.maxChars == 0 || length() - selected + 1 <= m_options.maxChars) {
      std::string s;
      utf8::append(s, c);
      replaceSelection(s);
      changed();
    }
  }
  if (!m_disposed) sendKey(KeyboardEvent::KEY_UP, keyCode, static_cast<std::uint32_t>(c));
}

void HeadlessTextInputField::pressKey(std::uint32_t keyCode) {
  if (m_disposed || !hasFocus()) return;
  auto keep = shared_from_this();
  bool act = sendKey(KeyboardEvent::KEY_DOWN, keyCode, 0);
  if (act && !m_disposed) {
    // Read after key-down, because its listeners may have changed the selection.
    int lo = std::min(m_anchor, m_active), hi = std::max(m_anchor, m_active);
    switch (keyCode) {
      case Keyboard::BACKSPACE:
      case Keyboard::DELETE:
        if (!m_options.editable) break;
        if (lo == hi) {
          // With nothing selected, one end moves to select the neighbour, which is then removed
          // like any selection: from caret 3, BACKSPACE takes 2 to 3 and DELETE 3 to 4. At the
          // text's edge nothing happens and no CHANGE is sent.
          if (keyCode == Keyboard::BACKSPACE && lo > 0) m_anchor = lo - 1;
          else if (keyCode == Keyboard::DELETE && hi < length()) m_active = hi + 1;
          else break;
        }
        replaceSelection("");
        changed();
        break;
      // An existing selection collapses to its near end without a further step: 2 to 5 becomes 2
      // here and 5 for RIGHT.
      case Keyboard::LEFT: m_anchor = m_active = lo == hi ? std::max(0, lo - 1) : lo; break;
      case Keyboard::RIGHT: m_anchor = m_active = lo == hi ? std::min(length(), hi + 1) : hi; break;
      default: break;
    }
    redraw();
  }
  if (m_disposed) return;
  bool up = sendKey(KeyboardEvent::KEY_UP, keyCode, 0);
  if (up && keyCode == Keyboard::NEXT && m_next && !m_disposed) {
    // Called through a copy, because the handler may dispose this field, which empties m_next
    // while it is still running.
    auto handler = m_next;
    handler(*this);
  }
}

// --- ScriptedKeyboard

bool ScriptedKeyboard::type(const std::string& text) {
  if (!HeadlessTextInputField::focused()) return false;
  for (char32_t c : utf8::decode(utf8::sanitize(text))) {
    // Looked up for each character, since a listener may move the focus; the rest then goes into
    // the new field. If the focus is lost midway, the characters already typed stay.
    HeadlessTextInputField* f = HeadlessTextInputField::focused();
    if (!f) return false;
    f->typeCharacter(c);
  }
  return true;
}

bool ScriptedKeyboard::press(std::uint32_t keyCode) {
  HeadlessTextInputField* f = HeadlessTextInputField::focused();
  if (!f) return false;
  f->pressKey(keyCode);
  return true;
}

bool ScriptedKeyboard::pressReturn() {
  HeadlessTextInputField* f = HeadlessTextInputField::focused();
  if (!f) return false;
  // Only NEXT makes pressKey() call the next-focus handler; ENTER just sends its key events.
  f->pressKey(f->options().returnKeyLabel == ReturnKeyLabel::Next ? Keyboard::NEXT : Keyboard::ENTER);
  return true;
}

bool ScriptedKeyboard::select(int anchor, int active) {
  HeadlessTextInputField* f = HeadlessTextInputField::focused();
  if (!f) return false;
  f->selectRange(anchor, active);
  return true;
}

void ScriptedKeyboard::blur() {
  if (HeadlessTextInputField* f = HeadlessTextInputField::focused()) f->releaseFocus();
}

}  // namespace rt
