/*
 * Strips one trailing "%" or "px" and leaves the rest to the number parse, whose NaN means no
 * length.
 */
#include "vela/engine/format/VLLength.h"

#include "vela/common/util/StrUtil.h"

namespace vela {

std::optional<VLLength> VLLength::parse(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text == "auto") return VLLength(NAN, false, true);
  bool percent = false;
  size_t pc = text.rfind('%');
  size_t px = text.rfind("px");
  // A lone "%" keeps its sign, so it is not cut down to an empty text before the number parse.
  if (pc != std::string_view::npos && pc == text.size() - 1 && pc != 0) {
    text.remove_suffix(1);
    percent = true;
  } else if (px != std::string_view::npos && px + 2 == text.size() && px != 0) {
    text.remove_suffix(2);
  }
  double n = StrUtil::toNumber(text);
  if (std::isnan(n)) return std::nullopt;
  return VLLength(n, percent, false);
}

}  // namespace vela
