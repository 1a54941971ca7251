// VLRecord: the sentence normalisers of speech evaluation.
#include "rt/text/Utf8.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/element/activity/VLRecord.h"

namespace vela {

namespace {
// Punctuation variants and their plain forms.
char32_t unified(char32_t c) {
  // One character gives one character, so the length in code points stays. The ideographic comma
  // 0x3001 becomes ',' and the ideographic full stop 0x3002 becomes '.'.
  switch (c) {
    case 0x3003: case 0x301D: case 0x301E: case 0xFF02: case 0x201C: case 0x201D: case 0x2033: case 0x2036:
      return U'"';
    case 0x2032: case 0x2035: case 0x2018: case 0x2019: case 0xFF07:
      return U'\'';
    case 0x2043: case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015:
      return U'-';
    case 0x201A: case 0x3001: case 0xFF0C:
      return U',';
    case 0x2024: case 0x3002: case 0xFF0E:
      return U'.';
    default:
      return c;
  }
}

// Space, tab, line breaks, form feed, vertical tab, and the Unicode spaces (no-break and
// ideographic included).
bool isSpace(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool kept(char32_t c) {
  // Of the white space, ' ' alone passes: a tab or line break is refused, so toRecgStr must fold
  // spaces before it asks.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') return true;
  if (c >= 0x3130 && c <= 0x318E) return true;  // Hangul compatibility jamo
  if (c >= 0xAC00 && c <= 0xD7A3) return true;  // Hangul syllables
  switch (c) {
    case '-': case 0x2019: case 0x2018: case '"': case 0x201C: case 0x201D: case '?': case '!': case '\'': case ',':
    case '.':
      return true;
    default:
      return false;
  }
}

std::u32string decode(std::string_view text) {
  // Working in code points lets a Hangul syllable, three bytes in UTF-8, be tested as one
  // character.
  auto v = rt::utf8::decode(rt::utf8::sanitize(std::string(text)));
  return std::u32string(v.begin(), v.end());
}

std::string encode(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) rt::utf8::append(out, c);
  return out;
}

void replaceAllIn(std::string& s, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains the pattern is not
  // matched again. from must not be empty, as an empty pattern matches at every position.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}
}  // namespace

std::string VLRecord::toRecgStr(std::string_view text) {
  if (text.empty()) return std::string(text);
  if (VLConfig::redorderType == TYPE_ZETO) return StrUtil::trim(text);
  std::u32string out;
  bool lastSpace = false;
  for (char32_t c : decode(text)) {
    c = unified(c);
    if (c == '<' || c == '>' || c == '{' || c == '}' || c == '@') continue;
    if (isSpace(c)) c = ' ';
    if (!kept(c)) continue;
    // Dropped characters leave lastSpace as it is, so "a @ b" becomes "a b" with a single space.
    if (c == ' ' && lastSpace) continue;
    lastSpace = c == ' ';
    out += c;
  }
  return StrUtil::trim(encode(out));
}

std::string VLRecord::toRecgSearch(std::string_view text) {
  if (text.empty()) return std::string(text);
  std::string s(text);
  // The pair goes first; replacing lone "\r" before it would turn one line break into two.
  replaceAllIn(s, "\r\n", "\n");
  replaceAllIn(s, "\r", "\n");
  std::string joined;
  std::size_t start = 0;
  // The test includes size(), so empty text after a final break still counts as a line; end + 1
  // then passes the size and ends the loop.
  while (start <= s.size()) {
    std::size_t end = s.find('\n', start);
    if (end == std::string::npos) end = s.size();
    std::string line = StrUtil::trim(std::string_view(s).substr(start, end - start));
    // "A: Hi" and "B: Bye" on two lines join as " Hi Bye"; the last trim takes the leading space.
    if (line.size() >= 2 && (line[0] == 'A' || line[0] == 'B' || line[0] == 'C') && line[1] == ':')
      line = StrUtil::trim(std::string_view(line).substr(2));
    joined += " " + line;
    start = end + 1;
  }
  std::u32string u;
  for (char32_t c : decode(joined)) u += unified(c);
  std::string r = encode(u);
  // Parts neighbouring brace groups: "{a}.{b}" becomes "{a}. {b}". Running after unified lets a
  // full-width comma between groups match as well.
  for (const char* p : {"}{", "}.{", "}?{", "}!{", "},{"}) {
    std::string from = p, to = from.substr(0, from.size() - 1) + " {";
    replaceAllIn(r, from, to);
  }
  return StrUtil::trim(r);
}

}  // namespace vela
