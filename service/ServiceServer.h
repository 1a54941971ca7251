#pragma once
// ServiceServer: the HTTP library's server with the connections kept by the service itself.
// A request occupies a worker only once it has arrived whole (its headers and, when its length
// is given, its body): until then one thread waits on every connection at once, so clients
// that send slowly hold no worker. Each request must arrive within a set time from its first
// byte (from the connection's opening for the first one); a request late past it is answered
// 408 and its connection closed. Bodies sent in chunks or after "100 Continue" are read by the
// worker, still against that time. One client address keeps at most its share of the open
// connections; past it, its new ones are closed. Stopping ends every request being read at
// once. The listening socket refuses a port that is in use, and queues as many connections
// waiting to be taken as the system allows (the library's queue of five drops a burst's
// openings, each costing its client a second or more to try again).
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace parlo::service {

struct ServerLimits {
  int requestTimeoutMs = 10000;      // a request must arrive whole within this
  int keepAliveMs = 5000;            // an idle connection closes after this
  int writeTimeoutMs = 5000;         // one write of an answer may wait this long
  std::size_t workers = 8;           // requests handled at once
  std::size_t maxConnections = 512;  // connections kept open at once; more are closed
  std::size_t maxConnectionsPerClient = 64;  // of those, from one client address
  std::size_t maxRequests = 100;     // requests on one connection
  std::size_t maxHeaderBytes = 64 * 1024;
  std::size_t maxPayloadBytes = 256u * 1024u * 1024u;
};

class ServiceServer : public httplib::Server {
public:
  explicit ServiceServer(ServerLimits limits);
  ~ServiceServer() override;  // call stop() and join the listening thread first
  ServiceServer(const ServiceServer&) = delete;
  ServiceServer& operator=(const ServiceServer&) = delete;

  // Binds the listening socket (port 0: any free port); the port, or -1 when it cannot bind.
  int bindListening(const std::string& host, int port);

  // True once the service is stopping (answers that stream without end check it).
  bool stopping() const { return m_stopping; }
  // Called by a handler: the connection of the request it handles closes after the answer
  // (a body it refused part-way cannot be told from the next request).
  static void closeAfterAnswer();

  using Clock = std::chrono::steady_clock;
  struct Connection {
    int fd = -1;
    std::string buffer;             // received; what the library has not read starts at consumed
    std::size_t consumed = 0;
    std::string client;             // the peer's address
    Clock::time_point deadline;     // the current request (or the idle wait) ends here
    bool started = false;           // a byte of the current request has arrived
    std::size_t served = 0;         // requests answered on it
  };

private:
  // Called by the library's listening loop for each accepted socket (inline, see the task
  // queue): the socket joins the waiting set.
  bool process_and_close_socket(socket_t sock) override;

  void gatherLoop();
  void workLoop();
  void serve(Connection c);
  void adopt(Connection c);  // from a worker or the listening loop, to the waiting set
  bool complete(const Connection& c) const;
  void close(Connection& c, bool timedOut);
  void wake(int fd);

  ServerLimits m_limits;
  int m_listenFd = -1;  // the socket last made for listening
  int m_wakeFd = -1;  // tells the waiting thread that a connection was added
  int m_stopFd = -1;  // signalled once at stop: wakes every poll
  std::atomic<bool> m_stopping{false};

  std::mutex m_mutex;
  std::condition_variable m_workCv;
  std::vector<Connection> m_incoming;  // to the waiting thread
  std::deque<Connection> m_ready;      // to the workers
  std::size_t m_open = 0;              // connections anywhere
  std::map<std::string, std::size_t> m_openByClient;

  std::thread m_gatherer;
  std::vector<std::thread> m_workers;
};

}  // namespace parlo::service
