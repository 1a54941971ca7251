#include "rt/net/UrlCodec.h"

#include <cctype>
#include <cstring>

namespace rt::url {

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
}

std::optional<std::string> decode(const std::string& text, const char* keepEscaped) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '%') { out += c; continue; }
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    char decoded = static_cast<char>(hi * 16 + lo);
    if (keepEscaped && decoded != '\0' && std::strchr(keepEscaped, decoded)) out.append(text, i, 3);
    else out += decoded;
    i += 2;
  }
  return out;
}
}  // namespace

std::string encodeComponent(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> decodeComponent(const std::string& text) { return decode(text, nullptr); }

std::optional<std::string> decodeURI(const std::string& text) { return decode(text, ";/?:@&=+$,#"); }

std::string decodeForm(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') { out += ' '; continue; }
    if (c == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += c;
  }
  return out;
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
  if (i >= url.size()) return {};
  std::string s = url.substr(start, i - start);
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

namespace {
struct Parts {
  std::string scheme;
  bool hasAuthority = false;
  std::string authority;
  std::string path;
  bool hasQuery = false;
  std::string query;
  bool hasFragment = false;
  std::string fragment;
};

Parts split(const std::string& url) {
  Parts p;
  std::string rest = url;
  std::string s = scheme(url);
  if (!s.empty()) {
    p.scheme = s;
    rest = url.substr(url.find(':') + 1);
  }
  std::size_t hash = rest.find('#');
  if (hash != std::string::npos) {
    p.hasFragment = true;
    p.fragment = rest.substr(hash + 1);
    rest.resize(hash);
  }
  std::size_t q = rest.find('?');
  if (q != std::string::npos) {
    p.hasQuery = true;
    p.query = rest.substr(q + 1);
    rest.resize(q);
  }
  if (rest.rfind("//", 0) == 0) {
    p.hasAuthority = true;
    std::size_t slash = rest.find('/', 2);
    p.authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  p.path = rest;
  return p;
}

std::string removeDotSegments(const std::string& path) {
  std::string in = path, out;
  while (!in.empty()) {
    if (in.rfind("../", 0) == 0) in.erase(0, 3);
    else if (in.rfind("./", 0) == 0) in.erase(0, 2);
    else if (in.rfind("/./", 0) == 0) in.replace(0, 3, "/");
    else if (in == "/.") in = "/";
    else if (in.rfind("/../", 0) == 0 || in == "/..") {
      in = in == "/.." ? "/" : in.substr(3);
      std::size_t last = out.rfind('/');
      out.resize(last == std::string::npos ? 0 : last);
    } else if (in == "." || in == "..") in.clear();
    else {
      std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      out += in.substr(0, next);
      in = next == std::string::npos ? std::string() : in.substr(next);
    }
  }
  return out;
}

std::string join(const Parts& p) {
  std::string out;
  if (!p.scheme.empty()) out += p.scheme + ":";
  if (p.hasAuthority) out += "//" + p.authority;
  out += p.path;
  if (p.hasQuery) out += "?" + p.query;
  if (p.hasFragment) out += "#" + p.fragment;
  return out;
}
}  // namespace

std::string resolve(const std::string& base, const std::string& ref) {
  Parts r = split(ref);
  Parts b = split(base);
  Parts t;
  if (!r.scheme.empty()) {
    t = r;
    t.path = removeDotSegments(r.path);
    return join(t);
  }
  t.scheme = b.scheme;
  if (r.hasAuthority) {
    t.hasAuthority = true;
    t.authority = r.authority;
    t.path = removeDotSegments(r.path);
    t.hasQuery = r.hasQuery;
    t.query = r.query;
  } else {
    t.hasAuthority = b.hasAuthority;
    t.authority = b.authority;
    if (r.path.empty()) {
      t.path = b.path;
      t.hasQuery = r.hasQuery ? true : b.hasQuery;
      t.query = r.hasQuery ? r.query : b.query;
    } else {
      if (r.path[0] == '/') {
        t.path = removeDotSegments(r.path);
      } else {
        std::string merged;
        if (b.hasAuthority && b.path.empty()) merged = "/" + r.path;
        else {
          std::size_t last = b.path.rfind('/');
          merged = (last == std::string::npos ? std::string() : b.path.substr(0, last + 1)) + r.path;
        }
        t.path = removeDotSegments(merged);
      }
      t.hasQuery = r.hasQuery;
      t.query = r.query;
    }
  }
  t.hasFragment = r.hasFragment;
  t.fragment = r.fragment;
  return join(t);
}

std::string appendQuery(const std::string& url, const std::string& query) {
  if (query.empty()) return url;
  std::size_t hash = url.find('#');
  std::string head = hash == std::string::npos ? url : url.substr(0, hash);
  std::string tail = hash == std::string::npos ? std::string() : url.substr(hash);
  char sep = head.find('?') == std::string::npos ? '?' : (head.back() == '?' || head.back() == '&' ? '\0' : '&');
  if (sep) head += sep;
  return head + query + tail;
}

}  // namespace rt::url
