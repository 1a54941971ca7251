#pragma once
// SyncTime: one synchronisation step of an action. diff is how far the run has come (ms of
// duration), during a return how much of the return is left, or a sentinel below 0 (nothing
// to show: -1 before the start, -100 after the end).
#include <cstdint>

namespace vela {

struct SyncTime {
  std::int32_t diff = -1;
  std::int32_t duration = 100;
};

}  // namespace vela
