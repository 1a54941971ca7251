#pragma once
// An Xvfb X server on a display number it picks itself (-displayfd), so programs running side by
// side never collide; it goes with the program that started it, even on a crash.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace parlo::test {

class XvfbServer {
public:
  // Starts `program` (a path, or a name looked up on the PATH) with the extra arguments;
  // display() is empty when no server could start.
  explicit XvfbServer(const std::string& program = "Xvfb", std::vector<std::string> extra = {}) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // The arguments are made before the fork: the child only closes, execs or exits.
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      execvp(program.c_str(), argv.data());
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) m_display = ":" + number;
  }
  ~XvfbServer() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return m_display; }

private:
  pid_t m_pid = -1;
  std::string m_display;
};

}  // namespace parlo::test
