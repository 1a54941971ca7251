/*
 * Wraps one libcurl URL handle per object, and every accessor reads its part from that handle
 * through get(). A part that is absent or cannot be read becomes an empty string, or 0 for the
 * port. Operations that derive a new URL work on a duplicate first, because setting a part changes
 * the handle in place. Strings that libcurl returns are copied and then released here.
 */
#include "rt/net/Url.h"

#include "rt/core/Strings.h"

#include <curl/curl.h>

#include <cctype>

namespace rt {

namespace {
// Schemes libcurl does not fetch still parse; nothing is guessed or rewritten.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME;
}  // namespace

void Url::Free::operator()(Curl_URL* h) const { curl_url_cleanup(h); }

std::optional<Url> Url::parse(const std::string& text) {
  // The text goes to libcurl as a C string, so anything after an embedded NUL would be dropped
  // unnoticed.
  if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
  CURLU* h = curl_url();
  if (!h) return std::nullopt;
  // Ownership passes to u before the parse, so the failure return below frees the handle too.
  Url u(h);
  if (curl_url_set(h, CURLUPART_URL, text.c_str(), kParseFlags) != CURLUE_OK) return std::nullopt;
  return u;
}

// A deep copy, so changing one object never alters the other. The duplicate is null when libcurl
// runs out of memory, which resolve() and appendQuery() check for.
Url::Url(const Url& other) : m_handle(curl_url_dup(other.m_handle.get())) {}

Url& Url::operator=(const Url& other) {
  if (this != &other) m_handle.reset(curl_url_dup(other.m_handle.get()));
  return *this;
}

Url::~Url() = default;

std::optional<std::string> Url::get(int part, unsigned flags) const {
  char* value = nullptr;
  if (curl_url_get(m_handle.get(), static_cast<CURLUPart>(part), &value, flags) != CURLUE_OK || !value)
    return std::nullopt;
  std::string s(value);
  curl_free(value);
  return s;
}

std::string Url::text() const { return get(CURLUPART_URL).value_or(""); }

std::string Url::scheme() const {
  return rt::lower(get(CURLUPART_SCHEME).value_or(""));
}

std::string Url::host() const { return get(CURLUPART_HOST).value_or(""); }
std::string Url::zoneId() const { return get(CURLUPART_ZONEID).value_or(""); }

int Url::port() const {
  auto p = get(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  // Five digits at most keep n below 100000, so the sum cannot overflow an int.
  if (!p || p->empty() || p->size() > 5) return 0;
  int n = 0;
  for (char c : *p) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string Url::path() const { return get(CURLUPART_PATH).value_or(""); }
std::string Url::query() const { return get(CURLUPART_QUERY).value_or(""); }
std::string Url::fragment() const { return get(CURLUPART_FRAGMENT).value_or(""); }

bool Url::hasUserInfo() const {
  return get(CURLUPART_USER) || get(CURLUPART_PASSWORD) || get(CURLUPART_OPTIONS);
}

std::optional<Url> Url::resolve(const std::string& reference) const {
  if (reference.find('\0') != std::string::npos) return std::nullopt;
  Url out(*this);
  if (!out.m_handle) return std::nullopt;
  // libcurl reads an empty reference or a bare fragment as the base's folder; RFC 3986
  // keeps the base's path and query for both.
  if (reference.empty() || reference[0] == '#') {
    const char* fragment = reference.empty() ? nullptr : reference.c_str() + 1;
    if (curl_url_set(out.handle(), CURLUPART_FRAGMENT, fragment, 0) != CURLUE_OK) return std::nullopt;
    return out;
  }
  if (curl_url_set(out.handle(), CURLUPART_URL, reference.c_str(), kParseFlags) != CURLUE_OK) return std::nullopt;
  return out;
}

void Url::appendQuery(const std::string& encodedQuery) {
  if (encodedQuery.empty()) return;
  // Written into the whole URL and read again: libcurl's own query setter rewrites the
  // escapes (in lower case), which would change the bytes a server sees.
  const auto fragment = get(CURLUPART_FRAGMENT);
  const std::string query = get(CURLUPART_QUERY).value_or("");
  Url head(*this);
  if (!head.m_handle || curl_url_set(head.handle(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK) return;
  std::string text = head.text();
  // With "b=2" to add, no query gives "?b=2", "a=1" gives "a=1&b=2", and "a=1&" needs no further
  // separator.
  if (query.empty()) text += '?';
  else if (query.back() != '&') text += '&';
  text += encodedQuery;
  if (fragment) text += "#" + *fragment;
  // The text is absolute, so it replaces the whole URL rather than being resolved against it.
  curl_url_set(m_handle.get(), CURLUPART_URL, text.c_str(), kParseFlags);
}

}  // namespace rt
