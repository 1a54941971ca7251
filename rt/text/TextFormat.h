#pragma once
// TextFormat: the format of a rich-text element. Every field is optional; an unset field
// takes the parent's computed value (paddings and vertical alignment, which belong to the
// composition area, are read from the flow and do not inherit). Lengths are pixels.
#include <cstdint>
#include <optional>
#include <string>

namespace rt {

enum class FontWeight { Normal, Bold };
enum class FontPosture { Normal, Italic };
enum class TextDecoration { None, Underline };
// Start and End follow the paragraph direction.
enum class TextAlign { Start, End, Left, Right, Center, Justify };
// Placement of the lines in the block direction of a bounded area.
enum class VerticalAlign { Top, Middle, Bottom, Justify };
// TB: horizontal lines stacked top to bottom; RL: vertical lines stacked right to left.
enum class BlockProgression { TB, RL };
enum class Direction { LTR, RTL };
// Auto: breaks where the script allows; None: no line break inside the text (nor between
// two neighbouring pieces that both say None).
enum class BreakOpportunity { Auto, None };
// Preserve: every blank shows; Collapse: line feeds and tabs are blanks, and a run of
// blanks (or blanks that open a paragraph) take no room after the first.
enum class WhiteSpaceCollapse { Preserve, Collapse };

// Line height: a pixel value, or a percentage of each piece's font size.
struct LineHeight {
  double value = 120;
  bool percent = true;
  // "150%", "20", "20px" (and any leading number); nullopt when the text holds no number.
  static std::optional<LineHeight> parse(const std::string& text);
  double pixels(double fontSize) const { return percent ? fontSize * value / 100.0 : value; }
  bool operator==(const LineHeight& o) const { return value == o.value && percent == o.percent; }
};

// Baseline shift: subscript, superscript, or an amount in pixels (positive raises).
struct BaselineShift {
  enum class Kind { Subscript, Superscript, Amount };
  Kind kind = Kind::Amount;
  double amount = 0;
  static BaselineShift subscript() { return {Kind::Subscript, 0}; }
  static BaselineShift superscript() { return {Kind::Superscript, 0}; }
  static BaselineShift pixels(double px) { return {Kind::Amount, px}; }
  bool operator==(const BaselineShift& o) const { return kind == o.kind && amount == o.amount; }
};

struct TextFormat {
  // characters
  std::optional<std::string> fontFamily;
  std::optional<double> fontSize;
  std::optional<std::uint32_t> color;           // 0xRRGGBB
  std::optional<double> textAlpha;              // 0..1
  std::optional<std::uint32_t> backgroundColor; // 0xRRGGBB; unset: none
  std::optional<double> backgroundAlpha;        // 0..1
  std::optional<FontWeight> fontWeight;
  std::optional<FontPosture> fontStyle;
  std::optional<TextDecoration> textDecoration;
  std::optional<bool> lineThrough;
  std::optional<BaselineShift> baselineShift;
  std::optional<BreakOpportunity> breakOpportunity;
  std::optional<WhiteSpaceCollapse> whiteSpaceCollapse;
  std::optional<double> tracking;               // extra pixels after every character
  std::optional<std::string> locale;            // "en", "ko", "ja", "zh" ...
  // paragraphs (margins follow the writing: in vertical text "top" is the paragraph's
  // block-start side, that is its right)
  std::optional<LineHeight> lineHeight;
  std::optional<TextAlign> textAlign;
  std::optional<Direction> direction;
  std::optional<double> textIndent;
  std::optional<double> marginLeft, marginRight, marginTop, marginBottom;
  // the composition area (read from the flow)
  std::optional<VerticalAlign> verticalAlign;
  std::optional<BlockProgression> blockProgression;
  std::optional<double> paddingLeft, paddingRight, paddingTop, paddingBottom;

  // The values of unset fields: family "sans-serif", size 12, black, opaque, no background,
  // normal weight and posture, no decoration, line height 120%, start alignment, left to
  // right, top, horizontal, no indent, margins or paddings, automatic breaks, blanks
  // preserved, no tracking, locale "en".
  static const TextFormat& defaults();

  // Sets this format's unset inheritable fields from parent (parent: a computed format).
  void inheritFrom(const TextFormat& parent);
  // Sets every field that o sets (o wins).
  void apply(const TextFormat& o);
  // Copies the paddings of one value to all four sides.
  void setPadding(double all) { paddingLeft = paddingRight = paddingTop = paddingBottom = all; }
  void setMargins(double all) { marginLeft = marginRight = marginTop = marginBottom = all; }

  bool operator==(const TextFormat& o) const;
  bool operator!=(const TextFormat& o) const { return !(*this == o); }
};

}  // namespace rt
