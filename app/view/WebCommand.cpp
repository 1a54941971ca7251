/*
 * Holds the text rules between web pages and the shell, without any state of its own. A location
 * is split by WebCommand::parse, its data stays encoded until decodeData is called, and
 * WebOrigin::of reduces a URL to scheme, host and port for comparison. In the other direction
 * WebScript::call checks the function name and quotes each argument, so page-supplied text cannot
 * end the string literal it is placed in.
 */
#include "app/view/WebCommand.h"

#include <cctype>
#include <cstdint>

#include "rt/net/Url.h"
#include "rt/net/UrlCodec.h"
#include "rt/text/Utf8.h"

namespace app {

WebCommand WebCommand::parse(const std::string& location, const std::string& commandSpliter,
                             const std::string& dataSpliter) {
  WebCommand c;
  if (commandSpliter.empty()) return c;
  std::size_t at = location.find(commandSpliter);
  if (at == std::string::npos) return c;
  // Set before the name is read, so a location with the marker but no usable name still counts as
  // a command and is not treated as a page.
  c.isCommand = true;
  std::size_t begin = at + commandSpliter.size();
  std::size_t slash = location.find('/', begin);
  if (slash == std::string::npos || slash == begin) return c;
  c.name = location.substr(begin, slash - begin);
  c.valid = true;
  if (!dataSpliter.empty()) {
    std::size_t d = location.find(dataSpliter, slash);
    if (d != std::string::npos) c.dataText = location.substr(d + dataSpliter.size());
  }
  return c;
}

std::optional<std::string> WebCommand::decodeData(const std::string& dataText) {
  // Two passes undo two layers of escaping: "%2520" becomes "%20" and then a blank. A failure in
  // either pass gives none.
  auto once = rt::url::decodeComponent(dataText);
  if (!once) return std::nullopt;
  return rt::url::decodeURI(*once);
}

namespace {
// A backslash between the scheme and the path: libcurl reads it as part of the user name or
// host, a browser as a "/"; such a URL names two different hosts at once.
bool backslashInAuthority(const std::string& url) {
  std::size_t colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::size_t i = url.find_first_not_of("/\\", colon + 1);
  // A missing backslash gives npos, the largest value, so the comparison is false without a
  // separate test.
  if (url.find('\\', colon + 1) < i) return true;
  // The authority ends at the first "/", "?" or "#"; a backslash after that belongs to the path or
  // query and is accepted.
  std::size_t end = url.find_first_of("/?#", i == std::string::npos ? url.size() : i);
  return i != std::string::npos && url.find('\\', i) < end;
}
}  // namespace

std::optional<WebOrigin> WebOrigin::of(const std::string& url) {
  if (backslashInAuthority(url)) return std::nullopt;
  auto u = rt::Url::parse(url);  // the parser the fetch uses
  if (!u) return std::nullopt;
  std::string scheme = u->scheme();
  if (scheme != "http" && scheme != "https") return std::nullopt;
  // A user name hides the host from a reader of the URL; a zone names an interface.
  if (u->hasUserInfo() || !u->zoneId().empty()) return std::nullopt;
  std::string host = u->host();
  if (host.empty()) return std::nullopt;
  for (char& ch : host) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F || ch == '%' || ch == '\\') return std::nullopt;
    ch = static_cast<char>(std::tolower(c));
  }
  int port = u->port();
  if (port < 1 || port > 65535) return std::nullopt;
  return WebOrigin{scheme, host, port};
}

bool WebOrigin::same(const std::string& a, const std::string& b) {
  auto oa = of(a), ob = of(b);
  // Two URLs without an origin are not the same, even when their texts are equal.
  return oa && ob && *oa == *ob;
}

std::string WebScript::stringLiteral(const std::string& s) {
  static const char* hex = "0123456789abcdef";
  std::string out = "'";
  auto unit = [&](std::uint32_t u) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xF];
  };
  // Each invalid byte reads as U+FFFD.
  for (char32_t cp : rt::utf8::decode(s)) {
    if (cp < 0x80 && (std::isalnum(static_cast<int>(cp)) || cp == ' ')) {
      out += static_cast<char>(cp);
    } else if (cp >= 0x10000) {
      // Code points from 0x10000 need a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
      // upper bits give D83D and lower ten bits DE00.
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  out += "'";
  return out;
}

bool WebScript::isCallbackName(const std::string& name) {
  if (name.empty()) return false;
  bool segmentStart = true;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (ch == '.') {
      // A dot needs a finished segment before it, which rejects ".a" and "a..b"; the final return
      // rejects "a." in the same way.
      if (segmentStart) return false;
      segmentStart = true;
      continue;
    }
    bool letter = std::isalpha(c) || ch == '_' || ch == '$';
    if (!(letter || std::isdigit(c)) || c >= 0x80) return false;
    if (segmentStart && !letter) return false;
    segmentStart = false;
  }
  return !segmentStart;
}

std::optional<std::string> WebScript::call(const std::string& functionName, const std::vector<std::string>& args) {
  if (!isCallbackName(functionName)) return std::nullopt;
  std::string js = "javascript:" + functionName + "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) js += ",";
    js += stringLiteral(args[i]);
  }
  return js + ");";
}

}  // namespace app
