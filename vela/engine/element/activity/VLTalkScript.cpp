/*
 * Lays out one line of a dialogue and reports its height to the box that stacks the lines. Data
 * runs from group2obj through getInstance and setup to load, which builds the text flows; a
 * finished composition then leads to layoutRow and, with a hint row, to drawHintBox. Heights are
 * set to 0 when a layout starts and filled in when it ends, so a zero height marks a line still in
 * progress. Composition may complete by event or need no work at all, so callers of compose() run
 * the layout themselves when it returns false. Focus, translation view and recognised text
 * re-enter the same path.
 */
#include "vela/engine/element/activity/VLTalkScript.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Event.h"
#include "rt/core/Timer.h"
#include "rt/text/CompositionArea.h"
#include "rt/text/FlowElement.h"
#include "rt/text/TextFlow.h"
#include "rt/text/TextFormat.h"
#include "rt/text/Utf8.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/format/TextFormatMapping.h"
#include "vela/engine/activity/VLActivityGroup.h"
#include "vela/engine/element/activity/VLTalkConfig.h"

namespace vela {

// Null until the first getInstance. As a raw pointer it is not destroyed at program exit, so no
// destructor of a pooled line runs then on its account.
std::vector<std::shared_ptr<VLTalkScript>>* VLTalkScript::s_pool = nullptr;

// The two formats a text needs: flow for the whole text, activity for the spans that were written
// in braces.
struct VLTalkScript::Formats {
  rt::TextFormat flow, activity;
};

namespace {
// A margin as a whole non-negative number.
double wholeMargin(double v) { return std::isfinite(v) && v > 0 ? std::floor(v) : 0; }
// A missing bitmap measures 0, so the layout sums work without a separate case for absent icons.
double widthOf(const rt::BitmapDataPtr& b) { return b ? b->width() : 0; }
double heightOf(const rt::BitmapDataPtr& b) { return b ? b->height() : 0; }

// Null entries are skipped and the first match wins; further data of the same type in the group is
// ignored.
std::shared_ptr<VLActivityData> firstOfType(const VLActivityGroup& g, const char* type) {
  for (const auto& d : g.datas())
    if (d && d->type() == type) return d;
  return nullptr;
}

// No current language, no entry for it and a null entry all give an empty string, so callers need
// just one test.
std::string translationFor(const Json& langs) {
  if (!langs.is_object() || !VLConfig::currentLang) return {};
  auto it = langs.find(VLConfig::currentLang->code());
  return it == langs.end() || it->is_null() ? std::string() : StrUtil::textForm(*it);
}

rt::TextFormat talkFormatOf(const std::shared_ptr<VLStyle>& style, bool withMargins) {
  if (!style) return {};
  const auto f = style->getFormat(withMargins);
  return f ? toTextLayoutFormat(*f) : rt::TextFormat();
}

// Lower case of the ASCII letters; other characters as they are.
std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Plain comparisons, because std::isspace is undefined for the negative values that UTF-8 bytes
// can have as char.
bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Empty pieces are kept: "a", two separators and "b" give "a", "", "b", and an empty string gives
// one empty piece. The result is therefore never empty.
std::vector<std::string> splitAt(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t next = s.find(sep, at);
    out.push_back(s.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) return out;
    at = next + 1;
  }
}

// Letters and digits of any script only, lower-cased: what is left to compare of a sentence once
// punctuation, symbols and spaces are gone.
std::string lettersAndDigits(const std::string& s) {
  std::string out;
  // Sanitised first, so that decode gets well-formed input. Case is folded for A to Z alone; an
  // accented capital still differs from its small letter.
  for (char32_t c : rt::utf8::decode(rt::utf8::sanitize(s)))
    if (rt::utf8::isLetterOrDigit(c)) rt::utf8::append(out, c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c);
  return out;
}

std::string textOf(const Json& record, const char* key) {
  return record.is_object() && record.contains(key) && !record[key].is_null() ? StrUtil::textForm(record[key])
                                                                              : std::string();
}
}  // namespace

