/*
 * Builds the paragraphs of an activity's text from marked-up source and handles what the learner
 * does with them. load cuts the source into chunks, and getTextFlow has _srcToHtml rewrite the
 * element's XML from them before parsing it. In find-the-word mode findWordClick keeps the state
 * of the links by id in m_wordStates and reports the picks to the page. Chunked reading advances
 * through breakNext beside a media element, or through VLTextPlay when the break word is
 * BREAK_AUTO. Raising m_breakGeneration makes a chunk step that is still waiting do nothing.
 */
#include "vela/engine/element/activity/VLActivityText.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "rt/display/Stage.h"
#include "rt/text/TextField.h"
#include "rt/text/Utf8.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/activity/VLActivityData.h"
#include "vela/engine/activity/VLQuestionParser.h"
#include "vela/engine/activity/VLUtil.h"
#include "vela/engine/component/VLPuzzleCorrect.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/activity/VLActivityGroup.h"
#include "vela/engine/element/VLPlayElement.h"
#include "vela/engine/element/activity/VLSABox.h"
#include "vela/engine/element/activity/VLTextPlay.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/format/TextFormatMapping.h"
#include "vela/engine/tfl/VLXhtmlParser.h"

namespace vela {

namespace {

// The values of "-zeto-box-type" that draw boxes over blanks.
constexpr const char* BOX_UNDERLINE = "underline";
constexpr const char* BOX_BORDER = "border";

// Deletes every run of two or more of c (a single one stays).
void dropRuns(std::string& s, char c) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != c) {
      out += s[i++];
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && s[j] == c) ++j;
    // Runs are counted for one character, so "{a}{b}" keeps its marks, while "{{a}}" becomes the
    // plain text "a" once both braces have been handled.
    if (j - i == 1) out += c;
    i = j;
  }
  s.swap(out);
}

// "\r\n", a lone "\r" and a lone "\n" each end one line: "a\r\n\nb" gives "a", "" and "b". The
// result holds at least one line even for empty text, which lets callers use the first and last
// paragraph without a test.
std::vector<std::string> splitLines(const std::string& s) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else if (s[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += s[i];
    }
  }
  return lines;
}

// Every white-space character becomes one ordinary space; the text box keeps runs of them.
std::string spaced(const std::string& s) {
  // Works on code points, since a white-space character can take several bytes in UTF-8.
  std::u32string u = VLUtil::toU32(s);
  for (char32_t& c : u)
    if (VLUtil::isSpace(c)) c = U' ';
  return VLUtil::toU8(u);
}

// Empty text adds no node. The text is stored as character data, so a "<" or "&" in it does not
// turn into markup.
void appendText(pugi::xml_node parent, const std::string& text) {
  if (text.empty()) return;
  parent.append_child(pugi::node_pcdata).set_value(spaced(text).c_str());
}

// Uses the low 24 bits, so 255 gives "#0000FF". The seven characters and the closing zero fill the
// buffer exactly.
std::string hex6(std::int64_t c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(c & 0xFFFFFF));
  return buf;
}

// The width of a text on one line at the measuring size in the default font.
double measure(const std::string& text) {
  if (text.empty()) return 0;
  // The field is made on the first call and kept for later ones. The widths serve to compare words
  // with each other, so the fixed size and font need not match those of the element.
  static auto* field = [] {
    auto* f = new rt::TextField();
    rt::TextFieldFormat ff;
    ff.size = VLActivityText::SAME_WIDTH_FONT_SIZE;
    f->setDefaultTextFormat(ff);
    f->setMultiline(false);
    f->setWordWrap(false);
    return f;
  }();
  field->setText(text);
  return field->textWidth();
}

// Stricter than a usual truth test: the number 2 and the strings "1" and "true" all count as
// false.
bool isTrue(const Json& v) {
  return (v.is_boolean() && v.get<bool>()) || (v.is_number() && v.get<double>() == 1);
}

// "fw_limit" values: only words inside "<...>" groups are tappable; "toggle" makes each group
// a set of alternatives of which one can be picked.
constexpr const char* FW_LIMIT_ON = "on";
constexpr const char* FW_LIMIT_TOGGLE = "toggle";

// The format f on a flow element and on everything inside it.
void applyFormat(rt::FlowElement& e, const rt::TextFormat& f) {
  e.setFormat(f);
  if (auto* g = dynamic_cast<rt::FlowGroupElement*>(&e))
    for (const auto& c : g->children()) applyFormat(*c, f);
}

// Builds the paragraphs of a find-the-word text: answer links from blanks, word links from
// the words of the text around them, plain text for the rest.
class FindWordBuilder {
public:
  explicit FindWordBuilder(std::string css) : m_css(std::move(css)) {}

