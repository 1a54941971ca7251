// Trace lines reach the installed sink whole, also from worker threads.
#include <sstream>
#include <thread>
#include <vector>

#include "rt/core/Trace.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(Trace, CaptureCollectsLinesFromAllThreadsAndRestoresThePreviousSink) {
  std::vector<std::string> outer;
  // The outer sink shows what gets past the capture; the earlier one is kept to be put back at the
  // end.
  auto previous = rt::setTraceSink([&](const std::string& l) { outer.push_back(l); });
  {
    rt::TraceCapture capture;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
      workers.emplace_back([w] {
        for (int i = 0; i < 200; ++i) rt::trace("worker ", w, " line ", i);
      });
    for (auto& t : workers) t.join();
    std::istringstream lines(capture.text());
    int count = 0;
    // Every line must begin with its own prefix, so text mixed in from another thread would show
    // here; 4 workers with 200 lines each make 800.
    for (std::string l; std::getline(lines, l); ++count) EXPECT_EQ(l.rfind("worker ", 0), 0u) << l;
    EXPECT_EQ(count, 800);
    EXPECT_TRUE(capture.contains("worker 3 line 199"));
  }
  rt::trace("after");
  rt::setTraceEnabled(false);
  rt::trace("silenced");
  rt::setTraceEnabled(true);
  rt::setTraceSink(std::move(previous));
  // The captured lines never came here, and the line traced while tracing was off was dropped, not
  // held back.
  EXPECT_EQ(outer, (std::vector<std::string>{"after"}));
}

}  // namespace
