/*
 * Moves text between UTF-8 bytes and code points on top of GLib, with a NUL byte counted as an
 * ordinary character. sanitize() is the step for text that may be malformed; length(), offsets()
 * and substr() step from lead byte to lead byte without checking, so they need valid input. No
 * state is kept between calls.
 */
#include "rt/text/Utf8.h"

#include <glib.h>

#include <algorithm>

namespace rt::utf8 {

bool isLetterOrDigit(char32_t c) { return g_unichar_isalnum(static_cast<gunichar>(c)); }

std::string sanitize(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    const char* stop = nullptr;
    g_utf8_validate_len(p, static_cast<gsize>(end - p), &stop);
    out.append(p, stop);
    p = stop;
    if (p == end) break;
    // GLib stops at a NUL byte too; it is a valid character here.
    out.append(*p == '\0' ? std::string_view("\0", 1) : std::string_view("\xEF\xBF\xBD"));
    // Only one byte is skipped per replacement, so a cut-off sequence E2 82 becomes two U+FFFD.
    ++p;
  }
  return out;
}

int length(const std::string& s) {
  return static_cast<int>(g_utf8_pointer_to_offset(s.data(), s.data() + s.size()));
}

std::vector<int> offsets(const std::string& s) {
  std::vector<int> out;
  out.reserve(s.size() + 1);
  const char* begin = s.data();
  const char* end = begin + s.size();
  for (const char* p = begin; p < end; p = g_utf8_next_char(p)) out.push_back(static_cast<int>(p - begin));
  out.push_back(static_cast<int>(s.size()));
  return out;
}

std::vector<char32_t> decode(const std::string& s) {
  std::vector<char32_t> out;
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    // GLib's validated read reports a NUL as an incomplete sequence, so it is taken as code point
    // 0 beforehand.
    gunichar c = *p == '\0' ? 0 : g_utf8_get_char_validated(p, static_cast<gssize>(end - p));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      out.push_back(0xFFFD);
      ++p;
      continue;
    }
    out.push_back(c);
    p = *p == '\0' ? p + 1 : g_utf8_next_char(p);
  }
  return out;
}

void append(std::string& out, char32_t c) {
  if (!g_unichar_validate(c)) c = 0xFFFD;
  char buf[6];
  out.append(buf, static_cast<std::size_t>(g_unichar_to_utf8(c, buf)));
}

std::string substr(const std::string& s, int start, int count) {
  auto off = offsets(s);
  int n = static_cast<int>(off.size()) - 1;
  if (start < 0) start = 0;
  if (start > n) start = n;
  // A negative count runs to the end. For "aéb" the offsets are 0, 1, 3, 4, so start 1 and count 1
  // cut bytes 1 up to 3.
  int end = count < 0 ? n : std::min(n, start + count);
  return s.substr(off[start], off[end] - off[start]);
}

}  // namespace rt::utf8
