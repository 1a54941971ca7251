/*
 * Reads line heights and merges formats field by field. Two macro lists name the fields, and
 * inheriting, applying and comparing expand them, so a new field missing from both lists would be
 * silently skipped by all three.
 */
#include "rt/text/TextFormat.h"

#include <cctype>
#include <cstdlib>

namespace rt {

std::optional<LineHeight> LineHeight::parse(const std::string& text) {
  const char* s = text.c_str();
  while (*s && std::isspace(static_cast<unsigned char>(*s))) ++s;
  char* end = nullptr;
  // strtod stops at the first character that is no part of a number, and what follows decides the
  // unit: "150%" gives 150 percent, "20px" gives 20 pixels, and "150 %" still counts as percent.
  double v = std::strtod(s, &end);
  if (end == s) return std::nullopt;
  while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
  return LineHeight{v, *end == '%'};
}

const TextFormat& TextFormat::defaults() {
  // Built once, on first use. backgroundColor and baselineShift stay unset here, so readers must
  // cope with them being empty even after inheriting from the defaults.
  static const TextFormat d = [] {
    TextFormat f;
    f.fontFamily = "sans-serif";
    f.fontSize = 12;
    f.color = 0x000000;
    f.textAlpha = 1;
    f.backgroundAlpha = 1;
    f.fontWeight = FontWeight::Normal;
    f.fontStyle = FontPosture::Normal;
    f.textDecoration = TextDecoration::None;
    f.lineThrough = false;
    f.breakOpportunity = BreakOpportunity::Auto;
    f.whiteSpaceCollapse = WhiteSpaceCollapse::Preserve;
    f.tracking = 0;
    f.locale = "en";
    f.lineHeight = LineHeight{120, true};
    f.textAlign = TextAlign::Start;
    f.direction = Direction::LTR;
    f.textIndent = 0;
    f.setMargins(0);
    f.verticalAlign = VerticalAlign::Top;
    f.blockProgression = BlockProgression::TB;
    f.setPadding(0);
    return f;
  }();
  return d;
}

#define RT_TF_INHERITED(X)                                                                       \
  X(fontFamily) X(fontSize) X(color) X(textAlpha) X(backgroundColor) X(backgroundAlpha)          \
  X(fontWeight) X(fontStyle) X(textDecoration) X(lineThrough) X(baselineShift)                   \
  X(breakOpportunity) X(whiteSpaceCollapse) X(tracking) X(locale) X(lineHeight) X(textAlign)     \
  X(direction) X(textIndent) X(marginLeft) X(marginRight) X(marginTop) X(marginBottom)           \
  X(blockProgression)
#define RT_TF_OWN(X) X(verticalAlign) X(paddingLeft) X(paddingRight) X(paddingTop) X(paddingBottom)

// The test asks whether a field is set, not what it holds: a lineThrough of false here keeps out a
// parent's true.
void TextFormat::inheritFrom(const TextFormat& p) {
#define X(f) if (!f && p.f) f = p.f;
  RT_TF_INHERITED(X)
#undef X
}

void TextFormat::apply(const TextFormat& o) {
#define X(f) if (o.f) f = o.f;
  RT_TF_INHERITED(X)
  RT_TF_OWN(X)
#undef X
}

// An unset field differs from one set to the default value, so an unset fontSize does not equal
// 12.
bool TextFormat::operator==(const TextFormat& o) const {
#define X(f) if (!(f == o.f)) return false;
  RT_TF_INHERITED(X)
  RT_TF_OWN(X)
#undef X
  return true;
}

}  // namespace rt
