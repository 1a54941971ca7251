#pragma once
// MouseSegment: one timed pointer sample (runtime milliseconds).
#include <cstdint>

#include "rt/core/Geom.h"

namespace vela {

struct MouseSegment : rt::Point {
  MouseSegment() = default;
  MouseSegment(double x, double y, std::uint32_t time) : rt::Point(x, y), time(time) {}
  std::uint32_t time = 0;
};

}  // namespace vela
