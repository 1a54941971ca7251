#pragma once
// VLExplanationText: an activity text ("zeto:explanationtext") whose source is ready XHTML:
// prefix, source and suffix are read as the content of one "div". A source that cannot be
// read (not well-formed, too large or too deep) leaves the text as it was.
#include <cstddef>

#include "vela/engine/element/activity/VLActivityText.h"

namespace vela {

class VLExplanationText : public VLPooled<VLExplanationText, VLActivityText> {
public:
  static constexpr const char* TAG = "zeto:explanationtext";
  // Limits of an explanation's XHTML: bytes, and element nesting.
  static constexpr std::size_t MAX_SOURCE_BYTES = 1 << 20;
  static constexpr int MAX_DEPTH = 64;

protected:
  void _srcToHtml() override;
};

}  // namespace vela
