// parlo_service: the sample service on 127.0.0.1.
//   parlo_service [--root DIR] [--port N] [--db FILE] [--control] [--require-session]
//                 [--request-timeout MS] [--fault PATH=FAULT]...
//   (the streaming-URL signing words: PARLO_MEDIA_SIGN_HEAD and PARLO_MEDIA_SIGN_TAIL)
//   FAULT: status=N,delay=MS,drop,body=truncated|garbage|endless|huge-length,redirect=loop|SCHEME
//   parlo_service --db FILE --dump db      prints what the service has stored
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <pthread.h>
#include <unistd.h>

#include "service/SampleService.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: parlo_service [--root DIR] [--port N] [--db FILE] [--control] [--require-session]\n"
               "                     [--request-timeout MS] [--fault PATH=FAULT]... [--stream-self]\n"
               "  FAULT (any of, comma-separated): status=N  delay=MS  hold  drop\n"
               "        body=truncated|garbage|endless|huge-length  redirect=loop|SCHEME (https, ftp, file...)\n"
               "       parlo_service [--db FILE] --dump db\n");
}

// The sample folder: $PARLO_SAMPLE_DIR, ./sample, or a "sample" folder up to three levels
// above the program (it is built inside the source tree).
std::string defaultRoot(const char* argv0) {
  namespace fs = std::filesystem;
  if (const char* env = std::getenv("PARLO_SAMPLE_DIR"); env && *env) return env;
  if (fs::is_directory("sample")) return "sample";
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) self = argv0;
  fs::path dir = self.parent_path();
  for (int i = 0; i < 4 && !dir.empty(); ++i, dir = dir.parent_path())
    if (fs::exists(dir / "sample" / "parlo" / "info.xml", ec)) return (dir / "sample").string();
  return "sample";
}
}  // namespace

int main(int argc, char** argv) {
  parlo::service::ServiceOptions options;
  options.dbPath = "parlo-service.db";
  // The streaming-URL signing words come from the environment (never the command line, where
  // any user of the machine could read them); unset, the engine's defaults hold.
  if (const char* v = std::getenv("PARLO_MEDIA_SIGN_HEAD"); v && *v) options.mediaSignHead = v;
  if (const char* v = std::getenv("PARLO_MEDIA_SIGN_TAIL"); v && *v) options.mediaSignTail = v;
  bool dump = false;
  std::vector<std::pair<std::string, parlo::service::Fault>> faults;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--root") options.root = next();
    else if (a == "--port" || a == "--request-timeout") {
      try {
        (a == "--port" ? options.port : options.requestTimeoutMs) = std::stoi(next());
      } catch (...) {
        usage();
        return 2;
      }
    } else if (a == "--db") options.dbPath = next();
    else if (a == "--control") options.controlEndpoint = true;
    else if (a == "--stream-self") options.streamFromSelf = true;
    else if (a == "--require-session") options.requireSession = true;
    else if (a == "--dump") {
      if (next() != "db") {
        usage();
        return 2;
      }
      dump = true;
    } else if (a == "--fault") {
      std::string spec = next();
      std::size_t eq = spec.find('=');
      parlo::service::Fault f;
      if (eq == std::string::npos || spec[0] != '/' ||
          !parlo::service::SampleService::parseFault(spec.substr(eq + 1), f)) {
        std::fprintf(stderr, "bad --fault: %s\n", spec.c_str());
        return 2;
      }
      faults.emplace_back(spec.substr(0, eq), f);
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else {
      usage();
      return 2;
    }
  }
  if (dump) {
    parlo::service::ServiceDatabase db(options.dbPath);
    if (!db.ok()) {
      std::fprintf(stderr, "cannot open %s: %s\n", options.dbPath.c_str(), db.error().c_str());
      return 1;
    }
    db.dump(std::cout);
    return 0;
  }
  if (options.root.empty()) options.root = defaultRoot(argv[0]);
  // The service's threads inherit a mask without SIGINT and SIGTERM: the main thread takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  parlo::service::SampleService service(options);
  for (auto& [path, f] : faults) service.setFault(path, f);
  if (!service.start()) {
    std::fprintf(stderr, "parlo_service: %s\n", service.error().c_str());
    return 1;
  }
  std::printf("listening on %s (root %s)\n", service.baseUrl().c_str(), options.root.c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stopSignals, &signal);
  service.stop();
  return 0;
}
