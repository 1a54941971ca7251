/*
 * Compares typed answers in widening steps, from exact equality to expanded contractions, and also
 * finds words and cuts script text into chunks. For the comparison, UTF-8 is repaired and turned
 * into code points, so boundary tests and replacements can index whole characters, then written
 * back as UTF-8. toSAMaxChar and toSAMinChar share one routine that differs only in direction. The
 * chunk cutter stays on bytes, which works because the characters it looks for are ASCII. No state
 * is kept between calls.
 */
#include "vela/engine/activity/VLUtil.h"

#include "rt/core/Strings.h"
#include "rt/text/Utf8.h"

#include <glib.h>

#include <memory>

namespace vela {

namespace {

// GLib allocates the strings it returns, so they must go back through g_free and not delete.
struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GStr = std::unique_ptr<char, GFreeDeleter>;

// A NUL inside the given length also fails validation and is replaced, so the result holds no
// embedded NUL. toU32 relies on this when it stops at the first zero byte.
std::string validUtf8(std::string_view s) {
  if (g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return std::string(s);
  GStr fixed(g_utf8_make_valid(s.data(), static_cast<gssize>(s.size())));
  return fixed ? std::string(fixed.get()) : std::string();
}

// Folds one code point to one code point, so compared positions stay aligned; lower works on whole
// strings and may change their length.
char32_t foldChar(char32_t c, bool caseSensitive) {
  return caseSensitive ? c : static_cast<char32_t>(g_unichar_tolower(static_cast<gunichar>(c)));
}

// Plain forms of the typographic characters a keyboard or an authoring tool puts in.
char32_t plainChar(char32_t c) {
  switch (c) {
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: return U'\'';
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: return U'"';
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212:
    case 0xFE58: case 0xFE63: return U'-';
    case 0x00A0: case 0x202F: case 0x205F: case 0x3000: return U' ';
    default: break;
  }
  if (c >= 0x2000 && c <= 0x200A) return U' ';
  // The full-width block keeps ASCII order at a fixed offset: 0xFF21 - 0xFEE0 = 0x41, which is
  // "A".
  if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFEE0;  // full-width ASCII forms
  return c;
}

// GLib returns null when it cannot normalise the text; the input then passes through unchanged.
std::string nfc(const std::string& s) {
  GStr out(g_utf8_normalize(s.data(), static_cast<gssize>(s.size()), G_NORMALIZE_NFC));
  return out ? std::string(out.get()) : s;
}

std::string textOf(const Json& v) { return v.is_null() ? std::string() : StrUtil::nteString(v, ""); }

// Every occurrence of from (as a literal, case-folded unless caseSensitive) replaced by to;
// a boundary is needed before it unless it begins with "." and after it unless it ends with ".".
std::u32string replaceAll(const std::u32string& t, const std::u32string& from, const std::u32string& to,
                          bool caseSensitive) {
  // An empty search text would match at each position without advancing i, so it must leave here.
  if (from.empty() || from.size() > t.size()) return t;
  const bool needBefore = from.front() != U'.';
  const bool needAfter = from.back() != U'.';
  std::u32string out;
  out.reserve(t.size());
  std::size_t i = 0;
  while (i < t.size()) {
    bool hit = i + from.size() <= t.size();
    for (std::size_t k = 0; hit && k < from.size(); ++k)
      hit = foldChar(t[i + k], caseSensitive) == foldChar(from[k], caseSensitive);
    // Boundaries are tested in the source text, not in the output built so far. With "is" in "this
    // is", index 2 fails because "h" and "i" are both word characters, while index 5 follows a
    // space and passes.
    if (hit && needBefore) hit = VLUtil::isBoundary(t, i);
    if (hit && needAfter) hit = VLUtil::isBoundary(t, i + from.size());
    if (hit) {
      out += to;
      // Skipping past the match means inserted text is not searched again in this pass.
      i += from.size();
    } else {
      out += t[i++];
    }
  }
  return out;
}

// One shape for both directions: expand turns short forms into long ones, else the reverse.
std::string contract(std::string_view text, const Json& pairs, bool caseSensitive, bool expand) {
  if (text.empty()) return {};
  if (!pairs.is_array() || pairs.empty()) return std::string(text);
  std::string t = StrUtil::trim(caseSensitive ? validUtf8(text) : VLUtil::lower(text));
  auto shape = [&](const Json& v) {
    std::string s = StrUtil::trim(textOf(v));
    return caseSensitive ? s : VLUtil::lower(s);
  };
  for (const Json& p : pairs) {
    if (!p.is_array() || p.size() != 2) continue;
    const std::string longForm = shape(p[0]);
    const std::string shortForm = shape(p[1]);
    if (t == longForm || t == shortForm) return expand ? longForm : shortForm;
  }
  std::u32string u = VLUtil::toU32(t);
  // Pairs apply in list order, each to the result of the one before, so a later pair can match
  // text that an earlier one inserted.
  for (const Json& p : pairs) {
    if (!p.is_array() || p.size() != 2) continue;
    const Json& from = expand ? p[1] : p[0];
    const Json& to = expand ? p[0] : p[1];
    // The inserted form keeps its authored case and blanks; isCorrectSA therefore lowercases again
    // after expanding. A blank search form changes nothing.
    u = replaceAll(u, VLUtil::toU32(StrUtil::trim(textOf(from))), VLUtil::toU32(textOf(to)), caseSensitive);
  }
  return VLUtil::toU8(u);
}

}  // namespace

bool VLUtil::isSpace(char32_t c) {
  switch (c) {
    case U' ': case U'\t': case U'\n': case 0x0B: case U'\f': case U'\r': case 0x00A0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

bool VLUtil::isWordChar(char32_t c, bool unicode) {
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_') return true;
  return unicode && c > 0x7F && rt::utf8::isLetterOrDigit(c);
}

bool VLUtil::isBoundary(std::u32string_view s, std::size_t i, bool unicode) {
  // Outside the text counts as a non-word character, so a word touching either end has a boundary
  // there and an empty text has none.
  const bool before = i > 0 && i <= s.size() && isWordChar(s[i - 1], unicode);
  const bool after = i < s.size() && isWordChar(s[i], unicode);
  return before != after;
}

// The result is a half-open range. In "--ab, c" from 0 the run is "--ab,", its last boundary is 4
// and its first is 2, giving {2, 4} for "ab".
std::pair<std::size_t, std::size_t> VLUtil::findWord(std::u32string_view s, std::size_t from, bool unicode) {
  std::size_t i = from;
  while (i < s.size()) {
    while (i < s.size() && isSpace(s[i])) ++i;
    std::size_t e = i;
    while (e < s.size() && !isSpace(s[e])) ++e;
    // The greedy run backs off to its last boundary, the same for every start in the run.
    std::size_t last = 0;
    for (std::size_t q = e; q > i; --q)
      if (isBoundary(s, q, unicode)) { last = q; break; }
    // If the run has no boundary, last stays 0 and this loop does not start, so the search moves
    // on to the next run.
    for (std::size_t p = i; p < last; ++p)
      if (isBoundary(s, p, unicode)) return {p, last};
    i = e;
  }
  return {std::u32string_view::npos, std::u32string_view::npos};
}

std::u32string VLUtil::collapseSpaces(std::u32string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (!isSpace(s[i])) { out += s[i++]; continue; }
    std::size_t j = i;
    while (j < s.size() && isSpace(s[j])) ++j;
    // A lone white-space character is copied as it is, so a single tab stays a tab while two tabs
    // become one space.
    if (j - i >= 2) out += U' ';
    else out += s[i];
    i = j;
  }
  return out;
}

std::u32string VLUtil::toU32(std::string_view s) {
  const std::string v = validUtf8(s);
  std::u32string out;
  out.reserve(v.size());
  for (const char* p = v.c_str(); *p; p = g_utf8_next_char(p)) out += static_cast<char32_t>(g_utf8_get_char(p));
  return out;
}

std::string VLUtil::toU8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  char buf[8];
  for (char32_t c : s) {
    // NUL, surrogates and values beyond the Unicode range become U+FFFD, which keeps the output
    // valid UTF-8 without embedded zero bytes.
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    const int n = g_unichar_to_utf8(static_cast<gunichar>(c), buf);
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

std::string VLUtil::lower(std::string_view s) {
  const std::string v = validUtf8(s);
  GStr out(g_utf8_strdown(v.data(), static_cast<gssize>(v.size())));
  return out ? std::string(out.get()) : v;
}

std::string VLUtil::toSAString(std::string_view text) {
  std::u32string u = toU32(text);
  for (char32_t& c : u) c = plainChar(c);
  // Collapsing runs after plainChar and works on code points, while GLib normalises UTF-8, hence
  // the conversions back and forth.
  return toU8(collapseSpaces(toU32(nfc(toU8(u)))));
}

std::string VLUtil::toSAMaxChar(std::string_view text, const Json& pairs, bool caseSensitive) {
  return contract(text, pairs, caseSensitive, true);
}

std::string VLUtil::toSAMinChar(std::string_view text, const Json& pairs, bool caseSensitive) {
  return contract(text, pairs, caseSensitive, false);
}

bool VLUtil::isCorrectSA(std::string_view userText, std::string_view correctText, const Json& pairs,
                         bool caseSensitive) {
  // An empty text is never correct, not even against an empty expected answer, so this test must
  // come before the equality test.
  if (userText.empty() || correctText.empty()) return false;
  if (userText == correctText) return true;
  auto shape = [&](std::string_view s) { return StrUtil::trim(caseSensitive ? validUtf8(s) : lower(s)); };
  const std::string user = shape(userText);
  const std::string correct = shape(correctText);
  if (user == correct) return true;
  // Both texts go through the same normalisation, so a typed ’ or a decomposed syllable
  // counts as what it looks like.
  const std::string userPlain = StrUtil::trim(toSAString(user));
  const std::string correctPlain = StrUtil::trim(toSAString(correct));
  if (userPlain == correctPlain) return true;
  std::string a = toSAMaxChar(userPlain, pairs, caseSensitive);
  std::string b = toSAMaxChar(correctPlain, pairs, caseSensitive);
  if (!caseSensitive) {
    a = lower(a);
    b = lower(b);
  }
  return a == b;
}

std::vector<std::string> VLUtil::getSplitArray(std::string_view text, std::string_view separator) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  const bool slash = separator == "/";
  std::string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || c == '<' || c == '>' || (!slash && c == '/')) continue;
    // A carriage return followed by a line feed is taken as one break and gives one space, not
    // two.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    s += (c == '\r' || c == '\n') ? ' ' : c;
  }
  // Doubled braces go before the cut, so the grouping below sees single braces only.
  VLUtil::removeRuns(s, '{');
  VLUtil::removeRuns(s, '}');
  if (!slash && separator != " ") {
    out.push_back(s);
    return out;
  }
  const char sep = slash ? '/' : ' ';
  // A slash inside a braced group is dropped on rejoining, whereas a space is put back:
  // "a/{b/c}/d" gives "a", "{bc}" and "d".
  const std::string joiner = slash ? "" : " ";
  std::vector<std::string> pieces = rt::split(s, sep);
  auto lastIndex = [](const std::string& p, char c) {
    const auto i = p.rfind(c);
    return i == std::string::npos ? -1L : static_cast<long>(i);
  };
  // Holds a group that is still open; empty means no group is pending.
  std::string carry;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const std::string& piece = pieces[k];
    // The last piece is output together with whatever is pending, so a group that is never closed
    // still reaches the result.
    if (k + 1 == pieces.size()) {
      out.push_back(carry.empty() ? piece : carry + joiner + piece);
      break;
    }
    if (carry.empty()) {
      // A piece opens a group when its last "{" comes after its last "}". Without braces both
      // indexes are -1 and the piece stands alone.
      if (lastIndex(piece, '{') > lastIndex(piece, '}')) carry = piece;
      else out.push_back(piece);
      continue;
    }
    const auto close = piece.find('}');
    if (close == std::string::npos) {
      carry += joiner + piece;
      continue;
    }
    // One piece can close a group and open the next: "x}y{z" ends the current chunk with "x}y" and
    // carries "{z" on.
    const auto open = piece.find('{', close);
    if (open != std::string::npos) {
      out.push_back(carry + joiner + piece.substr(0, open));
      carry = piece.substr(open);
    } else {
      out.push_back(carry + joiner + piece);
      carry.clear();
    }
  }
  return out;
}

}  // namespace vela
