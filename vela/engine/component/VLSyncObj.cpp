/*
 * Turns script JSON into timed lines, builds the rich text of each line and lights a line piece by
 * piece in step with the player. Lines come from parse or getInstance, both through make; load
 * then fills the tappable link pair and loadScript a second, separate pair, both by way of _parse.
 * _parse also records the pieces in m_link_subs and m_link_trans, which setFocus and the effect
 * rely on. An effect runs from startEffect through timer ticks and playerTime to completeEffect,
 * which repeats it or hands control back through the complete callback; stopEffect breaks it off
 * without that callback.
 */
#include "vela/engine/component/VLSyncObj.h"

#include <cmath>

#include "rt/data/Json.h"
#include "rt/text/TextEngine.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/activity/VLUtil.h"
#include "vela/engine/component/IScriptElement.h"
#include "vela/engine/component/VLSyncBox.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/widgets/mplayer/base/MPRState.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

namespace vela {

namespace {

// An absent key, or an obj that is no object, gives a shared null value, so callers can chain a
// typed read with a default. The reference otherwise points into obj and must not outlive it.
const Json& member(const Json& obj, const char* key) {
  static const Json absent;
  if (!obj.is_object()) return absent;
  auto it = obj.find(key);
  return it == obj.end() ? absent : *it;
}

// The texts of a table by key (an array's entries under their indexes).
std::map<std::string, std::string> textTable(const Json& v) {
  // Any other kind of value, null included, gives an empty table. The array ["x","y"] becomes "0"
  // -> "x" and "1" -> "y".
  std::map<std::string, std::string> out;
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = StrUtil::nteString(*it, "");
  } else if (v.is_array()) {
    for (std::size_t i = 0; i < v.size(); ++i) out[std::to_string(i)] = StrUtil::nteString(v[i], "");
  }
  return out;
}

// Content's script JSON, with the depth bound of the engine's other activity data.
Json parseJson(const std::string& text, bool& ok) {
  // The flag ok is needed because text holding the literal null parses well and would otherwise
  // look like a failure.
  auto j = rt::parseJson(text, nullptr, {VLActivity::MAX_DATA_DEPTH});
  ok = j.has_value();
  return ok ? std::move(*j) : Json();
}

// Removes markup characters and makes every run of two or more blanks one space.
std::string stripText(const std::string& s) {
  // The characters go first because taking one out can join two blanks: "one / two" becomes "one
  // two" and then "one two". A lone tab or newline stays as it is. With the slashes gone, a
  // stripped script can only be split at blanks when _parse resolves "auto".
  std::string t;
  for (char c : s)
    if (c != '<' && c != '>' && c != '\\' && c != '/') t += c;
  std::string out;
  std::size_t i = 0;
  while (i < t.size()) {
    std::size_t j = i;
    while (j < t.size() && std::isspace(static_cast<unsigned char>(t[j]))) ++j;
    if (j - i >= 2) {
      out += ' ';
      i = j;
    } else {
      out += t[i++];
    }
  }
  return out;
}

std::shared_ptr<rt::SpanElement> span(const std::string& text, const rt::TextFormat& f) {
  auto s = rt::makeElement<rt::SpanElement>(text);
  s->setFormat(f);
  return s;
}

// The script's and the translation's element of one kind, each named by its type and a fresh id.
template <class T>
void makeLanguagePair(std::shared_ptr<T>& eng, std::shared_ptr<T>& kor) {
  eng = rt::makeElement<T>();
  eng->setTypeName(VLSyncObj::TYPE_ENG_NAME);
  eng->setId(StrUtil::getUnic());
  kor = rt::makeElement<T>();
  kor->setTypeName(VLSyncObj::TYPE_KOR_NAME);
  kor->setId(StrUtil::getUnic());
}

}  // namespace

// --- VLActivityLink ------------------------------------------------------------------------

std::shared_ptr<VLActivityLink> VLActivityLink::getInstance(const Json& obj) {
  // The index is the one required field: a missing or negative idx rejects the whole link, while
  // the other fields fall back to empty or false.
  if (!obj.is_object()) return nullptr;
  const std::int32_t idx = StrUtil::nteInt(member(obj, "idx"), -1);
  if (idx < 0) return nullptr;
  auto l = std::make_shared<VLActivityLink>(ForInternal{});
  l->m_idx = idx;
  l->m_path = StrUtil::nteString(member(obj, "path"), "");
  l->m_name = StrUtil::nteString(member(obj, "name"), "");
  l->m_type = StrUtil::nteString(member(obj, "type"), "");
  l->m_useCommon = StrUtil::nteBool(member(obj, "useCommon"), false);
  return l;
}

