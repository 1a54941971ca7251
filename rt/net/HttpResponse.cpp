/*
 * Scans the reply's headers in stored order and returns a copy of the first match.
 */
#include "rt/net/HttpResponse.h"

#include <strings.h>

namespace rt {

std::string HttpResponse::header(const std::string& name) const {
  for (auto& [n, v] : headers)
    if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
  return {};
}

}  // namespace rt