  // The id carries the answer mark: isAnswerLink later looks for the prefix in it, so no separate
  // list of answers is kept. The unique part keeps two links with the same word apart in
  // m_wordStates, and the class is what findWordLinks collects by.
  void link(pugi::xml_node parent, const std::string& text, bool answer) const {
    pugi::xml_node a = parent.append_child("a");
    const std::string id = (answer ? std::string(VLActivityText::ANSWER_PREFIX) : std::string()) + StrUtil::getUnic();
    a.append_attribute("id").set_value(id.c_str());
    a.append_attribute("style").set_value(m_css.c_str());
    a.append_attribute("activity_type").set_value(VLXhtmlParser::TYPE_FW);
    a.append_attribute("class").set_value(VLXhtmlParser::CLASS_FIND_WORD);
    appendText(a, text);
  }
  // The text's pieces: each word a word link, the rest text.
  void words(pugi::xml_node parent, const std::string& text) const {
    if (text.empty()) return;
    const VLQuestionParser::Result r = VLQuestionParser::parse(text, VLXhtmlParser::TYPE_FW, true);
    // The parser returns the pieces in order and the words among them separately. The set tells
    // which pieces are words, and a word that occurs twice gets a link at both places.
    const std::unordered_set<std::string> words(r.puzzles().begin(), r.puzzles().end());
    for (const Json& piece : r.answer()) {
      const std::string s = piece.is_string() ? piece.get<std::string>() : std::string();
      if (words.count(s)) link(parent, s, false);
      else appendText(parent, s);
    }
  }
  // Blanks become answer links, the text around them word pieces; an unclosed "{" is text.
  void blanksAndWords(pugi::xml_node parent, const std::string& line) const {
    // "I {am} here" gives the word pieces of "I ", an answer link "am" and the word pieces of "
    // here".
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t open = line.find('{', at);
      const std::size_t close = open == std::string::npos ? std::string::npos : line.find('}', open + 1);
      if (close == std::string::npos) {
        words(parent, line.substr(at));
        return;
      }
      words(parent, line.substr(at, open - at));
      link(parent, line.substr(open + 1, close - open - 1), true);
      at = close + 1;
    }
  }
  // The span is the common parent of a group's links; findWordClick compares parents to find the
  // other alternatives of a group.
  pugi::xml_node group(pugi::xml_node parent) const {
    pugi::xml_node span = parent.append_child("span");
    span.append_attribute("id").set_value(StrUtil::getUnic().c_str());
    span.append_attribute("style").set_value(m_css.c_str());
    return span;
  }
  // Every "<...>" group of the line through inGroup, the text outside as plain text.
  template <class F>
  void groups(pugi::xml_node parent, const std::string& line, F&& inGroup) const {
    // "a <b> c" gives plain "a ", a group built from "b" and plain " c". After an unclosed "<" the
    // rest of the line, mark included, is plain text.
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t open = line.find('<', at);
      const std::size_t close = open == std::string::npos ? std::string::npos : line.find('>', open + 1);
      if (close == std::string::npos) {
        appendText(parent, line.substr(at));
        return;
      }
      appendText(parent, line.substr(at, open - at));
      inGroup(group(parent), line.substr(open + 1, close - open - 1));
      at = close + 1;
    }
  }
  // A group of alternatives split at "/" (a "/" inside braces stays); each is an answer link
  // from its braces or one word link of its words, with "/" between them.
  void alternatives(pugi::xml_node span, const std::string& text) const {
    std::vector<std::string> alts;
    std::string cur;
    // True while the first "{" has no "}" after it. This keeps a "/" inside braces from splitting:
    // "{am/is}/are" gives "{am/is}" and "are".
    auto openBrace = [](const std::string& s) {
      const std::size_t o = s.find('{');
      return o != std::string::npos && s.find('}', o + 1) == std::string::npos;
    };
    for (char c : text) {
      if (c == '/' && !openBrace(cur)) {
        alts.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    alts.push_back(cur);
    bool first = true;
    for (const std::string& alt : alts) {
      if (openBrace(alt)) continue;  // a "{" still open at the end of the group
      // Tested after the skip above, so a dropped alternative leaves no stray "/" behind.
      if (!first) appendText(span, "/");
      first = false;
      const std::size_t o = alt.find('{');
      const std::size_t c = o == std::string::npos ? std::string::npos : alt.find('}', o + 1);
      if (c != std::string::npos) {
        // Only the first pair of braces makes the answer; the text before and after it stays plain
        // and cannot be tapped. An empty pair makes no link.
        appendText(span, alt.substr(0, o));
        const std::string answer = alt.substr(o + 1, c - o - 1);
        if (!answer.empty()) link(span, answer, true);
        appendText(span, alt.substr(c + 1));
        continue;
      }
      const std::u32string u = VLUtil::toU32(alt);
      // Outer spaces are set beside the link, so that only the words themselves are tappable. An
      // alternative of three spaces ends with b and e both at 3: three spaces are written and no
      // link.
      std::size_t b = 0, e = u.size();
      while (b < e && VLUtil::isSpace(u[b])) ++b;
      while (e > b && VLUtil::isSpace(u[e - 1])) --e;
      appendText(span, std::string(b, ' '));
      if (e > b) link(span, VLUtil::toU8(VLUtil::collapseSpaces(u.substr(b, e - b))), false);
      appendText(span, std::string(u.size() - e, ' '));
    }
  }

private:
  std::string m_css;
};

}  // namespace

VLActivityText::VLActivityText(std::string type) : VLPooled(std::move(type)) {}

VLActivityText::~VLActivityText() = default;

VLPage* VLActivityText::page() const { return dynamic_cast<VLPage*>(ownerPage()); }

SetupResult VLActivityText::init(const pugi::xml_node& node, VLContainer* owner) {
  // Cleared before the base set-up, because a pooled object may come from an element that was a
  // question text.
  m_isQuestionText = false;
  SetupResult r = VLTextBox::init(node, owner);
  if (!r.ok()) return r;
  m_src = node.attribute("src").value();
  m_breakAttr = StrUtil::nteString(node.attribute("data-break-word"), BREAK_NONE);
  m_splitWord = StrUtil::nteString(node.attribute("data-split-word"), "/");
  // Any mark other than a space or "auto" falls back to "/".
  if (m_splitWord != " " && m_splitWord != "auto") m_splitWord = "/";
  // A missing, zero or smaller limit is raised to MIN_VIEW_TIME.
  m_viewTime = std::max<double>(MIN_VIEW_TIME, StrUtil::nteUInt(node.attribute("data-timer-limit"), 0));
  m_viewAll = StrUtil::nteBool(node.attribute("data-toggle-on"), false);
  m_autoPlay = StrUtil::nteBool(node.attribute("autoplay"), true);
  if (std::string(node.attribute("data-quiz-question-text").value()) == "true") {
    m_isQuestionText = true;
    if (VLPage* p = page(); p && !p->setQuestion_text(this)) return SetupResult::fail("a page holds two question texts");
  }
  return {};
}

