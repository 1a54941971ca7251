#pragma once
// StrUtil: null-tolerant converters for content values, each read with an explicit default,
// and small text helpers (trim, run-unique ids, colour texts, file URLs, file extensions).
//
// A content value reaches the converters as one of:
//   - a JSON value (nlohmann::ordered_json): null counts as absent;
//   - a text (std::string / string_view / const char*; a null pointer counts as absent);
//   - std::optional<std::string>: nullopt counts as absent, a text converts as a text;
//   - a number or boolean;
//   - an XML attribute (pugi::xml_attribute): a missing attribute counts as absent, a present
//     one converts through its text form by the rules for "other values" (general conversion).
#include <pugixml.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace vela {

using Json = nlohmann::ordered_json;

class StrUtil {
public:
  // --- general helpers of the conversions
  // The standard text-to-number conversion: surrounding white space ignored, the empty text
  // reads 0, decimal with sign, fraction and exponent, "0x" hexadecimal, "Infinity"; else NaN.
  static double toNumber(std::string_view text);
  // True for a finite number of magnitude at most 2^53, the range where doubles hold every
  // whole number: a whole number read from text beyond it has lost digits, and converting it
  // to an integer type may overflow.
  static bool withinExactRange(double v) { return std::fabs(v) <= 9007199254740992.0; }
  // Truncation toward zero with wrap-around modulo 2^32 into the signed range; NaN, inf: 0.
  static std::int32_t toInt32(double v);
  // The text form of a number: 1.5 -> "1.5", 2 -> "2", NaN -> "NaN", 1e21 -> "1e+21".
  static std::string numberToString(double v);
  // The text form of a JSON value (arrays joined with ",", objects "[object Object]").
  static std::string textForm(const Json& v);

  // --- nteInt
  static std::int32_t nteInt(const Json& v, std::int32_t def);
  static std::int32_t nteInt(std::string_view text, std::int32_t def);
  static std::int32_t nteInt(const std::string& text, std::int32_t def) { return nteInt(std::string_view(text), def); }
  static std::int32_t nteInt(const char* text, std::int32_t def) { return text ? nteInt(std::string_view(text), def) : def; }
  static std::int32_t nteInt(const std::optional<std::string>& text, std::int32_t def) { return text ? nteInt(*text, def) : def; }
  static std::int32_t nteInt(const pugi::xml_attribute& attr, std::int32_t def);
  template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
  static std::int32_t nteInt(T v, std::int32_t) {
    if constexpr (std::is_same_v<T, bool>) return v ? 1 : 0;
    else return toInt32(static_cast<double>(v));
  }

  // --- nteUInt: as nteInt (default passed as a signed value), the default when negative.
  template <class V>
  static std::uint32_t nteUInt(const V& v, std::uint32_t def) {
    std::int32_t r = nteInt(v, static_cast<std::int32_t>(def));
    return r < 0 ? def : static_cast<std::uint32_t>(r);
  }
  static std::uint32_t nteUInt(const char* v, std::uint32_t def) {
    std::int32_t r = nteInt(v, static_cast<std::int32_t>(def));
    return r < 0 ? def : static_cast<std::uint32_t>(r);
  }

  // --- nteFloat
  static double nteFloat(const Json& v, double def);
  static double nteFloat(std::string_view text, double def);
  static double nteFloat(const std::string& text, double def) { return nteFloat(std::string_view(text), def); }
  static double nteFloat(const char* text, double def) { return text ? nteFloat(std::string_view(text), def) : def; }
  static double nteFloat(const std::optional<std::string>& text, double def) { return text ? nteFloat(*text, def) : def; }
  static double nteFloat(const pugi::xml_attribute& attr, double def);
  template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
  static double nteFloat(T v, double) { return static_cast<double>(v); }

  // --- nteBool: only the exact texts "true" and "false" count (booleans pass).
  static bool nteBool(const Json& v, bool def);
  static bool nteBool(std::string_view text, bool def);
  static bool nteBool(const std::string& text, bool def) { return nteBool(std::string_view(text), def); }
  static bool nteBool(const char* text, bool def) { return text ? nteBool(std::string_view(text), def) : def; }
  static bool nteBool(const std::optional<std::string>& text, bool def) { return text ? nteBool(*text, def) : def; }
  static bool nteBool(const pugi::xml_attribute& attr, bool def);
  template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
  static bool nteBool(T v, bool def) {
    if constexpr (std::is_same_v<T, bool>) return v;
    else return def;  // a number's text form is never "true" or "false"
  }

  // --- nteString
  static std::string nteString(const Json& v, const std::string& def);
  static std::string nteString(std::string_view text, const std::string&) { return std::string(text); }
  static std::string nteString(const std::string& text, const std::string&) { return text; }
  static std::string nteString(const char* text, const std::string& def) { return text ? std::string(text) : def; }
  static std::string nteString(const std::optional<std::string>& text, const std::string& def) { return text ? *text : def; }
  static std::string nteString(const pugi::xml_attribute& attr, const std::string& def);
  template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
  static std::string nteString(T v, const std::string&) {
    if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
    else return numberToString(static_cast<double>(v));
  }

  // --- nteArray: a JSON array, or JSON null for "no array".
  static Json nteArray(const Json& v);
  static Json nteArray(std::string_view text);
  static Json nteArray(const std::string& text) { return nteArray(std::string_view(text)); }
  static Json nteArray(const char* text) { return text ? nteArray(std::string_view(text)) : Json::array(); }
  static Json nteArray(const pugi::xml_attribute& attr);

  // --- JSON of content text
  // Nesting deeper than this is refused in content's JSON (activity data and its values).
  static constexpr int MAX_JSON_DEPTH = 32;
  // The JSON of a content text, its nesting bounded; discarded when it does not read.
  static Json parseJson(std::string_view text);

  // --- text helpers
  // Non-empty, and every character is 0-9, "." or "-".
  static bool isNumber(std::string_view text);
  // Removes leading and trailing white space (space, tab, LF, FF, CR) and U+3000.
  static std::string trim(std::string_view text);
  static std::string getUnic();
  static double getUnicNum();
  // Hexadecimal colour text ("#RRGGBB", "0xRRGGBB", bare digits; blanks removed) -> 0..0xFFFFFF.
  static std::int32_t getColor(std::string_view text, std::int32_t def = -1);
  static std::int32_t getColor(const char* text, std::int32_t def = -1) { return text ? getColor(std::string_view(text), def) : def; }
  // Local file URLs are percent-encoded (non-ASCII, controls, quote, < > \ |); others unchanged.
  static std::string myEncodeURI(std::string_view url);
  // The extension of the last path segment of a path or URL (query and fragment dropped).
  static std::string getFileExt(std::string_view path);

  static std::string getUnicUrl(std::string_view url);
  static bool isInt(double v);
  static std::string getColorStr(std::int32_t color);
  static std::string toStringLen(long long value, int length);
  // One level deep copy of a JSON object; null for a missing one.
  static Json cloneObj(const Json& obj);
  static void copyObj(const Json& source, Json& target);

  // Standard URI encoding (all but letters, digits and ;/?:@&=+$,-_.!~*'()#).
  static std::string encodeURI(std::string_view text);

  // The identifier state (fields of the design).
  static double m_unicnum;
  static double m_startFromDate;
  static std::int32_t m_startFromTimer;
};

}  // namespace vela
