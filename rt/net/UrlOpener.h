#pragma once
// UrlOpener: opens a page in the system browser or the store. Only http, https, mailto and tel
// URLs are opened. The desktop one runs xdg-open with an argument vector (no shell); the
// headless one records every request for tests and the headless runner.
#include <memory>
#include <string>
#include <vector>

namespace rt {

class UrlOpener {
public:
  virtual ~UrlOpener() = default;
  // True when the URL was handed on; false for any other scheme or a failure.
  virtual bool open(const std::string& url, const std::string& windowName = {}) = 0;
  static bool isOpenable(const std::string& url);
  // The current runtime's opener; a headless one is made on first use.
  static UrlOpener& get();
};

class XdgUrlOpener : public UrlOpener {
public:
  explicit XdgUrlOpener(std::string program = "xdg-open") : m_program(std::move(program)) {}
  bool open(const std::string& url, const std::string& windowName = {}) override;
private:
  std::string m_program;
};

class HeadlessUrlOpener : public UrlOpener {
public:
  struct Request {
    std::string url;
    std::string windowName;
    bool opened;  // false when refused
  };
  bool open(const std::string& url, const std::string& windowName = {}) override;
  const std::vector<Request>& requests() const { return m_requests; }
  void clear() { m_requests.clear(); }
private:
  std::vector<Request> m_requests;
};

}  // namespace rt