VLTalkScript::VLTalkScript()
    : m_ballonSpr(rt::make<rt::Shape>()),
      m_flow(rt::makeElement<rt::TextFlow>()),
      m_textSpr(rt::make<rt::Sprite>()),
      m_icon(rt::make<rt::Bitmap>()),
      m_sprMY(rt::make<rt::Sprite>()),
      m_iconMY(rt::make<rt::Bitmap>()) {
  m_controller = std::make_shared<rt::CompositionArea>(m_textSpr, rt::CompositionArea::UNLIMITED,
                                                       rt::CompositionArea::UNLIMITED);
  m_flow->setArea(m_controller);
  // The m_hasText test matters because clearContents composes the emptied flow too, and that
  // completion must not lay out a row or notify the box.
  m_composed = m_flow->addEventListener(rt::Event::UPDATE_COMPLETE, [this](rt::Event&) {
    if (m_hasText) layoutRow();
  });
  m_icon->setSmoothing(true);
  m_iconMY->setSmoothing(true);
  m_sprMY->addChild(m_iconMY);
  m_sprMY->setButtonMode(true);
  // Bottom to top: own surface (the hint box is drawn on it), balloon, text, role icon, learner
  // icon, then the hint icon and the hint text.
  addChild(m_ballonSpr);
  addChild(m_textSpr);
  addChild(m_icon);
  addChild(m_sprMY);
  // The setting is read here once. Elsewhere a non-null m_flow_hint is what tells that the line
  // has a hint row, whatever the setting says by then.
  if (VLConfig::talkUseMoreInfo) {
    m_flow_hint = rt::makeElement<rt::TextFlow>();
    m_textSpr_hint = rt::make<rt::Sprite>();
    m_icon_hint = rt::make<rt::Bitmap>();
    m_controller_hint = std::make_shared<rt::CompositionArea>(m_textSpr_hint, rt::CompositionArea::UNLIMITED,
                                                              rt::CompositionArea::UNLIMITED);
    m_flow_hint->setArea(m_controller_hint);
    m_hintComposed = m_flow_hint->addEventListener(rt::Event::UPDATE_COMPLETE, [this](rt::Event&) {
      if (m_hasHintText) hintComposed();
    });
    m_icon_hint->setSmoothing(true);
    // Transparent until drawHintBox has placed it, so the text is not seen at a stale position.
    m_textSpr_hint->setAlpha(0);
    addChild(m_icon_hint);
    addChild(m_textSpr_hint);
  }
  m_tap = addEventListener(rt::MouseEvent::MOUSE_DOWN, [this](rt::Event& e) { onTap(e); });
}

VLTalkScript::~VLTalkScript() {
  stopAllSound();
  // The areas draw into this line's sprites, so the flows let go of them before the members are
  // destroyed.
  m_flow->removeArea();
  if (m_flow_hint) m_flow_hint->removeArea();
}

// Needs a text and an audio entry, and a text of the form "A: words" or "B: words". " B : Hi"
// gives speaker "B" and script "Hi"; a small "b", a missing colon or an empty script gives no
// record.
std::optional<Json> VLTalkScript::group2obj(const VLActivityGroup& group) {
  auto text = firstOfType(group, VLActivityData::TYPE_TEXT);
  auto audio = firstOfType(group, VLActivityData::TYPE_AUDIO);
  if (!text || !audio) return std::nullopt;
  const Json& src = text->orgSrc();
  const std::string line = src.is_null() ? std::string() : StrUtil::textForm(src);
  // The first colon separates the speaker, so later ones stay in the script: "A: Note: wait" gives
  // "Note: wait".
  const auto colon = line.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string speaker = StrUtil::trim(std::string_view(line).substr(0, colon));
  if (speaker != "A" && speaker != "B") return std::nullopt;
  const std::string script = StrUtil::trim(std::string_view(line).substr(colon + 1));
  if (script.empty()) return std::nullopt;
  Json hint = Json::object();
  // The translation may be an object or a string holding JSON. Anything that does not come out as
  // an object leaves the hint an empty object, and the line is still usable.
  if (auto tr = firstOfType(group, VLActivityData::TYPE_TRANSLATION)) {
    const Json& h = tr->orgSrc();
    if (h.is_object()) {
      hint = h;
    } else if (h.is_string() && !h.get<std::string>().empty()) {
      Json parsed = StrUtil::parseJson(h.get<std::string>());
      if (parsed.is_object()) hint = std::move(parsed);
    }
  }
  const Json& mp3 = audio->orgSrc();
  return Json{{"speaker", speaker},
              {"script", script},
              {"mp3", mp3.is_null() ? Json("") : mp3},
              {"pronounce", audio->breakWord()},
              {"hint", std::move(hint)}};
}