void VLActivityText::returnMe() {
  returnPzCorrects();
  dropTextPlay();
  // The player is unhooked only while it still points to this text, as another text may have taken
  // it over since.
  if (auto* p = breakPlayElement(); p && p->breakText() == this) p->setBreakText(nullptr);
  m_breakPlayElement.reset();
  m_arrSrc.clear();
  // A delayed chunk step holds a weak pointer, which does not stop it as long as the object lives
  // on. The changed generation does.
  ++m_breakGeneration;
  m_tempSrc.clear();
  m_src.clear();
  m_wordStates.clear();
  m_isQuestionText = false;
  VLPooled::returnMe();
}

// Chunks are made only on the first load after init. A load from another state keeps them and the
// position reached, so breakNextDelay's progress is not lost.
bool VLActivityText::load() {
  // The chunks come first: the text is built from them.
  if (loadState() == LoadState::INITED) makeChunks();
  if (!VLTextBox::load()) return false;
  if (m_isQuestionText && pageActivity() && pageActivity()->typeCode() == VLActivity::TYPE_FIND_WORD) {
    if (VLPage* p = page()) {
      // The sounds are prepared here because findWordClick starts them on a tap.
      p->initCorrectSound();
      p->initWrongSound();
    }
  }
  // In this mode VLTextPlay shows the chunks and the normal text layers are hidden. The other
  // modes show the layers and put away a text play left from an earlier load.
  if (breakWord() == BREAK_AUTO) {
    prepareTextPlay();
  } else {
    showTextLayers(true);
    dropTextPlay();
    m_isPlaying = false;
  }
  return true;
}

void VLActivityText::initElement() {
  returnPzCorrects();
  ++m_breakGeneration;  // a pending chunk step does nothing after a reset
  // A text that has moved on must be rebuilt from its first chunk. The index and the temporary
  // colour are reset before loadText, since building the text reads both.
  if (m_breakIdx > 0) {
    m_breakIdx = 0;
    setTempColor(-1);
    clearText();
    loadText();
  } else if (tempColor() >= 0) {
    setTempColor(-1);
  }
  if (findWordMode()) resetFindWords();
  if (breakWord() == BREAK_AUTO && m_textPlay) {
    showTextLayers(false);
    m_textPlay->stop();
    // A reset also takes back a change of the playing flag: it returns to the "autoplay" setting.
    m_isPlaying = m_autoPlay;
  } else {
    showTextLayers(true);
    dropTextPlay();
    m_isPlaying = false;
  }
  VLTextBox::initElement();
}

void VLActivityText::unload() {
  returnPzCorrects();
  m_wordStates.clear();
  dropTextPlay();
  m_isPlaying = false;
  ++m_breakGeneration;
  VLTextBox::unload();
}

// A bound item wins over the "src" attribute even when its own source is empty.
std::string VLActivityText::getDataSrc() const {
  if (etcInfo() && etcInfo()->activity_data()) return etcInfo()->activity_data()->src();
  return m_src;
}

void VLActivityText::setBaseBody(VLElement* body) {
  VLTextBox::setBaseBody(body);
  auto* slot = dynamic_cast<VLBody*>(body);
  if (VLConfig::setQNum && slot && id() == VLActivityGroup::ID_QUESTION_NUM) numberQuestion(*slot);
}

// The slot is numbered once, by the question-number text of its base page. The bound item's
// "0" gives the number 0 and "-" leaves the slot uncounted; either then shows nothing.
void VLActivityText::numberQuestion(VLBody& slot) {
  // A slot number of 0 counts as not numbered. Texts on the slot's other pages are turned away
  // here, so a popup cannot number the slot.
  if (slot.qnum() >= 1 || slot.pages().empty() || slot.basePage() != page()) return;
  int n = VLPageHost::bodyQNUM ? VLPageHost::bodyQNUM(slot) : 1;
  if (auto* info = etcInfo(); info && info->activity_data()) {
    VLActivityData& item = *info->activity_data();
    const std::string src = item.src();
    // If bodyQNUM gives 4, a source of "-" stores 3 on the slot, "0" stores 0, and anything else
    // shows "4" and stores 4.
    if (src == "0" || src == "-") {
      n = src == "0" ? 0 : n - 1;
      item.setSrc("");
    } else {
      item.setSrc(n > 0 ? std::to_string(n) : std::string());
    }
    // A text that is already built has to be made again to show the new source.
    if (loadState() >= LoadState::LOADED) reloadMe();
  }
  // A "-" at number 0 gives -1, which would become a huge value when cast to unsigned.
  slot.setQnum(static_cast<unsigned>(std::max(n, 0)));
}

// The text stands in only for an empty source. _getMySrc applies the same order, so a source that
// is set later takes precedence.
void VLActivityText::setTempSrc(const std::string& text) {
  if (!getDataSrc().empty()) return;
  m_tempSrc = text;
  reloadMe();
}

void VLActivityText::addPzCorrect(const std::shared_ptr<VLPuzzleCorrect>& label) {
  if (!label) return;
  m_arrPzCorrect.push_back(label);
  addPrevIcon(label);
}

