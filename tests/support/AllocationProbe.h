#pragma once
// AllocationProbe: the largest single heap allocation made, on any thread, while a probe is
// alive. It uses the sanitizer allocator's hooks, so it measures only in the sanitizer builds
// the suite runs under; available() says whether it does.
#include <cstddef>

namespace parlo::test {

class AllocationProbe {
public:
  AllocationProbe();
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  static bool available();
  std::size_t largest() const;  // bytes; 0 when nothing was allocated or it cannot measure
};

}  // namespace parlo::test
