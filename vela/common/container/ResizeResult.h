#pragma once
// The shared scratch record of one resize-box drag.
#include <cstdint>

#include "rt/core/Geom.h"

namespace vela {

class ResizeResult {
public:
  static ResizeResult& instance() {
    static ResizeResult r;
    return r;
  }
  rt::Matrix matr;
  std::int32_t rotate = 0;
  std::int32_t radius = 0;
  rt::Rectangle rect;
  rt::Rectangle rect_s;
  rt::Point cPt;
  bool isLeft = false, isTop = false, isWidth = false, isHeight = false;

private:
  ResizeResult() = default;
};

}  // namespace vela
