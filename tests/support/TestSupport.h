#pragma once
// Shared test helpers: a runtime on the manual clock per test, paths to the source tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rt/core/Runtime.h"

namespace parlo::test {

// Source tree path of a file (test data, sample content).
std::string sourcePath(const std::string& relative);
// A fresh temporary folder (mode 0700), removed with its contents at exit.
std::string tempDir(const std::string& tag = "t");

// The peak resident memory of this process so far, in bytes.
std::int64_t peakMemory();

// CPU time of the calling thread so far, in seconds: what cost tests compare, since a loaded
// machine stretches wall time but not this.
double threadCpuSeconds();

// A cost that grows linearly: after one warm-up run (of `warm` items), the least cost of
// `rounds` runs of `large` items is under `factor` times that of `small` items. `run` does the
// work for a number of items and returns what it cost (say, threadCpuSeconds spent).
void expectLinearCost(const std::function<double(int)>& run, int warm, int small, int large, int rounds,
                      double factor);

// Runs the loop (posted work, no clock movement) until the media worker has no job left
// and every continuation has run: loads of files and clips are then complete.
bool settleMedia(rt::Runtime& runtime, int timeoutMs = 10000);

// A test with its own runtime on the manual clock.
class RuntimeTest : public ::testing::Test {
protected:
  void SetUp() override { runtime = std::make_unique<rt::Runtime>(options()); }
  void TearDown() override { runtime.reset(); }
  virtual rt::RuntimeOptions options() const { return {}; }
  rt::Runtime& rt() { return *runtime; }
  std::unique_ptr<rt::Runtime> runtime;
};

}  // namespace parlo::test