// No value means null or a single entry that is no valid link. An array always gives a list, with
// its invalid entries left out, so that list may be empty.
std::optional<VLActivityLinks> VLActivityLink::getInstances(const Json& value) {
  if (value.is_null()) return std::nullopt;
  VLActivityLinks out;
  if (value.is_array()) {
    for (const auto& e : value)
      if (auto l = getInstance(e)) out.push_back(l);
    return out;
  }
  auto l = getInstance(value);
  if (!l) return std::nullopt;
  out.push_back(l);
  return out;
}

// The id given by setBaseBody is not carried over, so a line that borrows the common activity gets
// an object and an id of its own.
std::shared_ptr<VLActivityLink> VLActivityLink::commonCopy() const {
  auto l = std::make_shared<VLActivityLink>(ForInternal{});
  l->m_idx = m_idx;
  l->m_path = m_path;
  l->m_name = m_name;
  l->m_type = m_type;
  l->m_useCommon = true;
  return l;
}

// --- reading --------------------------------------------------------------------------------

VLSyncObj::~VLSyncObj() {
  *m_alive = false;
  m_effectConns.clear();
}

// Reading stops at the first entry that is no object or that throws, and the lines before it are
// kept. The lines come out in file order with times that never run backwards.
std::vector<std::shared_ptr<VLSyncObj>> VLSyncObj::parse(IScriptElement* element, const std::string& json, bool strip,
                                                         const VLActivityLinks& commons) {
  std::vector<std::shared_ptr<VLSyncObj>> out;
  bool ok = false;
  const Json data = parseJson(json, ok);
  if (!ok || !data.is_array()) return out;
  for (const auto& entry : data) {
    std::shared_ptr<VLSyncObj> line;
    try {
      line = make(element, entry, commons);
    } catch (const std::exception&) {
      return out;
    }
    if (!line) return out;
    if (strip) {
      line->m_src = stripText(line->m_src);
      for (auto& [code, text] : line->m_trans_langs) text = stripText(text);
    }
    // Overlaps are resolved in favour of the earlier line. After a line of 1000 to 3000, an entry
    // of 2500 to 2800 starts at 3000, and the next step lifts its end to 3000 too, which leaves a
    // line of no length.
    if (!out.empty() && line->m_stime < out.back()->m_etime) line->m_stime = out.back()->m_etime;
    if (line->m_etime < line->m_stime) line->m_etime = line->m_stime;
    out.push_back(std::move(line));
  }
  return out;
}

std::shared_ptr<VLSyncObj> VLSyncObj::getInstance(IScriptElement* element, const Json& obj,
                                                  const VLActivityLinks& commons) {
  return make(element, obj, commons);
}

