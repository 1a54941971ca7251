#include "tests/support/StreamServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace parlo::test {

bool StreamServer::available() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');)
    if (!d.empty() && ::access((d + "/ffmpeg").c_str(), X_OK) == 0) return true;
  return false;
}

// Binds to port 0 so that the kernel picks a port, then closes the socket so that ffmpeg can bind
// it. Returns 0 on failure, which start() checks for.
int StreamServer::freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

std::string StreamServer::connection() const {
  return "rtmp://127.0.0.1:" + std::to_string(m_port) + "/" + m_app;
}

std::string StreamServer::url() const { return connection() + "/" + m_stream; }

// The server's own socket is in the listening state: read from the kernel's table (so that
// the check does not use up the one connection the server takes), and owned by the server's
// process (another test's server may listen on a port just given out to this one, which
// then cannot bind it).
bool StreamServer::listening() const {
  char want[32];
  std::snprintf(want, sizeof want, "0100007F:%04X", m_port);
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  std::getline(tcp, line);
  std::string inode;
  while (std::getline(tcp, line)) {
    std::istringstream f(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (local == want && state == "0A") break;
    inode.clear();
  }
  if (inode.empty()) return false;
  const std::string fds = "/proc/" + std::to_string(m_pid) + "/fd", socket = "socket:[" + inode + "]";
  DIR* dir = ::opendir(fds.c_str());
  if (!dir) return false;
  bool own = false;
  while (dirent* e = ::readdir(dir)) {
    char target[64];
    const ssize_t n = ::readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == socket) {
      own = true;
      break;
    }
  }
  ::closedir(dir);
  return own;
}

bool StreamServer::start(const std::string& file, const std::string& app, const std::string& stream, int seconds,
                         int port, int timeoutMs) {
  // A free port chosen here can be taken by another process before the server binds it:
  // then the server exits and another port is tried.
  for (int attempt = 0; attempt < (port > 0 ? 1 : 5); ++attempt) {
    switch (launch(file, app, stream, seconds, port > 0 ? port : freePort(), timeoutMs)) {
      case Launch::Listening: return true;
      case Launch::Failed: return false;
      case Launch::Exited: break;
    }
  }
  return false;
}

StreamServer::Launch StreamServer::launch(const std::string& file, const std::string& app, const std::string& stream,
                                          int seconds, int port, int timeoutMs) {
  stop();
  m_app = app;
  m_stream = stream;
  m_port = port;
  if (m_port == 0) return Launch::Failed;
  // -re: the file is sent at its own pace; -t: its duration is announced in the metadata.
  const std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-i", file,
                                         "-c", "copy", "-t", std::to_string(seconds), "-f", "flv", "-listen", "1",
                                         url()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&m_pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    m_pid = 0;
    return Launch::Failed;
  }
  // Waits for the program to listen: a readiness check bounded by real time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!listening()) {
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = 0;
      return Launch::Exited;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      stop();
      return Launch::Failed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Launch::Listening;
}

void StreamServer::stop() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGKILL);
  // Waiting after the kill reaps the child, so no zombie remains.
  int status = 0;
  ::waitpid(m_pid, &status, 0);
  m_pid = 0;
}

}  // namespace parlo::test