// Takes the most recently returned line, or makes one when the pool is empty. The box is held as a
// plain pointer, so the line must be returned before its box goes away.
std::shared_ptr<VLTalkScript> VLTalkScript::getInstance(ITalkScriptBox* box) {
  if (!s_pool) s_pool = new std::vector<std::shared_ptr<VLTalkScript>>();
  std::shared_ptr<VLTalkScript> line;
  if (!s_pool->empty()) {
    line = std::move(s_pool->back());
    s_pool->pop_back();
  } else {
    line = rt::make<VLTalkScript>();
  }
  line->m_box = box;
  return line;
}

void VLTalkScript::clearPool() {
  if (s_pool) s_pool->clear();
}

// Puts the line back to its initial state before pooling it, since getInstance sets nothing but
// the box. State added to the class that must not pass to the next user has to be reset here.
void VLTalkScript::returnInstance(const std::shared_ptr<VLTalkScript>& line) {
  if (!line) return;
  line->dropSound();
  // A line handed out again blinks from the start of the cycle.
  if (line->m_blinkTimer) line->m_blinkTimer->reset();
  line->m_data_my.clear();
  line->m_phase = 0;
  // m_hasText drops inside this call, so composing the emptied flow does not call back into the
  // box that is giving the line up.
  line->clearContents();
  line->m_score = -1;
  line->m_script_user.clear();
  line->m_diff.clear();
  line->m_textSpr->setVisible(true);
  line->m_textSpr->setAlpha(0);
  line->m_icon->setAlpha(1);
  line->m_speaker.clear();
  line->m_script.clear();
  line->m_pronounce.clear();
  line->m_mp3.clear();
  line->m_hint_langs = Json::object();
  line->m_box = nullptr;
  line->m_width = -1;
  line->m_height = line->m_height_hint = 0;
  line->m_focused = false;
  line->m_viewTrans = false;
  line->setVisible(true);
  // Handed out again as new: where the last box stacked it does not come along.
  line->setPosition(0, 0);
  line->setAlpha(1);
  if (auto p = line->parent()) p->removeChild(line.get());
  // The search keeps a line returned twice from entering the pool twice, which would hand the same
  // object to two users. Without a pool the line is just let go.
  if (s_pool && std::find(s_pool->begin(), s_pool->end(), line) == s_pool->end()) s_pool->push_back(line);
}

void VLTalkScript::setup(const Json& record) {
  const std::string speaker = textOf(record, "speaker");
  const std::string script = textOf(record, "script");
  const std::string mp3 = textOf(record, "mp3");
  const Json hint = record.is_object() && record.contains("hint") && record["hint"].is_object() ? record["hint"]
                                                                                               : Json::object();
  // Compared with the old fields before they are overwritten. The translations are compared in the
  // current language alone, so a change in another language keeps the layout. Once cleared, the
  // line needs a new load().
  if (speaker != m_speaker || script != m_script || translationFor(hint) != translationFor(m_hint_langs))
    clearContents();
  if (mp3 != m_mp3) dropSound();
  m_hint_langs = hint;
  m_pronounce = textOf(record, "pronounce");
  m_speaker = speaker;
  m_script = script;
  m_mp3 = mp3;
  m_script_user.clear();
  m_diff.clear();
}

std::string VLTalkScript::hint() const { return translationFor(m_hint_langs); }

