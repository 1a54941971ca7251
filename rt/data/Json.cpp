/*
 * Parses text into an ordered JSON tree and reads its members back by type. parseJson measures the
 * nesting before it hands the text to the library, and turns the library's exceptions into a
 * JsonError. The typed reads go through jsonMember, so a value that is no object, a missing key
 * and a wrong type all come out as nothing, or as the caller's fallback.
 */
#include "rt/data/Json.h"

#include <cmath>
#include <limits>

namespace rt {

namespace {

// The deepest nesting of arrays and objects in text, counted outside strings. Stops early
// once limit is passed.
int nestingDepth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      // The character after a backslash is passed over, so an escaped quote does not end the
      // string and a bracket behind it still adds no depth.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      // With limit 2, three opening brackets in a row return 3 at the third.
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') --depth;
  }
  return deepest;
}

}  // namespace

std::optional<Json> parseJson(std::string_view text, JsonError* error, const JsonParseOptions& options) {
  if (error) *error = JsonError{};
  if (nestingDepth(text, options.maxDepth) > options.maxDepth) {
    if (error) {
      error->code = 1;
      error->message = "JSON nested deeper than " + std::to_string(options.maxDepth) + " levels";
    }
    return std::nullopt;
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& e) {
    if (error) {
      error->code = e.id;
      error->message = e.what();
      error->position = e.byte;
    }
  } catch (const std::exception& e) {
    if (error) {
      // Covers failures other than syntax errors, such as the library's out_of_range for a number
      // like 1e999.
      error->code = 100;
      error->message = e.what();
    }
  }
  return std::nullopt;
}

std::string jsonDump(const Json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

const Json* jsonMember(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  // The pointer reaches into value. An ordered_json object keeps its members in a vector, so
  // adding or removing one can invalidate it.
  return it == value.end() ? nullptr : &*it;
}

std::optional<std::string> jsonString(const Json& value, std::string_view key) {
  const Json* m = jsonMember(value, key);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

std::optional<double> jsonNumber(const Json& value, std::string_view key) {
  const Json* m = jsonMember(value, key);
  if (!m || !m->is_number()) return std::nullopt;
  return m->get<double>();
}

std::optional<std::int64_t> jsonInteger(const Json& value, std::string_view key) {
  const Json* m = jsonMember(value, key);
  if (!m || !m->is_number()) return std::nullopt;
  if (m->is_number_integer()) return m->get<std::int64_t>();
  if (m->is_number_unsigned()) {
    auto u = m->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  double d = m->get<double>();
  // 2.0 is read as 2, while 2.5 fails the trunc test. The bound lies just below 2 to the power 63,
  // so the cast cannot overflow.
  if (!std::isfinite(d) || std::trunc(d) != d || std::abs(d) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

std::optional<bool> jsonBool(const Json& value, std::string_view key) {
  const Json* m = jsonMember(value, key);
  if (!m || !m->is_boolean()) return std::nullopt;
  return m->get<bool>();
}

const Json* jsonObject(const Json& value, std::string_view key) {
  const Json* m = jsonMember(value, key);
  return m && m->is_object() ? m : nullptr;
}

const Json* jsonArray(const Json& value, std::string_view key) {
  const Json* m = jsonMember(value, key);
  return m && m->is_array() ? m : nullptr;
}

std::string jsonStringOr(const Json& value, std::string_view key, const std::string& fallback) {
  return jsonString(value, key).value_or(fallback);
}

double jsonNumberOr(const Json& value, std::string_view key, double fallback) {
  return jsonNumber(value, key).value_or(fallback);
}

bool jsonBoolOr(const Json& value, std::string_view key, bool fallback) {
  return jsonBool(value, key).value_or(fallback);
}

}  // namespace rt
