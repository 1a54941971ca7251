#pragma once
// VLSpeakerInfo: whether a media element's script lines show the speaker's name in front of
// the script text and of its translation.
#include "vela/common/util/StrUtil.h"

namespace vela {

class VLSpeakerInfo {
public:
  bool on = false;
  bool script = false;
  bool translate = false;

  // true / "true": on for both; false / "false" / none: off; an object (or its JSON text):
  // "on", and when on, "script" and "translate", each read as a boolean. Anything else: off.
  static void parse(VLSpeakerInfo& info, const Json& value);
  static void parse(VLSpeakerInfo& info, std::string_view text);
  static void clear(VLSpeakerInfo& info) { info.on = info.script = info.translate = false; }
  static Json getObject(const VLSpeakerInfo& info);
};

}  // namespace vela
