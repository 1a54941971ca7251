// parlo: the application on the headless host.
//   parlo [--host URL] [--script FILE|-] [--snapshots DIR] [--app-dir DIR] [--storage DIR]
//         [--push-token TOKEN] [--no-notice] [--work-timeout MS] [--record-timeout MS]
//         [--page-timeout MS]
//         [device options: --lang=CODE --screen=WxH --dpi=N ...]
// The host defaults to $PARLO_HOST, else http://127.0.0.1:8080; the device language to LANG.
// The media-URL service's signing words: $PARLO_MEDIA_SIGN_HEAD and $PARLO_MEDIA_SIGN_TAIL.
// Exit status: 1 when a script line fails, or, without a script, when start-up did not complete.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "app/headless/HeadlessRunner.h"
#include "tools/CommandLine.h"

namespace {
void usage() {
  std::fprintf(stderr,
               "usage: parlo [--host URL] [--script FILE|-] [--snapshots DIR] [--app-dir DIR] [--storage DIR]\n"
               "             [--push-token TOKEN] [--no-notice] [--work-timeout MS] [--record-timeout MS]\n"
               "             [--page-timeout MS] [device options]\n"
               "  --work-timeout MS  longest wait for a request or a copy that does not end (default 30000)\n"
               "%s"
               "device options: %s\n\n%s",
               tools::waitOptionsUsage(), rt::DeviceProfile::usage(), app::HeadlessRunner::scriptHelp());
}
}  // namespace

int main(int argc, char** argv) {
  app::RunnerOptions o;
  std::string script;
  const int status = tools::readCommandLine(argc, argv, "parlo", usage, o, [&](const std::string& a, auto next) {
    if (a == "--script") script = next();
    else if (a == "--snapshots") o.snapshotDir = next();
    else if (a == "--push-token") o.pushToken = next();
    else if (a == "--work-timeout") {
      long ms = 0;
      if (!tools::readMilliseconds(next(), ms)) {
        std::fprintf(stderr, "parlo: --work-timeout needs a number of milliseconds (1..3600000)\n");
        return 2;
      }
      o.workTimeoutMs = int(ms);
    } else {
      return -1;
    }
    return 0;
  });
  if (status >= 0) return status;
  app::HeadlessRunner runner(o, std::cout);
  runner.start();  // the script runs whatever state start-up is in (it may answer a Retry)
  int failures = 0;
  if (script == "-") {
    failures = runner.runScript(std::cin);
  } else if (!script.empty()) {
    std::ifstream in(script);
    if (!in) {
      std::fprintf(stderr, "parlo: cannot read %s\n", script.c_str());
      return 2;
    }
    failures = runner.runScript(in);
  }
  if (script.empty() && !runner.started()) {
    std::cout << "start-up did not complete\n";
    return 1;
  }
  return failures ? 1 : 0;
}
