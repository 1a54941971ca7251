#pragma once
// Helpers of the end-to-end tests: the programs of the build tree run as processes, and the
// sample service as a process on a port it picks.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace parlo::e2e {

inline const std::string kBin = PARLO_BINARY_DIR;
inline const std::string kSrc = PARLO_SOURCE_DIR;

inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string quote(const std::string& s) { return "'" + s + "'"; }

// One line a program printed, with the wall time since it was started.
struct TimedLine {
  double ms;
  std::string text;
};

// Runs a shell command line; returns what it printed (both streams), line by line, each with
// the wall time at which it arrived.
inline std::vector<TimedLine> runTimed(const std::string& command, int* status = nullptr) {
  std::vector<TimedLine> lines;
  const auto t0 = std::chrono::steady_clock::now();
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return lines;
  std::string line;
  for (int c; (c = std::fgetc(p)) != EOF;) {
    if (c != '\n') {
      line += char(c);
      continue;
    }
    lines.push_back({std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(), line});
    line.clear();
  }
  if (!line.empty())
    lines.push_back({std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(), line});
  const int st = ::pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return lines;
}

// Runs a shell command line; returns what it printed (both streams).
inline std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  for (const auto& l : runTimed(command, status)) out += l.text + "\n";
  return out;
}

// The sample service as a process, on a port it picks; stopped with the object.
class ServiceProcess {
public:
  ServiceProcess(const std::string& root, const std::string& db, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {kBin + "/tools/parlo_service", "--root", root, "--port", "0", "--db", db};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    if (posix_spawn(&m_pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    // Its first line names its address.
    std::string line;
    char c;
    while (m_pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    std::smatch m;
    if (std::regex_search(line, m, std::regex("listening on (http://127\\.0\\.0\\.1:[0-9]+)"))) m_host = m[1];
  }
  ~ServiceProcess() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;
  const std::string& host() const { return m_host; }

private:
  pid_t m_pid = -1;
  std::string m_host;
};

inline bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }
// The text comes after the marker in the output.
inline bool after(const std::string& out, const std::string& marker, const std::string& text) {
  const std::size_t at = out.find(marker);
  return at != std::string::npos && out.find(text, at) != std::string::npos;
}

// A fresh folder for each test (dir) with its own copy of the sample service's content (root).
class E2eTest : public ::testing::Test {
protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = (fs::temp_directory_path() /
           ("parlo-e2e-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name()))
              .string();
    fs::remove_all(dir);
    fs::create_directories(dir);
    root = dir + "/sample";
    fs::copy(kSrc + "/sample", root, fs::copy_options::recursive);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string dir, root;
};

}  // namespace parlo::e2e
