/*
 * Lets the learner type into a hidden native text field and draws the result itself with a text
 * field and a caret shape. m_text holds the current text: native changes are converted into it and
 * showText draws it, while setText goes the other way. An area whose id is SUBJECT_ID is a single
 * line cut to its width; any other sits in a scroller, follows the caret and moves the page slot
 * up for the soft keyboard. The frame handler does that following, but only while the area has the
 * focus. init creates the native field and the scroller, so it has to come before load, which
 * resets the state and puts the parts on display.
 */
#include "vela/engine/element/activity/VLTextInputArea.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Runtime.h"
#include "rt/display/Stage.h"
#include "rt/text/Graphemes.h"
#include "rt/text/SoftKeyboard.h"
#include "rt/text/Utf8.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/component/VLScroller.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/format/TextFormatMapping.h"

namespace vela {

namespace {
// Each number is paired with `this` to form a listener key. They have to differ, as the area
// listens to ENTER_FRAME twice: 5 on the text field for fitting, 6 on itself for a held button.
constexpr std::uint64_t kAdded = 1, kRemoved = 2, kPress = 3, kRelease = 4, kFrame = 5, kBtnFrame = 6,
                        kKbAsk = 7, kKbClose = 8, kChange = 9, kKey = 10, kFocusOut = 11, kScroll = 12, kBtn = 13;
constexpr double kMargin = 10;    // the caret's line keeps this far inside the view
constexpr double kTopGap = 80;    // the field's top below the top of the slot while the keyboard is up
constexpr double kDragPx = 5;     // a release this far from its press was a drag
const std::string kParagraph = "\xE2\x80\xA9";  // U+2029: a line break inside the one-line field

// All three kinds of line break become one mark: "a\r\nb", "a\rb" and "a\nb" give the same field
// text. The pair is taken together, or it would make an empty line.
std::string toField(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += kParagraph;
    } else if (text[i] == '\n') {
      out += kParagraph;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The mark is three bytes but one code point, just like the '\n' that replaces it, so selection
// indexes of the native field also fit the text made here.
std::string fromField(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, kParagraph.size(), kParagraph) == 0) {
      out += '\n';
      i += kParagraph.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Null when no runtime is current; the callers test for it.
rt::SoftKeyboard* keyboard() {
  rt::Runtime* r = rt::Runtime::currentOrNull();
  return r ? &rt::SoftKeyboard::of(*r) : nullptr;
}
}  // namespace

VLTextInputArea::VLTextInputArea() : m_field(rt::make<rt::TextField>()), m_caret(rt::make<rt::Shape>()) {
  m_field->setMouseEnabled(true);
  // A press on the caret has to reach the field beneath it.
  m_caret->setMouseEnabled(false);
}

VLTextInputArea::~VLTextInputArea() {
  if (m_native) m_native->dispose();
}

// --- set-up -------------------------------------------------------------------------------------

SetupResult VLTextInputArea::init(const pugi::xml_node& node, VLContainer* owner) {
  if (!m_scrollerInfo) m_scrollerInfo = std::make_unique<VLScrollerInfo>();
  SetupResult r = VLElement::init(node, owner);
  if (!r.ok()) return r;
  // Settled before the scroller and the native field are made, since both depend on it.
  m_single = id() == SUBJECT_ID;
  m_kbHeight.reset();
  m_editable = true;
  if (!m_single) {
    // A repeated init keeps the scroller it has; an area that has become single gives its scroller
    // back.
    if (!m_scroller) m_scroller = VLScroller::getInstance(*VLStyle::parseString("overflow-x:hidden;overflow-y:auto"), false, true);
  } else if (m_scroller) {
    VLScroller::returnInstance(m_scroller);
    m_scroller.reset();
  }
  // Made once and kept through later inits, along with its return key label and listeners, until
  // returnMe disposes of it.
  if (!m_native) {
    rt::TextInputOptions o;
    o.returnKeyLabel = m_single ? rt::ReturnKeyLabel::Done : rt::ReturnKeyLabel::Default;
    m_native = rt::TextInputField::create(o);
    m_native->setVisible(false);  // the learner sees the area's own drawing
    m_nativeConns += m_native->addEventListener(rt::Event::CHANGE, rt::ListenerKey{this, kChange}, [this](rt::Event&) { onNativeChange(); });
    m_nativeConns += m_native->addEventListener(rt::KeyboardEvent::KEY_DOWN, rt::ListenerKey{this, kKey}, [this](rt::Event& e) {
      onNativeKey(static_cast<rt::KeyboardEvent&>(e));
    });
    // However the focus is lost, the caret is hidden and the keyboard sent away here.
    m_nativeConns += m_native->addEventListener(rt::FocusEvent::FOCUS_OUT, rt::ListenerKey{this, kFocusOut}, [this](rt::Event&) {
      m_caret->setVisible(false);
      if (auto* k = keyboard()) k->dismiss();
    });
  }
  m_addedConn = addEventListener(rt::Event::ADDED_TO_STAGE, rt::ListenerKey{this, kAdded}, [this](rt::Event& e) {
    // An event whose target is a child doesn't count as the area's own arrival or departure.
    if (e.target() == this) onAdded();
  });
  m_removedConn = addEventListener(rt::Event::REMOVED_FROM_STAGE, rt::ListenerKey{this, kRemoved}, [this](rt::Event& e) {
    if (e.target() == this) onRemoved();
  });
  return r;
}

void VLTextInputArea::applySettings() {
  rt::TextFieldFormat f = toTextFieldFormat(style()->getTextFormat());
  m_field->setDefaultTextFormat(f);
  m_field->setAutoSize(rt::TextFieldAutoSize::None);
  m_field->setBackground(false);
  m_field->setBorder(false);
  m_field->setMultiline(!m_single);
  m_field->setWordWrap(!m_single);
  // Editing is on again after every load and initElement, whatever setEditable said before.
  m_editable = true;
  if (m_native) m_native->setEditable(true);
}

// The page slot; a page shown without one moves itself.
rt::DisplayObject* VLTextInputArea::slot() const {
  if (VLElement* b = ownerBody()) return b;
  return ownerPage();
}

void VLTextInputArea::setSlotY(double y) {
  if (rt::DisplayObject* s = slot()) s->setY(y);
}

bool VLTextInputArea::load() {
  if (!VLElement::load()) return false;
  setSlotY(0);
  m_kbHeight.reset();
  m_settle = 0;
  // No real selection or height is -1, so the next focused frame finds a difference and fits the
  // scroller.
  m_drawnSelStart = m_drawnSelEnd = -1;
  m_drawnTextH = -1;
  m_text.clear();
  if (m_native) m_native->setText("");
  applySettings();
  showText();
  // Buttons of an earlier load are let go before the owner is searched again, so none is listened
  // to twice.
  stopButtonScroll();
  releaseButtons();
  if (!m_single && m_scroller) {
    if (owner() && m_scrollerInfo) {
      for (auto [id, slotPtr] : {std::pair{m_scrollerInfo->scrUpBtnID(), &m_upBtn}, std::pair{m_scrollerInfo->scrDownBtnID(), &m_downBtn}}) {
        // Either button may be missing: an empty id, an unknown one or a child that is no VLButton
        // leaves its weak pointer empty, and the later code copes with that.
        if (id.empty()) continue;
        if (auto* b = dynamic_cast<VLButton*>(owner()->getChildByID(id, false))) {
          *slotPtr = std::static_pointer_cast<VLButton>(b->shared());
          m_btnConns += b->addEventListener(VLButton::CHANGED_STATE, rt::ListenerKey{this, kBtn}, [this, b](rt::Event&) { onButtonState(b); });
        }
      }
    }
    addNextBG(m_scroller);
    // Field and caret share one parent, so they scroll together and showText can place the caret
    // from the field's own position.
    m_scroller->contentBox()->addChild(m_field);
    m_scroller->contentBox()->addChild(m_caret);
    if (!m_upBtn.expired() || !m_downBtn.expired())
      m_scrollConn = m_scroller->addEventListener(VLScroller::CHANGED_SCROLL, rt::ListenerKey{this, kScroll}, [this](rt::Event&) { setButtons(); });
    m_frameConn = m_field->addEventListener(rt::Event::ENTER_FRAME, rt::ListenerKey{this, kFrame}, [this](rt::Event&) { onFrame(); });
  } else {
    addNextBG(m_field);
    addNextBG(m_caret);
    // Taken out and added again so that the caret is the last child and is drawn over the field.
    m_caret->removeFromParent();
    addChild(m_caret);
  }
  m_caret->setVisible(false);
  contentLoadComplete();
  return true;
}

// In a scroller the field gets only its width here; fitScroller then works out the height from the
// text. The buttons come last because they depend on the scroll range just set.
rt::Point VLTextInputArea::myResizeHandler(bool withChildren, double, double) {
  rt::Point r = VLElement::myResizeHandler(withChildren);
  rt::Rectangle c = geom()->contentRect();
  if (!m_single && m_scroller) {
    m_scroller->setPosition(c.x, c.y);
    m_scroller->resizeMe(c.width, c.height);
    m_field->setPosition(0, 0);
    m_field->setWidth(c.width);
  } else {
    m_field->setPosition(c.x, c.y);
    m_field->setWidth(c.width);
    m_field->setHeight(c.height);
  }
  fitScroller();
  setButtons();
  return r;
}

// --- stage --------------------------------------------------------------------------------------

void VLTextInputArea::onAdded() {
  rt::Stage* s = stage();
  if (!s) return;
  m_stageConns.clear();
  // Only the scrolling area reacts to the keyboard; a single line leaves the page where it is.
  if (!m_single)
    if (auto* k = keyboard()) {
      m_stageConns += k->addEventListener(rt::SoftKeyboardEvent::ACTIVATING, rt::ListenerKey{this, kKbAsk},
                                          [this](rt::Event& e) { onKeyboardActivating(e); });
      m_stageConns += k->addEventListener(rt::SoftKeyboardEvent::DEACTIVATE, rt::ListenerKey{this, kKbClose},
                                          [this](rt::Event&) { onKeyboardDeactivate(); });
    }
  m_pressConn = addEventListener(rt::MouseEvent::MOUSE_DOWN, rt::ListenerKey{this, kPress},
                                 [this](rt::Event& e) { onPress(static_cast<rt::MouseEvent&>(e)); });
  // Heard on the stage, because the finger may be lifted outside the area, and such a release can
  // end the typing.
  m_stageConns += s->addEventListener(rt::MouseEvent::MOUSE_UP, rt::ListenerKey{this, kRelease},
                                      [this](rt::Event& e) { onStageRelease(static_cast<rt::MouseEvent&>(e)); });
}

void VLTextInputArea::onRemoved() {
  m_stageConns.clear();
  m_pressConn.disconnect();
}

bool VLTextInputArea::hasFocus() const { return m_native && m_native->hasFocus(); }

void VLTextInputArea::placeNative() {
  rt::Stage* s = stage();
  if (!m_native || !s) return;
  rt::Point a = localToGlobal({0, 0});
  rt::Rectangle r = geom()->rect();
  // Both corners are converted, so the size follows any scale: a 200 by 50 area shown at double
  // size gets a 400 by 100 view port.
  rt::Point b = localToGlobal({r.width, r.height});
  m_native->setViewPort(rt::TextInputField::normalViewPort({a.x, a.y, b.x - a.x, b.y - a.y}));
}

// The native field must be on the stage, in place and up to date before it takes the focus, and
// showText must come after, as it draws the caret only for a focused field.
void VLTextInputArea::focusField() {
  rt::Stage* s = stage();
  if (!m_native || !s || !m_editable) return;
  if (!m_native->attached()) m_native->attach(s);
  placeNative();
  if (m_native->text() != toField(m_text)) m_native->setText(toField(m_text));
  m_native->assignFocus();
  s->setFocus(m_field);
  m_caret->setVisible(true);
  showText();
  // The field asks for the soft keyboard when it takes the focus.
  if (auto* k = keyboard()) k->request();
}

void VLTextInputArea::dropFocus() {
  if (m_native && m_native->hasFocus()) m_native->releaseFocus();
  // The stage's focus is cleared only if this field holds it; otherwise another field that has
  // just taken it would lose it.
  if (rt::Stage* s = stage(); s && s->focus() == m_field.get()) s->setFocus(nullptr);
  m_caret->setVisible(false);
}

void VLTextInputArea::onPress(rt::MouseEvent& e) {
  m_pressY = e.stageY;
  focusField();
}

void VLTextInputArea::onStageRelease(rt::MouseEvent& e) {
  // The press is forgotten with every release and put back only for a drag, which is how
  // onKeyboardActivating knows one. Pressed at 300 and released at 304 is a tap; released at 306
  // it is a drag.
  const std::optional<double> press = m_pressY;
  m_pressY.reset();
  rt::Stage* s = stage();
  if (!s || !hasFocus()) return;
  auto* target = dynamic_cast<rt::DisplayObject*>(e.target());
  const bool onField = target && (target == m_field.get() || target == this || contains(target));
  // Releasing over another text field or over the object in focus doesn't drop the focus here. A
  // release with no display object as target counts as outside.
  if (!onField && !dynamic_cast<rt::TextField*>(target) && target != s->focus()) {
    dropFocus();  // the keyboard closes
    return;
  }
  // A drag across the field: the keyboard opening that follows is cancelled.
  if (onField && press && std::abs(e.stageY - *press) > kDragPx) m_pressY = press;
}

// --- typing -------------------------------------------------------------------------------------

void VLTextInputArea::onNativeChange() {
  m_text = fromField(m_native->text());
  // The cut may shorten m_text and write it back to the native field, so it has to run before the
  // text is drawn.
  if (m_single) cutSingleLine();
  showText();
}

void VLTextInputArea::onNativeKey(rt::KeyboardEvent& e) {
  if (e.keyCode != rt::Keyboard::ENTER && e.keyCode != rt::Keyboard::NEXT) {
    (void)0;
    return;
  }
  e.preventDefault();
  if (m_single) {
    dropFocus();
    return;
  }
  // A line break at the caret, over the selection.
  const std::string t = m_native->text();
  int a = m_native->selectionAnchorIndex(), b = m_native->selectionActiveIndex();
  // A selection made backwards has its anchor behind its active end.
  if (a > b) std::swap(a, b);
  const int n = rt::utf8::length(t);
  a = std::clamp(a, 0, n);
  b = std::clamp(b, 0, n);
  // With "abcd" and a selection from 1 to 3, the result is "a", the mark and "d", and the caret
  // lands at 2, behind the mark.
  m_native->setText(rt::utf8::substr(t, 0, a) + kParagraph + rt::utf8::substr(t, b, n - b));
  m_native->selectRange(a + 1, a + 1);
  // Updated directly here, so the drawing doesn't depend on a CHANGE event for text set by code.
  m_text = fromField(m_native->text());
  showText();
}

// Cuts at grapheme boundaries, so a letter is never parted from its accents. Reaching the limit is
// already too wide: with prefix widths 40, 80 and 100 and a limit of 100, the first two clusters
// stay. If even the first is too wide, the result is empty.
std::string VLTextInputArea::cutToWidth(const std::string& text, double limit,
                                        const std::function<double(const std::string&)>& measure) {
  std::vector<int> cuts = rt::graphemes::boundaries(text);
  std::size_t k = cuts.size() - 1;  // the whole text
  // Whole clusters are dropped from the end while the last kept one reaches the limit.
  while (k > 0 && measure(rt::utf8::substr(text, 0, cuts[k])) >= limit) --k;
  return rt::utf8::substr(text, 0, cuts[k]);
}

void VLTextInputArea::cutSingleLine() {
  const double limit = m_field->fieldWidth() - CUT_GAP;
  auto measure = [this](const std::string& s) {
    if (s.empty()) return 0.0;
    rt::TextField probe;
    probe.setDefaultTextFormat(m_field->defaultTextFormat());
    probe.setAutoSize(rt::TextFieldAutoSize::None);
    // Wide enough that the text isn't limited by the real field's width; the right edge of the
    // last character is then the width of the whole text.
    probe.setWidth(1e6);
    probe.setHeight(m_field->fieldHeight());
    probe.setText(s);
    rt::Rectangle b = probe.getCharBoundaries(rt::utf8::length(s) - 1);
    return b.x + b.width;
  };
  std::string cut = cutToWidth(m_text, limit, measure);
  if (cut != m_text) {
    m_text = cut;
    // The native text is replaced as a whole, so the caret is set again, at the end of what was
    // kept.
    const int caret = rt::utf8::length(cut);
    m_native->setText(toField(cut));
    m_native->selectRange(caret, caret);
  }
}

void VLTextInputArea::showText() {
  if (m_field->text() != m_text) m_field->setText(m_text);
  // The caret: a thin line at the selection's active end.
  rt::Graphics& g = m_caret->graphics();
  g.clear();
  // The old caret has been wiped by now, so without the focus none remains.
  if (!m_native || !m_native->hasFocus()) return;
  const int at = m_native->selectionActiveIndex();
  const int n = rt::utf8::length(m_text);
  // These values serve empty text, or a character without a usable box: the caret stands at the
  // field's top left, one line high.
  double x = rt::TextField::GUTTER, y = rt::TextField::GUTTER, h = lineHeight();
  if (n > 0) {
    rt::Rectangle b = m_field->getCharBoundaries(std::min(at, n - 1));
    if (b.height > 0) {
      // Behind the last character there is no box to ask for, so its right edge is used: with 5
      // characters and the caret at 5, the box is that of index 4.
      x = at >= n ? b.x + b.width : b.x;
      y = b.y;
      h = b.height;
    }
  }
  g.beginFill(m_field->defaultTextFormat().color.value_or(0));
  g.drawRect(m_field->x() + x, m_field->y() + y, 1.5, h);
  g.endFill();
}

std::string VLTextInputArea::getInputText() const { return m_text; }

void VLTextInputArea::setText(const std::string& text) {
  m_text = text;
  if (m_native) {
    m_native->setText(toField(text));
    m_native->selectRange(0, 0);
  }
  if (m_single) cutSingleLine();
  showText();
  // Makes the next focused frame fit the scroller even if selection and height happen to match the
  // last ones.
  m_drawnSelStart = m_drawnSelEnd = -1;
  m_drawnTextH = -1;
}

void VLTextInputArea::setEditable(bool editable) {
  if (editable) {
    if (!m_editable) {
      m_editable = true;
      if (m_native) m_native->setEditable(true);
    }
    return;
  }
  if (!m_editable) return;
  // The focus goes while the area still counts as editable; closing up afterwards puts the slot
  // and the scroller back to their normal places.
  dropFocus();
  m_pressY.reset();
  m_editable = false;
  if (m_native) m_native->setEditable(false);
  onKeyboardDeactivate();  // as if the keyboard had closed
}

// --- scrolling ----------------------------------------------------------------------------------

double VLTextInputArea::lineHeight() const {
  // The first character's height stands for every line, which relies on one format for the whole
  // text. Without a usable box it is estimated from the font size: 20 gives 24.
  if (!m_text.empty()) {
    rt::Rectangle b = m_field->getCharBoundaries(0);
    if (b.height > 0) return b.height;
  }
  return m_field->defaultTextFormat().size.value_or(12) * 1.2;
}

int VLTextInputArea::caretLine() const {
  const int n = rt::utf8::length(m_text);
  const int lines = std::max(1, m_field->numLines());
  if (!m_native || n == 0) return 0;
  const int at = std::clamp(m_native->selectionActiveIndex(), 0, n);
  rt::Rectangle b = m_field->getCharBoundaries(std::min(at, n - 1));
  rt::Rectangle first = m_field->getCharBoundaries(0);
  const double h = lineHeight();
  if (b.height <= 0 || h <= 0) return lines - 1;
  int line = static_cast<int>(std::floor((b.y - first.y) / h + 0.5));
  // A caret after a final line break stands on the line below.
  if (at == n && m_text.back() == '\n') ++line;
  // The upper bound is one more than the last line's index, to leave room for a caret below a
  // final line break.
  return std::clamp(line, 0, lines);
}

// Sizes the field to its text, tells the scroller, and then corrects the position. Positions run
// downwards: y is maxY at the top of the text and falls to minY at its end, while scroll() takes
// the opposite sign.
void VLTextInputArea::fitScroller() {
  if (m_single || !m_scroller || !stage()) return;
  auto info = m_scroller->curInfo();
  const double view = info ? info->bndH : geom()->contentRect().height;
  // At least as tall as the view, so the field covers all of it and a short text can be pressed
  // below its last line.
  const double textH = std::max(m_field->textHeight() + 10, view);
  const double width = geom()->contentRect().width;
  m_field->setHeight(textH);
  m_scroller->resizedContentBnd(width, textH);
  if (textH <= view) {
    m_scroller->scroll(0, 0, false, true);
    return;
  }
  // Read again, because the new content size has changed the limits.
  info = m_scroller->curInfo();
  if (!info) return;
  double y = info->y;
  const double lower = info->minY, upper = info->maxY;
  // The caret is followed only while the keyboard counts as up; otherwise the position is merely
  // kept within the limits.
  if (m_kbHeight) {
    const double h = lineHeight();
    const int line = caretLine();
    const double top = y + h * line - kMargin, bottom = y + h * (line + 1) + kMargin;
    if (top < 0) y = -(h * line - kMargin);
    else if (bottom > view) y = view - h * (line + 1) - kMargin;
  }
  y = std::clamp(y, lower, upper);
  if (y != info->y) m_scroller->scroll(0, -y, true);
}

void VLTextInputArea::setButtons() {
  if (!m_scroller || (m_upBtn.expired() && m_downBtn.expired())) return;
  auto info = m_scroller->curInfo();
  // Also false when the scroller has no info, which keeps the comparisons below from reading a
  // null one.
  const bool can = info && info->isV;
  auto set = [](const std::weak_ptr<VLButton>& w, bool disabled) {
    if (auto b = w.lock(); b && b->disable() != disabled) b->setDisable(disabled);
  };
  set(m_upBtn, !can || info->y >= info->maxY);
  set(m_downBtn, !can || info->y <= info->minY);
}

void VLTextInputArea::onFrame() {
  if (!stage() || !m_editable || !hasFocus()) return;
  // The keyboard may still be growing, so its height is watched for a few frames. On a stage 1000
  // high, the adjustment comes once the height repeats and is over 380, or on the fourth frame
  // regardless. A count of 4 means it has been done for this opening.
  if (m_kbHeight && m_settle <= 3) {
    rt::SoftKeyboard* k = keyboard();
    const double now = k ? k->rect().height : 0;
    const double half = stage()->stageHeight() / 2.0;
    if ((*m_kbHeight == now && now > half - 120) || m_settle == 3) {
      m_settle = 4;
      keyboardAdjust();
    } else if (m_settle < 3) {
      ++m_settle;
      m_kbHeight = now;
    }
  }
  const int a = m_native->selectionAnchorIndex(), b = m_native->selectionActiveIndex();
  const double h = m_field->textHeight();
  // Fitting measures the text, so it runs only after the caret, the selection or the text height
  // has changed.
  if (a != m_drawnSelStart || b != m_drawnSelEnd || h != m_drawnTextH) {
    fitScroller();
    m_drawnSelStart = a;
    m_drawnSelEnd = b;
    m_drawnTextH = h;
  }
}

void VLTextInputArea::keyboardAdjust() {
  rt::Stage* s = stage();
  rt::SoftKeyboard* k = keyboard();
  if (!s || !k) return;
  rt::Rectangle kb = k->rect();
  // On a stage 1000 high, a keyboard given as 400 is taken as 570, with its top at 430.
  const double stageH = s->stageHeight();
  // A keyboard reported lower than it can be is taken as tall as a real one.
  if (kb.height < stageH / 2 + 70) kb = {kb.x, stageH - (stageH / 2 + 70), kb.width, stageH / 2 + 70};
  if (rt::DisplayObject* body = slot()) {
    const double inSlot = body->globalToLocal(localToGlobal({0, 0})).y;
    // The slot position that puts the area's top at kTopGap: with the area 500 down in the slot,
    // that is -420. The slot is only ever moved up here, so an area already high enough stays put.
    const double want = kTopGap - inSlot;
    if (want < body->y()) body->setY(want);
  }
  if (!m_scroller) return;
  const rt::Rectangle c = geom()->contentRect();
  // Measured after the slot has moved, since that changes how much of the area the keyboard hides.
  // A view of 400 with 50 hidden shrinks to 350; if nothing would be left, it keeps its size.
  const double kbTop = globalToLocal({0, kb.y}).y;
  const double covered = c.y + c.height - kbTop;
  if (covered > 0 && c.height - covered > 0) {
    m_scroller->resizeMe(c.width, c.height - covered);
    // onFrame compares right after this call, so the scroller is fitted to the smaller view in the
    // same frame.
    m_drawnSelStart = m_drawnSelEnd = -1;
    m_drawnTextH = -1;
  }
}

void VLTextInputArea::onKeyboardActivating(rt::Event& e) {
  if (m_pressY && hasFocus()) {
    // The opening follows a drag across the field.
    setSlotY(0);
    m_kbHeight.reset();
    m_pressY.reset();
    dropFocus();
    e.preventDefault();
    return;
  }
  // The keyboard is opening for something else or can't be used here, so the slot goes back to its
  // place.
  if (!m_scroller || !stage() || !m_editable || !hasFocus()) {
    setSlotY(0);
    return;
  }
  // Having a value at all marks the keyboard as up; the zero below starts the watch in onFrame.
  m_kbHeight = static_cast<rt::SoftKeyboardEvent&>(e).rect.height;
  m_settle = 0;
}

void VLTextInputArea::onKeyboardDeactivate() {
  // Asked before the reset below, which would hide that the keyboard had been up.
  const bool had = m_kbHeight.has_value();
  m_kbHeight.reset();
  setSlotY(0);
  if (m_single || !m_scroller) return;
  const rt::Rectangle c = geom()->contentRect();
  m_scroller->resizeMe(c.width, c.height);
  if (m_editable && hasFocus()) {
    // With the focus still here, the next frame does the fitting; without it onFrame does nothing,
    // so the other branch fits at once.
    m_drawnSelStart = m_drawnSelEnd = -1;
    m_drawnTextH = -1;
  } else if (had) {
    fitScroller();
    setButtons();
  }
}

// State 2 starts scrolling and remembers the button; states 0, 1 and 3 end it, but only from that
// same button, so a change in the other one doesn't interrupt it.
void VLTextInputArea::onButtonState(VLButton* b) {
  const std::uint32_t st = b->state();
  if (st == 2) {
    m_pressedBtn = b;
    if (!m_btnFrameConn)
      m_btnFrameConn = addEventListener(rt::Event::ENTER_FRAME, rt::ListenerKey{this, kBtnFrame}, [this](rt::Event&) { onButtonFrame(); });
  } else if (b == m_pressedBtn && (st == 0 || st == 1 || st == 3)) {
    stopButtonScroll();
  }
}

void VLTextInputArea::onButtonFrame() {
  auto up = m_upBtn.lock(), down = m_downBtn.lock();
  // m_pressedBtn is a plain pointer and is only compared, never followed: if the button is gone,
  // neither locked pointer matches and the scrolling stops.
  if (!m_scroller || !m_pressedBtn || (m_pressedBtn != up.get() && m_pressedBtn != down.get())) {
    stopButtonScroll();
    return;
  }
  auto info = m_scroller->curInfo();
  if (!info) return;
  const double offset = -info->y + (m_pressedBtn == up.get() ? -BUTTON_STEP : BUTTON_STEP);
  // In scroll() terms the range is turned round: minY -300 and maxY 0 allow offsets from 0 to 300,
  // so the last step ends exactly at the edge.
  m_scroller->scroll(0, std::clamp(offset, -info->maxY, -info->minY), true);
  setButtons();
}

void VLTextInputArea::stopButtonScroll() {
  m_pressedBtn = nullptr;
  m_btnFrameConn.disconnect();
}

void VLTextInputArea::releaseButtons() {
  // The area holds the buttons only weakly, so letting go means cutting the listeners and
  // forgetting the pointers.
  m_btnConns.clear();
  m_scrollConn.disconnect();
  m_upBtn.reset();
  m_downBtn.reset();
}

// --- life cycle ---------------------------------------------------------------------------------

void VLTextInputArea::initElement() {
  VLElement::initElement();
  setSlotY(0);
  m_kbHeight.reset();
  m_drawnSelStart = m_drawnSelEnd = -1;
  m_drawnTextH = -1;
  dropFocus();
  m_text.clear();
  if (m_native) m_native->setText("");
  applySettings();
  showText();
  if (m_scroller) m_scroller->scroll(0, 0, false, true);
}

// The fit needs the stage and does nothing without it.
void VLTextInputArea::resetComplete() {
  fitScroller();
  setButtons();
}

void VLTextInputArea::unload() {
  m_drawnSelStart = m_drawnSelEnd = -1;
  m_drawnTextH = -1;
  dropFocus();
  m_text.clear();
  if (m_native) m_native->setText("");
  showText();
  if (m_scroller) m_scroller->scroll(0, 0, false, true);
  // load connects this again; the stage listeners are left to onRemoved.
  m_frameConn.disconnect();
  VLElement::unload();
}

void VLTextInputArea::returnMe() {
  m_scrollConn.disconnect();
  if (m_scroller) {
    m_scroller->removeFromParent();
    VLScroller::returnInstance(m_scroller);
    m_scroller.reset();
  }
  stopButtonScroll();
  releaseButtons();
  // Done while the owner can still be asked for the slot, so the page isn't left shifted.
  setSlotY(0);
  m_kbHeight.reset();
  m_stageConns.clear();
  m_frameConn.disconnect();
  m_addedConn.disconnect();
  m_removedConn.disconnect();
  m_pressConn.disconnect();
  // Must come before the native listeners are cut, as the focus-out listener is what sends the
  // keyboard away.
  dropFocus();
  m_nativeConns.clear();
  if (m_native) {
    m_native->dispose();
    m_native.reset();
  }
  m_text.clear();
  m_field->setText("");
  // Field and caret were made in the constructor, so they are only emptied or detached here and
  // serve again after the next init.
  m_field->removeFromParent();
  m_caret->removeFromParent();
  VLPooled::returnMe();
}

}  // namespace vela
