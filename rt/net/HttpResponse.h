#pragma once
// HttpResponse: how a transfer ended. Errors come in two kinds (I/O and security), each
// with a text and an identifier; an HTTP status outside 2xx is an I/O error too, with
// the status kept, so it can never pass for a success.
#include <string>
#include <utility>
#include <vector>

namespace rt {

enum class NetErrorKind { None, IO, Security };

// Identifiers of transfer errors (ErrorEvent::errorID).
struct NetError {
  static constexpr int NONE = 0;
  static constexpr int CONNECTION_REFUSED = 2001;
  static constexpr int CONNECTION_RESET = 2002;
  static constexpr int HOST_NOT_FOUND = 2003;
  static constexpr int TIMEOUT = 2004;
  static constexpr int BODY_TOO_LARGE = 2005;
  static constexpr int HTTP_STATUS = 2006;
  static constexpr int BAD_URL = 2007;
  static constexpr int FILE_NOT_FOUND = 2008;
  static constexpr int READ_FAILED = 2009;
  static constexpr int TOO_MANY_REDIRECTS = 2010;
  static constexpr int MALFORMED_REPLY = 2011;  // not HTTP, or ambiguous framing
  static constexpr int OTHER = 2099;
  static constexpr int TLS = 2101;
};

struct HttpResponse {
  int status = 0;           // 0 when no HTTP status arrived (errors, file URLs)
  std::string url;          // the address after redirects
  std::string body;         // bytes as received
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent
  NetErrorKind error = NetErrorKind::None;
  std::string errorText;
  int errorID = NetError::NONE;

  bool ok() const { return error == NetErrorKind::None; }
  // First header of that name (case-insensitive), or empty.
  std::string header(const std::string& name) const;
};

}  // namespace rt