std::shared_ptr<VLSyncObj> VLSyncObj::make(IScriptElement* element, const Json& obj, const VLActivityLinks& commons) {
  if (!obj.is_object()) return nullptr;
  auto l = std::make_shared<VLSyncObj>(ForInternal{});
  l->m_element = element;
  l->m_idx = StrUtil::nteInt(member(obj, "idx"), -1);
  l->m_src = StrUtil::nteString(member(obj, "src"), "");

  // A translation may be a table by language code, a string that itself holds such a table as
  // JSON, or plain text. Plain text is recognised by its failure to parse and is filed under the
  // first configured language.
  const Json& tr = member(obj, "translation");
  if (tr.is_object() || tr.is_array()) {
    l->m_trans_langs = textTable(tr);
  } else if (tr.is_string() && !tr.get<std::string>().empty()) {
    bool ok = false;
    const Json p = parseJson(tr.get<std::string>(), ok);
    if (!ok) {
      if (!VLConfig::multiLangs.empty() && VLConfig::multiLangs.front())
        l->m_trans_langs[VLConfig::multiLangs.front()->code()] = tr.get<std::string>();
    } else if (p.is_object() || p.is_array()) {
      l->m_trans_langs = textTable(p);
    }
  }

  l->m_src_speaker = StrUtil::nteString(member(obj, "src_speaker"), "");
  l->m_translation_speaker = StrUtil::nteString(member(obj, "translation_speaker"), "");
  // The common speaker is used when neither side names one; a line with just one of the two names
  // keeps the other side empty.
  if (l->m_src_speaker.empty() && l->m_translation_speaker.empty()) {
    l->m_src_speaker = l->m_translation_speaker = StrUtil::nteString(member(obj, "speaker"), "");
  }
  l->m_stime = StrUtil::nteUInt(member(obj, "stime"), 0u);
  l->m_etime = StrUtil::nteUInt(member(obj, "etime"), 0u);
  l->m_lineBreak = StrUtil::nteBool(member(obj, "lineBreak"), true);
  l->m_sound = StrUtil::nteString(member(obj, "sound"), "");
  l->m_translation_ext = StrUtil::nteString(member(obj, "translation_ext"), "");
  l->m_pronounce = StrUtil::nteString(member(obj, "pronounce"), "");
  // Everything but "b" counts as "a", so the later tests need to know just these two values.
  l->m_option_div = StrUtil::nteString(member(obj, "option_div"), "a") == "b" ? "b" : "a";
  l->m_option_1 = StrUtil::nteString(member(obj, "option_1"), "");
  const Json& o2 = member(obj, "option_2");
  // In division "b" the second option is a table by language, given directly or as a JSON string;
  // in "a" it is one plain text. option_2() chooses by the same division.
  if (l->m_option_div == "b") {
    if (o2.is_object()) {
      l->m_option_2_langs = textTable(o2);
    } else if (o2.is_string()) {
      bool ok = false;
      const Json p = parseJson(o2.get<std::string>(), ok);
      if (ok && p.is_object()) l->m_option_2_langs = textTable(p);
    }
  } else if (o2.is_string()) {
    l->m_option_2 = o2.get<std::string>();
  }

  // An activities array takes precedence even when it is empty; the single activity_ fields are
  // read when there is no such array, and count from an activity_idx of 0 upwards.
  const Json& acts = member(obj, "activities");
  if (acts.is_array()) {
    for (const auto& e : acts)
      if (auto link = VLActivityLink::getInstance(e)) l->m_activities.push_back(link);
  } else {
    const std::int32_t ai = StrUtil::nteInt(member(obj, "activity_idx"), -1);
    if (ai >= 0) {
      auto link = std::make_shared<VLActivityLink>(VLActivityLink::ForInternal{});
      link->m_idx = ai;
      link->m_path = StrUtil::nteString(member(obj, "activity_path"), "");
      link->m_name = StrUtil::nteString(member(obj, "activity_name"), "");
      link->m_type = StrUtil::nteString(member(obj, "activity_type"), "");
      l->m_activities.push_back(link);
    }
  }
  // This comes after the line's own activities are read, since the common one is borrowed only by
  // a line that has none. The first common link is used.
  if (StrUtil::nteBool(member(obj, "useCommon"), false) && l->m_activities.empty() && !commons.empty() && commons.front())
    l->m_activities.push_back(commons.front()->commonCopy());
  // A line without activities has no point, which is why setActivity_end tests for it.
  if (!l->m_activities.empty())
    l->m_point = std::make_shared<PopupPoint>(l->m_etime, static_cast<int>(l->m_activities.size()));
  return l;
}

// --- data -----------------------------------------------------------------------------------

std::string VLSyncObj::translation() const {
  // No current language, or no entry for its code, gives an empty text and not another language's
  // text.
  if (!VLConfig::currentLang) return "";
  auto it = m_trans_langs.find(VLConfig::currentLang->code());
  return it == m_trans_langs.end() ? "" : it->second;
}

std::string VLSyncObj::translation_sub() const {
  if (!VLConfig::currentLang || !VLConfig::currentLang->sub()) return "";
  auto it = m_trans_langs.find(VLConfig::currentLang->sub()->code());
  return it == m_trans_langs.end() ? "" : it->second;
}

std::string VLSyncObj::option_2() const {
  if (m_option_div != "b") return m_option_2;
  if (!VLConfig::currentLang) return "";
  auto it = m_option_2_langs.find(VLConfig::currentLang->code());
  return it == m_option_2_langs.end() ? "" : it->second;
}

// Giving up the use also rewinds to the first activity, so the next use starts from the beginning.
void VLSyncObj::setActivity_use(bool used) {
  m_activity_use = used;
  if (!used) m_activity_idx = 0;
}

// The popup point mirrors the flag, so both change together here.
void VLSyncObj::setActivity_end(bool ended) {
  m_activity_end = ended;
  if (m_point) m_point->setUsed(ended);
}

std::vector<SyncLink> VLSyncObj::linkedActivities() const {
  std::vector<SyncLink> out;
  for (const auto& a : m_activities) out.push_back({a->idx(), a->unic(), a->useCommon()});
  return out;
}

// --- text -----------------------------------------------------------------------------------