void VLTalkScript::clearContents() {
  // Lowered before compose(), whose completion listener checks it.
  m_hasText = false;
  m_flow->removeAllChildren();
  m_flow->compose();
  m_ballonSpr->graphics().clear();
  graphics().clear();
  m_icon->setBitmapData(nullptr);
  if (m_flow_hint) {
    m_hasHintText = m_hintDone = false;
    m_flow_hint->removeAllChildren();
    m_flow_hint->compose();
    m_icon_hint->setBitmapData(nullptr);
    m_textSpr_hint->setAlpha(0);
  }
  m_isLoaded = false;
}

void VLTalkScript::load(double width) {
  m_width = width;
  m_textSpr->setVisible(true);
  clearContents();
  // Written as a negation so that NaN is refused along with zero and negative widths. The line
  // then stays empty and not loaded.
  if (!m_box || !(width > 0)) return;
  const VLTalkConfig& cfg = sideB() ? m_box->cfgB() : m_box->cfgA();
  const rt::BitmapDataPtr icon = cfg.iconData();
  const rt::BitmapDataPtr my = m_box->myIconData();
  m_icon->setBitmapData(icon);
  m_icon->setAlpha(1);
  m_iconMY->setBitmapData(my);
  m_sprMY->setVisible(false);
  m_sprMY->setAlpha(1);
  // The score stays: it belongs to the learner's recording, which a new layout keeps.
  m_textSpr->setAlpha(0);
  // Back to "not laid out". hintComposed relies on this: a height left from the previous layout
  // would make it draw the hint box at the old place.
  m_height = m_height_hint = 0;
  const TalkMargins mg = m_box->scriptMargins();
  const double mL = wholeMargin(mg.left), mR = wholeMargin(mg.right);
  // T is the width left for the text. With width 400, padding 10, two icons of 40, a gap of 8 and
  // margins of 5, it is 400 - 20 - 80 - 8 - 10 = 282.
  const double T = width - 2 * m_box->paddingLR() - widthOf(icon) - widthOf(my) - m_box->gapIcon() - mL - mR;
  // The hint text spans the balloon's width less the hint icon and the Korean style's margins.
  double H = 0;
  if (m_flow_hint) {
    const VLTalkConfig* look = m_box->cfgHint();
    const rt::BitmapDataPtr hintIcon = look ? look->iconData() : nullptr;
    m_icon_hint->setBitmapData(hintIcon);
    const TalkMargins k = korMargins();
    // Gives the text margins back, since the hint has its own: for T = 282, margins of 5, a hint
    // icon of 20 and Korean margins of 4, H is 282 + 10 - 20 - 8 = 264.
    H = T + mL + mR - widthOf(hintIcon) - k.left - k.right;
  }
  // Known before the balloon row is laid out, which then waits for the hint text.
  m_hasHintText = m_flow_hint && T > MIN_TEXT_WIDTH && H > MIN_TEXT_WIDTH;
  // Set before the layout, which may run inside this call and notify the box while the line is
  // being loaded.
  m_isLoaded = true;
  if (T > MIN_TEXT_WIDTH) {
    m_hasText = true;
    m_controller->setCompositionSize(T, rt::CompositionArea::UNLIMITED);
    buildShownText();
  } else {
    // Too narrow for text: an empty balloon row, so the box still gets a height.
    layoutRow();
  }
  if (m_hasHintText) {
    m_controller_hint->setCompositionSize(H, rt::CompositionArea::UNLIMITED);
    const Formats f = formats(true);
    buildText(*m_flow_hint, hint(), f.flow, f.activity);
    // A false result means nothing needed composing and no completion event will follow, so the
    // step is run by hand.
    if (!m_flow_hint->compose()) hintComposed();
  }
}

// A line not yet loaded just remembers the width; a loaded one is rebuilt, because line breaks
// depend on it.
void VLTalkScript::resize(double width) {
  if (!m_box || width == m_width) return;
  m_width = width;
  if (m_isLoaded) load(width);
}

