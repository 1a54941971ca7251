#pragma once
// The first and one past the last non-zero byte of a run of n bytes (lo == hi when all are
// zero), for the scans of rows of pixels and coverage: 64, then 8 bytes at a time over zeros,
// then one at a time.
#include <cstdint>
#include <cstring>

namespace rt {

inline void nonZeroSpan(const std::uint8_t* bytes, int n, int& lo, int& hi) {
  auto zero8 = [bytes](int at) {
    std::uint64_t v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v == 0;
  };
  auto zero64 = [bytes](int at) {
    std::uint64_t v[8];
    std::memcpy(v, bytes + at, sizeof v);
    return ((v[0] | v[1]) | (v[2] | v[3]) | (v[4] | v[5]) | (v[6] | v[7])) == 0;
  };
  lo = 0;
  hi = n;
  while (lo + 64 <= hi && zero64(lo)) lo += 64;
  while (lo + 8 <= hi && zero8(lo)) lo += 8;
  while (lo < hi && bytes[lo] == 0) ++lo;
  while (hi - 64 >= lo && zero64(hi - 64)) hi -= 64;
  while (hi - 8 >= lo && zero8(hi - 8)) hi -= 8;
  while (hi > lo && bytes[hi - 1] == 0) --hi;
}

}  // namespace rt