// The list is emptied after the labels go back, because reset, unload and returnMe all come here
// and no label may be returned twice.
void VLActivityText::returnPzCorrects() {
  for (auto& l : m_arrPzCorrect) VLPuzzleCorrect::returnInstance(l);
  m_arrPzCorrect.clear();
}

// Prefers the activity style, then the element's own, then an empty one, so callers can read
// properties from the result without a null test.
VLStylePtr VLActivityText::activityStyle() const {
  if (etcInfo() && etcInfo()->style_activity()) return etcInfo()->style_activity();
  return style() ? style() : VLStyle::parseString("");
}

std::string VLActivityText::getBoxType() const {
  return activityStyle()->getStyle(VLStyle::ST_zetoBoxType).value_or("");
}

std::shared_ptr<VLBox> VLActivityText::newVLBox(const std::string& text,
                                                const std::shared_ptr<rt::FlowLeafElement>& span) {
  auto act = pageActivity();
  // Just the blanks of a TYPE_SA question text get a VLSABox, which is also given this element.
  // The same markup in another text gets a plain box.
  if (m_isQuestionText && act && act->typeCode() == VLActivity::TYPE_SA)
    return VLSABox::getInstance(*this, text, span, activityStyle(), textSubBox());
  return VLBox::getInstance(text, span, activityStyle(), textSubBox());
}

rt::TextFlowPtr VLActivityText::getTextFlow() {
  // The XML has to be written before parseText builds the flow from it.
  _srcToHtml();
  // The flow's click handler holds a weak pointer: a strong one would let the element and its own
  // flow keep each other alive.
  std::weak_ptr<VLActivityText> self = std::static_pointer_cast<VLActivityText>(shared());
  return parseText([self](rt::LinkElement& link, rt::FlowElementMouseEvent&) {
    if (auto t = self.lock()) t->findWordClick(link);
  });
}

std::string VLActivityText::_getMySrc() const {
  std::string s;
  if (m_arrSrc.empty()) {
    s = getDataSrc();  // not split yet
  } else {
    // With chunks "a", "b" and "c" and index 1 the text is "ab". After the last chunk the index
    // equals the size, and the minimum keeps the count at 3. In BREAK_AUTO mode the whole text is
    // built, as VLTextPlay does the stepping.
    const std::size_t n = breakWord() == BREAK_AUTO ? m_arrSrc.size() : std::min(m_arrSrc.size(), m_breakIdx + 1);
    for (std::size_t i = 0; i < n; ++i) s += m_arrSrc[i];
  }
  if (s.empty() && !m_tempSrc.empty()) s = m_tempSrc;
  return s;
}

void VLActivityText::_srcToHtml() {
  pugi::xml_node node = xml();
  if (!node) return;
  std::string src = _getMySrc();
  node.remove_children();
  // Doubled marks are removed before any parsing, so the code below meets single marks only.
  for (char c : {'{', '}', '<', '>'}) dropRuns(src, c);
  const std::vector<std::string> lines = splitLines(src);
  std::vector<pugi::xml_node> paras;
  for (std::size_t i = 0; i < lines.size(); ++i) paras.push_back(node.append_child("p"));

  // Each build gives the links new unique ids, so states kept under the old ids would match
  // nothing.
  m_wordStates.clear();
  if (findWordMode()) {
    _execFW(lines, paras);
    return;
  }

  auto act = pageActivity();
  const std::string type = act ? act->typeCode() : "";
  auto value = [&](const char* key) -> Json { return act ? act->getValue(key) : Json(); };

  // The look of the blanks.
  VLStylePtr blankStyle = activityStyle();
  const std::string boxType = getBoxType();
  const bool boxed = boxType == BOX_UNDERLINE || boxType == BOX_BORDER;
  // Boxed blanks take the font family and size of the text around them instead of those of the
  // activity style.
  if (boxed && style()) {
    for (const char* p : {VLStyle::ST_fontFamily, VLStyle::ST_fontSize})
      blankStyle->setStyle(p, style()->getStyle(p).value_or(""));
  }
  if (tempColor() >= 0) {
    // Cloned first, since the style may be the element's own activity style. A temporary colour
    // written there would still be present after setTempColor(-1).
    blankStyle = blankStyle->clone();
    blankStyle->setStyle(VLStyle::ST_color, hex6(tempColor()));
  }
  std::string blankCss = blankStyle->toString();
  std::string blankClass;
  if (boxed) {
    // The word stays in the line and holds its room, but is invisible; the box named by the class
    // is drawn over that place.
    blankCss += std::string(VLStyle::ST_opacity) + ":0;text-background-color:transparent;";
    blankClass = boxType == BOX_UNDERLINE ? VLStyle::CLASS_UNDERLINE : VLStyle::CLASS_BORDER;
  }

  VLPage* p = page();
  // Equal widths need the question text of a puzzle activity whose page has a puzzle box, besides
  // the setting itself.
  const bool sameWidth = m_isQuestionText && type == VLActivity::TYPE_PUZZLE && p && p->puzzle_box() &&
                         isTrue(value("puzzle-same-width"));
  const bool caseSensitive = StrUtil::nteString(value(VLAttr::ACTIVITY_UPPERLOWERCASE), "") == "y";
  const bool shortAnswer = m_isQuestionText && type == VLActivity::TYPE_SA;
  const std::string minimize = shortAnswer ? StrUtil::nteString(value("minimize"), "") : "";
  Json pairs = shortAnswer && act ? act->contractions() : Json();

  const std::string prefix = etcInfo() ? etcInfo()->prefix() : "";
  const std::string sufix = etcInfo() ? etcInfo()->sufix() : "";
  // The prefix goes in before the blanks are built and the suffix after them, since nodes are
  // appended in order. Both are plain text here: braces in them make no blank.
  appendText(paras.front(), prefix);

  std::vector<pugi::xml_node> sameSpans;
  std::string widest;
  double widestW = -1;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const std::string& line = lines[li];
    pugi::xml_node para = paras[li];
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t open = line.find('{', at);
      const std::size_t close = open == std::string::npos ? std::string::npos : line.find('}', open + 1);
      if (close == std::string::npos) {  // no more blanks; an unclosed "{" stays text
        appendText(para, line.substr(at));
        break;
      }
      appendText(para, line.substr(at, open - at));
      // For "I {am} ok" the pass appends "I " as text, makes a span for "am", and leaves " ok" to
      // the next round as the rest of the line.
      const std::string word = line.substr(open + 1, close - open - 1);
      pugi::xml_node span = para.append_child("span");
      span.append_attribute("id").set_value(StrUtil::getUnic().c_str());
      span.append_attribute("style").set_value(blankCss.c_str());
      if (!blankClass.empty()) {
        span.append_attribute("class").set_value(blankClass.c_str());
        if (m_isQuestionText) span.append_attribute("activity_type").set_value(type.c_str());
      }
      appendText(span, word);
      if (sameWidth) {
        const double w = measure(word);
        // The start value of -1 lets even an empty word, of width 0, become the first candidate.
        // On equal widths the earlier word stays.
        if (w > widestW) {
          widestW = w;
          widest = word;
        }
        sameSpans.push_back(span);
      } else if (shortAnswer) {
        const std::string longForm = VLUtil::toSAMaxChar(word, pairs, caseSensitive);
        // Lengths are compared in characters, not bytes, so a word with multi-byte letters is not
        // taken for a longer one. Without a longer form the attribute is left out.
        if (rt::utf8::length(longForm) > rt::utf8::length(word))
          span.append_attribute("contractions").set_value(longForm.c_str());
        span.append_attribute("minimize").set_value(minimize.c_str());
      }
      at = close + 1;
    }
  }
  // The widest word is known only after the last line, so the spans are collected and marked here:
  // blanks "a" and "apple" both get "apple".
  for (auto& s : sameSpans) s.append_attribute("puzzle-same-width").set_value(widest.c_str());
  appendText(paras.back(), sufix);
}

