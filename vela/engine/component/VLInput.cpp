/*
 * Runs a text field for answers in which a native input (m_tf_stg) takes the keys and a text flow
 * (m_flow) shows the result. Typed text goes through _textChanged, which trims and limits it,
 * writes corrections back to the native side and then updates the flow. setup supplies the
 * expected answer and style, and draw supplies the size and creates the area without which nothing
 * is composed. Hint and correct answer are separate flows laid out by the same _setController.
 * Page services are reached through m_page, which may be null.
 */
#include "vela/engine/component/VLInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "rt/core/Runtime.h"
#include "rt/device/Device.h"
#include "rt/display/Stage.h"
#include "rt/text/TextLine.h"
#include "rt/text/Utf8.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/component/VLBoxLook.h"
#include "vela/engine/component/VLPageAnswers.h"
#include "vela/engine/element/base/VLElement.h"
#include "vela/engine/format/TextFormatMapping.h"

namespace vela {

namespace {

// A colour value of the activity: 0..0xFFFFFF, else none.
std::optional<std::uint32_t> colourOf(const Json& v) {
  if (v.is_null()) return std::nullopt;
  // The default of -1 fails the range test below, so text that is not a number counts as no
  // colour.
  std::int32_t c = StrUtil::nteInt(v, -1);
  if (c < 0 || c > 0xFFFFFF) return std::nullopt;
  return static_cast<std::uint32_t>(c);
}

// Ideographic spaces are three bytes in UTF-8, so the two kinds of space are skipped in turns
// until neither follows. A text of nothing but spaces gives an empty string.
std::string trimLeft(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f')) ++i;
  // The ideographic space counts as white space too.
  while (s.compare(i, 3, "\xE3\x80\x80") == 0) {
    i += 3;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f')) ++i;
  }
  return s.substr(i);
}

// "#RRGGBB" for the style model.
std::string hex6(std::uint32_t c) {
  // Eight bytes hold the hash sign, six digits and the terminator. The mask keeps the number to
  // six digits.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFFu);
  return buf;
}

std::string join(const std::vector<std::string>& parts) {
  std::string s;
  for (std::size_t i = 0; i < parts.size(); ++i) s += (i ? " " : "") + parts[i];
  return s;
}

}  // namespace

VLInput::VLInput(IAnswerPage* page, bool answerBox)
    : isAutoCorrect(answerBox), m_page(page), m_answerBox(answerBox), m_style(std::make_shared<VLStyle>()),
      m_textBox(rt::make<rt::Sprite>()), m_flow(rt::makeElement<rt::TextFlow>()),
      m_tf_stg(rt::make<VLStageInput>(this)) {
  addChild(m_textBox);
  addChild(m_tf_stg);
  // Only an answer box whose activity sets "minimize" to "y" grows its blank, so other fields do
  // not listen for compositions at all.
  m_grows = answerBox && page && page->hasActivity() &&
            StrUtil::nteString(page->activityValue("minimize"), "") == "y";
  if (m_grows) m_conns += m_flow->addEventListener(rt::Event::UPDATE_COMPLETE, [this](rt::Event&) { onTypedComposed(); });
}

VLInput::~VLInput() = default;

std::shared_ptr<VLInput> VLInput::forPage(VLElement* page, bool answerBox, IAnswerFieldHost* host) {
  std::unique_ptr<IAnswerPage> link;
  // A page that answers for itself is used directly. Otherwise an adapter is made, and the field
  // takes ownership of it below, so that the raw m_page stays valid as long as the field does.
  IAnswerPage* answers = dynamic_cast<IAnswerPage*>(page);
  if (!answers && page) {
    link = std::make_unique<VLPageAnswers>(*page);
    answers = link.get();
  }
  auto field = rt::make<VLInput>(answers, answerBox);
  field->m_ownPage = std::move(link);
  field->m_host = host;
  return field;
}

// Gives a null value when there is no page or no activity, so callers can read any key and fall
// back to their defaults.
Json VLInput::value(const char* key) const {
  return m_page && m_page->hasActivity() ? m_page->activityValue(key) : Json();
}

bool VLInput::typing() const { return m_page && m_page->hasActivity() && m_page->activityType() == TYPE_TYPING; }

bool VLInput::vertical() const { return m_style->getStyle(VLStyle::ST_writingMode).value_or("") == "rl"; }

void VLInput::setup(const std::string& expected, const VLStylePtr& style,
                    const std::optional<std::vector<std::string>>& sentences, int repeatCnt) {
  m_correct = expected;
  m_style = style ? style : std::make_shared<VLStyle>();
  m_arrTY = sentences;
  m_repeatCnt = repeatCnt;
  const std::string whole = sentences ? join(*sentences) : expected;
  m_correct_max = m_page && m_page->hasActivity() ? m_page->toSAMaxChar(whole) : whole;
  m_ty_idx = 0;
  m_cnt = 0;
  m_tf_stg->setStyle(m_style, rt::utf8::length(m_correct_max));
  // The format is read from m_style, so it must be set after the new style is in place.
  m_flow->setFormat(_getFormat());
}

std::string VLInput::correct() const { return m_arrTY ? join(*m_arrTY) : m_correct; }

// Indent, padding and margins are zeroed because _setController alone places the text around the
// field's edges.
rt::TextFormat VLInput::_getFormat() const {
  rt::TextFormat f = toTextLayoutFormat(*m_style->getFormat());
  if (m_answerBox) f.textAlign = rt::TextAlign::Center;
  f.textIndent = 0;
  f.setPadding(0);
  f.setMargins(0);
  f.breakOpportunity = rt::BreakOpportunity::None;
  if (vertical()) {
    std::string lang;
    if (rt::Runtime* r = rt::Runtime::currentOrNull())
      if (auto* d = r->service<rt::Device>()) lang = d->language();
    f.locale = lang == "ja" ? "ja" : "zh";
    f.blockProgression = rt::BlockProgression::RL;
    f.verticalAlign = rt::VerticalAlign::Bottom;
  } else {
    f.locale = "en-US";
    f.blockProgression = rt::BlockProgression::TB;
  }
  return f;
}

void VLInput::fillFlow(const rt::TextFlowPtr& flow, const std::string& text, const rt::TextFormat& f) {
  flow->removeAllChildren();
  flow->setFormat(f);
  auto p = rt::makeElement<rt::ParagraphElement>();
  p->addChild(rt::makeElement<rt::SpanElement>(text));
  flow->addChild(p);
}

// Reads only the first span of the first paragraph. Paragraphs beyond the first are removed from
// the flow on the way, so this changes the flow although the method is const.
std::string VLInput::inputText() const {
  while (m_flow->numChildren() > 1) m_flow->removeChildAt(m_flow->numChildren() - 1);
  if (m_flow->numChildren() == 0) return "";
  auto* p = dynamic_cast<rt::FlowGroupElement*>(m_flow->getChildAt(0).get());
  if (!p || p->numChildren() == 0) return "";
  auto* s = dynamic_cast<rt::SpanElement*>(p->getChildAt(0).get());
  return s ? s->text() : "";
}

// --- drawing

void VLInput::drawLook() {
  double x = 0, y = 0, w = m_width, h = m_height;
  // An answer box gets 2 extra on both sides across the line direction: a height of 20 is drawn
  // from -2 to 22, and vertical writing widens instead.
  if (m_answerBox) {
    if (vertical()) { x -= 2; w += 4; }
    else { y -= 2; h += 4; }
  }
  const std::string boxType = m_style->getStyle(VLStyle::ST_zetoBoxType).value_or("");
  Json same = value("normal-focus-same");
  // Without this setting the style itself gives the look, and a focused field only swaps in the
  // page's line colour and thickness if that thickness is above 0.
  if (same.is_null()) {
    const int thick = m_page && m_page->hasActivity() ? m_page->lineThick() : 0;
    if (m_focused && thick > 0) {
      auto s = m_style->clone();
      s->setStyle(VLStyle::ST_color, hex6(static_cast<std::uint32_t>(m_page->lineColor())));
      s->setStyle(VLStyle::ST_borderWidth, std::to_string(thick));
      VLBoxLook::draw(graphics(), x, y, w, h, *s, boxType);
    } else {
      VLBoxLook::draw(graphics(), x, y, w, h, *m_style, boxType);
    }
    return;
  }
  // A true setting keeps the normal look while focused. m_page needs no check from here on,
  // because value returns something other than null only when there is a page.
  const bool focusedLook = m_focused && !StrUtil::nteBool(same, true);
  int thick;
  std::uint32_t colour;
  std::optional<std::uint32_t> fill;
  double alpha;
  auto alphaOf = [](const Json& v) {
    // The setting is a percentage, so 40 gives 0.4. Values outside 0 to 100 count as fully opaque.
    double a = StrUtil::nteFloat(v, 100);
    return (a < 0 || a > 100) ? 1.0 : a / 100;
  };
  if (focusedLook) {
    thick = m_page->lineThick();
    colour = static_cast<std::uint32_t>(m_page->lineColor()) & 0xFFFFFF;
    fill = colourOf(value("box-bg-color"));
    alpha = alphaOf(value("box-bg-alpha"));
  } else {
    thick = StrUtil::nteInt(value("line-thick-normal"), -1);
    // Only 1 to 5 is accepted. Anything else gives an answer box a line of 1 and other fields
    // none.
    if (thick < 1 || thick > 5) thick = m_answerBox ? 1 : 0;
    colour = colourOf(value("line-color-normal")).value_or(0x000000);
    fill = colourOf(value("box-bg-color-normal"));
    alpha = alphaOf(value("box-bg-alpha-normal"));
  }
  auto s = m_style->clone();
  s->setStyle(VLStyle::ST_color, hex6(colour));
  s->setStyle(VLStyle::ST_borderWidth, std::to_string(std::max(thick, 0)));
  if (fill) VLBoxLook::draw(graphics(), x, y, w, h, *s, boxType, *fill, alpha);
  else VLBoxLook::draw(graphics(), x, y, w, h, *s, boxType, 0xFFFFFF, 0);
}

// Lays a flow out over the field and is shared by typed text, hint and correct answer. The area is
// made on the first call and only resized later. The layer position is set anew each time, which
// viewCorrect relies on for its offsets.
void VLInput::_setController(const rt::TextFlowPtr& flow, const std::shared_ptr<rt::Sprite>& layer,
                             std::shared_ptr<rt::CompositionArea>& area) {
  double w = m_width, h = m_height, lx = 0, ly = 0;
  if (m_answerBox) {
    const double size = flow->computedFormat().fontSize.value_or(12);
    if (vertical()) { w += size > 20 ? 12 : 4; h += 8; ly = -4; }
    else { w += 8; h += size > 20 ? 12 : 4; lx = -4; }
  }
  if (!area) {
    area = std::make_shared<rt::CompositionArea>(layer, w, h);
    flow->setArea(area);
  } else {
    area->setCompositionSize(w, h);
  }
  layer->setPosition(lx, ly);
  flow->compose();
  // The native input follows the typed text only; laying out a hint or a correct answer must not
  // move it.
  if (layer == m_textBox) {
    m_tf_stg->setPosition(lx, ly);
    m_tf_stg->setSize(m_width, m_height);
  }
}

void VLInput::draw(double width, double height) {
  // A size of 0 or less keeps the last one, so a caller can redraw or change a single dimension.
  if (width > 0) m_width = width;
  if (height > 0) m_height = height;
  drawLook();
  // Even an empty field needs a paragraph with a span, so that there is a line for the caret to
  // stand on.
  if (m_flow->numChildren() == 0) fillFlow(m_flow, "", _getFormat());
  _setController(m_flow, m_textBox, m_area);
}

// --- typing

void VLInput::textChange(const std::string& text) {
  if (m_flow->numChildren() == 0) fillFlow(m_flow, "", _getFormat());
  auto* p = static_cast<rt::FlowGroupElement*>(m_flow->getChildAt(0).get());
  if (p->numChildren() == 0) p->addChild(rt::makeElement<rt::SpanElement>());
  // The existing span is kept and only its text replaced, so the flow's format, strike-through
  // included, survives typing.
  if (auto* s = dynamic_cast<rt::SpanElement*>(p->getChildAt(0).get())) s->setText(text);
  if (m_area) m_flow->compose();
}

void VLInput::inputAnswer(const std::string& text) {
  // Only the flow is filled here; the native input keeps its text. initText is the call that sets
  // both.
  rt::TextFormat f = m_flow->format();
  fillFlow(m_flow, text, f);
  if (m_area) m_flow->compose();
}

void VLInput::initText(const std::string& text) {
  m_tf_stg->initText(text);
  textChange(text);
}

void VLInput::_textChanged(const std::string& nativeText) {
  if (m_correct_max.empty()) {
    // Without an expected answer the field takes nothing.
    m_tf_stg->setNativeText("", 0);
    textChange("");
    return;
  }
  // When the page refuses input, the flow keeps showing the earlier text.
  if (m_page && !m_page->canUserInput()) return;
  VLStageInput::resetBlink();
  std::string text = trimLeft(nativeText);
  // Lengths count characters, not bytes. An expected answer of 5 characters with 2 extra allowed
  // gives a limit of 7.
  const int limit = rt::utf8::length(m_correct_max) + static_cast<int>(VLConfig::extraLenForSA);
  if (rt::utf8::length(text) > limit) text = rt::utf8::substr(text, 0, limit);
  // The native text is rewritten only if it was trimmed or cut, and the caret then goes back to
  // where it was or to the new end: 9 becomes 7 in a text of 7.
  if (text != nativeText) {
    const auto& field = m_tf_stg->nativeField();
    int anchor = field ? field->selectionAnchorIndex() : 0;
    const int len = rt::utf8::length(text);
    m_tf_stg->setNativeText(text, anchor > len ? len : anchor);
  }
  textChange(text);
  textChangeHandler();
}

void VLInput::textChangeHandler() {
  if (!m_page) return;
  // The hint shows while the field holds nothing but white space and goes with the first visible
  // character.
  if (m_page->isShowHint()) viewOrHideHint(StrUtil::trim(inputText()).empty());
  if (StrUtil::nteString(value("activity_result_view"), "") == "submit")
    m_page->setAnswerSA(m_page->userIsAll(), false, false);
}

int VLInput::indexInPage() const {
  if (!m_page) return -1;
  auto list = m_page->inputs_sa();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return -1;
}

// Handles the enter key. A field with a successor passes the focus on, in typing mode only once
// gotoNext reports all sentences done. The last field submits and gives up the focus, and takes it
// back if there is more to type. A field missing from the page's list does nothing.
void VLInput::_enterHandler() {
  const int i = indexInPage();
  if (i < 0) return;
  auto list = m_page->inputs_sa();
  std::weak_ptr<VLInput> self = std::static_pointer_cast<VLInput>(shared());
  if (i + 1 < static_cast<int>(list.size())) {
    bool r = true;
    if (typing()) {
      r = gotoNext(inputText());
      m_page->userInputs("", r, r, -1, false);
    } else {
      m_page->setAnswerSA(false, false, false);
    }
    if (r) {
      // The next field is held weakly, since it may be gone when the delayed call runs.
      std::weak_ptr<VLInput> next = list[i + 1];
      DelayPool::addDelay([next] { if (auto n = next.lock()) n->setFocus(true, true); }, 1);
    }
    return;
  }
  bool moreToType = false;
  if (typing()) {
    bool r = gotoNext(inputText());
    m_page->userInputs("", r, r, -1, true);
    moreToType = !r;
  } else {
    m_page->setAnswerSA(true, true, true);
  }
  if (rt::Stage* st = stage()) st->setFocus(m_tf_stg);
  if (auto& f = m_tf_stg->nativeField()) f->releaseFocus();
  DelayPool::addDelay([self, moreToType] {
    auto me = self.lock();
    if (!me) return;
    if (rt::Stage* st = me->stage()) st->setFocus(nullptr);
    me->setFocus(false, false);
    // The focus comes back in a second delayed call after it was dropped, because setFocus(true)
    // does nothing while m_focused is still set.
    if (moreToType)
      DelayPool::addDelay([self] { if (auto m = self.lock()) m->setFocus(true, true); }, 0);
  }, 0);
}

// Returns true only when the last sentence has been typed often enough, so false can also follow a
// correct entry. Two sentences with a repeat count of 2 need four correct entries, and the first
// three return false. Once finished it returns false until clear or setup resets m_ty_idx.
bool VLInput::gotoNext(const std::string& text) {
  if (!m_arrTY || m_arrTY->empty() || m_ty_idx >= static_cast<int>(m_arrTY->size()) || !m_page ||
      !m_page->hasActivity())
    return false;
  if (!m_page->isCorrectSA(text, (*m_arrTY)[m_ty_idx])) {
    m_page->startWrongSound();
    return false;
  }
  m_page->startCorrectSound();
  // m_cnt counts the correct entries before this one, so with a count of 2 the first gives 1 < 2
  // and asks again, and the second moves on.
  if (m_repeatCnt > 1 && m_cnt + 1 < m_repeatCnt) {
    ++m_cnt;
    m_tf_stg->clear();
    textChange("");
    return false;
  }
  m_cnt = 0;
  ++m_ty_idx;
  if (m_ty_idx >= static_cast<int>(m_arrTY->size())) return true;
  m_tf_stg->clear();
  textChange("");
  m_page->showNextSentence((*m_arrTY)[m_ty_idx]);
  return false;
}

void VLInput::_nativeFocusLost() {
  auto c = VLStageInput::cursor();
  // The caret is shared by all fields, so it is taken off only if it still sits in this one;
  // another field may already have it.
  if (c->parent() == m_tf_stg.get()) c->removeFromParent();
  setFocus(false, false);
  _textChanged(m_tf_stg->text());
}

// --- focus

void VLInput::setFocus(bool focus, bool exclusive) {
  // A request for the present state is ignored, and so is gaining focus off the stage.
  if (focus == m_focused || !m_textBox || !m_flow || !stage()) {
    if (!focus && m_focused && !stage()) {
      m_focused = false;  // off the stage a field cannot keep the focus
      m_tf_stg->setFocus(false);
    }
    return;
  }
  // The flag has to change before drawLook, which picks the focused or normal look from it.
  m_focused = focus;
  m_textBox->setCacheAsBitmap(focus);
  drawLook();
  if (focus) {
    if (exclusive && m_page) {
      // The others are called without exclusive and with false, so they do not loop back to this
      // field.
      for (auto& other : m_page->inputs_sa())
        if (other.get() != this) other->setFocus(false, false);
    }
    m_tf_stg->setFocus(true);
    if (m_answerBox && m_page) m_page->scrollIntoView(*this);
  } else {
    m_tf_stg->setFocus(false);
  }
}

// --- hint and correct answer

void VLInput::viewOrHideHint(bool show) {
  // An earlier hint is taken down in either case, so showing it again rebuilds it with the current
  // answer and format instead of adding a second one.
  if (m_textBox_hint) {
    m_textBox_hint->removeFromParent();
    if (m_flow_hint) m_flow_hint->removeAllChildren();
  }
  if (!show) return;
  if (!m_textBox_hint) m_textBox_hint = rt::make<rt::Sprite>();
  if (!m_flow_hint) m_flow_hint = rt::makeElement<rt::TextFlow>();
  // Taking the typed layer's own index puts the hint directly behind the typed text.
  addChildAt(m_textBox_hint, std::max(0, getChildIndex(m_textBox.get())));
  rt::TextFormat f = _getFormat();
  f.textAlpha = 0.2;
  fillFlow(m_flow_hint, m_correct, f);
  _setController(m_flow_hint, m_textBox_hint, m_area_hint);
}

void VLInput::viewCorrect() {
  viewOrHideHint(false);
  if (m_textBox_c) {
    m_textBox_c->removeFromParent();
    if (m_flow_c) m_flow_c->removeAllChildren();
  }
  // Nothing is shown without an expected answer or a page, or when the typed text is already
  // correct.
  if (m_correct.empty() || !m_page || m_page->isCorrectSA(inputText(), m_correct)) return;
  // The colour is read once and kept, so later changes of the setting do not reach this field.
  if (!m_correctColor) m_correctColor = colourOf(value("correct-color")).value_or(CORRECT_COLOR);
  if (!m_textBox_c) m_textBox_c = rt::make<rt::Sprite>();
  if (!m_flow_c) m_flow_c = rt::makeElement<rt::TextFlow>();
  addChild(m_textBox_c);
  rt::TextFormat f = _getFormat();
  f.color = *m_correctColor;
  fillFlow(m_flow_c, m_correct, f);
  _setController(m_flow_c, m_textBox_c, m_area_c);
  const std::string where = StrUtil::nteString(value("correct-position"), "");
  // Offsets start from the position _setController has just set. With a height of 30 and y 0 the
  // answer goes to 34 for "bottom", and to -30 when no known place is named.
  if (where == "bottom") m_textBox_c->setY(m_textBox_c->y() + m_height + 4);
  else if (where == "left") m_textBox_c->setX(m_textBox_c->x() - m_width);
  else if (where == "right") m_textBox_c->setX(m_textBox_c->x() + m_width);
  else m_textBox_c->setY(m_textBox_c->y() - m_height);
  // The typed text is struck through.
  rt::TextFormat typed = m_flow->format();
  typed.lineThrough = true;
  m_flow->setFormat(typed);
  if (m_area) m_flow->compose();
}

// After each composition of the typed text: a text that no longer fits the blank (more than
// one line, wider than the field or than the blank was) becomes the blank's text.
void VLInput::onTypedComposed() {
  if (!m_grows || !m_page || !m_area || m_width <= 0) return;
  const double w = m_area->contentBounds().width;
  // The comparison with the blank's first width lets it shrink again. If it was 80 and has grown
  // to 95, a text of 90 fits the field but is still above 80, so the blank follows.
  if (!(m_flow->numLines() > 1 || w > m_width || (m_width_sa >= 0 && w > m_width_sa))) return;
  // A negative m_width_sa means the blank has not grown. The first growth saves its width and text
  // for restoreGrowth, and later ones must not overwrite them.
  if (m_width_sa < 0) {
    m_width_sa = m_width;
    m_sa_org = m_page->blankText(*this);
  }
  const std::string text = inputText();
  if (m_sa_last && *m_sa_last == text) return;  // the blank holds it already
  // The text is recorded before the page is told, so a composition set off by that call with the
  // same text stops at the check above.
  m_sa_last = text;
  m_page->setBlankText(*this, text);
}

void VLInput::restoreGrowth() {
  if (m_width_sa < 0) return;
  m_width = m_width_sa;
  // The saved text is copied and the growth state reset before the page is called, so any
  // composition during the call finds a field that has not grown.
  const std::string org = m_sa_org.value_or("");
  m_width_sa = -1;
  m_sa_org.reset();
  m_sa_last.reset();
  if (m_page) m_page->setBlankText(*this, org);
}

void VLInput::clear() {
  m_ty_idx = 0;
  m_cnt = 0;
  // The blank gets its first width and text back before the typed text is emptied and the flow
  // composed again.
  restoreGrowth();
  m_tf_stg->clear();
  textChange("");
  rt::TextFormat typed = m_flow->format();
  // Takes back the strike-through set by viewCorrect, which textChange would leave in place.
  typed.lineThrough = false;
  m_flow->setFormat(typed);
  if (m_area) m_flow->compose();
  if (m_textBox_c) {
    m_textBox_c->removeFromParent();
    if (m_flow_c) m_flow_c->removeAllChildren();
  }
  viewOrHideHint(false);
}

// Detaches the flows from their areas and forgets the growth without putting the blank's text
// back, unlike clear. With m_area gone, text changes are stored but not composed until draw makes
// a new area.
void VLInput::unload() {
  m_tf_stg->unload();
  for (auto* f : {&m_flow, &m_flow_hint, &m_flow_c})
    if (*f) {
      (*f)->removeAllChildren();
      (*f)->removeArea();
    }
  m_area.reset();
  m_area_hint.reset();
  m_area_c.reset();
  for (auto* l : {&m_textBox_hint, &m_textBox_c})
    if (*l) (*l)->removeFromParent();
  m_focused = false;
  m_ty_idx = 0;
  m_cnt = 0;
  m_width_sa = -1;
  m_sa_org.reset();
  m_sa_last.reset();
  graphics().clear();
}

// --- caret

int VLInput::getCarrotIdx(double stageX, double stageY) const {
  if (!m_flow || m_flow->numLines() == 0) return -1;
  auto line = m_flow->getLineAt(0);
  if (!line) return -1;
  const int n = line->atomCount();
  if (n <= 1) return 0;
  rt::Point p = line->globalToLocal({stageX, stageY});
  const bool v = line->vertical();
  const double at = v ? p.y : p.x;
  for (int i = 0; i < n; ++i) {
    rt::Rectangle b = line->getAtomBounds(i);
    const double start = v ? b.y : b.x, size = v ? b.height : b.width;
    if (at < start) return i;
    // The nearer edge of the glyph wins: on a first glyph from 0 to 10, a point at 4 gives 0 and
    // one at 6 gives 1. A point past the last glyph gives the atom count.
    if (at <= start + size) return at < start + size / 2 ? i : i + 1;
  }
  return n;
}

// Draws the caret as a bar across the line, upright for horizontal text and lying for vertical
// text. The shape is cleared first, so every early return leaves no caret behind.
void VLInput::drawCursor(rt::Shape& caret, int index) const {
  auto& g = caret.graphics();
  g.clear();
  if (!m_flow || m_flow->numLines() == 0) return;
  auto line = m_flow->findLineAtPosition(index);
  if (!line) return;
  // Bounds are measured in the space of the caret's parent, so the caret must be attached before
  // this is called for them to fit its coordinates.
  const rt::DisplayObject* space = caret.parent();
  rt::Rectangle lb = line->boundsIn(space);
  caret.setBlendMode(rt::BlendMode::Invert);
  if (line->atomCount() == 0) {  // an empty text: at the line's start
    g.lineStyle(2, 0xFFFFFF, 1, false, rt::LineScaleMode::None, rt::CapsStyle::None);
    g.moveTo(lb.x, lb.y);
    if (line->vertical()) g.lineTo(lb.x + lb.width, lb.y);
    else g.lineTo(lb.x, lb.y + lb.height);
    return;
  }
  int atom = line->getAtomIndexAtCharIndex(index - line->paragraphStart());
  bool after = false;
  if (atom < 0) {
    // At the end of the text: the trailing edge of the last glyph.
    if (index != line->absoluteStart() + line->atomCount()) return;
    // In a line of three atoms starting at 0, index 3 has no atom, so the caret goes to the far
    // edge of atom 2.
    atom = line->atomCount() - 1;
    after = true;
  }
  rt::Rectangle b = line->getAtomBoundsIn(atom, space);
  g.lineStyle(2, 0xFFFFFF, 1, false, rt::LineScaleMode::None, rt::CapsStyle::None);
  if (line->vertical()) {
    const double y0 = after ? b.y + b.height : b.y;
    g.moveTo(lb.x, y0);
    g.lineTo(lb.x + b.width, y0);
  } else {
    const double x0 = after ? b.x + b.width : b.x;
    g.moveTo(x0, lb.y);
    g.lineTo(x0, lb.y + b.height);
  }
}

}  // namespace vela
