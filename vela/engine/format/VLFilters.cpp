/*
 * Splits a shadow text at single spaces, reads three lengths and a colour, and makes a glow when
 * there is no offset or a drop shadow otherwise. A doubled space makes an empty part, and the text
 * then gives none.
 */
#include "vela/engine/format/VLFilters.h"

#include <cmath>
#include <vector>

#include "vela/engine/format/VLColor.h"
#include "vela/engine/format/VLLength.h"

namespace vela {

std::optional<rt::BitmapFilter> VLFilters::getDropShadowFilter(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::vector<std::string_view> tok;
  size_t start = 0;
  for (;;) {
    size_t sp = text.find(' ', start);
    tok.push_back(text.substr(start, sp == std::string_view::npos ? std::string_view::npos : sp - start));
    if (sp == std::string_view::npos) break;
    start = sp + 1;
  }
  if (tok.size() != 4) return std::nullopt;
  double v[3];
  for (int i = 0; i < 3; ++i) {
    auto l = VLLength::parse(tok[i]);
    if (!l || l->isPercent || l->isAuto) return std::nullopt;
    v[i] = l->length;
  }
  auto c = VLColor::parse(tok[3]);
  if (!c || c->alpha == 0) return std::nullopt;
  const double x = v[0], y = v[1], blur = v[2];
  constexpr int HIGH = 3;
  if (x == 0 && y == 0) return rt::BitmapFilter::glow(c->color, c->alpha, blur, blur, 10, HIGH, false, false);
  double angle;
  // A zero x is handled apart to avoid the division. The arctangent covers only the right half, so
  // a negative x adds 180: x = -3, y = 3 gives -45 + 180 = 135.
  if (x == 0) angle = y > 0 ? 90 : -90;
  else angle = 180 * std::atan(y / x) / M_PI + (x < 0 ? 180 : 0);
  return rt::BitmapFilter::dropShadow(std::sqrt(x * x + y * y), angle, c->color, c->alpha, blur, blur, 1, HIGH,
                                      false, false);
}

}  // namespace vela
