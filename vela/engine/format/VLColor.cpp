/*
 * Tries the colour forms in turn: the keyword, rgba(), the seven-character "#" form, then a bare
 * number. Once one of the two structured forms is recognised, a bad part gives none at once. Text
 * that misses their shape, such as "#FFF", reaches the number parse, finds no digit there and
 * gives none as well.
 */
#include "vela/engine/format/VLColor.h"

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "vela/common/util/StrUtil.h"
#include "vela/engine/format/VLFormatUtil.h"

namespace vela {

std::optional<VLColor> VLColor::parse(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text == "transparent") return VLColor(0, 0);
  if (text.substr(0, 5) == "rgba(" && text.back() == ')') {
    // Drops "rgba(" and the final ")": of the 15 characters in "rgba(1,2,3,0.5)", 9 remain.
    std::string_view inner = text.substr(5, text.size() - 6);
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
      size_t c = inner.find(',', start);
      parts.push_back(inner.substr(start, c == std::string_view::npos ? std::string_view::npos : c - start));
      if (c == std::string_view::npos) break;
      start = c + 1;
    }
    if (parts.size() != 4) return std::nullopt;
    double ch[3];
    for (int i = 0; i < 3; ++i) {
      ch[i] = VLFormatUtil::parseLeadingInt(parts[i]);
      // NaN needs its own test, since comparisons with it are false.
      if (std::isnan(ch[i]) || ch[i] < 0 || ch[i] > 255) return std::nullopt;
    }
    double a = VLFormatUtil::parseLeadingFloat(parts[3]);
    if (std::isnan(a) || a < 0 || a > 1) return std::nullopt;
    return VLColor(_combineRGB(std::uint32_t(ch[0]), std::uint32_t(ch[1]), std::uint32_t(ch[2])), a);
  }
  if (text.size() == 7 && text[0] == '#') {
    // All six characters must be hexadecimal digits; "#12zz56" is no colour.
    for (size_t i = 1; i < 7; ++i)
      if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    double v = VLFormatUtil::parseLeadingInt(text.substr(1), 16);
    return VLColor(static_cast<std::uint32_t>(v), 1);
  }
  double v = VLFormatUtil::parseLeadingInt(text);
  if (!StrUtil::withinExactRange(v)) return std::nullopt;  // no number, or too many digits
  // Wraps the number into 32 bits, because converting a negative or larger double directly is
  // undefined: 4294967296 gives 0 and -1 gives 4294967295.
  double m = std::fmod(std::trunc(v), 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return VLColor(static_cast<std::uint32_t>(m), 1);
}

}  // namespace vela
