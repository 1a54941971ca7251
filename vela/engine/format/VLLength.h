#pragma once
// VLLength: a style length: a number (pixels), a percentage of a base, or "auto".
#include <cmath>
#include <optional>
#include <string_view>

namespace vela {

class VLLength {
public:
  VLLength(double length = 0, bool isPercent = false, bool isAuto = false)
      : length(length), isPercent(isPercent), isAuto(isAuto) {}
  VLLength clone() const { return *this; }
  // "auto"; a number with "%" (percent) or "px", or bare; none for anything else.
  static std::optional<VLLength> parse(std::string_view text);

  double length;  // NaN for an automatic length
  bool isPercent;
  bool isAuto;
};

}  // namespace vela
