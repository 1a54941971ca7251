#pragma once
// RichTextFormat: the character and paragraph format of the rich-text layout, as the style
// model builds it. Every field is optional: an unset field leaves the layout's own value.
#include <cstdint>
#include <optional>
#include <string>

namespace vela {

struct RichTextFormat {
  std::optional<std::uint32_t> backgroundColor;  // 0xRRGGBB
  std::optional<std::string> blockProgression;   // "tb" (top to bottom) or "rl" (vertical text)
  std::optional<std::uint32_t> color;
  std::optional<std::string> direction;          // "ltr" or "rtl"
  std::optional<double> fontSize;
  std::optional<double> textAlpha;
  std::optional<std::string> fontFamily;
  std::optional<std::string> fontLookup;         // "embeddedCFF" for fonts embedded for the layout
  std::optional<std::string> renderingMode;      // "cff" for such fonts
  std::optional<std::string> fontWeight;         // "bold" or "normal"
  std::optional<std::string> fontStyle;          // "italic" or "normal"
  std::optional<std::string> lineHeight;         // raw text: "150%", "20", "20px"
  std::optional<std::string> textDecoration;     // "underline" or "none"
  std::optional<bool> lineThrough;
  std::optional<std::string> textAlign;          // "left", "right", "center", "justify"
  std::optional<std::string> textJustify;        // "interWord" with justified text
  std::optional<std::string> wordSpacing;        // "100%, 80%, 170%" with justified text
  std::optional<std::string> textIndent;         // raw text
  std::optional<std::string> verticalAlign;      // "top", "middle", "bottom", "justify"
  std::optional<std::string> baselineShift;      // "subscript" or "superscript"
  std::optional<double> marginLeft, marginRight, marginTop, marginBottom;
};

}  // namespace vela
