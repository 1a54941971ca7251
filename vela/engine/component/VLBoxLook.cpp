/*
 * Draws the frame of a box into a Graphics from the values of a style. The three readers turn
 * missing or unusable style text into plain defaults, so draw works with whole numbers from 0 to
 * 1000. draw then settles one fill for both shapes and ends in either the underline or the
 * outline.
 */
#include "vela/engine/component/VLBoxLook.h"

#include <cmath>

#include "vela/common/util/StrUtil.h"
#include "vela/engine/format/VLColor.h"
#include "vela/engine/format/VLLength.h"

namespace vela {

std::uint32_t VLBoxLook::lineColor(const VLStyle& style) {
  auto c = VLColor::parse(style.getStyle(VLStyle::ST_color).value_or(""));
  return c && c->alpha != 0 ? (c->color & 0xFFFFFF) : 0x000000;
}

int VLBoxLook::borderWidth(const VLStyle& style) {
  auto l = VLLength::parse(style.getStyle(VLStyle::ST_borderWidth).value_or(""));
  // The negated comparison sends NaN to 0 as well. A width below 1 also ends as 0, since 0.9 is
  // floored, and draw then leaves the line out.
  if (!l || l->isAuto || !(l->length > 0)) return 0;
  double w = std::floor(l->length);
  return w > 1000 ? 1000 : static_cast<int>(w);
}

int VLBoxLook::padding(const VLStyle& style) {
  std::uint32_t p = StrUtil::nteUInt(style.getStyle(VLStyle::ST_padding), 0u);
  return p > 1000 ? 1000 : static_cast<int>(p);
}

void VLBoxLook::draw(rt::Graphics& g, double x, double y, double width, double height, const VLStyle& style,
                     const std::string& boxType, std::int64_t fillColor, double fillAlpha) {
  g.clear();
  const std::uint32_t line = lineColor(style);
  const double b = borderWidth(style);
  const double p = padding(style);
  if (fillColor < 0)
    if (auto c = VLColor::parse(style.getStyle(VLStyle::ST_textBackgrounColor).value_or("")); c && c->alpha != 0)
      fillColor = c->color & 0xFFFFFF;
  auto fill = [&] {
    if (fillColor >= 0 && fillAlpha > 0) g.beginFill(static_cast<std::uint32_t>(fillColor) & 0xFFFFFF, fillAlpha);
    else g.beginFill(0xFFFFFF, 0);
  };
  if (boxType == UNDERLINE) {
    g.noLine();
    fill();
    g.drawRect(x - p, y - p, width + 2 * p, height + 2 * p);
    g.endFill();
    if (b > 0) {
      g.lineStyle(b, line, 1, true, rt::LineScaleMode::None, rt::CapsStyle::None);
      if (style.getStyle(VLStyle::ST_writingMode).value_or("") == "rl") {
        g.moveTo(x - p, y - p);
        g.lineTo(x - p, y + height + p);
      } else {
        g.moveTo(x - p, y + height + p);
        g.lineTo(x + width + p, y + height + p);
      }
    }
    return;
  }
  if (b > 0) g.lineStyle(b, line, 1, true, rt::LineScaleMode::None, rt::CapsStyle::Square);
  else g.noLine();
  fill();
  // The stroke is centred on the rectangle's edge, so the edge moves out by b / 2 to keep the
  // padding clear. With x 10, p 3 and b 2 the edge is at 6 and the stroke covers 5 to 7.
  g.drawRect(x - p - b / 2, y - p - b / 2, width + 2 * p + b, height + 2 * p + b);
  g.endFill();
}

}  // namespace vela
