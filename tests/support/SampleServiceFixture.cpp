#include "tests/support/SampleServiceFixture.h"

namespace parlo::test {

SampleServer::SampleServer(parlo::service::ServiceOptions options) {
  if (options.root.empty()) options.root = sourcePath("sample");
  if (options.dbPath.empty()) options.dbPath = ":memory:";
  m_service = std::make_unique<parlo::service::SampleService>(options);
  bool started = m_service->start();
  EXPECT_TRUE(started) << m_service->error();
}

SampleServer::~SampleServer() { m_service->stop(); }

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
