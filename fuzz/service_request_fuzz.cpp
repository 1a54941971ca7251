// The sample service's request reading: the input is sent as it stands to the running service
// over a 127.0.0.1 connection, whose sending side is then closed, and the answer read to its
// end. This runs the service's own check for a whole request, the HTTP library's parsing of it
// and the endpoints' reading of queries, forms and uploads. The service is started afresh now
// and then, so that what the endpoints store (in memory) stays small.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "fuzz/FuzzTarget.h"
#include "service/SampleService.h"

namespace {

constexpr int RESTART_EVERY = 2000;
constexpr int ANSWER_WAIT_MS = 3000;

// Kept for the whole run (never destroyed), so that the exit handler can still remove it.
const std::string& rootFolder() {
  static const std::string& root = *new std::string([] {
    char tmpl[] = "/tmp/parlo-service-fuzz-XXXXXX";
    std::string dir = ::mkdtemp(tmpl) ? tmpl : "/tmp";
    std::filesystem::create_directories(dir + "/parlo/data");
    std::ofstream(dir + "/index.html") << "<html><body>index</body></html>";
    std::ofstream(dir + "/parlo/data/items.json") << R"({"items":[{"id":"1","title":"item"}]})";
    std::ofstream(dir + "/parlo/info.xml") << "<info><host>${HOST}</host></info>";
    std::atexit([] { std::filesystem::remove_all(rootFolder()); });
    return dir;
  }());
  return root;
}

parlo::service::SampleService& service() {
  static std::unique_ptr<parlo::service::SampleService> s;
  static int uses = 0;
  if (!s || ++uses >= RESTART_EVERY) {
    if (s) s->stop();
    s.reset();
    uses = 0;
    parlo::service::ServiceOptions o;
    o.root = rootFolder();
    o.requestTimeoutMs = 2000;
    o.maxBodyBytes = 1u << 20;
    s = std::make_unique<parlo::service::SampleService>(o);
    if (!s->start()) std::abort();
  }
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& svc = service();
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(svc.port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return 0;
  }
  // Sends and reads in turn, so that a long answer cannot block the sending.
  std::size_t sent = 0;
  bool shut = false;
  char buf[16384];
  for (;;) {
    pollfd p{fd, static_cast<short>(POLLIN | (shut ? 0 : POLLOUT)), 0};
    if (::poll(&p, 1, ANSWER_WAIT_MS) <= 0) break;  // a service that never ends its answer
    if (p.revents & POLLIN) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
    }
    if (!shut && (p.revents & POLLOUT)) {
      if (sent < size) {
        ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        if (n > 0) sent += std::size_t(n);
      }
      if (sent >= size) {
        ::shutdown(fd, SHUT_WR);
        shut = true;
      }
    }
    if (p.revents & (POLLERR | POLLHUP) && !(p.revents & POLLIN)) break;
  }
  ::close(fd);
  return 0;
}
