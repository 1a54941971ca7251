#include "vela/common/util/StrUtil.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "rt/core/Runtime.h"
#include "rt/data/Json.h"
#include "rt/net/UrlCodec.h"

namespace vela {

double StrUtil::m_unicnum = 0;
double StrUtil::m_startFromDate = 0;
std::int32_t StrUtil::m_startFromTimer = 0;

namespace {

// Length of a white-space character (ASCII or a Unicode space in UTF-8) at s[i], else 0.
size_t spaceAt(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') return 1;
  // U+00A0. The length test comes first in each multi-byte case, so a sequence cut off at the end
  // of the text is not read past.
  if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0) return 2;
  if (c == 0xE3 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
      static_cast<unsigned char>(s[i + 2]) == 0x80)
    return 3;  // U+3000
  if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBB &&
      static_cast<unsigned char>(s[i + 2]) == 0xBF)
    return 3;  // U+FEFF
  if (c == 0xE2 && i + 2 < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i + 1]), d = static_cast<unsigned char>(s[i + 2]);
    if (b == 0x80 && (d <= 0x8A || d == 0xA8 || d == 0xA9 || d == 0xAF)) return 3;  // U+2000..200A, 2028, 2029, 202F
    if (b == 0x81 && d == 0x9F) return 3;                                          // U+205F
  }
  return 0;
}

// Size of a trailing white-space character ending at s[end-1], else 0.
size_t spaceBefore(std::string_view s, size_t end) {
  // UTF-8 cannot be classified from its last byte alone, so each possible start is tried; the
  // length must match exactly, or a space followed by other bytes would count. U+3000 (E3 80 80)
  // fails at lengths 1 and 2 and matches at 3.
  for (size_t len = 1; len <= 3 && len <= end; ++len)
    if (spaceAt(s, end - len) == len) return len;
  return 0;
}

// Strips a wider set than trim(): vertical tab, U+00A0, U+FEFF and the U+2000 group go as well.
// Only toNumber uses it.
std::string_view trimJs(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e) { size_t n = spaceAt(s, b); if (!n) break; b += n; }
  while (e > b) { size_t n = spaceBefore(s, e); if (!n) break; e -= n; }
  return s.substr(b, e - b);
}

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

double parseDecimal(std::string_view s) {
  // [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?  or [+-]?Infinity
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) { neg = s[i] == '-'; ++i; }
  if (s.substr(i) == "Infinity") return neg ? -INFINITY : INFINITY;
  size_t intDigits = 0, fracDigits = 0;
  while (i < s.size() && isDigit(s[i])) { ++i; ++intDigits; }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) { ++i; ++fracDigits; }
  }
  if (intDigits + fracDigits == 0) return NAN;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && isDigit(s[i])) { ++i; ++expDigits; }
    if (!expDigits) return NAN;
  }
  if (i != s.size()) return NAN;
  // The text is a plain decimal now: from_chars reads it as strtod does (rounded alike), without
  // a copy or the locale; a value out of range is left to strtod (an infinity, or a denormal or 0).
  const std::size_t digits = s[0] == '+' || s[0] == '-' ? 1 : 0;
  double v = 0;
  const auto [end, err] = std::from_chars(s.data() + digits, s.data() + s.size(), v);
  if (err == std::errc() && end == s.data() + s.size()) return neg ? -v : v;
  std::string copy(s);
  return std::strtod(copy.c_str(), nullptr);
}

}  // namespace

double StrUtil::toNumber(std::string_view text) {
  std::string_view s = trimJs(text);
  if (s.empty()) return 0;
  // A bare "0x" is too short for this branch and ends as NaN in parseDecimal, as does a signed
  // form such as "-0x10".
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    double v = 0;
    for (size_t i = 2; i < s.size(); ++i) {
      if (!isHex(s[i])) return NAN;
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
      // Digits sort before letters in ASCII, so one comparison tells them apart: "0x1F" gives 1 *
      // 16 + 15 = 31.
      v = v * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return v;
  }
  return parseDecimal(s);
}

