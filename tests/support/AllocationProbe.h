#pragma once
// AllocationProbe: the largest single heap allocation made, on any thread, while a probe is
// alive, the sum of the large ones (a buffer grown or copied shows there), and the most heap
// the program held at once above what it held when the probe started. It uses the
// sanitizer allocator's hooks in the sanitizer builds, and elsewhere the program's own
// allocation functions in front of the C library's (blocks at their usable size there).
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
  std::size_t largeTotal() const;  // bytes in allocations of at least LARGE
  std::size_t peakGrowth() const;  // bytes; 0 when it cannot measure
  static constexpr std::size_t LARGE = 1 << 20;
};

}  // namespace parlo::test
