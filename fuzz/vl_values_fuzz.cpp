// The style value parsers: colours, lengths, text shadows, rotate() and matrix(), the leading
// numbers, and the line height of text formats.
#include <cmath>

#include "fuzz/FuzzTarget.h"
#include "rt/text/TextFormat.h"
#include "vela/engine/format/VLColor.h"
#include "vela/engine/format/VLFilters.h"
#include "vela/engine/format/VLFormatUtil.h"
#include "vela/engine/format/VLLength.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string s = parlo::fuzz::text(data, size);
  using vela::VLFormatUtil;
  if (auto c = vela::VLColor::parse(s)) (void)VLFormatUtil::color2hex(c->color);
  const auto len = vela::VLLength::parse(s);
  (void)VLFormatUtil::lengthToPixel(len, 320, 0);
  (void)VLFormatUtil::stringToPixel(s, 320);
  (void)vela::VLFilters::getDropShadowFilter(s);
  if (VLFormatUtil::stringToRotate(s) >= 360) __builtin_trap();
  (void)VLFormatUtil::stringToMatrix(s);
  (void)VLFormatUtil::parseLeadingInt(s);
  (void)VLFormatUtil::parseLeadingInt(s, 16);
  (void)VLFormatUtil::parseLeadingInt(s, 10);
  (void)VLFormatUtil::parseLeadingFloat(s);
  (void)rt::LineHeight::parse(s);
  return 0;
}
