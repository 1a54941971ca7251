#pragma once
// TextFieldFormat: the format of a plain text field, as the style model builds it.
#include <cstdint>
#include <optional>
#include <string>

namespace vela {

struct TextFieldFormat {
  std::optional<std::string> font;
  std::optional<std::string> align;   // "left", "right", "center", "justify"
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<std::uint32_t> color;
  std::optional<std::string> indent;  // raw text of "text-indent"
  std::optional<double> size;
  std::optional<double> leading;
  bool underline = false;
};

}  // namespace vela