// --- find-the-word ---------------------------------------------------------------------------

bool VLActivityText::findWordMode() const {
  auto act = pageActivity();
  return m_isQuestionText && act && act->typeCode() == VLActivity::TYPE_FIND_WORD;
}

bool VLActivityText::isAnswerLink(const rt::LinkElement& link) {
  // Searching backwards from position 0 can match only at the very start, so this is a prefix test
  // that does not scan the whole id.
  return link.id().rfind(ANSWER_PREFIX, 0) == 0;
}

VLActivityText::WordState VLActivityText::wordState(const rt::LinkElement& link) const {
  // A link without an entry is Off, so a freshly built text needs no entries.
  auto it = m_wordStates.find(link.id());
  return it == m_wordStates.end() ? WordState::Off : it->second;
}

// Collected from the current flow on each call, as a rebuild replaces the link objects. Without a
// flow the list is empty.
std::vector<std::shared_ptr<rt::LinkElement>> VLActivityText::findWordLinks() const {
  std::vector<std::shared_ptr<rt::LinkElement>> links;
  if (!textFlow()) return links;
  std::vector<rt::FlowElementPtr> found;
  textFlow()->collectByStyleName(VLXhtmlParser::CLASS_FIND_WORD, found);
  for (auto& e : found)
    if (auto l = std::dynamic_pointer_cast<rt::LinkElement>(e)) links.push_back(std::move(l));
  return links;
}

// If the word occurs more than once, the first link in the collected order is returned.
std::shared_ptr<rt::LinkElement> VLActivityText::findWordLink(const std::string& word) const {
  for (auto& l : findWordLinks())
    if (l->getText() == word) return l;
  return nullptr;
}

std::optional<rt::Rectangle> VLActivityText::linkBounds(const rt::LinkElement& link) const {
  rt::TextFlow* flow = link.getTextFlow();
  const rt::DisplayObject* space = stage();
  // While the flow is composing its lines may be out of date, and without a stage there is no
  // space to measure in; the caller then gets no bounds. The same holds below when the link's line
  // is not on the stage.
  if (!flow || !space || flow->isComposing()) return std::nullopt;
  const int start = link.getAbsoluteStart();
  auto line = start < 0 ? nullptr : flow->findLineAtPosition(start);
  if (!line || !line->isValid() || !line->stage()) return std::nullopt;
  return line->rangeBoundsIn(start, link.textLength(), space);
}

VLStylePtr VLActivityText::_setFindWordStyle() {
  VLStylePtr st = activityStyle();
  auto act = pageActivity();
  const std::string limit = act ? StrUtil::nteString(act->getValue("fw_limit"), "") : "";
  // With a limit the links keep the activity style, so the tappable groups can look different from
  // the rest of the text.
  if (limit == FW_LIMIT_ON || limit == FW_LIMIT_TOGGLE) {
    if (auto ff = st->getStyle(VLStyle::ST_fontFamily)) st->setStyle(VLStyle::ST_fontFamily, *ff);
    return st;
  }
  // Links look like the text around them.
  const VLStylePtr own = style() ? style() : VLStyle::parseString("");
  struct Take {
    const char* name;
    const char* otherwise;
  };
  // Every property in the list is written, with a neutral value where the element has none, so
  // nothing of the activity style shows through: without a colour of its own the link becomes
  // #000000 and does not reveal itself.
  for (const Take& t : {Take{VLStyle::ST_fontFamily, ""}, Take{VLStyle::ST_fontSize, ""},
                        Take{VLStyle::ST_fontWeight, "normal"}, Take{VLStyle::ST_fontStyle, "normal"},
                        Take{VLStyle::ST_color, "#000000"}, Take{VLStyle::ST_textBackgrounColor, "transparent"},
                        Take{VLStyle::ST_textDecoration, "none"}})
    st->setStyle(t.name, own->getStyle(t.name).value_or(t.otherwise));
  return st;
}

