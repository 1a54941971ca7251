#pragma once
// VLPadding: the four paddings of a style ("padding", then the four side properties).
#include <optional>

#include "vela/engine/format/VLLength.h"

namespace vela {

class VLStyle;

class VLPadding {
public:
  explicit VLPadding(const VLStyle& style);
  std::optional<VLLength> left, right, top, bottom;  // none: no padding given on that side
};

}  // namespace vela
