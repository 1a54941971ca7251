#pragma once
// ExtensionValue: what passes between the engine and a native extension: nothing, a flag, a
// whole number, a real, a text or bytes. Readers that want one kind take anything else as
// that kind's zero (asInt, asReal) or as absent (asText).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace rt {

using ExtensionBytes = std::vector<std::uint8_t>;
using ExtensionValue = std::variant<std::monostate, bool, std::int64_t, double, std::string, ExtensionBytes>;

// A whole number; anything else (a real, a text, nothing) reads as 0.
inline std::int64_t extensionInt(const ExtensionValue& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  return 0;
}
// A number (whole or real); anything else reads as 0.
inline double extensionReal(const ExtensionValue& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  return 0;
}
// A text; anything else is absent.
inline std::optional<std::string> extensionText(const ExtensionValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return std::nullopt;
}

}  // namespace rt
