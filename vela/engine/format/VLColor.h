#pragma once
// VLColor: a style colour (0xRRGGBB) with an alpha from 0 to 1.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vela {

class VLColor {
public:
  explicit VLColor(std::uint32_t color = 0, double alpha = 0) : color(color), alpha(alpha) {}
  // "transparent", "rgba(r,g,b,a)", "#RRGGBB", or a bare number (decimal or 0x hexadecimal).
  static std::optional<VLColor> parse(std::string_view text);
  static std::uint32_t _combineRGB(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (r << 16) | (g << 8) | b;
  }

  std::uint32_t color;
  double alpha;
};

}  // namespace vela