void VLSyncObj::emptyGroup(rt::FlowGroupElement& g) {
  // Going from the last child down keeps the remaining indexes valid. Nested groups are emptied as
  // well, so a group still held elsewhere does not keep its old spans.
  for (int i = g.numChildren() - 1; i >= 0; --i) {
    auto child = g.removeChildAt(i);
    if (auto sub = std::dynamic_pointer_cast<rt::FlowGroupElement>(child)) emptyGroup(*sub);
  }
}

// Appends text to the group as spans, with a piece group for each part when a split word is given.
// Words in braces get the activity format. The caller must have emptied the group before.
void VLSyncObj::_parse(rt::FlowGroupElement& group, const std::string& text, bool focused,
                       const rt::TextFormat& normal, const rt::TextFormat& focusedFormat,
                       const rt::TextFormat& activity, bool visible, const std::string& speaker, bool showSpeaker,
                       std::string splitWord, bool pieceMode) {
  // Translation pieces exist for the tappable translation link alone. "auto" is also resolved here
  // for the other groups, to "/" if the text has one and else to a blank; callers pass the
  // translation link "/" or an empty split word.
  if (&group != m_link_kor.get()) {
    pieceMode = false;
    if (splitWord == "auto") splitWord = text.find('/') != std::string::npos ? "/" : " ";
  }
  rt::TextFormat tf = focused ? focusedFormat : normal;
  // An activity word takes its size from the surrounding text and its alpha from the activity
  // format, even out of focus. A word hidden with alpha 0 thus stays hidden when the focus
  // changes.
  rt::TextFormat wf = focused ? activity : normal;
  wf.fontSize = tf.fontSize;
  wf.textAlpha = activity.textAlpha;
  // A language switched off is still built, with transparent text, so its pieces exist and their
  // count stays the same.
  if (!visible) {
    tf.textAlpha = wf.textAlpha = 0;
    tf.backgroundAlpha = wf.backgroundAlpha = 0;
  }
  // The speaker opens the group; in piece mode it opens the first piece instead, so that the
  // translation link, whichever of its groups it holds, shows it once.
  const bool withSpeaker = showSpeaker && !speaker.empty();
  if (withSpeaker && !pieceMode) group.addChild(span(speaker + " : ", tf));

  // The narrow size is a third of the whole font size, rounded down: 16 gives 5. A missing size
  // falls back to the default format and then to 12, which gives 4.
  double size = wf.fontSize.value_or(0);
  if (size <= 0) size = rt::TextFormat::defaults().fontSize.value_or(0);
  if (size <= 0) size = 12;
  const double narrow = std::floor(std::floor(size) / 3);

  const std::vector<std::string> pieces = VLUtil::getSplitArray(text, splitWord);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    rt::FlowGroupElement* target = &group;
    if (!splitWord.empty()) {
      auto g = rt::makeElement<rt::SpanGroupElement>();
      const std::string name = "split_" + std::to_string(i);
      g->setStyleName(name);
      g->setTypeName(name);
      // Translation pieces are only collected, not added to the group, because lightPieces puts
      // them into the link when the effect starts. Script pieces go straight into the group.
      // loadScript passes an empty split word, so its text adds nothing to m_link_subs.
      if (pieceMode) {
        m_link_trans.push_back(g);
      } else {
        m_link_subs.push_back(g);
        group.addChild(g);
      }
      target = g.get();
      // Words split at a blank need a space between them again; it heads each piece after the
      // first. A split at "/" adds nothing.
      if (splitWord == " " && i > 0) g->addChild(span(" ", tf));
    } else if (pieceMode) {
      // The undivided translation gets a group of its own so that setFocus can swap it back in as
      // one child.
      auto g = rt::makeElement<rt::SpanGroupElement>();
      g->setStyleName("split_all");
      g->setTypeName("split_all");
      m_link_trans.push_back(g);
      group.addChild(g);
      target = g.get();
    }
    if (withSpeaker && pieceMode && i == 0) target->addChild(span(speaker + " : ", tf));

    // For "I {like} tea" the brace is found at 2 and its end at 7, so "I " is plain, "like" is a
    // word, and pos 8 leaves " tea" for the end. A brace that is never closed ends the search and
    // stays in the plain text.
    std::size_t pos = 0;
    bool words = false;
    while (true) {
      const std::size_t open = piece.find('{', pos);
      if (open == std::string::npos) break;
      const std::size_t close = piece.find('}', open + 1);
      if (close == std::string::npos) break;
      words = true;
      if (open > pos) {
        auto s = span(piece.substr(pos, open - pos), tf);
        s->setId(StrUtil::getUnic());
        target->addChild(s);
      }
      auto addNarrow = [&] {
        rt::TextFormat nf = wf;
        nf.fontSize = narrow;
        auto s = span(" ", nf);
        s->setId(StrUtil::getUnic());
        target->addChild(s);
      };
      // A word hidden by alpha 0 is set between two narrow blanks, which are hidden as well since
      // they use the word's format.
      if (wf.textAlpha && *wf.textAlpha == 0) addNarrow();
      auto w = span(piece.substr(open + 1, close - open - 1), wf);
      w->setId(StrUtil::getUnic());
      // The type name is how _setFormat later tells a word from plain text.
      if (visible) {
        w->setStyleName(ACTIVITY_STYLE_NAME);
        w->setTypeName(ACTIVITY_STYLE_NAME);
      }
      target->addChild(w);
      if (wf.textAlpha && *wf.textAlpha == 0) addNarrow();
      pos = close + 1;
    }
    if (!words) {
      target->addChild(span(piece, tf));
    } else if (pos < piece.size()) {
      auto s = span(piece.substr(pos), tf);
      s->setId(StrUtil::getUnic());
      target->addChild(s);
    }
  }
  // An empty translation in piece mode still gets its whole group (with the speaker).
  if (pieceMode && splitWord.empty() && pieces.empty()) {
    auto g = rt::makeElement<rt::SpanGroupElement>();
    g->setStyleName("split_all");
    g->setTypeName("split_all");
    if (withSpeaker) g->addChild(span(speaker + " : ", tf));
    m_link_trans.push_back(g);
    group.addChild(g);
  }
}

