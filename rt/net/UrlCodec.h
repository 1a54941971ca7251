#pragma once
// Percent-encoding of URL parts (UTF-8) and resolution of relative references.
#include <optional>
#include <string>

namespace rt::url {

// Percent-encodes every byte except the unreserved characters A-Z a-z 0-9 - _ . ~
// (form and query values; a blank becomes %20).
std::string encodeComponent(const std::string& text);
// Decodes every percent escape; "+" stays "+". None when an escape is malformed.
std::optional<std::string> decodeComponent(const std::string& text);
// Decodes percent escapes except those of reserved characters (; / ? : @ & = + $ , #),
// as a browser's decodeURI does. None when an escape is malformed.
std::optional<std::string> decodeURI(const std::string& text);
// Form decoding: "+" is a blank, then every escape; malformed escapes stay as they are.
std::string decodeForm(const std::string& text);

// The scheme in lower case ("http", "javascript"), or empty when there is none.
std::string scheme(const std::string& url);
// Resolves a reference against a base URL (RFC 3986, section 5.2).
std::string resolve(const std::string& base, const std::string& ref);
// Appends an encoded query to a URL, before any fragment, with "?" or "&".
std::string appendQuery(const std::string& url, const std::string& query);

}  // namespace rt::url