std::int32_t StrUtil::toInt32(double v) {
  if (!std::isfinite(v)) return 0;
  double t = std::trunc(v);
  double m = std::fmod(t, 4294967296.0);
  // fmod keeps the sign of its input, and casting a negative double to an unsigned type is
  // undefined, so the value is first moved into 0..2^32-1. For example -1 becomes 4294967295 and
  // casts back to -1, while 3000000000 wraps to -1294967296.
  if (m < 0) m += 4294967296.0;
  std::uint32_t u = static_cast<std::uint32_t>(m);
  return static_cast<std::int32_t>(u);
}

std::string StrUtil::numberToString(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  // Negative zero compares equal to 0 too, so it loses its sign here.
  if (v == 0) return "0";
  std::string sign = v < 0 ? "-" : "";
  double a = std::fabs(v);
  char buf[64];
  // Without a precision, to_chars gives the fewest digits that read back as the same double. The
  // code below only moves the decimal point: 123.45 arrives as "1.2345e+02", so digits is "12345",
  // k is 5 and n is 3.
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  // Shortest digits d1.d2d3...e±X
  size_t e = sci.find('e');
  std::string mant = sci.substr(0, e);
  int exp = std::stoi(sci.substr(e + 1));
  std::string digits;
  for (char c : mant) if (c != '.') digits += c;
  int k = static_cast<int>(digits.size());
  int n = exp + 1;  // position of the decimal point
  std::string out;
  // Whole numbers, filled up with zeros: 1500 has digits "15" and n = 4, so two zeros follow.
  if (k <= n && n <= 21) {
    out = digits + std::string(n - k, '0');
  } else if (0 < n && n <= 21) {
    out = digits.substr(0, n) + "." + digits.substr(n);
  } else if (-6 < n && n <= 0) {
    // Small fractions: 0.001 has digits "1" and n = -2, giving "0." + "00" + "1". The limit makes
    // 1e-6 the last power of ten written out; 1e-7 takes the exponent form.
    out = "0." + std::string(-n, '0') + digits;
  } else {
    std::string es = (n - 1 >= 0 ? "+" : "-") + std::to_string(std::abs(n - 1));
    out = k == 1 ? digits + "e" + es : digits.substr(0, 1) + "." + digits.substr(1) + "e" + es;
  }
  return sign + out;
}

std::string StrUtil::textForm(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return "null";
    case Json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    // Integers go through double like other numbers, so those beyond 2^53 may come out with their
    // last digits rounded.
    case Json::value_t::number_integer: return numberToString(static_cast<double>(v.get<long long>()));
    case Json::value_t::number_unsigned: return numberToString(static_cast<double>(v.get<unsigned long long>()));
    case Json::value_t::number_float: return numberToString(v.get<double>());
    case Json::value_t::string: return v.get<std::string>();
    case Json::value_t::array: {
      // Nested arrays join flat ("1,2,3" for [1,[2,[3]]]). Walked with a stack of our own so
      // that any depth is safe.
      std::string s;
      std::vector<std::pair<const Json*, std::size_t>> stack{{&v, 0}};
      while (!stack.empty()) {
        auto& [array, next] = stack.back();
        if (next == array->size()) {
          stack.pop_back();
          continue;
        }
        if (next > 0) s += ",";
        // The index is advanced before the push below, because emplace_back may move the stack's
        // storage and leave array and next dangling; e refers to the JSON value itself and stays
        // valid. An empty inner array adds no text but keeps its comma: [1,[],2] gives "1,,2".
        const Json& e = (*array)[next++];
        if (e.is_array()) stack.emplace_back(&e, 0);
        else if (!e.is_null()) s += textForm(e);  // null elements join as empty texts
      }
      return s;
    }
    case Json::value_t::object: return "[object Object]";
    default: return "";
  }
}

namespace {
// v must be a JSON number. Unsigned values are read separately, since those above the signed
// 64-bit range would not fit a long long.
double jsonNumber(const Json& v) {
  if (v.is_number_float()) return v.get<double>();
  if (v.is_number_unsigned()) return static_cast<double>(v.get<unsigned long long>());
  return static_cast<double>(v.get<long long>());
}
}  // namespace

// ---- nteInt

