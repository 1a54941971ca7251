/*
 * Translates text formats field by field between the style model's optional strings and numbers
 * and the enums of rt/text. An unset source field stays unset, so a result can still be told apart
 * from one that names a default. Most keyword fields turn an unknown word into a fixed default,
 * but the rich-text alignment and baseline shift stay unset for one. The way back covers fewer
 * fields: alignment, indent, vertical alignment, baseline shift and margins are not returned, so a
 * round trip loses them.
 */
#include "vela/engine/format/TextFormatMapping.h"

#include "vela/common/util/StrUtil.h"
#include "vela/engine/format/VLLength.h"

namespace vela {

namespace {
// A pixel length ("10", "10px"); a percentage, "auto" or no number gives none.
std::optional<double> pixels(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto l = VLLength::parse(*text);
  // The isAuto test is needed because an automatic length carries NaN, which would otherwise go on
  // as a pixel value. A percentage has no base to be taken of here.
  if (!l || l->isAuto || l->isPercent) return std::nullopt;
  return l->length;
}

std::optional<rt::TextAlign> layoutAlign(const std::string& a) {
  if (a == "left") return rt::TextAlign::Left;
  if (a == "right") return rt::TextAlign::Right;
  if (a == "center") return rt::TextAlign::Center;
  if (a == "justify") return rt::TextAlign::Justify;
  if (a == "start") return rt::TextAlign::Start;
  if (a == "end") return rt::TextAlign::End;
  return std::nullopt;
}
}  // namespace

rt::TextFormat toTextLayoutFormat(const RichTextFormat& f) {
  rt::TextFormat t;
  t.backgroundColor = f.backgroundColor;
  // The style colour has no alpha of its own, so it is set as fully opaque; without a colour the
  // alpha stays unset.
  if (f.backgroundColor) t.backgroundAlpha = 1;
  if (f.blockProgression) t.blockProgression = *f.blockProgression == "rl" ? rt::BlockProgression::RL : rt::BlockProgression::TB;
  t.color = f.color;
  if (f.direction) t.direction = *f.direction == "rtl" ? rt::Direction::RTL : rt::Direction::LTR;
  t.fontSize = f.fontSize;
  t.textAlpha = f.textAlpha;
  t.fontFamily = f.fontFamily;
  if (f.fontWeight) t.fontWeight = *f.fontWeight == "bold" ? rt::FontWeight::Bold : rt::FontWeight::Normal;
  if (f.fontStyle) t.fontStyle = *f.fontStyle == "italic" ? rt::FontPosture::Italic : rt::FontPosture::Normal;
  if (f.lineHeight) t.lineHeight = rt::LineHeight::parse(*f.lineHeight);
  if (f.textDecoration)
    t.textDecoration = *f.textDecoration == "underline" ? rt::TextDecoration::Underline : rt::TextDecoration::None;
  t.lineThrough = f.lineThrough;
  // An unknown word leaves the alignment unset, unlike the direction or weight above, which fall
  // to a default.
  if (f.textAlign) t.textAlign = layoutAlign(*f.textAlign);
  t.textIndent = pixels(f.textIndent);
  if (f.verticalAlign) {
    const std::string& v = *f.verticalAlign;
    t.verticalAlign = v == "middle"    ? rt::VerticalAlign::Middle
                      : v == "bottom"  ? rt::VerticalAlign::Bottom
                      : v == "justify" ? rt::VerticalAlign::Justify
                                       : rt::VerticalAlign::Top;
  }
  if (f.baselineShift) {
    if (*f.baselineShift == "subscript") t.baselineShift = rt::BaselineShift::subscript();
    else if (*f.baselineShift == "superscript") t.baselineShift = rt::BaselineShift::superscript();
  }
  t.marginLeft = f.marginLeft;
  t.marginRight = f.marginRight;
  t.marginTop = f.marginTop;
  t.marginBottom = f.marginBottom;
  return t;
}

RichTextFormat fromTextLayoutFormat(const rt::TextFormat& t) {
  RichTextFormat f;
  // A missing alpha counts as 1, so a colour alone is kept, while a colour with alpha 0 is
  // dropped. An alpha between the two is not carried over: 0.5 comes back as 1 after
  // toTextLayoutFormat.
  if (t.backgroundColor && t.backgroundAlpha.value_or(1) > 0) f.backgroundColor = t.backgroundColor;
  if (t.blockProgression) f.blockProgression = *t.blockProgression == rt::BlockProgression::RL ? "rl" : "tb";
  f.color = t.color;
  if (t.direction) f.direction = *t.direction == rt::Direction::RTL ? "rtl" : "ltr";
  f.fontSize = t.fontSize;
  f.textAlpha = t.textAlpha;
  f.fontFamily = t.fontFamily;
  if (t.fontWeight) f.fontWeight = *t.fontWeight == rt::FontWeight::Bold ? "bold" : "normal";
  if (t.fontStyle) f.fontStyle = *t.fontStyle == rt::FontPosture::Italic ? "italic" : "normal";
  // The unit is written back into the text, so a percent value ends in "%" and an absolute one is
  // the bare number.
  if (t.lineHeight)
    f.lineHeight = StrUtil::numberToString(t.lineHeight->value) + (t.lineHeight->percent ? "%" : "");
  if (t.textDecoration) f.textDecoration = *t.textDecoration == rt::TextDecoration::Underline ? "underline" : "none";
  f.lineThrough = t.lineThrough;
  return f;
}

rt::TextFieldFormat toTextFieldFormat(const TextFieldFormat& f) {
  rt::TextFieldFormat t;
  t.font = f.font;
  t.size = f.size;
  t.color = f.color;
  t.bold = f.bold;
  t.italic = f.italic;
  t.underline = f.underline;
  if (f.align) {
    const std::string& a = *f.align;
    // Words without a case here, "start" and "end" among them, become Left, whereas layoutAlign
    // keeps those two.
    t.align = a == "right"     ? rt::TextFieldAlign::Right
              : a == "center"  ? rt::TextFieldAlign::Center
              : a == "justify" ? rt::TextFieldAlign::Justify
                               : rt::TextFieldAlign::Left;
  }
  t.indent = pixels(f.indent);
  t.leading = f.leading;
  return t;
}

}  // namespace vela
