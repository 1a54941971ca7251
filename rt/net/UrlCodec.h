#pragma once
// Percent-encoding of URL parts (UTF-8), resolution of references and file URLs, all
// through libcurl (see Url).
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
// Decodes every valid escape; a "%" that starts none stays as written.
std::string decodeLenient(const std::string& text);
// Form decoding: "+" is a blank, then every escape; malformed escapes stay as they are.
std::string decodeForm(const std::string& text);

// The scheme in lower case ("http", "javascript"), or empty when there is none.
std::string scheme(const std::string& url);
// Resolves a reference against a base URL (RFC 3986, section 5.2), in libcurl's writing
// of the result; empty when neither gives a URL.
std::string resolve(const std::string& base, const std::string& ref);
// Appends an encoded query to a URL, before any fragment, with "?" or "&". A URL that
// cannot be read is returned as it is.
std::string appendQuery(const std::string& url, const std::string& query);

// "file:///a%20b" -> "/a b"; none for other schemes, remote hosts or an encoded NUL.
std::optional<std::string> filePath(const std::string& url);
// "/a b" -> "file:///a%20b" (an absolute path).
std::string fileUrl(const std::string& absolutePath);

}  // namespace rt::url