std::int32_t StrUtil::nteInt(std::string_view text, std::int32_t def) {
  // The isNumber test turns away forms toNumber would accept, such as "1e3", "0x10", "+5" or " 5",
  // and these give the default. "1-2" passes it but reads as NaN, hence the second test. "1.9"
  // gives 1.
  if (text.empty() || !isNumber(text)) return def;
  double n = toNumber(text);
  if (std::isnan(n)) return def;
  return toInt32(n);
}

std::int32_t StrUtil::nteInt(const Json& v, std::int32_t def) {
  if (v.is_null() || v.is_discarded()) return def;
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number()) return toInt32(jsonNumber(v));
  if (v.is_string()) return nteInt(std::string_view(v.get_ref<const std::string&>()), def);
  // Arrays and objects convert by their text: [7] gives 7, an empty array has the empty text and
  // gives 0, and an object gives NaN and so the default.
  double n = toNumber(textForm(v));
  return std::isnan(n) ? def : toInt32(n);
}

std::int32_t StrUtil::nteInt(const pugi::xml_attribute& attr, std::int32_t def) {
  if (!attr) return def;
  // No isNumber test here: an attribute "0x10" gives 16 and an empty one gives 0, where the same
  // plain texts would give the default.
  double n = toNumber(attr.value());
  return std::isnan(n) ? def : toInt32(n);
}

// ---- nteFloat

double StrUtil::nteFloat(std::string_view text, double def) {
  if (text.empty() || !isNumber(text)) return def;
  double n = toNumber(text);
  return std::isnan(n) ? def : n;
}

double StrUtil::nteFloat(const Json& v, double def) {
  if (v.is_null() || v.is_discarded()) return def;
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  // A JSON number is returned as it is, without a NaN test, so the default does not replace a NaN
  // held in the value.
  if (v.is_number()) return jsonNumber(v);
  if (v.is_string()) return nteFloat(std::string_view(v.get_ref<const std::string&>()), def);
  double n = toNumber(textForm(v));
  return std::isnan(n) ? def : n;
}

double StrUtil::nteFloat(const pugi::xml_attribute& attr, double def) {
  if (!attr) return def;
  double n = toNumber(attr.value());
  return std::isnan(n) ? def : n;
}

// ---- nteBool

bool StrUtil::nteBool(std::string_view text, bool def) {
  if (text == "true") return true;
  if (text == "false") return false;
  return def;
}

bool StrUtil::nteBool(const Json& v, bool def) {
  if (v.is_null() || v.is_discarded()) return def;
  if (v.is_boolean()) return v.get<bool>();
  // The text form lets a one-element array such as ["true"] count as true; numbers and objects
  // never match and give the default.
  return nteBool(std::string_view(textForm(v)), def);
}

bool StrUtil::nteBool(const pugi::xml_attribute& attr, bool def) {
  if (!attr) return def;
  return nteBool(std::string_view(attr.value()), def);
}

// ---- nteString

std::string StrUtil::nteString(const Json& v, const std::string& def) {
  if (v.is_null() || v.is_discarded()) return def;
  return textForm(v);
}

std::string StrUtil::nteString(const pugi::xml_attribute& attr, const std::string& def) {
  if (!attr) return def;
  // A present but empty attribute gives the empty text, not the default.
  return attr.value();
}

// ---- nteArray

Json StrUtil::nteArray(std::string_view text) {
  if (text.empty()) return Json::array();
  size_t close = text.find(']');
  // Brackets anywhere make the text a JSON candidate: "[1,2]" becomes that array, "a[0]" fails to
  // parse and becomes one text element, and an object holding an array parses but gives null. A
  // text without both brackets is wrapped unparsed.
  if (text.find('[') != std::string_view::npos && close != std::string_view::npos && close > 0) {
    std::optional<Json> parsed = rt::parseJson(text);
    if (!parsed) return Json::array({std::string(text)});
    if (parsed->is_array()) return std::move(*parsed);
    return Json();  // valid JSON of another kind: no array
  }
  return Json::array({std::string(text)});
}