void VLSyncObj::load(bool showEng, bool showKor, bool focused, const VLScriptFormats& f, const VLSpeakerInfo& speaker,
                     const std::string& splitWord, bool translationEffect) {
  // The piece lists refer to groups of the previous build, so they are dropped before the links
  // are refilled. The link elements themselves are made once and reused, so listeners added by
  // addEvent stay on them.
  m_link_subs.clear();
  m_link_trans.clear();
  if (!m_link_eng) makeLanguagePair(m_link_eng, m_link_kor);
  emptyGroup(*m_link_eng);
  emptyGroup(*m_link_kor);
  _parse(*m_link_eng, m_src, focused, f.normal, f.focused, f.activity, showEng, m_src_speaker,
         speaker.on && speaker.script, splitWord, false);
  const std::string tr = translation();
  const bool withKorSpeaker = speaker.on && speaker.translate;
  // The order matters: the pieces of translation_ext are collected first and the whole translation
  // last. Script "a/b" with "x/y" leaves three entries in m_link_trans: x, y and the whole, which
  // setFocus takes from the back and lightPieces counts as n + 1.
  if (translationEffect && splitWord == "/") {
    _parse(*m_link_kor, m_translation_ext, focused, f.normal_kor, f.focused_kor, f.activity_kor, showKor,
           m_translation_speaker, withKorSpeaker, "/", true);
    _parse(*m_link_kor, tr, focused, f.normal_kor, f.focused_kor, f.activity_kor, showKor, m_translation_speaker,
           withKorSpeaker, "", true);
  } else {
    _parse(*m_link_kor, tr, focused, f.normal_kor, f.focused_kor, f.activity_kor, showKor, m_translation_speaker,
           withKorSpeaker, "", false);
  }
  m_focused = focused;
}

// Fills the second pair, in the focused formats, and leaves the links, the pieces and the focus
// state alone. With useSub set but no sub language configured it shows the current language.
void VLSyncObj::loadScript(bool showEng, bool showKor, const VLScriptFormats& f, const VLSpeakerInfo& speaker,
                           bool useSub) {
  if (!m_eng) makeLanguagePair(m_eng, m_kor);
  emptyGroup(*m_eng);
  emptyGroup(*m_kor);
  const bool sub = useSub && VLConfig::currentLang && VLConfig::currentLang->sub();
  const std::string tr = sub ? translation_sub() : translation();
  _parse(*m_eng, m_src, true, f.normal, f.focused, f.activity, showEng, m_src_speaker, speaker.on && speaker.script,
         "", false);
  _parse(*m_kor, tr, true, f.normal_kor, f.focused_kor, f.activity_kor, showKor, m_translation_speaker,
         speaker.on && speaker.translate, "", false);
}

