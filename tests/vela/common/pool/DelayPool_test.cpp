#include "vela/common/pool/DelayPool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

using vela::DelayPool;

namespace {

class DelayPoolTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    DelayPool::allocateDelay(nullptr, 30, 10);
    DelayPool::deallocateDelay();
  }
  void TearDown() override {
    DelayPool::deallocateDelay();
    RuntimeTest::TearDown();
  }
  // Runs one frame and returns what ran in it.
  std::vector<std::string> frame() {
    log.clear();
    runtime->stepFrame();
    return log;
  }
  std::function<void()> note(const std::string& s) { return [this, s] { log.push_back(s); }; }
  std::vector<std::string> log;
  using V = std::vector<std::string>;
};

TEST_F(DelayPoolTest, RunsInTheFramesAfterTheCount) {
  DelayPool::addDelay(note("zero"), 0);
  DelayPool::addDelay(note("two"), 2);
  EXPECT_TRUE(log.empty());  // never during the call
  EXPECT_EQ(frame(), V{"zero"});
  EXPECT_EQ(frame(), V{});
  EXPECT_EQ(frame(), V{"two"});
  EXPECT_FALSE(DelayPool::listening());  // nothing pending: off the frame pulse
  DelayPool::addDelay(note("again"), 0);
  EXPECT_TRUE(DelayPool::listening());
  EXPECT_EQ(frame(), V{"again"});
}

TEST_F(DelayPoolTest, OrderWithinAFrame) {
  DelayPool::addDelay(note("A"), 1);
  DelayPool::addDelay(note("B"), 0);
  EXPECT_EQ(frame(), V{"B"});
  EXPECT_EQ(frame(), V{"A"});

  // B (0) before A (1); B schedules C (0): C runs before A in the second frame, because A went
  // to the back of the queue after C had joined it.
  DelayPool::addDelay([this] { log.push_back("B"); DelayPool::addDelay(note("C"), 0); }, 0);
  DelayPool::addDelay(note("A"), 1);
  EXPECT_EQ(frame(), V{"B"});
  EXPECT_EQ(frame(), (V{"C", "A"}));

  // Equal counts scheduled in one frame keep their order.
  for (const char* s : {"1", "2", "3"}) DelayPool::addDelay(note(s), 2);
  frame();
  frame();
  EXPECT_EQ(frame(), (V{"1", "2", "3"}));
}

TEST_F(DelayPoolTest, SelfReschedulingRunsOncePerFrame) {
  int runs = 0;
  std::function<void()> tick = [&] { ++runs; if (runs < 4) DelayPool::addDelay(tick, 0); };
  DelayPool::addDelay(tick, 0);
  for (int i = 1; i <= 4; ++i) {
    runtime->stepFrame();
    EXPECT_EQ(runs, i);
  }
  runtime->stepFrames(3);
  EXPECT_EQ(runs, 4);
}

TEST_F(DelayPoolTest, ArgumentsAndIdleCap) {
  std::string got;
  DelayPool::addDelay([&](const std::string& a, int b) { got = a + std::to_string(b); }, 0, std::string("x"), 7);
  runtime->stepFrame();
  EXPECT_EQ(got, "x7");
  for (int i = 0; i < 120; ++i) DelayPool::addDelay([] {}, 0);
  runtime->stepFrame();
  EXPECT_EQ(DelayPool::idleCount(), 80u);  // 30 + 5 x 10 kept, the rest discarded
}

TEST_F(DelayPoolTest, AFailingCallEndsThePassOnly) {
  DelayPool::addDelay(note("a"), 0);
  DelayPool::addDelay([] { throw std::runtime_error("boom"); }, 0);
  DelayPool::addDelay(note("c"), 0);
  EXPECT_EQ(frame(), V{"a"});
  EXPECT_EQ(frame(), V{"c"});
}

}  // namespace
