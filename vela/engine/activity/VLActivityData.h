#pragma once
// VLActivityData: one content item of an activity group: the id of the element that shows
// it, its type, its text or media URL (per language for translation items when several
// languages are configured), its media index and play range, and how its text is chunked.
#include <cstdint>
#include <optional>
#include <string>

#include "vela/common/util/StrUtil.h"

namespace vela {

class VLActivityData {
public:
  static constexpr const char* TYPE_TEXT = "text";
  static constexpr const char* TYPE_TRANSLATION = "translation";
  static constexpr const char* TYPE_IMAGE = "image";
  static constexpr const char* TYPE_AUDIO = "audio";
  static constexpr const char* TYPE_VIDEO = "video";

  // item is one entry of a group's "data"; anything but an object reads as an empty item.
  explicit VLActivityData(const Json& item);

  std::string id() const;
  std::string type() const;
  std::int32_t media_idx() const;
  std::uint32_t stime() const;
  std::uint32_t etime() const;
  std::string breakWord() const;
  // "src" as stored.
  const Json& orgSrc() const;
  // The current language's text of a translation map, else "src" as text.
  std::string src() const;
  void setSrc(const std::string& text, bool perLanguage = false);

  const Json& value() const { return m_item; }

  // Whether item texts are kept per language: a current language and more than one configured.
  static bool multiLanguage();

private:
  const Json& member(const char* key) const;
  Json m_item;
  std::optional<Json> m_langMap;
};

}  // namespace vela
