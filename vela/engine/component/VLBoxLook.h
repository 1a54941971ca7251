#pragma once
// The look of a box over a span of text and of an answer field: an outline, or an underline
// (down the left side in vertical writing), in the style's colour, border width and padding,
// optionally filled.
#include <cstdint>
#include <string>

#include "rt/display/Graphics.h"
#include "vela/engine/VLStyle.h"

namespace vela {

struct VLBoxLook {
  static constexpr const char* UNDERLINE = "underline";

  // Clears g and draws the look around (x, y, width, height). A negative fill colour takes
  // the style's "text-background-color" when that is visible; no fill colour: an invisible fill.
  static void draw(rt::Graphics& g, double x, double y, double width, double height, const VLStyle& style,
                   const std::string& boxType, std::int64_t fillColor = -1, double fillAlpha = 1);
  // The pieces of the look as the drawing reads them from the style.
  static std::uint32_t lineColor(const VLStyle& style);
  static int borderWidth(const VLStyle& style);
  static int padding(const VLStyle& style);
};

}  // namespace vela
