/*
 * Reads numbers, lengths, rotations and matrices out of style texts, and writes colours as
 * hexadecimal. The two leading-number parsers walk the text by index, ignore whatever follows the
 * number and report a missing number as NaN, which callers must test before converting to an
 * integer. The transform readers first check the function name and the closing bracket, then parse
 * what stands between.
 */
#include "vela/engine/format/VLFormatUtil.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "vela/common/util/StrUtil.h"

namespace vela {

namespace {
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than the value of any digit or letter, so it ends the digit loop in parseLeadingInt.
  return 99;
}
}  // namespace

double VLFormatUtil::parseLeadingInt(std::string_view s, int base) {
  size_t i = 0;
  while (i < s.size() && isWhiteSpace(s[i])) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) { neg = s[i] == '-'; ++i; }
  bool hexPrefix = i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X');
  if (base == 0) base = hexPrefix ? 16 : 10;
  // The prefix counts no digit, so "0x" alone gives NaN while "0x1F" gives 31.
  if (base == 16 && hexPrefix) i += 2;
  double v = 0;
  size_t digits = 0;
  while (i < s.size() && digitValue(s[i]) < base) {
    // The sum is kept in a double, so a long run of digits loses exactness instead of overflowing
    // an integer; stringToRotate checks the range for that reason.
    v = v * base + digitValue(s[i]);
    ++i;
    ++digits;
  }
  if (!digits) return NAN;
  return neg ? -v : v;
}

double VLFormatUtil::parseLeadingFloat(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isWhiteSpace(s[i])) ++i;
  size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (s.substr(i, 8) == "Infinity") return s[start] == '-' ? -INFINITY : INFINITY;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { ++i; ++digits; }
  if (i < s.size() && s[i] == '.') {
    size_t j = i + 1, frac = 0;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) { ++j; ++frac; }
    // The point is taken only with a digit on at least one side: ".5" and "5." are numbers, "." is
    // not.
    if (digits + frac > 0) { i = j; digits += frac; }
  }
  if (!digits) return NAN;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t exp = 0;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) { ++j; ++exp; }
    // An exponent without digits is left out: "2e3" gives 2000, "2em" gives 2.
    if (exp) i = j;
  }
  // strtod needs a terminated string, and the copy holds only the checked prefix, so it cannot
  // read on into forms of its own such as "0x10".
  std::string num(s.substr(start, i - start));
  return std::strtod(num.c_str(), nullptr);
}

std::string VLFormatUtil::color2hex(std::uint32_t color) {
  static const char* hex = "0123456789ABCDEF";
  std::string s(6, '0');
  // Fills from the right, four bits at a time, so 255 becomes "0000FF".
  for (int i = 5; i >= 0; --i) { s[i] = hex[color & 15]; color >>= 4; }
  return s;
}

double VLFormatUtil::lengthToPixel(const std::optional<VLLength>& len, double base, double def) {
  if (!len) return def;
  if (len->isAuto) return NAN;
  if (len->isPercent) return base * len->length / 100;
  return len->length;
}

double VLFormatUtil::stringToPixel(std::string_view text, double base, double def) {
  return lengthToPixel(VLLength::parse(text), base, def);
}

std::uint32_t VLFormatUtil::stringToRotate(std::string_view text) {
  // The name is compared first, so back() is not reached for an empty text.
  if (text.substr(0, 7) != "rotate(" || text.back() != ')') return 0;
  double v = parseLeadingInt(text.substr(7, text.size() - 8));
  if (!StrUtil::withinExactRange(v)) return 0;  // no number, or too many digits to be exact
  // The remainder keeps the sign of the dividend: -90 stays -90 and becomes 270 below, while 450
  // gives 90.
  long long d = static_cast<long long>(v) % 360;
  if (d < 0) d += 360;
  return static_cast<std::uint32_t>(d);
}

std::optional<rt::Matrix> VLFormatUtil::stringToMatrix(std::string_view text) {
  if (text.substr(0, 7) != "matrix(" || text.back() != ')') return std::nullopt;
  std::string_view inner = text.substr(7, text.size() - 8);
  std::vector<double> v;
  size_t start = 0;
  for (;;) {
    size_t c = inner.find(',', start);
    double n = StrUtil::toNumber(inner.substr(start, c == std::string_view::npos ? std::string_view::npos : c - start));
    if (std::isnan(n)) return std::nullopt;
    v.push_back(n);
    if (c == std::string_view::npos) break;
    start = c + 1;
  }
  // The count is checked before the six values are indexed.
  if (v.size() != 6) return std::nullopt;
  return rt::Matrix(v[0], v[1], v[2], v[3], v[4], v[5]);
}

}  // namespace vela