Json StrUtil::nteArray(const Json& v) {
  if (v.is_null() || v.is_discarded()) return Json::array();
  // False, 0 and NaN count as no content and give an empty array; true, other numbers and objects
  // become a single element.
  if (v.is_boolean() && !v.get<bool>()) return Json::array();
  if (v.is_number()) {
    double n = jsonNumber(v);
    if (n == 0 || std::isnan(n)) return Json::array();
    return Json::array({v});
  }
  if (v.is_array()) return v;
  if (v.is_string()) return nteArray(std::string_view(v.get_ref<const std::string&>()));
  return Json::array({v});
}

Json StrUtil::nteArray(const pugi::xml_attribute& attr) {
  if (!attr) return Json::array();
  // Attribute text is not parsed: "[1,2]" stays one text element, unlike the same content given as
  // a plain text.
  return Json::array({std::string(attr.value())});
}

// ---- text helpers

bool StrUtil::isNumber(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!isDigit(c) && c != '.' && c != '-') return false;
  return true;
}

std::string StrUtil::trim(std::string_view text) {
  auto isSp = [&](size_t i) -> size_t {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') return 1;
    if (c == 0xE3 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        static_cast<unsigned char>(text[i + 2]) == 0x80)
      return 3;
    return 0;
  };
  size_t b = 0, e = text.size();
  while (b < e) { size_t n = isSp(b); if (!n) break; b += n; }
  while (e > b) {
    if (isSp(e - 1) == 1) { e -= 1; continue; }
    // U+3000 is three bytes long, so it is looked for three bytes back, and only while that start
    // is not before b.
    if (e - b >= 3 && isSp(e - 3) == 3) { e -= 3; continue; }
    break;
  }
  return std::string(text.substr(b, e - b));
}

double StrUtil::getUnicNum() {
  rt::Runtime* r = rt::Runtime::currentOrNull();
  std::int32_t t = r ? r->getTimer() : 0;
  // The first call fixes the wall clock and the timer together; later ids add only the timer's
  // progress, so a change of the system clock does not move them back.
  if (m_unicnum == 0) {
    m_startFromDate = static_cast<double>(rt::Runtime::wallClockMs());
    m_startFromTimer = t;
  }
  double candidate = m_startFromDate + (static_cast<double>(t) - m_startFromTimer);
  // A reading that is not ahead of the last id adds 1 instead, which keeps ids distinct within one
  // millisecond. With a start of 5000, two calls at once give 5000 and 5001, and a call 30 ms
  // after the start gives 5030.
  if (candidate > m_unicnum) m_unicnum = candidate;
  else m_unicnum += 1;
  return m_unicnum;
}

std::string StrUtil::getUnic() {
  unsigned long long n = static_cast<unsigned long long>(getUnicNum());
  if (n == 0) return "0";
  std::string s;
  while (n) {
    int d = static_cast<int>(n % 36);
    // Base-36 digits come out lowest first, so each goes to the front: 1295 gives "zz".
    s.insert(s.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
    n /= 36;
  }
  return s;
}

std::int32_t StrUtil::getColor(std::string_view text, std::int32_t def) {
  std::string s;
  for (char c : text) if (c != ' ') s += c;
  if (s.empty()) return def;
  if (s[0] == '#') s.erase(0, 1);
  else if (s.size() >= 2 && s[0] == '0' && s[1] == 'x') s.erase(0, 2);
  if (s.empty()) return def;
  // Rejects an upper-case "0X" prefix too, since X is not a hexadecimal digit. Short forms are not
  // expanded: "#fff" is 0x000FFF.
  for (char c : s) if (!isHex(c)) return def;
  double v = toNumber("0x" + s);
  if (std::isnan(v) || v > 0xFFFFFF) return def;
  return static_cast<std::int32_t>(v);
}

std::string StrUtil::encodeURI(std::string_view text) {
  // The reserved characters and marks stay; each run of other bytes is encoded as a component.
  static const char* keep = ";/?:@&=+$,-_.!~*'()#";
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  // Each pass encodes the run up to the next kept character, then copies the kept ones. These are
  // ASCII, so a multi-byte UTF-8 character is never split between two runs. NUL is tested
  // separately because strchr would find it as the end of the list.
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && (text[j] == '\0' || !std::strchr(keep, text[j]))) ++j;
    out += rt::url::encodeComponent(std::string(text.substr(i, j - i)));
    while (j < text.size() && text[j] != '\0' && std::strchr(keep, text[j])) out += text[j++];
    i = j;
  }
  return out;
}

