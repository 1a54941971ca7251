/*
 * Reads the common padding first, then lets each side property that parses replace its own side,
 * so a missing or unreadable side value leaves the common one standing.
 */
#include "vela/engine/format/VLPadding.h"

#include "vela/engine/VLStyle.h"

namespace vela {

VLPadding::VLPadding(const VLStyle& style) {
  auto read = [&](const char* name) { return VLLength::parse(style.getStyle(name).value_or("")); };
  if (auto all = read(VLStyle::ST_padding)) left = right = top = bottom = all;
  if (auto l = read(VLStyle::ST_paddingLeft)) left = l;
  if (auto l = read(VLStyle::ST_paddingRight)) right = l;
  if (auto l = read(VLStyle::ST_paddingTop)) top = l;
  if (auto l = read(VLStyle::ST_paddingBottom)) bottom = l;
}

}  // namespace vela
