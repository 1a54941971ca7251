#pragma once
// FFTW's planner (making and destroying plans) is not thread-safe: every user of it in the
// process takes this one lock.
#include <mutex>

namespace rt::speech {

inline std::mutex& fftwPlannerMutex() {
  static std::mutex m;
  return m;
}

}  // namespace rt::speech
