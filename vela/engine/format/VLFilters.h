#pragma once
// VLFilters: the text-shadow value ("x y blur colour") as a drop-shadow or glow filter.
#include <optional>
#include <string_view>

#include "rt/display/Filters.h"

namespace vela {

class VLFilters {
public:
  static std::optional<rt::BitmapFilter> getDropShadowFilter(std::string_view text);
};

}  // namespace vela