void VLActivityText::_focusWord(rt::LinkElement& link, WordState state) {
  // The format is rebuilt from the base style for each change, so going back to Off removes the
  // whole picked look. On and Correct share one look and differ in the stored state. The caller
  // has to compose afterwards; that way several links can change for one composition.
  m_wordStates[link.id()] = state;
  VLStylePtr st = _setFindWordStyle();
  rt::TextFormat f = toTextLayoutFormat(*st->getFormat());
  if (state == WordState::Off) {
    applyFormat(link, f);
    return;
  }
  auto act = pageActivity();
  auto value = [&](const char* key) -> Json { return act ? act->getValue(key) : Json(); };
  const VLStylePtr own = style() ? style() : VLStyle::parseString("");

  // The picked size: "fw_font_size", else the element's font size when it is a plain integer,
  // else 12.
  double size = -1;
  if (const Json v = value("fw_font_size"); v.is_number()) size = v.get<double>();
  else if (v.is_string() && StrUtil::isNumber(v.get<std::string>())) size = StrUtil::toNumber(v.get<std::string>());
  // Written as a negation so that a value that is not a number also falls through to the next
  // choice.
  if (!(size > 0)) {
    const std::string fs = own->getStyle(VLStyle::ST_fontSize).value_or("");
    // At most five digits pass, which keeps std::stoi within range. "14" gives 14, while "14px" is
    // not plain and gives 12.
    const bool plain = !fs.empty() && fs.size() < 6 && std::all_of(fs.begin(), fs.end(), [](char c) { return c >= '0' && c <= '9'; });
    size = plain ? std::stoi(fs) : 12;
    if (!(size > 0)) size = 12;
  }
  // The picked colour: "fw_font_color" as a decimal number, else the element's colour.
  std::int64_t color = -1;
  // A decimal 65280 gives the green #00FF00. A negative or unreadable value goes on to the
  // element's colour, and black is the last choice.
  if (const Json v = value("fw_font_color"); v.is_number()) color = static_cast<std::int64_t>(v.get<double>());
  else if (v.is_string() && StrUtil::isNumber(v.get<std::string>())) color = static_cast<std::int64_t>(StrUtil::toNumber(v.get<std::string>()));
  if (color < 0) color = StrUtil::getColor(own->getStyle(VLStyle::ST_color).value_or(""), -1);
  if (color < 0) color = 0;
  // The background: a random colour of the engine's palette when "fw_bg_color" is absent;
  // none for "", 0 or false; else one of the listed colours.
  std::optional<std::uint32_t> bg;
  const Json b = value("fw_bg_color");
  if (b.is_null()) {
    const auto& palette = VLConfig::randomBgColors;
    if (!palette.empty()) bg = palette[VLPageHost::randomIndex(palette.size())];
  } else if (!((b.is_string() && b.get<std::string>().empty()) || (b.is_number() && b.get<double>() == 0) ||
               (b.is_boolean() && !b.get<bool>()))) {
    // A single value is treated as a list of one. Entries that give no colour are dropped below,
    // and if none is left the word gets no background.
    Json list = StrUtil::nteArray(b);
    if (!list.is_array()) list = Json::array({b});
    std::vector<std::uint32_t> colors;
    for (const Json& c : list) {
      std::int64_t v = -1;
      if (c.is_number()) v = static_cast<std::int64_t>(c.get<double>());
      else if (c.is_string()) v = StrUtil::getColor(c.get<std::string>(), -1);
      if (v >= 0) colors.push_back(static_cast<std::uint32_t>(v & 0xFFFFFF));
    }
    if (colors.size() == 1) bg = colors.front();
    else if (colors.size() > 1) bg = colors[VLPageHost::randomIndex(colors.size())];
  }
  f.fontSize = size;
  f.color = static_cast<std::uint32_t>(color & 0xFFFFFF);
  f.backgroundColor = bg;
  // The alpha is set in both cases, so a word without a picked background is given an explicit 0.
  f.backgroundAlpha = bg ? std::optional<double>(1) : std::optional<double>(0);
  applyFormat(link, f);
}

void VLActivityText::_execFW(const std::vector<std::string>& lines, const std::vector<pugi::xml_node>& paras) {
  auto act = pageActivity();
  const std::string limit = act ? StrUtil::nteString(act->getValue("fw_limit"), "") : "";
  const FindWordBuilder build(_setFindWordStyle()->toString());
  const std::string prefix = etcInfo() ? etcInfo()->prefix() : "";
  const std::string sufix = etcInfo() ? etcInfo()->sufix() : "";
  const bool limited = limit == FW_LIMIT_ON || limit == FW_LIMIT_TOGGLE;
  // With a limit only words inside groups can be tapped, so the prefix stays plain. Without one
  // its words become links like the rest of the text, and so do those of the suffix below.
  if (limited) appendText(paras.front(), prefix);
  else build.words(paras.front(), prefix);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (limit == FW_LIMIT_ON)
      build.groups(paras[i], lines[i], [&](pugi::xml_node g, const std::string& t) { build.blanksAndWords(g, t); });
    else if (limit == FW_LIMIT_TOGGLE)
      build.groups(paras[i], lines[i], [&](pugi::xml_node g, const std::string& t) { build.alternatives(g, t); });
    else
      build.blanksAndWords(paras[i], lines[i]);
  }
  if (limited) appendText(paras.back(), sufix);
  else build.words(paras.back(), sufix);
}