// Walks down to the leaves and picks the format by type name. A leaf that already has the wanted
// format is not touched.
void VLSyncObj::_setFormat(rt::FlowElement& e, const rt::TextFormat& text, const rt::TextFormat& word) {
  if (auto* g = dynamic_cast<rt::FlowGroupElement*>(&e)) {
    for (const auto& c : g->children()) _setFormat(*c, text, word);
    return;
  }
  const rt::TextFormat& want = e.typeName() == ACTIVITY_STYLE_NAME ? word : text;
  if (e.format() != want) e.setFormat(want);
}

// Returns true only when formats were applied. A call with the state the line already has does
// nothing, and before the first load it just records the state.
bool VLSyncObj::setFocus(bool focused, const VLScriptFormats& f) {
  if (m_focused == focused) return false;
  m_focused = focused;
  if (!m_link_eng || !m_link_kor) return false;
  rt::TextFormat tf = focused ? f.focused : f.normal;
  rt::TextFormat wf = focused ? f.activity : f.normal;
  // The same rule as in _parse: size from the text, alpha from the activity format, so that a
  // focus change gives the result a fresh load would.
  wf.fontSize = tf.fontSize;
  wf.textAlpha = f.activity.textAlpha;
  _setFormat(*m_link_eng, tf, wf);

  rt::TextFormat tk = focused ? f.focused_kor : f.normal_kor;
  rt::TextFormat wk = focused ? f.activity_kor : f.normal_kor;
  wk.fontSize = tk.fontSize;
  wk.textAlpha = f.activity_kor.textAlpha;
  // The effect may have left the separate pieces in the link. The whole translation, last in
  // m_link_trans, takes their place before the formats are set below. The boxes are released while
  // the old children are still in the link.
  if (m_element && m_element->translation_ef() && !m_link_trans.empty()) {
    const auto& whole = m_link_trans.back();
    if (m_link_kor->numChildren() == 0) {
      m_link_kor->addChild(whole);
    } else if (m_link_kor->getChildAt(0) != whole) {
      releaseTranslationBoxes();
      m_link_kor->removeAllChildren();
      m_link_kor->addChild(whole);
    }
  }
  _setFormat(*m_link_kor, tk, wk);
  return true;
}

void VLSyncObj::releaseTranslationBoxes() {
  if (m_element && m_link_kor) VLScriptBase::removeVLBox(m_element->box(), *m_link_kor);
}

// Works on the links that exist, so it does nothing before the first load. Listeners added here
// are taken off by removeEvent with the same key.
void VLSyncObj::addEvent(rt::ListenerKey key, const rt::Listener& fn) {
  if (m_link_eng) m_link_eng->addEventListener(rt::FlowElementMouseEvent::CLICK, key, fn).release();
  if (m_link_kor) m_link_kor->addEventListener(rt::FlowElementMouseEvent::CLICK, key, fn).release();
}

void VLSyncObj::removeEvent(rt::ListenerKey key) {
  if (m_link_eng) m_link_eng->removeEventListener(rt::FlowElementMouseEvent::CLICK, key);
  if (m_link_kor) m_link_kor->removeEventListener(rt::FlowElementMouseEvent::CLICK, key);
}

void VLSyncObj::clear() {
  // The effect ends first, since its ticks work on the piece groups dropped next.
  stopEffect();
  m_link_subs.clear();
  m_link_trans.clear();
  for (auto* g : {static_cast<rt::FlowGroupElement*>(m_link_eng.get()), static_cast<rt::FlowGroupElement*>(m_link_kor.get()),
                  static_cast<rt::FlowGroupElement*>(m_eng.get()), static_cast<rt::FlowGroupElement*>(m_kor.get())}) {
    // The elements are emptied and detached but kept, so a later load can fill them again; a pair
    // that was never built is skipped.
    if (!g) continue;
    emptyGroup(*g);
    g->removeFromParent();
  }
}

void VLSyncObj::setBaseBody(VLBody* body, bool create) {
  if (!body || m_activities.empty()) return;
  for (auto& link : m_activities) {
    // The new id is stored only if the body returns true for it. The call with create false passes
    // the stored id, so it must use the same line objects as the earlier one.
    if (create) {
      const std::string unic = StrUtil::getUnic();
      if (body->setBlankUserInput(link->idx(), unic, true)) link->setUnic(unic);
    } else {
      body->setBlankUserInput(link->idx(), link->unic(), false);
    }
  }
}

// --- piece-by-piece effect ------------------------------------------------------------------

bool VLSyncObj::canEffect() const { return m_element && !m_link_subs.empty(); }

