#pragma once
// VLUtil: lenient comparison of typed short answers and the cutting of script text into
// chunks, plus the small Unicode text helpers the sentence tools share (white space and
// word characters as a script engine's regular expressions know them, lowercase, NFC).
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vela/common/util/StrUtil.h"

namespace vela {

class VLUtil {
public:
  // Typographic normalisation: quotes, dashes, special spaces and full-width ASCII forms
  // become their plain ASCII forms, the text is put in Unicode NFC (so composed and
  // decomposed Hangul compare equal), and every run of white space becomes one space.
  static std::string toSAString(std::string_view text);
  // Contractions written out: pairs is a list of [long form, short form] lists (other
  // entries are skipped); null or an empty list leaves the text unchanged.
  static std::string toSAMaxChar(std::string_view text, const Json& pairs, bool caseSensitive);
  // The reverse: long forms replaced by short forms.
  static std::string toSAMinChar(std::string_view text, const Json& pairs, bool caseSensitive);
  // Whether the learner's text matches the correct one: case (unless caseSensitive),
  // surrounding blanks, typography and contractions do not count.
  static bool isCorrectSA(std::string_view userText, std::string_view correctText, const Json& pairs,
                          bool caseSensitive);
  // Script text cut at separator "/" or " " into chunks, braced groups kept whole; any
  // other separator gives the cleaned text as the only chunk.
  static std::vector<std::string> getSplitArray(std::string_view text, std::string_view separator);

  // --- shared text helpers
  // White space of script regular expressions (\s): ASCII blanks, NBSP, U+1680,
  // U+2000..U+200A, line and paragraph separators, U+202F, U+205F, U+3000, U+FEFF.
  static bool isSpace(char32_t c);
  // ASCII word characters (\w): A-Z, a-z, 0-9 and "_"; with unicode, also the letters and
  // digits of every script (Hangul words are words).
  static bool isWordChar(char32_t c, bool unicode = false);
  // Whether a word boundary (\b) lies before position i of s.
  static bool isBoundary(std::u32string_view s, std::size_t i, bool unicode = false);
  // The first word at or after from: a boundary, the longest run of non-white space that
  // ends at a boundary. {npos, npos} when there is none.
  static std::pair<std::size_t, std::size_t> findWord(std::u32string_view s, std::size_t from, bool unicode = false);
  // Every run of two or more white-space characters as one space.
  static std::u32string collapseSpaces(std::u32string_view s);
  // UTF-8 to code points and back; invalid bytes read as U+FFFD.
  static std::u32string toU32(std::string_view s);
  static std::string toU8(std::u32string_view s);
  // Unicode lowercase of the text.
  static std::string lower(std::string_view s);
  // Every run of two or more c removed (single ones stay), in UTF-8 or code-point text.
  template <class S>
  static void removeRuns(S& s, typename S::value_type c) {
    S out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
      std::size_t j = i;
      while (j < s.size() && s[j] == c) ++j;
      if (j == i) out += s[i++];
      else { if (j - i == 1) out += c; i = j; }
    }
    s = std::move(out);
  }
};

}  // namespace vela
