#pragma once
// Straight lines between two anchors, with both caps and an optional hit stroke.
#include "rt/display/Graphics.h"

namespace vela {

class LineInfo;

class LineStraight {
public:
  static void draw(rt::Graphics* target, const LineInfo& line, bool hitArea, double alpha);
};

}  // namespace vela