// In front mode the pieces light up first and the line plays afterwards; otherwise the line plays
// first and the pieces follow.
bool VLSyncObj::isFront() const { return m_element && m_element->scriptEffect() == "front"; }

void VLSyncObj::playFromStart() {
  MediaPlayer* p = m_element ? m_element->player() : nullptr;
  // Line times are absolute while playFrom counts from the player's start: a line at 12000 with a
  // start time of 10000 is played from 2000.
  if (p) p->playFrom(m_stime - p->starttime(), -1, 1);
}

void VLSyncObj::listenEffect(bool on) {
  // Dropping the old connections first keeps a repeated call from handling a tick twice.
  m_effectConns.clear();
  if (!on) return;
  if (m_timer) m_effectConns += m_timer->addEventListener(rt::TimerEvent::TIMER_COMPLETE, this, &VLSyncObj::onTick);
  if (MediaPlayer* p = m_element ? m_element->player() : nullptr)
    m_effectConns += p->addEventListener(MPRStageChangeEvent::MPR_STATE_CHANGE, this, &VLSyncObj::onPlayerState);
}

void VLSyncObj::startEffect(const rt::TextFormat& effect, const rt::TextFormat& effectKor, const VLScriptFormats& f,
                            const std::shared_ptr<rt::Timer>& timer, UpdateFn update, CompleteFn complete,
                            ResetFn reset, std::uint32_t clickPlayPiece) {
  // Any running effect of this line is ended first, which also lets go of its timer and callbacks.
  // Without script pieces or a timer nothing starts, and complete is not called.
  stopEffect();
  if (!canEffect() || !timer) return;
  m_format_e = effect;
  m_format_e_kor = effectKor;
  m_formats = f;
  m_timer = timer;
  m_updateFnc = std::move(update);
  m_completeFnc = std::move(complete);
  m_resetFnc = std::move(reset);
  m_effectIdx = 0;
  m_loop = 1;
  // The number of plays asked for; 0 leaves it to the configured repeat count, as completeEffect
  // decides.
  m_clickPlayPiece = clickPlayPiece;
  if (m_timer->running()) m_timer->stop();
  // The timer fires once per start, and each step starts it again with the delay it needs.
  m_timer->setRepeatCount(1);
  listenEffect(true);
  MediaPlayer* p = m_element->player();
  if (!p) return;
  if (isFront()) {
    p->setStandBy(true);
    // The start is put off, so the line may be gone or its effect stopped by the time it runs. The
    // weak pointer covers the first case and the test of m_timer the second.
    std::weak_ptr<bool> alive = m_alive;
    DelayPool::addDelay([this, alive] {
      if (alive.expired() || !m_element || !m_element->player() || !m_timer) return;
      m_element->player()->setStandBy(true);
      m_timer->reset();
      m_timer->setDelay(m_element->limit_ef() / 4);
      m_timer->start();
    }, 0);
  } else {
    p->setStandBy(false);
    // A player already running within 250 ms of the line's start is left alone: for a start of
    // 12000, 12100 plays on and 12300 seeks back.
    if (!p->playing() || std::fabs(p->currentTime_real() - m_stime) > 250) playFromStart();
  }
}

void VLSyncObj::stopEffect() {
  m_effectConns.clear();
  // A set timer marks an effect in progress, so an idle line leaves the player's stand-by alone.
  // This has to come before the timer is let go.
  if (m_timer && m_element && m_element->player()) m_element->player()->setStandBy(false);
  if (m_timer) m_timer->stop();
  m_timer.reset();
  m_effectIdx = 0;
  m_format_e.reset();
  m_format_e_kor.reset();
  m_updateFnc = nullptr;
  m_completeFnc = nullptr;
  m_resetFnc = nullptr;
}

void VLSyncObj::onTick(rt::Event&) {
  if (!m_element) return;
  if (MediaPlayer* p = m_element->player()) p->setStandBy(true);
  // The index runs to n inclusive, so there is one step more than pieces. With three pieces, steps
  // 0 to 2 light them in turn, step 3 keeps all lit for another delay, and the tick at 4 plays the
  // line in front mode or completes it otherwise.
  if (m_effectIdx <= m_link_subs.size()) {
    lightPieces();
  } else if (isFront()) {
    playFromStart();
  } else {
    completeEffect();
  }
}

void VLSyncObj::onPlayerState(rt::Event& e) {
  auto& s = static_cast<MPRStageChangeEvent&>(e);
  // Pausing the player also halts the lighting; the index stays where it was.
  if (s.state() == MPRState::PAUSED && m_timer && m_timer->running()) m_timer->stop();
}