// Places the balloon row from the composed text's size. Side A runs from the left edge, side B
// mirrors it from the right. It needs the bitmaps that load set and, when there is text, a
// finished composition.
void VLTalkScript::layoutRow() {
  if (!m_box) return;
  const rt::BitmapDataPtr icon = m_icon->bitmapData();
  const rt::BitmapDataPtr my = m_iconMY->bitmapData();
  const double W = m_width, pLR = m_box->paddingLR(), pTB = m_box->paddingTB(), gap = m_box->gapIcon();
  const TalkMargins mg = m_box->scriptMargins();
  const double mL = wholeMargin(mg.left), mR = wholeMargin(mg.right), mT = wholeMargin(mg.top),
               mB = wholeMargin(mg.bottom);
  const double iw = widthOf(icon), ih = heightOf(icon), mw = widthOf(my), mh = heightOf(my);
  const rt::Rectangle text = m_hasText ? m_controller->contentBounds() : rt::Rectangle();
  m_bw = mL + text.width + mR;
  m_bh = mT + text.height + mB;
  const bool b = sideB();
  m_icon->setX(b ? W - iw - pLR : pLR);
  m_icon->setY(pTB);
  // With W 400, padding 10, icon 40, gap 8 and balloon width 200, side A starts at 58. Side B
  // starts at 400 - 258 = 142, so it ends at 342, one gap before the icon at 350.
  m_bx = b ? W - (m_bw + gap + iw + pLR) : pLR + iw + gap;
  // The tail ends on the icon's inner edge, halfway down the icon: x is 50 for side A and 350 for
  // side B with the same numbers.
  m_tailX = b ? W - iw - pLR : pLR + iw;
  m_tailY = pTB + ih / 2;
  // The content bounds need not start at 0, so their origin is subtracted to put the visible text
  // exactly at the margin.
  m_textSpr->setX(m_bx + mL - text.x);
  m_textSpr->setY(pTB + mT - text.y);
  // The tallest of the three parts sets the row height. The learner icon is centred in it, while
  // the role icon and the balloon stay at the top.
  const double R = std::max({ih, m_bh, mh});
  m_sprMY->setX(b ? m_bx - mw : m_bx + m_bw);
  m_sprMY->setY(pTB + (R - mh) / 2);
  drawBalloon();
  if (m_hasHintText) {
    // The hint row follows half a padding below; whichever of the two rows is done last draws it.
    m_height = R + 1.5 * pTB;
    if (m_hintDone) drawHintBox();
    return;
  }
  // A row with nothing in it still needs a height: the box plays only when every line has one.
  m_height = std::max(R + 2 * pTB, 1.0);
  // The height is final before the box reads it, and the text is revealed after the box has had
  // its chance to move the line.
  m_box->updateScript();
  m_textSpr->setAlpha(1);
}

void VLTalkScript::hintComposed() {
  // Marked done rather than given a height of its own, so that the line does not count as laid
  // out before its balloon row is.
  m_hintDone = true;
  // A positive height means layoutRow has run. If it has not, it will find m_hintDone set and draw
  // the hint box itself, so either order of completion works.
  if (m_height > 0) drawHintBox();
}

void VLTalkScript::drawHintBox() {
  if (!m_box) return;
  const rt::BitmapDataPtr icon = m_icon->bitmapData();
  const rt::BitmapDataPtr hintIcon = m_icon_hint->bitmapData();
  const double W = m_width, pLR = m_box->paddingLR(), pTB = m_box->paddingTB(), gap = m_box->gapIcon();
  const TalkMargins k = korMargins();
  const double hiw = widthOf(hintIcon), hih = heightOf(hintIcon);
  const rt::Rectangle text = m_controller_hint->contentBounds();
  const double bw = k.left + hiw + text.width + k.right;
  // Lines the hint box up with the balloon: same left edge on side A, same right edge on side B.
  const double x = sideB() ? W - (bw + gap + widthOf(icon) + pLR) : pLR + widthOf(icon) + gap;
  const double y = m_height;
  // The taller of icon and text sets the inner height and the other is centred in it: an icon of
  // 20 beside text of 30 moves down by 5.
  const double ih = std::max(hih, text.height);
  const double bh = k.top + ih + k.bottom;
  m_icon_hint->setX(x + k.left);
  m_icon_hint->setY(y + k.top + (ih - hih) / 2);
  m_textSpr_hint->setX(x + k.left + hiw - text.x);
  m_textSpr_hint->setY(y + k.top + (ih - text.height) / 2 - text.y);
  m_textSpr_hint->setAlpha(1);
  // A box made without a hint look (the setting changed in between) shows the text unframed.
  if (const VLTalkConfig* look = m_box->cfgHint()) look->drawRect(&graphics(), x, y, bw, bh, m_box->roundR(), true);
  // Includes the bottom padding, which m_height left out when the hint row was expected.
  m_height_hint = bh + pTB;
  m_box->updateScript();
  m_textSpr->setAlpha(1);
}

