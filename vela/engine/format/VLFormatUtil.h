#pragma once
// VLFormatUtil: conversions of style values: colours to hexadecimal text, lengths to pixels,
// rotate() and matrix() texts, and the leading-number parses the value parsers share.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rt/core/Geom.h"
#include "vela/engine/format/VLLength.h"

namespace vela {

class VLFormatUtil {
public:
  // Upper-case hexadecimal, six digits (left-padded with "0", longer values keep the last six).
  static std::string color2hex(std::uint32_t color);
  // none: def; auto: NaN; percent: base * n / 100; else n.
  static double lengthToPixel(const std::optional<VLLength>& len, double base, double def);
  static double stringToPixel(std::string_view text, double base, double def = NAN);
  // "rotate(N...)" -> N brought into 0..359; anything else 0.
  static std::uint32_t stringToRotate(std::string_view text);
  // "matrix(a,b,c,d,tx,ty)" -> that matrix; anything else none.
  static std::optional<rt::Matrix> stringToMatrix(std::string_view text);
  static std::optional<std::array<double, 16>> stringToMatrix3D(std::string_view) { return std::nullopt; }

  // Leading integer: white space skipped, optional sign, "0x" hexadecimal or decimal digits
  // (base 16: a leading "0x" skipped); NaN when no digit.
  static double parseLeadingInt(std::string_view text, int base = 0);
  // Leading decimal: white space skipped, the longest decimal-number prefix; NaN when none.
  static double parseLeadingFloat(std::string_view text);

  // The white space of style texts: space, tab, line feed, carriage return, form feed, vertical tab.
  static bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
  // Nearest whole number, halves going up (2.5 -> 3, -2.5 -> -2).
  static double roundHalfUp(double v) { return std::floor(v + 0.5); }
};

}  // namespace vela
