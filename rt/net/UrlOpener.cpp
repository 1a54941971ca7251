/*
 * Checks a URL against a short list of schemes and then hands it to an external program or just
 * records it. Both openers run the same check first. get() finds the opener among the current
 * runtime's services and installs the recording one when there is none, so later calls share it.
 */
#include "rt/net/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/net/UrlCodec.h"

extern char** environ;

namespace rt {

bool UrlOpener::isOpenable(const std::string& url) {
  std::string s = url::scheme(url);
  if (s != "http" && s != "https" && s != "mailto" && s != "tel") return false;
  // No control characters, and the URL must not read as an option of the opener.
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7F) return false;
  // An empty URL has no scheme and has already returned, so there is a first character to read.
  return url[0] != '-';
}

UrlOpener& UrlOpener::get() {
  Runtime& rt = Runtime::current();
  if (auto* o = rt.service<UrlOpener>()) return *o;
  auto made = std::make_shared<HeadlessUrlOpener>();
  UrlOpener* raw = made.get();
  rt.setService<UrlOpener>(std::shared_ptr<UrlOpener>(made));
  return *raw;
}

bool XdgUrlOpener::open(const std::string& url, const std::string&) {
  if (!isOpenable(url)) {
    trace("open URL refused: ", url);
    return false;
  }
  // The argument list must end with a null pointer. The URL is a single argument, so blanks or
  // shell characters in it are not split or expanded.
  std::vector<char*> argv{const_cast<char*>(m_program.c_str()), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, m_program.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number itself, so rc, not errno, goes to strerror.
  if (rc != 0) {
    trace("open URL failed: ", m_program, ": ", std::strerror(rc));
    return false;
  }
  // Reap the child without blocking the loop.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

bool HeadlessUrlOpener::open(const std::string& url, const std::string& windowName) {
  bool ok = isOpenable(url);
  m_requests.push_back({url, windowName, ok});
  if (!ok) trace("open URL refused: ", url);
  return ok;
}

}  // namespace rt
