// Inline styles: VLStyle::parseString, inheritance, the paddings and the formats built from it.
// Input: the parent's style, then (after a newline) the child's.
#include "fuzz/FuzzTarget.h"
#include "rt/core/Trace.h"
#include "rt/fonts/FontRegistry.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/format/VLPadding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (rt::setTraceEnabled(false), true);  // a trace line per bad input
  (void)quiet;
  // The faces the formats are built from (the device's Roboto, as the engine's tests use).
  static const bool fonts = [] {
    const std::string dir = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/";
    for (const char* f : {"Roboto-Regular.ttf", "Roboto-Bold.ttf"})
      rt::FontRegistry::instance().registerFont(dir + f, rt::FontType::Embedded);
    return true;
  }();
  (void)fonts;
  const auto [parentText, childText] = parlo::fuzz::split(parlo::fuzz::text(data, size));
  auto parent = vela::VLStyle::parseString(parentText);
  auto style = vela::VLStyle::parseString(childText, parent);
  for (const auto* s : {parent.get(), style.get()}) {
    if (!s) continue;
    for (const auto& name : vela::VLStyle::inheritable()) (void)s->getStyle(name);
    (void)s->toString();
    vela::VLPadding padding(*s);
    (void)padding;
    (void)s->getTextFormat();
  }
  if (style) {
    (void)style->getFormat(false);
    (void)style->getFormat(true);
    auto copy = style->clone();
    (void)copy->toString();
  }
  return 0;
}
