/*
 * Works out where a book's files are fetched from, given the book's URL and the addresses written
 * in its root. resolve() settles the base first, then places the common and record addresses
 * against that base or, for a "/" path, against the host alone. hostOf() decides what counts as
 * absolute, so resolve() applies one test throughout. Nothing is stored between calls.
 */
#include "vela/engine/loader/VLBookURL.h"

#include <algorithm>
#include <cctype>

#include "rt/net/Url.h"
#include "rt/core/Strings.h"

namespace vela {

namespace {

// The length of an "http://" or "https://" prefix (any case); 0 when there is none.
std::size_t schemeLength(const std::string& s) {
  if (rt::startsWithNoCase(s, "http://")) return 7;
  if (rt::startsWithNoCase(s, "https://")) return 8;
  return 0;
}

bool hostPath(const std::string& s) { return !s.empty() && s[0] == '/'; }

std::string withoutTrailingSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string VLBookURL::hostOf(const std::string& url) {
  std::size_t n = schemeLength(url);
  if (n == 0) return "";
  std::size_t end = url.find_first_of("/?#", n);
  std::string host = url.substr(0, end == std::string::npos ? url.size() : end);
  if (host.size() == n) return "";
  auto parsed = rt::Url::parse(host);
  if (!parsed || parsed->host().empty()) return "";
  return host;
}

bool VLBookURL::isAbsolute(const std::string& url) { return !hostOf(url).empty(); }

std::string VLBookURL::join(const std::string& a, const std::string& b) {
  std::size_t ae = a.find_last_not_of('/');
  std::size_t bs = b.find_first_not_of('/');
  std::string left = ae == std::string::npos ? "" : a.substr(0, ae + 1);
  std::string right = bs == std::string::npos ? "" : b.substr(bs);
  // An empty side still gets the slash: join("", "lib") is "/lib" and join("a", "") is "a/".
  return left + "/" + right;
}

std::string VLBookURL::folderOf(const std::string& url) {
  std::size_t p = url.rfind('/');
  return p == std::string::npos ? "" : url.substr(0, p);
}

std::string VLBookURL::packageName(const std::string& url) {
  std::size_t p = url.rfind('/');
  return p == std::string::npos ? url : url.substr(p);
}

VLBookURL::Resolved VLBookURL::resolve(const std::string& bookURL, const Attrs& attrs, bool useXMLBase,
                                       bool package, const std::string& hostURL) {
  Resolved r;
  std::string base = useXMLBase ? attrs.base : folderOf(bookURL);
  std::string host;  // the book's host, for "/" paths
  if (package) {
    base.clear();
  } else if (isAbsolute(base)) {
    host = hostOf(base);
  } else {
    // The book URL's scheme and authority, else the application's host.
    std::string prefix = isAbsolute(bookURL) ? hostOf(bookURL) : hostURL;
    if (isAbsolute(bookURL)) r.host = prefix;
    host = hostOf(prefix);
    if (!prefix.empty()) base = base.empty() ? withoutTrailingSlash(prefix) : join(prefix, base);
  }
  r.base = base;
  // A "/" path lies on the book's host; an absolute URL stands as written.
  auto onHost = [&](const std::string& v) { return host.empty() ? v : host + v; };
  if (isAbsolute(attrs.common)) r.common = attrs.common;
  else if (hostPath(attrs.common)) r.common = onHost(attrs.common);
  else r.common = join(base, attrs.common);
  // An empty record stays empty, so callers can tell there is none; an empty common becomes the
  // base plus "/".
  if (attrs.record.empty() || isAbsolute(attrs.record)) r.record = attrs.record;
  else if (hostPath(attrs.record)) r.record = onHost(attrs.record);
  else r.record = join(base, attrs.record);
  return r;
}

}  // namespace vela
