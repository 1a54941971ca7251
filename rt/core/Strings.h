#pragma once
// Small byte-wise text helpers shared by every layer: splitting at a separator, trimming ASCII
// white space, ASCII lowercase and prefix/suffix tests. Bytes outside ASCII (UTF-8 sequences)
// pass through untouched; Unicode-aware case folding lives with the code that needs it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text without leading and trailing ASCII white space, as a view into s.
constexpr std::string_view trimView(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isAsciiSpace(s[b])) ++b;
  while (e > b && isAsciiSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

inline std::string trim(std::string_view s) { return std::string(trimView(s)); }

// The pieces between the separators, empty ones included: "a,,b" gives "a", "", "b", ",a" gives
// "", "a", and the empty text gives one empty piece. The views point into s.
inline std::vector<std::string_view> splitView(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (std::size_t from = 0;;) {
    const std::size_t at = s.find(sep, from);
    if (at == std::string_view::npos) {
      out.push_back(s.substr(from));
      return out;
    }
    out.push_back(s.substr(from, at - from));
    from = at + 1;
  }
}

// As splitView, each piece copied.
inline std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  for (std::string_view piece : splitView(s, sep)) out.emplace_back(piece);
  return out;
}

// A-Z as a-z; every other byte unchanged.
inline std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

constexpr bool startsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }
constexpr bool endsWith(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

// Whether s begins with prefix, ASCII letters compared without case.
constexpr bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lowerAscii(s[i]) != lowerAscii(prefix[i])) return false;
  return true;
}

}  // namespace rt