std::string StrUtil::myEncodeURI(std::string_view url) {
  if (url.empty() || url.substr(0, 4) != "file") return std::string(url);
  std::string s = encodeURI(url);
  auto replaceAll = [&](const std::string& from, const std::string& to) {
    std::string r;
    size_t pos = 0, hit;
    while ((hit = s.find(from, pos)) != std::string::npos) {
      r.append(s, pos, hit - pos);
      r += to;
      pos = hit + from.size();
    }
    r.append(s, pos, std::string::npos);
    s = std::move(r);
  };
  replaceAll("%20", " ");
  replaceAll("%5D", "]");
  replaceAll("%5E", "^");
  replaceAll("%60", "`");
  replaceAll("%5B", "[");
  replaceAll("%7B", "{");
  replaceAll("%7D", "}");
  // Must come last: "%20" already in the URL was encoded to "%2520" and returns to "%20" here.
  // Done earlier, it would be turned into a space by the first replacement.
  replaceAll("%25", "%");
  return s;
}

std::string StrUtil::getFileExt(std::string_view path) {
  if (path.empty()) return "";
  // Query and fragment are not part of the file name: "a.mp3?v=1.2" is an "mp3".
  size_t cut = path.find_first_of("?#");
  std::string_view p = path.substr(0, cut);
  size_t slash = p.find_last_of("/\\");
  // Only the last segment is searched, so "dir.v2/file" has no extension. The result keeps its
  // case and is empty for "name.".
  std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  return std::string(name.substr(dot + 1));
}

std::string StrUtil::getUnicUrl(std::string_view url) {
  if (url.empty()) return "";
  std::string u = trim(url);
  // Other URLs are only trimmed. Web URLs get a fresh id as parameter t, which makes each result
  // different; "&" is used when a query is already there.
  if (u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0) {
    size_t q = u.find('?');
    u += (q != std::string::npos && q > 0) ? "&t=" : "?t=";
    u += getUnic();
  }
  return u;
}

// NaN fails the comparison; infinity passes, because floor leaves it unchanged.
bool StrUtil::isInt(double v) { return std::floor(v + 0.5) == v; }

std::string StrUtil::getColorStr(std::int32_t color) {
  if (color < 0) return std::to_string(color);
  if (color > 0xFFFFFF) return "-1";
  char buf[16];
  // Lower case, without prefix or padding: 0x00FF00 gives "ff00", which getColor reads back to the
  // same value.
  std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(color));
  return buf;
}

std::string StrUtil::toStringLen(long long value, int length) {
  std::string s = std::to_string(value);
  while (static_cast<int>(s.size()) < length) s.insert(s.begin(), '0');
  return s;
}

Json StrUtil::cloneObj(const Json& obj) {
  if (obj.is_null() || obj.is_discarded()) return Json();
  if (!obj.is_object()) return Json::object();
  Json out = Json::object();
  // nlohmann values copy with all they contain, so changes to nested data in the copy do not reach
  // the source.
  for (auto it = obj.begin(); it != obj.end(); ++it) out[it.key()] = it.value();
  return out;
}

void StrUtil::copyObj(const Json& source, Json& target) {
  // A null target must stay null: operator[] would turn it into an object, and on other non-object
  // kinds a text key throws. Keys already in the target are overwritten and the others stay.
  if (!source.is_object() || target.is_null() || !target.is_object()) return;
  for (auto it = source.begin(); it != source.end(); ++it) target[it.key()] = it.value();
}

Json StrUtil::parseJson(std::string_view text) {
  auto parsed = rt::parseJson(text, nullptr, {MAX_JSON_DEPTH});
  // A discarded value is not null, so is_null() does not detect the failure; the nte converters
  // treat both as absent.
  return parsed ? std::move(*parsed) : Json(Json::value_t::discarded);
}

}  // namespace vela
