#pragma once
// Elbow lines: out of each anchor's side by a fixed distance, the elbows joined straight.
#include <optional>

#include "rt/display/Graphics.h"
#include "vela/common/draw/LinePointObj.h"

namespace vela {

class LineInfo;

class LineLine {
public:
  // Returns [e1, e2, u1, u2] (any entry may be absent).
  static PointList draw(rt::Graphics* target, const LineInfo& line, const std::optional<PointList>& pts,
                        bool recalc, bool hitArea, bool startMoved, bool endMoved, double alpha);
};

}  // namespace vela
