/*
 * Reads the speaker-name switches from a JSON value or from text, both ending in the same three
 * flags. The overloads call each other: a string value goes to the text form, which hands back
 * nothing but a parsed object, so the recursion ends there.
 */
#include "vela/engine/format/model/VLSpeakerInfo.h"

#include "rt/data/Json.h"

namespace vela {

void VLSpeakerInfo::parse(VLSpeakerInfo& info, const Json& value) {
  if (value.is_boolean()) {
    info.on = value.get<bool>();
    if (info.on) info.script = info.translate = true;
  } else if (value.is_string()) {
    parse(info, std::string_view(value.get_ref<const std::string&>()));
    return;
  } else if (value.is_object()) {
    info.on = StrUtil::nteBool(value.contains("on") ? value["on"] : Json(), false);
    if (info.on) {
      // A missing part counts as off here: {"on":true,"script":true} leaves translate false, while
      // a plain true sets both.
      info.script = StrUtil::nteBool(value.contains("script") ? value["script"] : Json(), false);
      info.translate = StrUtil::nteBool(value.contains("translate") ? value["translate"] : Json(), false);
    }
  } else {
    info.on = false;
  }
  if (!info.on) info.script = info.translate = false;
}

void VLSpeakerInfo::parse(VLSpeakerInfo& info, std::string_view text) {
  if (text == "true") {
    info.on = info.script = info.translate = true;
    return;
  }
  if (text == "false") {
    info.on = info.script = info.translate = false;
    return;
  }
  auto j = rt::parseJson(text);
  if (j && j->is_object()) parse(info, *j);
  else clear(info);
}

Json VLSpeakerInfo::getObject(const VLSpeakerInfo& info) {
  return Json{{"on", info.on}, {"script", info.script}, {"translate", info.translate}};
}

}  // namespace vela
