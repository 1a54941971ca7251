#include "vela/engine/element/activity/VLActivityText.h"

#include <algorithm>
#include <cstdio>

#include "rt/text/TextField.h"
#include "rt/text/Utf8.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/activity/VLActivityData.h"
#include "vela/engine/activity/VLUtil.h"
#include "vela/engine/component/VLPuzzleCorrect.h"
#include "vela/engine/element/activity/VLSABox.h"
#include "vela/engine/element/base/VLPage.h"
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
    if (j - i == 1) out += c;
    i = j;
  }
  s.swap(out);
}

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
  std::u32string u = VLUtil::toU32(s);
  for (char32_t& c : u)
    if (VLUtil::isSpace(c)) c = U' ';
  return VLUtil::toU8(u);
}

void appendText(pugi::xml_node parent, const std::string& text) {
  if (text.empty()) return;
  parent.append_child(pugi::node_pcdata).set_value(spaced(text).c_str());
}

std::string hex6(std::int64_t c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(c & 0xFFFFFF));
  return buf;
}

// The width of a text on one line at the measuring size in the default font.
double measure(const std::string& text) {
  if (text.empty()) return 0;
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

bool isTrue(const Json& v) {
  return (v.is_boolean() && v.get<bool>()) || (v.is_number() && v.get<double>() == 1);
}

}  // namespace

VLActivityText::VLActivityText(std::string type) : VLPooled(std::move(type)) {}

VLActivityText::~VLActivityText() = default;

VLPage* VLActivityText::page() const { return dynamic_cast<VLPage*>(ownerPage()); }

SetupResult VLActivityText::init(const pugi::xml_node& node, VLContainer* owner) {
  m_isQuestionText = false;
  SetupResult r = VLTextBox::init(node, owner);
  if (!r.ok()) return r;
  m_src = node.attribute("src").value();
  if (std::string(node.attribute("data-quiz-question-text").value()) == "true") {
    m_isQuestionText = true;
    if (VLPage* p = page(); p && !p->setQuestion_text(this)) return SetupResult::fail("a page holds two question texts");
  }
  return {};
}

void VLActivityText::returnMe() {
  returnPzCorrects();
  m_tempSrc.clear();
  m_src.clear();
  m_isQuestionText = false;
  VLPooled::returnMe();
}

bool VLActivityText::load() {
  if (!VLTextBox::load()) return false;
  if (m_isQuestionText && pageActivity() && pageActivity()->typeCode() == VLActivity::TYPE_FIND_WORD) {
    if (VLPage* p = page()) {
      p->initCorrectSound();
      p->initWrongSound();
    }
  }
  return true;
}

void VLActivityText::initElement() {
  returnPzCorrects();
  VLTextBox::initElement();
}

void VLActivityText::unload() {
  returnPzCorrects();
  VLTextBox::unload();
}

std::string VLActivityText::getDataSrc() const {
  if (etcInfo() && etcInfo()->activity_data()) return etcInfo()->activity_data()->src();
  return m_src;
}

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

void VLActivityText::returnPzCorrects() {
  for (auto& l : m_arrPzCorrect) VLPuzzleCorrect::returnInstance(l);
  m_arrPzCorrect.clear();
}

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
  if (m_isQuestionText && act && act->typeCode() == VLActivity::TYPE_SA)
    return VLSABox::getInstance(*this, text, span, activityStyle(), textSubBox());
  return VLBox::getInstance(text, span, activityStyle(), textSubBox());
}

rt::TextFlowPtr VLActivityText::getTextFlow() {
  _srcToHtml();
  return VLTextBox::getTextFlow();
}

std::string VLActivityText::_getMySrc() const {
  std::string s = getDataSrc();
  if (s.empty() && !m_tempSrc.empty()) s = m_tempSrc;
  return s;
}

void VLActivityText::_srcToHtml() {
  pugi::xml_node node = xml();
  if (!node) return;
  std::string src = _getMySrc();
  node.remove_children();
  for (char c : {'{', '}', '<', '>'}) dropRuns(src, c);
  const std::vector<std::string> lines = splitLines(src);
  std::vector<pugi::xml_node> paras;
  for (std::size_t i = 0; i < lines.size(); ++i) paras.push_back(node.append_child("p"));

  auto act = pageActivity();
  const std::string type = act ? act->typeCode() : "";
  auto value = [&](const char* key) -> Json { return act ? act->getValue(key) : Json(); };

  // The look of the blanks.
  VLStylePtr blankStyle = activityStyle();
  const std::string boxType = getBoxType();
  const bool boxed = boxType == BOX_UNDERLINE || boxType == BOX_BORDER;
  if (boxed && style()) {
    for (const char* p : {VLStyle::ST_fontFamily, VLStyle::ST_fontSize})
      blankStyle->setStyle(p, style()->getStyle(p).value_or(""));
  }
  if (tempColor() >= 0) {
    blankStyle = blankStyle->clone();
    blankStyle->setStyle(VLStyle::ST_color, hex6(tempColor()));
  }
  std::string blankCss = blankStyle->toString();
  std::string blankClass;
  if (boxed) {
    blankCss += std::string(VLStyle::ST_opacity) + ":0;text-background-color:transparent;";
    blankClass = boxType == BOX_UNDERLINE ? VLStyle::CLASS_UNDERLINE : VLStyle::CLASS_BORDER;
  }

  VLPage* p = page();
  const bool sameWidth = m_isQuestionText && type == VLActivity::TYPE_PUZZLE && p && p->puzzle_box() &&
                         isTrue(value("puzzle-same-width"));
  const bool caseSensitive = StrUtil::nteString(value(VLAttr::ACTIVITY_UPPERLOWERCASE), "") == "y";
  const bool shortAnswer = m_isQuestionText && type == VLActivity::TYPE_SA;
  const std::string minimize = shortAnswer ? StrUtil::nteString(value("minimize"), "") : "";
  Json pairs = shortAnswer && act ? act->contractions() : Json();

  const std::string prefix = etcInfo() ? etcInfo()->prefix() : "";
  const std::string sufix = etcInfo() ? etcInfo()->sufix() : "";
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
        if (w > widestW) {
          widestW = w;
          widest = word;
        }
        sameSpans.push_back(span);
      } else if (shortAnswer) {
        const std::string longForm = VLUtil::toSAMaxChar(word, pairs, caseSensitive);
        if (rt::utf8::length(longForm) > rt::utf8::length(word))
          span.append_attribute("contractions").set_value(longForm.c_str());
        span.append_attribute("minimize").set_value(minimize.c_str());
      }
      at = close + 1;
    }
  }
  for (auto& s : sameSpans) s.append_attribute("puzzle-same-width").set_value(widest.c_str());
  appendText(paras.back(), sufix);
}

}  // namespace vela
