// parlo-desktop: the application in a desktop window.
//   parlo-desktop [--host URL] [--app-dir DIR] [--storage DIR] [--no-notice] [--record-timeout MS]
//                 [--page-timeout MS]
//                 [device options: --lang=CODE --screen=WxH --dpi=N ...]
// The host defaults to $PARLO_HOST, else http://127.0.0.1:8080; the device language to LANG.
// The media-URL service's signing words: $PARLO_MEDIA_SIGN_HEAD and $PARLO_MEDIA_SIGN_TAIL.
// Needs a display (DISPLAY); exits with the application's exit code.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/desktop/DesktopRunner.h"
#include "rt/desktop/DesktopHost.h"
#include "tools/CommandLine.h"

namespace {
void usage() {
  std::fprintf(stderr,
               "usage: parlo-desktop [--host URL] [--app-dir DIR] [--storage DIR] [--no-notice]\n"
               "                     [--record-timeout MS] [--page-timeout MS] [device options]\n"
               "%s"
               "device options: %s\n",
               tools::waitOptionsUsage(), rt::DeviceProfile::usage());
}
}  // namespace

int main(int argc, char** argv) {
  app::DesktopOptions o;
  const int status = tools::readCommandLine(argc, argv, "parlo-desktop", usage, o,
                                            [](const std::string&, auto) { return -1; });
  if (status >= 0) return status;
  // The toolkit takes its own options (--display ...) after ours are read.
  int gtkArgc = 1;
  char** gtkArgv = argv;
  if (!rt::DesktopHost::initToolkit(&gtkArgc, &gtkArgv)) return 1;
  app::DesktopRunner runner(o, std::cout);
  runner.start();
  return runner.run();
}
