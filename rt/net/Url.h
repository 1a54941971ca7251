#pragma once
// Url: one parsed URL, held by libcurl's URL API. Every URL the runtime tests (origins,
// history, file URLs) and every URL it fetches goes through this one parser, with the same
// settings, so that what is tested is what is fetched.
#include <memory>
#include <optional>
#include <string>

struct Curl_URL;  // libcurl's CURLU

namespace rt {

class Url {
public:
  // An absolute URL ("scheme://authority/path?query#fragment", or "file:/path"); none when
  // libcurl cannot read it. Schemes libcurl does not fetch ("parlo://") parse too.
  static std::optional<Url> parse(const std::string& text);

  Url(const Url& other);
  Url& operator=(const Url& other);
  Url(Url&&) noexcept = default;
  Url& operator=(Url&&) noexcept = default;
  ~Url();

  // The whole URL, as libcurl writes it (scheme in lower case, "/" for an empty http path).
  std::string text() const;
  std::string scheme() const;    // lower case
  std::string host() const;      // as written, IPv6 in brackets ("[::1]"); empty when none
  std::string zoneId() const;    // of an IPv6 link-local host; empty when none
  int port() const;              // the scheme's default when none is written; 0 when unknown
  std::string path() const;      // still percent-encoded
  std::string query() const;     // without "?", still encoded
  std::string fragment() const;  // without "#"
  // A user name, password or login options in the authority ("user:pw@host").
  bool hasUserInfo() const;

  // A reference resolved against this URL (RFC 3986); none when it cannot be read.
  std::optional<Url> resolve(const std::string& reference) const;
  // Appends an encoded query ("a=1&b=2") with "?" or "&", before any fragment.
  void appendQuery(const std::string& encodedQuery);

  // The handle, for CURLOPT_CURLU; it stays owned by this object.
  Curl_URL* handle() const { return m_handle.get(); }

private:
  struct Free {
    void operator()(Curl_URL* h) const;
  };
  explicit Url(Curl_URL* h) : m_handle(h) {}
  std::optional<std::string> get(int part, unsigned flags = 0) const;
  std::unique_ptr<Curl_URL, Free> m_handle;
};

}  // namespace rt