void VLSyncObj::lightPieces() {
  if (!m_element || !m_format_e || !m_timer || !m_updateFnc) return;
  const std::size_t n = m_link_subs.size();
  const std::size_t k = m_effectIdx;
  // The translation joins in only if it has as many pieces as the script, plus the whole text at
  // the end. With other counts just the script is lit.
  const bool withKor = m_element->translation_ef() && m_link_trans.size() == n + 1;
  auto light = [&](const std::vector<std::shared_ptr<rt::SpanGroupElement>>& pieces, const rt::TextFormat& lit,
                   const rt::TextFormat& focused, const rt::TextFormat& activity) {
    rt::TextFormat litWord = lit;
    // The lit colour must not reveal a hidden word, so the alpha again comes from the activity
    // format.
    litWord.textAlpha = activity.textAlpha;
    for (std::size_t j = 0; j < n && j < pieces.size(); ++j) {
      // Step k shows pieces 0 to k lit and sets the later ones back to the focused look, which
      // also clears the lighting of an earlier round.
      if (j <= k) _setFormat(*pieces[j], lit, litWord);
      else _setFormat(*pieces[j], focused, activity);
    }
  };
  light(m_link_subs, *m_format_e, m_formats.focused, m_formats.activity);
  if (withKor && m_link_kor) {
    // The first step exchanges the whole translation for its n pieces; the last entry, the whole,
    // stays out until setFocus brings it back.
    if (k == 0) {
      releaseTranslationBoxes();
      m_link_kor->removeAllChildren();
      for (std::size_t j = 0; j < n; ++j) m_link_kor->addChild(m_link_trans[j]);
    }
    light(m_link_trans, m_format_e_kor ? *m_format_e_kor : *m_format_e, m_formats.focused_kor,
          m_formats.activity_kor);
  }
  // The callback may stop the effect, which clears m_updateFnc, so a copy is called. For the same
  // reason the timer is tested again below.
  auto update = m_updateFnc;
  update();
  ++m_effectIdx;
  if (m_timer) {
    m_timer->reset();
    m_timer->setDelay(m_element->limit_ef());
    m_timer->start();
  }
}

void VLSyncObj::playerTime(double absoluteMs) {
  // Time reports up to and including the line's end are ignored, as are all reports when no effect
  // is running.
  if (!m_element || !m_timer || absoluteMs <= m_etime) return;
  if (isFront()) {
    completeEffect();
  } else if (!m_timer->running()) {
    if (MediaPlayer* p = m_element->player()) p->setStandBy(true);
    m_timer->reset();
    m_timer->setDelay(m_element->limit_ef() / 4);
    m_timer->start();
  }
}

void VLSyncObj::completeEffect() {
  if (!m_element) return;
  MediaPlayer* p = m_element->player();
  const std::int32_t repeat = VLConfig::scriptRepeatCnt;
  // The loop counter starts at 1 and counts the current play, so a request for 3 repeats at 1 and
  // 2 and ends at 3. The configured count applies only when the tap gave none.
  const bool again = (m_clickPlayPiece >= 1 && m_loop < m_clickPlayPiece) ||
                     (m_clickPlayPiece == 0 && repeat > 1 && m_loop < static_cast<std::uint32_t>(repeat));
  if (again) {
    ++m_loop;
    m_effectIdx = 0;
    if (isFront()) {
      if (p) p->setStandBy(true);
      if (m_timer) {
        m_timer->reset();
        m_timer->setDelay(m_element->limit_ef() / 4);
        m_timer->start();
      }
    } else {
      // Marking the line unfocused lets a following setFocus(true) apply its formats again instead
      // of returning early as unchanged.
      m_focused = false;
      if (m_resetFnc) {
        auto reset = m_resetFnc;
        reset(*this);
      }
      if (p && !p->playing()) playFromStart();
    }
    return;
  }
  // Without a complete callback the effect was already finished or stopped, so there is nothing to
  // report.
  if (!m_completeFnc) return;
  m_effectConns.clear();
  if (p) p->setStandBy(false);
  if (m_timer) m_timer->stop();
  m_timer.reset();
  m_effectIdx = 0;
  m_format_e.reset();
  m_format_e_kor.reset();
  m_updateFnc = nullptr;
  // The callback is moved out and the effect's state cleared before the call, so it runs once and
  // may start a new effect on this line without having it wiped afterwards.
  auto complete = std::move(m_completeFnc);
  m_completeFnc = nullptr;
  complete(m_clickPlayPiece);
}

}  // namespace vela
