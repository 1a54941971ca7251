/*
 * Turns the URLs written in a page into ones the engine may load, or into empty text. The page's
 * base and common URLs are worked out first and handed to resolve(), which joins them with the
 * content URL, puts host paths on the book's host and lets allowed() judge the result. Nothing is
 * cached: the installed hooks, the configuration and the package manager are asked again on each
 * call.
 */
#include "vela/engine/element/base/VLPageURL.h"

#include <filesystem>
#include <string_view>

#include "rt/core/Trace.h"
#include "rt/core/Strings.h"
#include "rt/net/Url.h"
#include "rt/net/UrlCodec.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/loader/VLZPKManager.h"

namespace vela {

namespace {

// "/x" but not "//x" (which names a host).
bool hostPath(const std::string& s) { return s.size() >= 1 && s[0] == '/' && (s.size() == 1 || s[1] != '/'); }

// A package entry's name: a path from the package's root ("/..." or "//...", as the page's
// rules make it), without "." or ".." segments.
bool entryName(const std::string& s) {
  if (s.empty() || s[0] != '/') return false;
  std::size_t at = 0;
  while (at <= s.size()) {
    std::size_t end = s.find('/', at);
    if (end == std::string::npos) end = s.size();
    const std::string_view seg(s.data() + at, end - at);
    if (seg == "." || seg == "..") return false;
    at = end + 1;
  }
  return true;
}

bool insideFolder(const std::filesystem::path& p, const std::filesystem::path& folder) {
  auto pi = p.begin();
  for (auto fi = folder.begin(); fi != folder.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // a trailing separator
    // Whole segments are compared, not characters, so with the folder /t/vela the path
    // /t/vela2/a.mp3 fails at "vela2".
    if (pi == p.end() || *pi != *fi) return false;
  }
  return pi != p.end();
}

// The open content package's entry of that name (a host may answer instead).
bool packaged(const std::string& name) {
  return VLPageHost::packageHas ? VLPageHost::packageHas(name) : VLZPKManager::check(name);
}

// The folder of the package's temporary media files; empty when no package is open.
std::string tempFolder() {
  // An installed host's answer is final: if it is empty, allowed() refuses each file URL.
  if (VLPageHost::engineTempDir) return VLPageHost::engineTempDir();
  return VLZPKManager::iszpk() ? VLZPKManager::instance().tempDir() : "";
}

}  // namespace

std::string VLPageURL::bookInfo(const char* key) { return VLPageHost::bookInfo ? VLPageHost::bookInfo(key) : ""; }

std::string VLPageURL::bookHost() {
  for (const std::string& source : {bookInfo("data-base-url"), VLConfig::hostURL}) {
    auto u = rt::Url::parse(source);
    if (!u || u->host().empty() || (u->scheme() != "http" && u->scheme() != "https")) continue;
    if (auto root = u->resolve("/")) {
      std::string t = root->text();
      if (!t.empty() && t.back() == '/') t.pop_back();
      return t;
    }
  }
  return "";
}

std::string VLPageURL::onHost(const std::string& path) {
  // In package mode a leading slash marks an entry name, which a host prefix would make impossible
  // to find.
  if (VLConfig::isZPKFormat || !hostPath(path)) return path;
  std::string host = bookHost();
  return host.empty() ? path : host + path;
}

std::string VLPageURL::pageBase(const std::string& value) {
  if (rt::startsWith(value, "http://") || rt::startsWith(value, "https://")) return value;
  if (rt::startsWith(value, "/")) return onHost(value);
  return onHost(bookInfo("data-base-url") + "/" + value);
}

std::string VLPageURL::pageCommon(const std::string& value) {
  // A host path is returned without its host here; resolve() adds it after joining.
  return value.empty() ? bookInfo("data-common-url") : value;
}

std::string VLPageURL::resolve(const std::string& url, const std::string& base, const std::string& common) {
  std::string out;
  if (rt::startsWith(url, COMMON_PREFIX)) {
    out = common + "/" + url.substr(std::string(COMMON_PREFIX).size());
  } else {
    std::string scheme = rt::url::scheme(url);
    bool absolute = url.find("://") != std::string::npos || scheme == "http" || scheme == "https" ||
                    scheme == "rtmp" || scheme == "rtmps" || scheme == "file";
    // In package mode a page base of "/" turns a.mp3 into //assets/a.mp3, the double slash being
    // part of the entry name.
    out = absolute ? url : base + "/" + ASSETS + "/" + url;
  }
  // This must come before the check: outside package mode allowed() refuses a URL without a
  // scheme, so a path for which no host is known ends as empty text.
  out = onHost(out);
  if (allowed(out)) return out;
  rt::trace("VLPage.getABSUrl refused", url);
  return "";
}

bool VLPageURL::allowed(const std::string& url) {
  std::string scheme = rt::url::scheme(url);
  if (scheme.empty()) {
    return VLConfig::isZPKFormat && entryName(url) && packaged(url);
  }
  if (scheme == "rtmp" || scheme == "rtmps") return true;
  if (scheme == "http" || scheme == "https") {
    auto u = rt::Url::parse(url);
    return u && !u->host().empty();
  }
  if (scheme == "file") {
    std::string dir = tempFolder();
    auto path = rt::url::filePath(url);
    if (dir.empty() || !path || path->empty() || (*path)[0] != '/') return false;
    // Normalising first folds ".." segments, so /t/vela/../x.mp3 is compared as /t/x.mp3 and falls
    // outside /t/vela.
    return insideFolder(std::filesystem::path(*path).lexically_normal(),
                        std::filesystem::path(dir).lexically_normal());
  }
  return false;
}

}  // namespace vela
