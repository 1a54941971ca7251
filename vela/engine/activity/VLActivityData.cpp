/*
 * Reads and edits one JSON content item. The getters look their key up in the stored object on
 * each call and pass an empty string or 0 as the default. A translation item may also get a
 * language map when it is built, which src() prefers to the raw member. setSrc changes the item
 * and that map together, so value() and src() stay in step.
 */
#include "vela/engine/activity/VLActivityData.h"

#include "rt/data/Json.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/VLConfig.h"

namespace vela {

namespace {
const Json kNullJson;
// A translation map is a flat object of texts; nothing deeper is read.
constexpr int kMapDepth = 8;
}  // namespace

bool VLActivityData::multiLanguage() { return VLConfig::currentLang && VLConfig::multiLangs.size() > 1; }

VLActivityData::VLActivityData(const Json& item) : m_item(item.is_object() ? item : Json::object()) {
  // Type and languages are checked for the map just here: an item built while one language is
  // configured gets none later unless setSrc writes it.
  if (type() != TYPE_TRANSLATION || !multiLanguage()) return;
  const Json& src = member(VLAttr::SRC);
  if (src.is_object()) {
    m_langMap = src;
  } else if (src.is_string()) {
    // The map may also come as JSON text; if that does not parse to an object, src() returns the
    // text itself.
    auto parsed = rt::parseJson(src.get_ref<const std::string&>(), nullptr, {kMapDepth});
    if (parsed && parsed->is_object()) m_langMap = std::move(*parsed);
  }
}

const Json& VLActivityData::member(const char* key) const {
  auto it = m_item.find(key);
  return it == m_item.end() ? kNullJson : *it;
}

std::string VLActivityData::id() const { return StrUtil::nteString(member(VLAttr::ID), ""); }
std::string VLActivityData::type() const { return StrUtil::nteString(member(VLAttr::TYPE), ""); }
std::int32_t VLActivityData::media_idx() const { return StrUtil::nteInt(member(VLAttr::DATA_MEDIA_IDX), 0); }
std::uint32_t VLActivityData::stime() const { return StrUtil::nteUInt(member(VLAttr::DATA_START_TIME), 0); }
std::uint32_t VLActivityData::etime() const { return StrUtil::nteUInt(member(VLAttr::DATA_END_TIME), 0); }
std::string VLActivityData::breakWord() const { return StrUtil::nteString(member(VLAttr::DATA_BREAK_WORD), ""); }
const Json& VLActivityData::orgSrc() const { return member(VLAttr::SRC); }

std::string VLActivityData::src() const {
  if (m_langMap) {
    // Looked up at call time, so a change of language shows at once; a language absent from the
    // map gives an empty text, not another language's.
    auto it = m_langMap->find(VLConfig::currentLang ? VLConfig::currentLang->code() : std::string());
    return it == m_langMap->end() ? std::string() : StrUtil::nteString(*it, "");
  }
  return StrUtil::nteString(member(VLAttr::SRC), "");
}

void VLActivityData::setSrc(const std::string& text, bool perLanguage) {
  if (perLanguage && type() == TYPE_TRANSLATION && multiLanguage()) {
    if (!m_langMap) m_langMap = Json::object();
    (*m_langMap)[VLConfig::currentLang->code()] = text;
    m_item[VLAttr::SRC] = *m_langMap;
    return;
  }
  m_item[VLAttr::SRC] = text;
  // A map left in place would hide the new text from src().
  m_langMap.reset();
}

}  // namespace vela
