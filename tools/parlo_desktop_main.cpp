// parlo-desktop: the application in a desktop window.
//   parlo-desktop [--host URL] [--app-dir DIR] [--storage DIR] [--no-notice]
//                 [device options: --lang=CODE --screen=WxH --dpi=N ...]
// The host defaults to $PARLO_HOST, else http://127.0.0.1:8080; the device language to LANG.
// Needs a display (DISPLAY); exits with the application's exit code.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/desktop/DesktopRunner.h"
#include "rt/desktop/DesktopHost.h"

namespace {
void usage() {
  std::fprintf(stderr,
               "usage: parlo-desktop [--host URL] [--app-dir DIR] [--storage DIR] [--no-notice] [device options]\n"
               "device options: %s\n",
               rt::DeviceProfile::usage());
}
}  // namespace

int main(int argc, char** argv) {
  app::DesktopOptions o;
  const char* envHost = std::getenv("PARLO_HOST");
  o.host = envHost && *envHost ? envHost : "http://127.0.0.1:8080";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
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
        std::fprintf(stderr, "parlo-desktop: %s\n", error.c_str());
        return 2;
      }
    } else {
      usage();
      return 2;
    }
  }
  while (!o.host.empty() && o.host.back() == '/') o.host.pop_back();
  // The toolkit takes its own options (--display ...) after ours are read.
  int gtkArgc = 1;
  char** gtkArgv = argv;
  if (!rt::DesktopHost::initToolkit(&gtkArgc, &gtkArgv)) return 1;
  app::DesktopRunner runner(o, std::cout);
  runner.start();
  return runner.run();
}
