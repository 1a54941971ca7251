/*
 * Runs the sample service inside the test process and provides a loopback port that refuses
 * connections. SampleServiceTest starts the runtime before the server and also stops it first.
 * Set-up failures are reported as non-fatal expectations, so the test body still runs after one.
 */
#include "tests/support/SampleServiceFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace parlo::test {

SampleServer::SampleServer(parlo::service::ServiceOptions options) {
  // Only empty fields are filled in; a caller's own root or database path is kept.
  if (options.root.empty()) options.root = sourcePath("sample");
  if (options.dbPath.empty()) options.dbPath = ":memory:";
  m_service = std::make_unique<parlo::service::SampleService>(options);
  bool started = m_service->start();
  EXPECT_TRUE(started) << m_service->error();
}

SampleServer::~SampleServer() { m_service->stop(); }

void SampleServer::fault(const std::string& path, const std::string& text) {
  parlo::service::Fault f;
  bool ok = parlo::service::SampleService::parseFault(text, f);
  EXPECT_TRUE(ok) << "fault text: " << text;
  // A text that does not parse leaves the path's current fault unchanged.
  if (ok) m_service->setFault(path, f);
}

RefusingPort::RefusingPort() {
  // No SO_REUSEADDR: no other socket may bind the port while this one holds it.
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed address asks for port 0, so the kernel chooses one and getsockname reads it back.
  socklen_t len = sizeof addr;
  bool ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  EXPECT_TRUE(ok) << "cannot bind a port on 127.0.0.1";
  m_port = ok ? ntohs(addr.sin_port) : 0;
}

RefusingPort::~RefusingPort() {
  if (m_fd >= 0) ::close(m_fd);
}

void SampleServiceTest::SetUp() {
  RuntimeTest::SetUp();
  server = std::make_unique<SampleServer>(serviceOptions());
}

void SampleServiceTest::TearDown() {
  // The runtime (and its network service) goes first, so no transfer outlives the server.
  RuntimeTest::TearDown();
  server.reset();
}

}  // namespace parlo::test
