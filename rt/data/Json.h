#pragma once
// JSON on nlohmann's ordered json: members keep their order, and numbers, strings and
// booleans stay apart (the text "1" is never the number 1, nor "true" the boolean).
// Parsing and writing never throw; a parse failure is reported as a JsonError.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace rt {

using Json = nlohmann::ordered_json;

struct JsonError {
  std::string message;
  int code = 0;                // 0: none; 101 syntax, 102..: the parser's own ids; 1: too deep
  std::size_t position = 0;    // byte offset where parsing stopped
};

struct JsonParseOptions {
  int maxDepth = 512;  // nesting deeper than this is refused (keeps writing and walking safe)
};

// Parses text; nullopt and *error on failure.
std::optional<Json> parseJson(std::string_view text, JsonError* error = nullptr, const JsonParseOptions& options = {});
// Compact text (indent < 0) or indented; invalid UTF-8 in strings is replaced, never thrown.
std::string jsonDump(const Json& value, int indent = -1);

// Typed reads of an object's member: nullopt when value is not an object, the member is
// missing, or it has another type. No conversion between types.
const Json* jsonMember(const Json& value, std::string_view key);
std::optional<std::string> jsonString(const Json& value, std::string_view key);
std::optional<double> jsonNumber(const Json& value, std::string_view key);
// An integer member (a number without a fraction that fits 64 bits).
std::optional<std::int64_t> jsonInteger(const Json& value, std::string_view key);
std::optional<bool> jsonBool(const Json& value, std::string_view key);
const Json* jsonObject(const Json& value, std::string_view key);
const Json* jsonArray(const Json& value, std::string_view key);

// Reads with a fallback.
std::string jsonStringOr(const Json& value, std::string_view key, const std::string& fallback = {});
double jsonNumberOr(const Json& value, std::string_view key, double fallback = 0);
bool jsonBoolOr(const Json& value, std::string_view key, bool fallback = false);

}  // namespace rt
