/*
 * Converts between raw text and its percent-encoded forms, and offers URL operations on plain
 * strings. The decoders differ in what they accept: two refuse a malformed escape, while the
 * lenient and form ones let it through unchanged. All of them end in unescape(), which hands the
 * bytes to libcurl. The string operations parse with Url, and report failure by an empty result or
 * by returning their input.
 */
#include "rt/net/UrlCodec.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>

#include "rt/core/Strings.h"
#include "rt/net/Url.h"

namespace rt::url {

namespace {
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
// Expects a character that passed isHex(). Setting bit 0x20 lowers a letter, so "B" and "b" both
// give 11.
int hexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Every "%" starts a two-digit escape.
bool wellFormed(const std::string& text) {
  for (std::size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i + 1))
    if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
  return true;
}

std::string unescape(const char* text, std::size_t size) {
  // libcurl takes a length of 0 to mean "measure the string". decodeURI() passes empty runs from
  // the middle of its text, as for "%2Fa", and without this check the rest would be decoded there
  // as well.
  if (size == 0) return {};
  int length = 0;
  char* out = curl_easy_unescape(nullptr, text, static_cast<int>(size), &length);
  if (!out) return {};
  // The explicit length keeps a NUL byte decoded from "%00", and whatever follows it.
  std::string s(out, static_cast<std::size_t>(length));
  curl_free(out);
  return s;
}
}  // namespace

std::string encodeComponent(const std::string& text) {
  if (text.empty()) return {};
  char* out = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (!out) return {};
  std::string s(out);
  curl_free(out);
  return s;
}

std::optional<std::string> decodeComponent(const std::string& text) {
  // "100%" gives no value here, whereas decodeLenient() returns it as it stands.
  if (!wellFormed(text)) return std::nullopt;
  return unescape(text.data(), text.size());
}

std::optional<std::string> decodeURI(const std::string& text) {
  if (!wellFormed(text)) return std::nullopt;
  // The escapes of reserved characters stay; the runs between them are decoded.
  static const char* reserved = ";/?:@&=+$,#";
  std::string out;
  std::size_t run = 0;
  for (std::size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i + 3)) {
    char decoded = static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
    // strchr also matches the terminating NUL, so a decoded zero is ruled out first; otherwise
    // "%00" would count as reserved.
    if (decoded == '\0' || !std::strchr(reserved, decoded)) continue;
    // For "a%20b%2Fc" the loop passes over "%20", then at "%2F" writes "a b" and the untouched
    // escape. The tail "c" follows after the loop, giving "a b%2Fc".
    out += unescape(text.data() + run, i - run);
    out.append(text, i, 3);
    run = i + 3;
  }
  out += unescape(text.data() + run, text.size() - run);
  return out;
}

std::string decodeLenient(const std::string& text) { return unescape(text.data(), text.size()); }

std::string decodeForm(const std::string& text) {
  std::string spaced = text;
  // Plus signs are replaced before unescaping, so an encoded one survives: "a+b%2Bc" becomes "a
  // b+c".
  for (auto& c : spaced)
    if (c == '+') c = ' ';
  return unescape(spaced.data(), spaced.size());
}

std::string scheme(const std::string& url) {
  std::size_t i = 0;
  while (i < url.size() && std::isspace(static_cast<unsigned char>(url[i]))) ++i;
  std::size_t start = i;
  if (i >= url.size() || !std::isalpha(static_cast<unsigned char>(url[i]))) return {};
  while (i < url.size()) {
    unsigned char c = url[i];
    if (c == ':') break;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    ++i;
  }
  // Without a colon there is no scheme. Only the syntax is tested, so "localhost:80" yields
  // "localhost".
  if (i >= url.size()) return {};
  return rt::lower(std::string_view(url).substr(start, i - start));
}

std::string resolve(const std::string& base, const std::string& ref) {
  // Once the base parses, a reference that fails to resolve gives an empty string.
  if (auto b = Url::parse(base)) {
    auto r = b->resolve(ref);
    return r ? r->text() : std::string();
  }
  auto r = Url::parse(ref);  // an absolute reference needs no base
  return r ? r->text() : std::string();
}

std::string appendQuery(const std::string& url, const std::string& query) {
  if (query.empty()) return url;
  auto u = Url::parse(url);
  // Text that does not parse comes back unchanged, without the query.
  if (!u) return url;
  u->appendQuery(query);
  return u->text();
}

std::optional<std::string> filePath(const std::string& url) {
  if (scheme(url) != "file") return std::nullopt;
  auto u = Url::parse(url);  // refuses a remote host; "localhost" is the local one
  if (!u) return std::nullopt;
  std::string encoded = u->path();
  if (encoded.empty() || encoded[0] != '/') return std::nullopt;
  std::string path = decodeLenient(encoded);
  // A "%00" in the URL decodes to a NUL, which would cut the path short wherever it is used as a C
  // string.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

std::string fileUrl(const std::string& absolutePath) {
  // Each segment is encoded; the slashes between them stay.
  std::string out = "file://";
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = absolutePath.find('/', start);
    out += encodeComponent(absolutePath.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

}  // namespace rt::url
