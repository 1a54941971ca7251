#pragma once
// URLRequest: what to fetch. GET puts variables in the query string; POST sends them as
// an URL-encoded form, unless a text or byte body is given.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rt/net/URLVariables.h"

namespace rt {

struct URLRequestMethod {
  static constexpr const char* GET = "GET";
  static constexpr const char* POST = "POST";
};

struct URLRequestHeader {
  std::string name;
  std::string value;
};

// Limits of one transfer. Zero means "no limit" for the timeouts and the body cap.
struct NetworkLimits {
  long connectTimeoutMs = 15000;
  long totalTimeoutMs = 120000;
  std::size_t maxBodyBytes = 64u * 1024u * 1024u;
  long maxRedirects = 8;
};

struct URLRequest {
  URLRequest() = default;
  URLRequest(std::string u) : url(std::move(u)) {}  // NOLINT: a URL reads as a request

  std::string url;
  std::string method = URLRequestMethod::GET;
  URLVariables variables;
  // A body sent as is (POST); when set, the variables go to the query string.
  std::optional<std::string> body;
  std::string contentType;  // of the body; an URL-encoded form when empty
  std::vector<URLRequestHeader> requestHeaders;
  std::optional<NetworkLimits> limits;  // the service's defaults when unset
};

}  // namespace rt
