#include "service/ServiceServer.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace parlo::service {

namespace {

using Clock = ServiceServer::Clock;

int msUntil(Clock::time_point t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return int(std::clamp<long long>(ms, 0, 60 * 60 * 1000));
}

// Waits until fd is ready for events or stopFd is signalled; false on stop, timeout or error.
bool waitFor(int fd, short events, int stopFd, int timeoutMs) {
  pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
  for (;;) {
    int n = ::poll(fds, 2, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || fds[1].revents) return false;
    return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

// The library's listening loop hands each accepted socket to this queue, which runs the
// hand-over at once: it only puts the socket into the waiting set.
class InlineQueue : public httplib::TaskQueue {
public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

// Only an address nobody else is listening on: no port sharing, but a restart may bind the
// port while old connections linger.
void exclusiveSocketOptions(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// The numeric address of a socket's peer (its port left out): one client however many ports.
std::string peerAddress(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  auto* sa = reinterpret_cast<sockaddr*>(&addr);
  char host[NI_MAXHOST];
  if (::getpeername(fd, sa, &len) != 0 || ::getnameinfo(sa, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
    return {};
  return host;
}

std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The connection as the library reads and writes it: what was already received first, then
// the socket, each read bounded by the request's deadline, each write by the write timeout.
class ConnectionStream : public httplib::Stream {
public:
  ConnectionStream(ServiceServer::Connection& c, int stopFd, const std::atomic<bool>& stopping, int writeTimeoutMs)
      : m_c(c), m_stopFd(stopFd), m_stopping(stopping), m_writeTimeoutMs(writeTimeoutMs) {}

  bool is_readable() const override { return buffered() > 0 || waitFor(m_c.fd, POLLIN, m_stopFd, 0); }
  bool is_writable() const override { return waitFor(m_c.fd, POLLOUT, m_stopFd, m_writeTimeoutMs); }

  ssize_t read(char* ptr, size_t size) override {
    if (std::size_t left = buffered()) {
      // What was received is read in place; the server stopping ends the request here too.
      if (m_stopping) return fail();
      size_t n = std::min(size, left);
      std::memcpy(ptr, m_c.buffer.data() + m_c.consumed, n);
      m_c.consumed += n;
      if (m_c.consumed == m_c.buffer.size()) {
        m_c.buffer.clear();
        m_c.consumed = 0;
      }
      return ssize_t(n);
    }
    for (;;) {
      int left = msUntil(m_c.deadline);
      if (left <= 0 || !waitFor(m_c.fd, POLLIN, m_stopFd, left)) return fail();
      ssize_t n = ::recv(m_c.fd, ptr, size, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      return n > 0 ? n : fail();
    }
  }
  // A read ran out of time or data: what is left of the request cannot be told from the next.
  bool readFailed() const { return m_readFailed; }

  ssize_t write(const char* ptr, size_t size) override {
    for (;;) {
      if (!waitFor(m_c.fd, POLLOUT, m_stopFd, m_writeTimeoutMs)) return -1;
      ssize_t n = ::send(m_c.fd, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
  socket_t socket() const override { return m_c.fd; }

private:
  std::size_t buffered() const { return m_c.buffer.size() - m_c.consumed; }
  ssize_t fail() {
    m_readFailed = true;
    return -1;
  }
  void address(bool peer, std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    auto* sa = reinterpret_cast<sockaddr*>(&addr);
    if ((peer ? ::getpeername(m_c.fd, sa, &len) : ::getsockname(m_c.fd, sa, &len)) != 0) return;
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    if (::getnameinfo(sa, len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0) return;
    ip = host;
    port = std::atoi(serv);
  }

  ServiceServer::Connection& m_c;
  int m_stopFd;
  const std::atomic<bool>& m_stopping;
  int m_writeTimeoutMs;
  bool m_readFailed = false;
};

// Set by a handler on the worker's thread, for the request that worker serves.
thread_local bool t_closeAfterAnswer = false;

}  // namespace

void ServiceServer::closeAfterAnswer() { t_closeAfterAnswer = true; }

ServiceServer::ServiceServer(ServerLimits limits) : m_limits(limits) {
  m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  m_stopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  new_task_queue = [] { return new InlineQueue; };
  set_socket_options([this](socket_t sock) {
    exclusiveSocketOptions(sock);
    m_listenFd = sock;
  });
  set_payload_max_length(m_limits.maxPayloadBytes);
  set_keep_alive_max_count(m_limits.maxRequests);
  m_gatherer = std::thread([this] { gatherLoop(); });
  for (std::size_t i = 0; i < std::max<std::size_t>(1, m_limits.workers); ++i)
    m_workers.emplace_back([this] { workLoop(); });
}

int ServiceServer::bindListening(const std::string& host, int port) {
  int bound = port > 0 ? (bind_to_port(host, port) ? port : -1) : bind_to_any_port(host);
  if (bound <= 0) return -1;
  // Listening again on a listening socket only sets its queue's length.
  if (m_listenFd >= 0) ::listen(m_listenFd, SOMAXCONN);
  return bound;
}

ServiceServer::~ServiceServer() {
  m_stopping = true;
  wake(m_stopFd);
  {
    std::lock_guard<std::mutex> lock(m_mutex);  // no worker misses the news between test and wait
  }
  m_workCv.notify_all();
  m_gatherer.join();
  for (auto& t : m_workers) t.join();
  for (auto& c : m_incoming) close(c, false);
  for (auto& c : m_ready) close(c, false);
  ::close(m_wakeFd);
  ::close(m_stopFd);
}

void ServiceServer::wake(int fd) {
  std::uint64_t one = 1;
  (void)!::write(fd, &one, sizeof one);
}

bool ServiceServer::process_and_close_socket(socket_t sock) {
  // An answer goes out as its headers and then its body: with Nagle's algorithm the body would
  // wait for the client's delayed acknowledgement of the headers, some 40 ms per request on a
  // kept-alive connection.
  int yes = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  Connection c;
  c.fd = sock;
  c.client = peerAddress(sock);
  c.deadline = Clock::now() + std::chrono::milliseconds(m_limits.requestTimeoutMs);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // One client may not take every connection: past its share, its new ones are closed.
    std::size_t& mine = m_openByClient[c.client];
    if (m_stopping || m_open >= m_limits.maxConnections || mine >= m_limits.maxConnectionsPerClient) {
      if (mine == 0) m_openByClient.erase(c.client);
      ::shutdown(sock, SHUT_RDWR);
      ::close(sock);
      return false;
    }
    ++mine;
    ++m_open;
  }
  adopt(std::move(c));
  return true;
}

void ServiceServer::adopt(Connection c) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_incoming.push_back(std::move(c));
  }
  wake(m_wakeFd);
}

void ServiceServer::close(Connection& c, bool timedOut) {
  if (c.fd < 0) return;
  if (timedOut && c.started) {
    static const char kTimeout[] = "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    (void)!::send(c.fd, kTimeout, sizeof kTimeout - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  ::shutdown(c.fd, SHUT_RDWR);
  ::close(c.fd);
  c.fd = -1;
  std::lock_guard<std::mutex> lock(m_mutex);
  --m_open;
  auto it = m_openByClient.find(c.client);
  if (it != m_openByClient.end() && --it->second == 0) m_openByClient.erase(it);
}

// Whether the library can read the request without waiting: the headers are in and so is the
// body when its length is given. Requests the library should see at once (chunked, waiting
// for "100 Continue", malformed, over the limits) count as complete; it answers them.
bool ServiceServer::complete(const Connection& c) const {
  std::size_t end = c.buffer.find("\r\n\r\n");
  if (end == std::string::npos) return c.buffer.size() > m_limits.maxHeaderBytes;
  std::size_t length = 0;
  std::size_t pos = c.buffer.find("\r\n");
  while (pos < end) {
    std::size_t next = c.buffer.find("\r\n", pos + 2);
    std::string line = c.buffer.substr(pos + 2, next - pos - 2);
    pos = next;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = lower(line.substr(0, colon));
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    if (name == "transfer-encoding" || name == "expect") return true;
    if (name == "content-length") {
      char* stop = nullptr;
      errno = 0;
      unsigned long long n = std::strtoull(value.c_str(), &stop, 10);
      if (errno || stop == value.c_str() || n > m_limits.maxPayloadBytes) return true;
      length = std::size_t(n);
    }
  }
  return c.buffer.size() >= end + 4 + length;
}

void ServiceServer::gatherLoop() {
  std::vector<Connection> waiting;
  std::vector<pollfd> fds;
  std::vector<char> chunk(64 * 1024);
  while (!m_stopping) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (auto& c : m_incoming) waiting.push_back(std::move(c));
      m_incoming.clear();
    }
    // Hand over what is complete (a connection may come back with the next request in it).
    std::vector<Connection> keep;
    for (auto& c : waiting) {
      if (!c.buffer.empty() && complete(c)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ready.push_back(std::move(c));
        m_workCv.notify_one();
      } else if (Clock::now() >= c.deadline) {
        close(c, true);
      } else {
        keep.push_back(std::move(c));
      }
    }
    waiting.swap(keep);

    fds.assign({{m_wakeFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}});
    int timeout = -1;
    for (auto& c : waiting) {
      fds.push_back({c.fd, POLLIN, 0});
      int left = msUntil(c.deadline);
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    if (::poll(fds.data(), fds.size(), timeout < 0 ? -1 : timeout + 1) < 0 && errno != EINTR) break;
    if (fds[0].revents) {
      std::uint64_t n;
      (void)!::read(m_wakeFd, &n, sizeof n);
    }
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      if (!fds[i + 2].revents) continue;
      Connection& c = waiting[i];
      ssize_t n = ::recv(c.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) {
        close(c, false);  // the client went away
        continue;
      }
      if (!c.started) {
        c.started = true;
        // After an answer, the next request's time begins with its first byte.
        if (c.served > 0) c.deadline = Clock::now() + std::chrono::milliseconds(m_limits.requestTimeoutMs);
      }
      c.buffer.append(chunk.data(), std::size_t(n));
    }
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [](const Connection& c) { return c.fd < 0; }),
                  waiting.end());
  }
  for (auto& c : waiting) close(c, false);
}

void ServiceServer::workLoop() {
  for (;;) {
    Connection c;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_workCv.wait(lock, [this] { return m_stopping || !m_ready.empty(); });
      if (m_stopping) return;
      c = std::move(m_ready.front());
      m_ready.pop_front();
    }
    serve(std::move(c));
  }
}

void ServiceServer::serve(Connection c) {
  ConnectionStream stream(c, m_stopFd, m_stopping, m_limits.writeTimeoutMs);
  bool last = c.served + 1 >= m_limits.maxRequests;
  bool closedByClient = false;
  t_closeAfterAnswer = false;
  bool ok = process_request(stream, last, closedByClient, nullptr);
  ++c.served;
  if (!ok || last || closedByClient || t_closeAfterAnswer || stream.readFailed() || m_stopping) {
    close(c, false);
    return;
  }
  c.buffer.erase(0, c.consumed);  // the next request's first bytes, if any
  c.consumed = 0;
  c.started = !c.buffer.empty();
  c.deadline = Clock::now() + std::chrono::milliseconds(c.started ? m_limits.requestTimeoutMs : m_limits.keepAliveMs);
  adopt(std::move(c));
}

}  // namespace parlo::service