TalkMargins VLTalkScript::korMargins() const {
  // Falls back from the Korean style to the base style, and without a box or a style to zero
  // margins.
  std::shared_ptr<VLStyle> style = m_box ? m_box->talkStyle(TalkStyle::Kor) : nullptr;
  if (!style && m_box) style = m_box->talkStyle(TalkStyle::Base);
  const rt::TextFormat f = talkFormatOf(style, true);
  return {wholeMargin(f.marginLeft.value_or(0)), wholeMargin(f.marginRight.value_or(0)),
          wholeMargin(f.marginTop.value_or(0)), wholeMargin(f.marginBottom.value_or(0))};
}

// Uses the balloon geometry stored by layoutRow, so it must run after those fields are set and
// with a box present.
void VLTalkScript::drawBalloon() {
  const VLTalkConfig& cfg = sideB() ? m_box->cfgB() : m_box->cfgA();
  cfg.drawBaloon(&m_ballonSpr->graphics(), m_focused, m_bx, m_box->paddingTB(), m_bw, m_bh, m_tailX, m_tailY,
                 m_box->roundR(), true);
}

void VLTalkScript::setFocus(bool focused) {
  // Runs even when the line is already unfocused or has no box: dropping focus also serves to stop
  // sound and bring hidden text back.
  if (!focused) {
    m_textSpr->setVisible(true);
    stopAllSound();
  }
  if (!m_box || focused == m_focused) return;
  // The focused look can change the text's size, so the height is unknown until the new
  // composition is laid out.
  m_height = m_height_hint = 0;
  m_focused = focused;
  if (!m_isLoaded) return;
  if (!m_hasText) {
    layoutRow();
    return;
  }
  // The hint box is drawn again once both texts have their new look.
  if (m_hasHintText) m_hintDone = false;
  // The row is laid out on the composition's completion; a flow that needs none gets it now.
  if (!restyle(*m_flow, formats(m_viewTrans))) layoutRow();
  if (m_hasHintText && !restyle(*m_flow_hint, formats(true))) hintComposed();
}

bool VLTalkScript::restyle(rt::TextFlow& flow, const Formats& f) {
  // Only the formats change: the flow's and those of the brace spans.
  flow.setFormat(f.flow);
  // Brace spans are recognised by the style name buildText gave them; a span without that name
  // simply follows the flow's format.
  for (const auto& para : flow.children())
    if (auto* group = dynamic_cast<rt::FlowGroupElement*>(para.get()))
      for (const auto& span : group->children())
        if (span->styleName() == ACTIVITY_STYLE_NAME) span->setFormat(f.activity);
  return flow.compose();
}

VLTalkScript::Formats VLTalkScript::formats(bool korean) const {
  // The recognised text always shows in the box's own normal look.
  if (!korean && !m_script_user.empty()) {
    const rt::TextFormat base = talkFormatOf(m_box->talkStyle(TalkStyle::Base), true);
    const rt::TextFormat flow = flowFormat(base, base);
    return {flow, activityFormat(base, flow, talkFormatOf(m_box->talkStyle(TalkStyle::Activity), false))};
  }
  // Korean styles are optional one by one: a missing one is replaced by the box's own style for
  // the same role.
  auto pick = [&](TalkStyle own, TalkStyle kor) {
    std::shared_ptr<VLStyle> s = korean ? m_box->talkStyle(kor) : nullptr;
    return s ? s : m_box->talkStyle(own);
  };
  const rt::TextFormat base = talkFormatOf(pick(TalkStyle::Base, TalkStyle::Kor), true);
  // Focus changes the flow's source alone. Base still supplies the family, line height and indent
  // in both states.
  const rt::TextFormat flow =
      flowFormat(base, m_focused ? talkFormatOf(pick(TalkStyle::Focused, TalkStyle::FocusedKor), false) : base);
  return {flow, activityFormat(base, flow, talkFormatOf(pick(TalkStyle::Activity, TalkStyle::ActivityKor), false))};
}

