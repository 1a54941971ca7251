#pragma once
// The command line both application programs read: the service's host, the application and
// storage folders, the permission notice and the device profile, plus a program's own options;
// the media-URL service's signing words from the environment.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/MediaSigning.h"

namespace tools {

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
