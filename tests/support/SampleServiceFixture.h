#pragma once
// The sample service in-process, on a free 127.0.0.1 port with a private database, for
// any test that needs a real server.
#include <memory>
#include <string>

#include "service/SampleService.h"
#include "tests/support/TestSupport.h"

namespace parlo::test {

// Starts on construction (the test fails when it cannot), stops on destruction.
class SampleServer {
public:
  explicit SampleServer(parlo::service::ServiceOptions options = {});
  ~SampleServer();
  parlo::service::SampleService& service() { return *m_service; }
  parlo::service::ServiceDatabase& db() { return m_service->database(); }
  std::string url(const std::string& path) const { return m_service->url(path); }
  int port() const { return m_service->port(); }
  // Sets a fault on a path from its text, as `parlo_service --fault PATH=TEXT` takes it
  // ("body=truncated", "redirect=loop", "status=503,delay=200"...); the test fails on a bad text.
  void fault(const std::string& path, const std::string& text);

private:
  std::unique_ptr<parlo::service::SampleService> m_service;
};

// A port on 127.0.0.1 that refuses connections for as long as this lives: the socket is bound
// (so no other server can take the port) but never listens.
class RefusingPort {
public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return m_port; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
  int m_fd = -1;
  int m_port = 0;
};

// A runtime test with the sample service running (root: the sample folder).
class SampleServiceTest : public RuntimeTest {
protected:
  void SetUp() override;
  void TearDown() override;
  virtual parlo::service::ServiceOptions serviceOptions() const { return {}; }
  std::string url(const std::string& path) const { return server->url(path); }
  std::unique_ptr<SampleServer> server;
};

}  // namespace parlo::test
