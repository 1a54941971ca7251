/*
 * The native field takes the typing, and its key and change events push the whole text into the
 * owning m_input, which does the drawing. setFocus attaches the native field at this sprite's
 * global rectangle and asks for native focus; the resulting focus-in event starts a frame listener
 * that keeps the caret blinking. That listener ends by itself once the owner loses focus, the
 * stage or the native field. Caret shape and blink counter are static, so they belong to whichever
 * field last added the caret. After unload the native field is null and the text methods do
 * nothing.
 */
#include "vela/engine/component/VLStageInput.h"

#include <cmath>

#include "rt/core/Event.h"
#include "rt/display/Stage.h"
#include "rt/text/Utf8.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/component/VLInput.h"

namespace vela {

const std::shared_ptr<rt::Shape>& VLStageInput::cursor() {
  // Kept for the whole run: every field draws the one caret.
  static auto* c = new std::shared_ptr<rt::Shape>(rt::make<rt::Shape>());
  return *c;
}

VLStageInput::VLStageInput(VLInput* input) : m_input(input) { makeField(); }

// After unload m_stageTxt is null, so the native field is not disposed a second time here.
VLStageInput::~VLStageInput() {
  listenFrames(false);
  listenStage(false);
  if (m_stageTxt) m_stageTxt->dispose();
}

void VLStageInput::makeField() {
  rt::TextInputOptions o;
  o.autoCorrect = false;
  o.autoCapitalize = rt::AutoCapitalize::None;
  o.displayAsPassword = false;
  o.editable = true;
  o.returnKeyLabel = rt::ReturnKeyLabel::Next;
  o.locale = "ko";
  m_stageTxt = rt::TextInputField::create(o);
  m_stageTxt->setVisible(false);  // the learner sees the field's own drawing
  m_conns += m_stageTxt->addEventListener(rt::KeyboardEvent::KEY_DOWN, this, &VLStageInput::onKeyDown);
  m_conns += m_stageTxt->addEventListener(rt::KeyboardEvent::KEY_UP, this, &VLStageInput::onKeyUp);
  m_conns += m_stageTxt->addEventListener(rt::Event::CHANGE, this, &VLStageInput::onChange);
  m_conns += m_stageTxt->addEventListener(rt::FocusEvent::FOCUS_IN, this, &VLStageInput::onFocusIn);
  m_conns += m_stageTxt->addEventListener(rt::FocusEvent::FOCUS_OUT, this, &VLStageInput::onFocusOut);
  // The engine moves the focus itself after Enter and Next.
  m_stageTxt->setNextFocusHandler([](rt::TextInputField&) {});
}

void VLStageInput::setStyle(const VLStylePtr&, int length) {
  if (m_stageTxt) m_stageTxt->setMaxChars(length + static_cast<int>(VLConfig::extraLenForSA));
}

// The rectangle is filled with alpha 0: it shows nothing but gives the sprite an area that taps
// can hit. The stored size is what setFocus later turns into the native viewport.
void VLStageInput::setSize(double width, double height) {
  m_w = width;
  m_h = height;
  auto& g = graphics();
  g.clear();
  g.beginFill(0xFFFFFF, 0);
  g.drawRect(0, 0, width, height);
  g.endFill();
}

void VLStageInput::setFocus(bool focus) {
  if (!m_stageTxt) return;
  IAnswerPage* page = m_input->page();
  // A page that refuses input turns a request for focus into a removal of focus.
  if (focus && page && !page->canUserInput()) focus = false;
  if (!focus) {
    m_stageTxt->detach();
    removeCaret();
    listenFrames(false);
    return;
  }
  rt::Stage* st = stage();
  if (!st) return;
  if (!m_stageTxt->attached()) m_stageTxt->attach(st);
  // Both corners are mapped to global space, so the viewport follows the scale of the parents: at
  // scale 2 a field of 100 by 20 gives 200 by 40.
  rt::Point a = localToGlobal({0, 0}), b = localToGlobal({m_w, m_h});
  m_stageTxt->setViewPort(rt::TextInputField::normalViewPort({a.x, a.y, b.x - a.x, b.y - a.y}));
  m_stageTxt->assignFocus();
}

void VLStageInput::clear() {
  if (m_stageTxt) m_stageTxt->setText("");
}

void VLStageInput::initText(const std::string& text) {
  if (m_stageTxt) m_stageTxt->setText(text);
}

void VLStageInput::setNativeText(const std::string& text, int caret) {
  if (!m_stageTxt) return;
  // The text goes in before the caret because the caret index counts in the new text.
  m_stageTxt->setText(text);
  m_stageTxt->selectRange(caret, caret);
}

void VLStageInput::unload() {
  removeCaret();
  graphics().clear();
  listenFrames(false);
  listenStage(false);
  if (m_stageTxt) {
    m_stageTxt->setText("");
    m_stageTxt->removeEventListener(rt::KeyboardEvent::KEY_DOWN, this, &VLStageInput::onKeyDown);
    m_stageTxt->removeEventListener(rt::KeyboardEvent::KEY_UP, this, &VLStageInput::onKeyUp);
    m_stageTxt->removeEventListener(rt::Event::CHANGE, this, &VLStageInput::onChange);
    m_stageTxt->removeEventListener(rt::FocusEvent::FOCUS_IN, this, &VLStageInput::onFocusIn);
    m_stageTxt->removeEventListener(rt::FocusEvent::FOCUS_OUT, this, &VLStageInput::onFocusOut);
    // The listeners are already gone, so an event raised by detaching cannot reach m_input.
    m_stageTxt->detach();
    m_stageTxt->dispose();
    m_stageTxt.reset();
  }
}

void VLStageInput::onStageChanged(rt::Stage* st) {
  if (st) {
    listenStage(true);
    return;
  }
  // Off the stage: no taps, no focus.
  listenStage(false);
  // A focused owner is told through its own setFocus so that its state changes too; otherwise
  // dropping the native focus and the caret is enough.
  if (m_input->focused()) m_input->setFocus(false, false);
  else setFocus(false);
}

void VLStageInput::listenStage(bool on) {
  if (on == m_stageListening) return;
  if (on) {
    rt::Stage* st = stage();
    // Returning without setting the flag lets a later call try again once there is a stage.
    if (!st) return;
    // Remembered because stage() may already be null when the listener has to be removed.
    m_stage = st->shared_from_this();
    m_conns += st->addEventListener(rt::MouseEvent::MOUSE_UP, this, &VLStageInput::onStageUp);
  } else if (auto s = m_stage.lock()) {
    s->removeEventListener(rt::MouseEvent::MOUSE_UP, this, &VLStageInput::onStageUp);
  }
  m_stageListening = on;
}

void VLStageInput::listenFrames(bool on) {
  if (on == m_frames) return;
  m_frames = on;
  if (on) m_conns += addEventListener(rt::Event::ENTER_FRAME, this, &VLStageInput::onFrame);
  else removeEventListener(rt::Event::ENTER_FRAME, this, &VLStageInput::onFrame);
}

void VLStageInput::removeCaret() {
  auto& c = cursor();
  // Another field may have taken the shared caret with addChild; then it is left alone.
  if (c->parent() == this) {
    c->graphics().clear();
    c->removeFromParent();
  }
}

// Key down, change and key up can report the same text for one keystroke, so _textChanged has to
// accept repeats.
void VLStageInput::onKeyDown(rt::Event&) { m_input->_textChanged(text()); }

void VLStageInput::onKeyUp(rt::Event& e) {
  auto& k = static_cast<rt::KeyboardEvent&>(e);
  if (k.keyCode == rt::Keyboard::ENTER || k.keyCode == rt::Keyboard::NEXT) m_input->_enterHandler();
  else m_input->_textChanged(text());
}

void VLStageInput::onChange(rt::Event&) { m_input->_textChanged(text()); }

void VLStageInput::onFocusIn(rt::Event&) {
  resetBlink();
  listenFrames(true);
}

void VLStageInput::onFocusOut(rt::Event&) {
  // When the owner gave up the focus itself there is no loss to report.
  if (m_input->focused()) m_input->_nativeFocusLost();
}

void VLStageInput::onStageUp(rt::Event& e) {
  IAnswerPage* page = m_input->page();
  if (page && !page->canUserInput()) return;
  // The listener sits on the stage and hears releases over other objects as well.
  if (e.target() != this) return;
  auto& m = static_cast<rt::MouseEvent&>(e);
  const int len = rt::utf8::length(text());
  int idx = m_input->getCarrotIdx(m.stageX, m.stageY);
  // An index outside the text puts the caret at the end: with 5 characters, both -1 and 9 become
  // 5.
  if (idx < 0 || idx > len) idx = len;
  if (m_stageTxt) m_stageTxt->selectRange(idx, idx);
  resetBlink();
  if (!m_input->focused()) m_input->setFocus(true, true);
}

void VLStageInput::onFrame(rt::Event&) {
  if (!m_input->focused() || !stage() || !m_stageTxt) {
    removeCaret();
    listenFrames(false);
    return;
  }
  const int active = m_stageTxt->selectionActiveIndex();
  // A selected range is collapsed to its active end, since the caret can show just one position.
  if (m_stageTxt->selectionAnchorIndex() != active) m_stageTxt->selectRange(active, active);
  auto& c = cursor();
  if (c->parent() != this) addChild(c);
  const unsigned f = static_cast<unsigned>(std::lround(stage()->frameRate()));
  // At 60 frames per second the count runs from 0 to 60 and the caret shows below 30, which makes
  // about one blink a second. resetBlink sets it to 0, so the caret is visible right after a tap
  // or a focus.
  if (++ms_cursorCnt > f) ms_cursorCnt = 0;
  const bool visible = ms_cursorCnt < f / 2.0;
  c->setVisible(visible);
  if (visible) m_input->drawCursor(*c, active);
}

}  // namespace vela
