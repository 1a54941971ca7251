#pragma once
// The command line both application programs read: the service's host, the application and
// storage folders, the permission notice, the device profile and the application's waits, plus
// a program's own options; the media-URL service's signing words from the environment.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/MediaSigning.h"
#include "app/data/LmsSender.h"
#include "app/views/MainView.h"

namespace tools {

// The options of the application's waits, for a program's usage text.
inline const char* waitOptionsUsage() {
  return "  --record-timeout MS  longest wait for the service to take a learning record (default 10000)\n"
         "  --page-timeout MS    longest wait for a study page to come on screen (default 15000)\n";
}

// A number of milliseconds from 1 to an hour; false when the text is not one.
inline bool readMilliseconds(const std::string& text, long& out) {
  char* end = nullptr;
  const long ms = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || ms <= 0 || ms > 3600000) return false;
  out = ms;
  return true;
}

// Reads argv into o. extra(arg, next) reads a program's own option: -1 when arg is not one,
// 0 when read, a positive exit status to stop with. Returns -1 to go on, else the exit status.
template <class Options, class Extra>
int readCommandLine(int argc, char** argv, const char* program, void (*usage)(), Options& o, Extra extra) {
  const char* envHost = std::getenv("PARLO_HOST");
  o.host = envHost && *envHost ? envHost : "http://127.0.0.1:8080";
  // The signing words come from the environment only: a command line shows in process lists.
  if (const char* v = std::getenv(app::MediaSigning::ENV_HEAD); v && *v) o.mediaSigning.head = v;
  if (const char* v = std::getenv(app::MediaSigning::ENV_TAIL); v && *v) o.mediaSigning.tail = v;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++i];
    };
    std::string error;
    if (a == "--host") o.host = next();
    else if (a == "--app-dir") o.appDir = next();
    else if (a == "--storage") o.storageDir = next();
    else if (a == "--no-notice") o.permissionNotice = false;
    else if (a == "--record-timeout" || a == "--page-timeout") {
      long ms = 0;
      if (!readMilliseconds(next(), ms)) {
        std::fprintf(stderr, "%s: %s needs a number of milliseconds (1..3600000)\n", program, a.c_str());
        return 2;
      }
      if (a == "--record-timeout") app::LmsSender::timeoutMs = ms;
      else app::MainView::pageLoadTimeoutMs = static_cast<double>(ms);
    }
    else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else if (o.profile.parseArgument(a, &error)) {
      if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 2;
      }
    } else if (const int r = extra(a, next); r != -1) {
      if (r > 0) return r;
    } else {
      usage();
      return 2;
    }
  }
  while (!o.host.empty() && o.host.back() == '/') o.host.pop_back();
  return -1;
}

}  // namespace tools