void VLActivityText::findWordClick(rt::LinkElement& link) {
  VLPage* p = page();
  auto act = pageActivity();
  // The last test ignores a tap on a link of a flow that has since been replaced, as that link is
  // no longer part of the shown text.
  if (!p || !act || !findWordMode() || !act->canUserInput() || link.getTextFlow() != textFlow().get()) return;
  // With "return-wrong" set, a tap on a wrong word plays the sound and changes neither the states
  // nor the reported input.
  if (VLActivity::truthy(act->getValue("return-wrong")) && !isAnswerLink(link)) {
    p->startWrongSound();
    return;
  }
  const bool toggle = StrUtil::nteString(act->getValue("fw_limit"), "") == FW_LIMIT_TOGGLE;
  const bool tappedOn = wordState(link) == WordState::On;
  const auto links = findWordLinks();
  int on = 0, answers = 0;
  for (const auto& l : links) {
    // In toggle mode the picked alternative of the same group is released before the count below,
    // so swapping within a group does not count as an extra pick.
    if (toggle && !tappedOn && l.get() != &link && l->parent() == link.parent() && wordState(*l) == WordState::On)
      _focusWord(*l, WordState::Off);
    if (wordState(*l) == WordState::On) ++on;
    if (isAnswerLink(*l)) ++answers;
  }
  if (tappedOn) {
    _focusWord(link, WordState::Off);
    // The loop counted the tapped link while it was still On, so it is taken off again here.
    on = std::max(0, on - 1);
  } else {
    // With two answers and two words picked, a third pick is refused until one of them is tapped
    // off.
    if (on >= answers && VLActivity::truthy(act->getValue("qz_check_limit"))) {
      p->startWrongSound();
      return;
    }
    _focusWord(link, WordState::On);
    ++on;
    p->startCorrectSound();
  }
  // Composed once, after all format changes of this tap.
  compose();

  Json picked = Json::array();
  bool onlyAnswers = true;
  for (const auto& l : links) {
    if (wordState(*l) != WordState::On) continue;
    picked.push_back(l->getText());
    if (!isAnswerLink(*l)) onlyAnswers = false;
  }
  // As many picks as answers makes the input complete, right or wrong. With two answers, one pick
  // that is an answer passes false and false, an answer plus another word false and true, and both
  // answers true and true.
  const bool all = on >= answers;
  p->userInputs(picked.dump(), all && onlyAnswers, all);
}

void VLActivityText::viewCorrect(bool) {
  if (!findWordMode() || !textFlow()) return;
  for (const auto& l : findWordLinks()) {
    const WordState s = wordState(*l);
    // Answers that were missed get the picked look, wrong picks are struck out and faded, and
    // right picks stay as they are. Correct differs from Off, so resetFindWords also clears the
    // answers shown here.
    if (isAnswerLink(*l) && s == WordState::Off) {
      _focusWord(*l, WordState::Correct);
    } else if (!isAnswerLink(*l) && s == WordState::On) {
      // Starts from the link's present format, so a wrong pick keeps its size and colours and
      // stays recognisable.
      rt::TextFormat f = l->format();
      f.lineThrough = true;
      f.textAlpha = 0.5;
      f.backgroundAlpha = 0.5;
      applyFormat(*l, f);
    }
  }
  compose();
}

void VLActivityText::resetFindWords() {
  if (!textFlow()) return;
  bool changed = false;
  for (const auto& l : findWordLinks()) {
    // Links that are Off are skipped, and a text without any pick is not composed again.
    if (wordState(*l) == WordState::Off) continue;
    _focusWord(*l, WordState::Off);
    changed = true;
  }
  if (changed) compose();
}

// --- chunked reading -------------------------------------------------------------------------

std::string VLActivityText::breakWord() const {
  if (etcInfo() && etcInfo()->activity_data()) return etcInfo()->activity_data()->breakWord();
  return m_breakAttr;
}

VLPlayElement* VLActivityText::resolveBreakPlayer() const {
  const std::string word = breakWord();
  if (word.empty() || word == BREAK_NONE || word == BREAK_AUTO) return nullptr;
  VLPage* p = page();
  if (word == "audio") return p ? dynamic_cast<VLPlayElement*>(p->question_audio()) : nullptr;
  if (word == "video") return p ? dynamic_cast<VLPlayElement*>(p->question_video()) : nullptr;
  // Any other word is taken as the id of an element in the same owner. If that is missing or is
  // not a media element, the result is null and makeChunks leaves the text whole.
  VLContainer* o = owner();
  return o ? dynamic_cast<VLPlayElement*>(o->getChildByID(word, false)) : nullptr;
}

bool VLActivityText::isBreakPlay() const { return breakWord() == BREAK_AUTO || resolveBreakPlayer() != nullptr; }

// The reference is weak, so this gives null once the media element is gone; callers test the
// result each time.
VLPlayElement* VLActivityText::breakPlayElement() const {
  return dynamic_cast<VLPlayElement*>(m_breakPlayElement.lock().get());
}