void VLTalkScript::buildShownText() {
  const Formats f = formats(m_viewTrans);
  // Recognised text takes precedence over both the script and the translation.
  buildText(*m_flow, m_script_user.empty() ? shownText() : m_script_user, f.flow, f.activity);
  if (!m_flow->compose()) layoutRow();
}

rt::TextFormat VLTalkScript::flowFormat(const rt::TextFormat& base, const rt::TextFormat& flow) {
  rt::TextFormat f = flow;
  // Margins are zeroed because layoutRow adds them around the text as part of the balloon; leaving
  // them here would count them twice.
  f.marginLeft = f.marginRight = f.marginTop = f.marginBottom = 0.0;
  f.paddingLeft = f.paddingRight = f.paddingTop = f.paddingBottom = 5.0;
  f.lineHeight = base.lineHeight;
  f.textIndent = base.textIndent;
  f.fontFamily = base.fontFamily;
  f.textAlign = rt::TextAlign::Left;
  return f;
}

rt::TextFormat VLTalkScript::activityFormat(const rt::TextFormat& base, const rt::TextFormat& flowFmt,
                                            const rt::TextFormat& activity) {
  rt::TextFormat f = activity;
  f.marginLeft = f.marginRight = f.marginTop = f.marginBottom = 0.0;
  f.paddingLeft = f.paddingRight = f.paddingTop = f.paddingBottom = 0.0;
  f.fontFamily = base.fontFamily;
  // Follows the flow's size, so text in braces grows or shrinks with its sentence when focus
  // changes.
  f.fontSize = flowFmt.fontSize;
  return f;
}

void VLTalkScript::buildText(rt::TextFlow& flow, const std::string& text, const rt::TextFormat& flowFmt,
                             const rt::TextFormat& activityFmt) {
  flow.removeAllChildren();
  flow.setFormat(flowFmt);
  std::string unified;
  unified.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      const char next = i + 1 < text.size() ? text[i + 1] : 0;
      // The pair is skipped only when the two characters differ, so "\n\n" stays two breaks and
      // "\r\n\r\n" also gives two.
      if ((next == '\r' || next == '\n') && next != c) ++i;  // "\r\n" and "\n\r" are one break
      unified += '\n';
    } else {
      unified += c;
    }
  }
  // A font size of 20 gives a gap of 9.6; a format without a size uses the library's default.
  const double gap = 0.48 * flowFmt.fontSize.value_or(*rt::TextFormat::defaults().fontSize);
  const std::vector<std::string> pieces = splitAt(unified, '\n');
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    auto para = rt::makeElement<rt::ParagraphElement>();
    auto plain = [&](std::string t) {
      auto span = rt::makeElement<rt::SpanElement>();
      span->setText(std::move(t));
      para->addChild(span);
    };
    if (piece.empty()) {
      // The space gives the empty paragraph something to compose. It gets no top margin, unlike
      // filled lines after the first.
      plain(" ");
    } else {
      if (i > 0) {
        rt::TextFormat pf;
        pf.marginTop = gap;
        para->setFormat(pf);
      }
      std::size_t at = 0;
      while (at < piece.size()) {
        const std::size_t open = piece.find('{', at);
        // Without an opening brace this is npos as well, so one test covers both a missing "{" and
        // an unclosed one; the rest of the piece then stays plain, brace included.
        const std::size_t close = open == std::string::npos ? open : piece.find('}', open + 1);
        if (close == std::string::npos) {
          plain(piece.substr(at));
          break;
        }
        if (open > at) plain(piece.substr(at, open - at));
        auto span = rt::makeElement<rt::SpanElement>();
        // "a {b} c" gives plain "a ", span "b", plain " c". Braces do not nest: the first "}"
        // closes, so "{a{b}c}" gives span "a{b" and plain "c}".
        span->setText(piece.substr(open + 1, close - open - 1));
        span->setStyleName(ACTIVITY_STYLE_NAME);
        span->setFormat(activityFmt);
        para->addChild(span);
        at = close + 1;
      }
    }
    flow.addChild(para);
  }
}

