#pragma once
// End caps of lines: their sizes, drawing, and where the stroke must stop.
#include <cstdint>
#include <string>
#include <vector>

#include "rt/core/Geom.h"
#include "rt/display/Graphics.h"
#include "vela/common/draw/CustomGraphics.h"

namespace vela {

class CapUtil {
public:
  static constexpr const char* CAP_NONE = "none";
  static constexpr const char* CAP_ARROW = "arraw";
  static constexpr const char* CAP_LINE_ARROW = "line_arraw";
  static constexpr const char* CAP_RECT = "rect";
  static constexpr const char* CAP_CIRCLE = "circle";
  static constexpr const char* CAP_DIAMOND = "diamond";
  static constexpr double MIN_GAP = 3;

  static double getRealDist(const std::string& cap, double width);
  static double getMinGap(double width) { return getRealDist(CAP_ARROW, width); }
  // Draws the cap at `to`, turned away from `from`; returns where the stroke must end.
  static rt::Point draw(rt::Graphics* target, const std::string& cap, double width, std::uint32_t color,
                        const rt::Point& from, const rt::Point& to, double alpha);
  // Caps the last point of a polyline (at least two points); returns the shortened list.
  static std::vector<rt::Point> drawWithPoints(std::vector<rt::Point> points, CustomGraphics* pen,
                                               const std::string& cap, double width, std::uint32_t color,
                                               double alpha);
};

}  // namespace vela
