#include "app/view/WebCommand.h"

#include <cctype>
#include <cstdint>

#include "rt/net/UrlCodec.h"

namespace app {

WebCommand WebCommand::parse(const std::string& location, const std::string& commandSpliter,
                             const std::string& dataSpliter) {
  WebCommand c;
  if (commandSpliter.empty()) return c;
  std::size_t at = location.find(commandSpliter);
  if (at == std::string::npos) return c;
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
  auto once = rt::url::decodeComponent(dataText);
  if (!once) return std::nullopt;
  return rt::url::decodeURI(*once);
}

std::optional<WebOrigin> WebOrigin::of(const std::string& url) {
  std::size_t colon = url.find(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
  int defPort = scheme == "http" ? 80 : scheme == "https" ? 443 : 0;
  if (!defPort || url.compare(colon + 1, 2, "//") != 0) return std::nullopt;
  std::size_t start = colon + 3;
  std::size_t end = url.find_first_of("/?#\\", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::size_t atSign = authority.rfind('@');
  if (atSign != std::string::npos) authority = authority.substr(atSign + 1);
  std::string host, portText;
  if (!authority.empty() && authority[0] == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return std::nullopt;
      portText = rest.substr(1);
    }
  } else {
    std::size_t p = authority.find(':');
    host = authority.substr(0, p);
    if (p != std::string::npos) portText = authority.substr(p + 1);
  }
  if (host.empty()) return std::nullopt;
  for (char& ch : host) {
    unsigned char u = static_cast<unsigned char>(ch);
    if (u <= 0x20 || u == 0x7F || ch == '%') return std::nullopt;
    ch = static_cast<char>(std::tolower(u));
  }
  int port = defPort;
  if (!portText.empty()) {
    if (portText.size() > 5) return std::nullopt;
    port = 0;
    for (char ch : portText) {
      if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
      port = port * 10 + (ch - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
  }
  return WebOrigin{scheme, host, port};
}

bool WebOrigin::same(const std::string& a, const std::string& b) {
  auto oa = of(a), ob = of(b);
  return oa && ob && *oa == *ob;
}

std::string WebScript::stringLiteral(const std::string& s) {
  static const char* hex = "0123456789abcdef";
  std::string out = "'";
  auto unit = [&](std::uint32_t u) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xF];
  };
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isalnum(c) || c == ' ') {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) cp = c;
    else if (c >= 0xC2 && c < 0xE0) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c < 0xF0) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c < 0xF5) len = 4, cp = c & 0x07;
    else len = 0;
    bool ok = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (cc & 0x3F);
    }
    if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
      ok = false;
    if (!ok) {
      cp = 0xFFFD;
      len = 1;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
    i += len;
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