void VLTalkScript::setScriptUser(const std::string& text) {
  // The script is showing already, so there is nothing to rebuild.
  if (text.empty() && m_script_user.empty()) {
    m_diff.clear();
    return;
  }
  std::string shown;
  if (text.empty()) {
    m_diff.clear();
  } else if (text == NOT_RECGNIZE) {
    m_diff = NOT_RECGNIZE;
    shown = text;
  } else {
    // Both texts pass through the same conversion, so differences it removes do not count against
    // the learner.
    const std::string r = VLRecord::toRecgStr(m_script);
    shown = VLRecord::toRecgStr(text);
    m_diff = checkDifferent(r, shown);
    // checkDifferent returns the reference itself to signal a match. The script is then shown
    // again and the line gets the middle score.
    if (m_diff == r) {
      // The learner said the line.
      m_diff.clear();
      shown.clear();
      m_score = middleScore();
    }
  }
  m_script_user = shown;
  m_textSpr->setVisible(true);
  // A line without laid-out text just stores the result; the next load builds it through
  // buildShownText.
  if (m_hasText) {
    m_height = m_height_hint = 0;
    buildShownText();
  }
}

double VLTalkScript::middleScore() const {
  // Zero is a valid setting here; a negative one defers to the page's activity, and without that
  // the score is 0.
  if (VLConfig::recorderMiddlePoint >= 0) return VLConfig::recorderMiddlePoint;
  VLPage* page = m_box ? m_box->scriptPage() : nullptr;
  return page && page->activity() ? double(page->activity()->limit_middle()) : 0;
}

std::string VLTalkScript::checkDifferent(const std::string& r, const std::string& u) {
  if (r.empty() || u.empty()) return {};
  if (lowerAscii(r) == lowerAscii(u)) return r;
  // Punctuation, spacing and ASCII case do not matter for a full match: "It's ok." and "its OK"
  // both reduce to "itsok".
  if (lettersAndDigits(r) == lettersAndDigits(u)) return r;
  std::string ref = r;
  for (char& c : ref)
    if (isAsciiSpace(c)) c = ' ';
  const std::vector<std::string> refWords = splitAt(lowerAscii(ref), ' ');
  std::string out;
  for (const std::string& w : splitAt(u, ' ')) {
    out += ' ';
    if (std::find(refWords.begin(), refWords.end(), lowerAscii(w)) != refWords.end())
      out += w;
    else
      out += "<font color='#ff0000'>" + w + "</font>";
  }
  return StrUtil::trim(out);
}

void VLTalkScript::setLineVisible(bool v) {
  setVisible(v);
  if (!v) {
    // Hiding also takes the learner icon away, and showing the line again does not bring it back.
    m_sprMY->setVisible(false);
    m_sprMY->setAlpha(1);
    if (m_focused) setFocus(false);
  }
  if (m_box) m_box->updateScript();
}

// Visibility is separate from the alpha that layout uses to hide unfinished text, so neither
// undoes the other. load and the loss of focus make the text visible again.
void VLTalkScript::viewText(bool v) { m_textSpr->setVisible(v); }

void VLTalkScript::setViewTrans(bool on) {
  // The hint row shows the translation already.
  if (m_flow_hint || on == m_viewTrans) return;
  m_viewTrans = on;
  // Read before clearContents, which resets the flag. A line not loaded yet just keeps the new
  // view for its next load.
  const bool wasLoaded = m_isLoaded;
  clearContents();
  m_icon->setAlpha(1);
  // The composition keeps the width of the last load.
  if (wasLoaded && m_box) load(m_width);
}

}  // namespace vela