void VLActivityText::makeChunks() {
  m_breakIdx = 0;
  ++m_breakGeneration;
  // The former player is released before the new one is resolved, or it would go on reporting to a
  // text that no longer follows it.
  if (auto* old = breakPlayElement(); old && old->breakText() == this) old->setBreakText(nullptr);
  VLPlayElement* player = resolveBreakPlayer();
  m_breakPlayElement = player ? std::static_pointer_cast<VLElement>(player->shared()) : nullptr;
  const std::string src = getDataSrc();
  // Without a player or BREAK_AUTO the whole source is one chunk, marks included.
  if (!player && breakWord() != BREAK_AUTO) {
    m_arrSrc = {src};
    return;
  }
  std::string mark = m_splitWord;
  // "auto" prefers "/" if the source has one and otherwise splits at spaces.
  if (mark == "auto") mark = src.find('/') != std::string::npos ? "/" : " ";
  m_arrSrc = VLUtil::getSplitArray(src, mark);
  if (mark == " ")
    for (std::size_t i = 0; i + 1 < m_arrSrc.size(); ++i) m_arrSrc[i] += ' ';
  // A text without chunks never holds its media back: its end is the media's own.
  if (player && !m_arrSrc.empty()) player->setBreakText(this);
}

bool VLActivityText::breakNext() {
  if (!breakPlayElement()) return false;
  // True tells the caller that another chunk follows. With three chunks the calls at index 0 and 1
  // return true and schedule a step; the call at index 2 returns false.
  if (m_breakIdx + 1 < m_arrSrc.size()) {
    std::weak_ptr<VLActivityText> self = std::static_pointer_cast<VLActivityText>(shared());
    // The step remembers the generation it was scheduled in, so a reset or unload during the delay
    // cancels it.
    const std::uint64_t gen = m_breakGeneration;
    DelayPool::addDelay([self, gen] {
      if (auto t = self.lock()) t->breakNextDelay(gen);
    }, BREAK_DELAY_FRAMES);
    return true;
  }
  if (!m_arrSrc.empty() && m_breakIdx + 1 == m_arrSrc.size()) {
    // Moving the index past the last chunk makes the completion event fire once: a further call
    // finds neither condition true and just returns false.
    m_breakIdx = m_arrSrc.size();
    if (VLContainer* o = owner(); o && o->id() == VLActivityGroup::ID_QUESTION) {
      VelaEvent e(VelaEvent::PLAY_COMPLETE);
      o->dispatchEvent(e);
    }
  }
  return false;
}

void VLActivityText::breakNextDelay(std::uint64_t generation) {
  VLPlayElement* player = breakPlayElement();
  // The range is tested again, since the index may have moved during the delay, for example
  // through an earlier pending step.
  if (generation != m_breakGeneration || !player || m_breakIdx + 1 >= m_arrSrc.size()) return;
  // Raised before loadText, because the text is built up to this index. The media then plays again
  // for the longer text.
  ++m_breakIdx;
  clearText();
  loadText();
  player->playFrom(0, 0, 1);
}

void VLActivityText::showTextLayers(bool on) {
  if (textBox()) textBox()->setVisible(on);
  if (textSubBox()) textSubBox()->setVisible(on);
}

void VLActivityText::prepareTextPlay() {
  showTextLayers(false);
  if (!m_textPlay) m_textPlay = rt::make<VLTextPlay>();
  // The text play is kept between loads, so it is added only when it is not already a child.
  if (m_textPlay->parent() != this) addChild(m_textPlay);
  // The chunks take the format of the built text; without a flow it is derived from the element's
  // style, or from an empty one.
  rt::TextFormat f = textFlow() ? textFlow()->format() : toTextLayoutFormat(*(style() ? style() : VLStyle::parseString(""))->getFormat());
  std::weak_ptr<VLActivityText> self = std::static_pointer_cast<VLActivityText>(shared());
  m_textPlay->init(m_arrSrc, geom()->contentRect(), m_viewTime, f, [self] {
    if (auto t = self.lock()) t->_textPlayComplete();
  });
  // Nothing starts here: the flag lets a later playElement begin without being forced.
  m_isPlaying = m_autoPlay;
}

// Stops and empties the text play and takes it off the display but keeps the object, which
// prepareTextPlay uses again.
void VLActivityText::dropTextPlay() {
  if (!m_textPlay) return;
  m_textPlay->clear();
  m_textPlay->removeFromParent();
}

void VLActivityText::_textPlayComplete() {
  // At the end the full text appears only if "data-toggle-on" is set; otherwise the layers stay
  // hidden.
  showTextLayers(m_viewAll);
  // The element's actions that start on "play_complete".
  rt::Event e(VelaEvent::PLAY_COMPLETE);
  dispatchEvent(e);
}

void VLActivityText::playElement(bool force) {
  VLTextBox::playElement(force);
  // The base call comes first, since the play state tested here is the element's state after it.
  // With "autoplay" off, m_isPlaying is false and only a forced call starts the chunks.
  if (m_textPlay && breakWord() == BREAK_AUTO && stage() && playState() == "playing" && (force || m_isPlaying)) {
    showTextLayers(false);
    m_textPlay->start();
  }
}

void VLActivityText::pauseElement() {
  VLTextBox::pauseElement();
  if (m_textPlay) m_textPlay->stop();
}

rt::Point VLActivityText::myResizeHandler(bool withChildren, double naturalW, double naturalH) {
  const rt::Point p = VLTextBox::myResizeHandler(withChildren, naturalW, naturalH);
  // Done after the base has resized the element, so that the content rectangle is the new one.
  if (m_textPlay) m_textPlay->resize(geom()->contentRect());
  return p;
}

}  // namespace vela
