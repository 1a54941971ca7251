#pragma once
// Curve lines: two quadratic curves that leave and enter the anchors along their sides.
#include <optional>
#include <string>
#include <vector>

#include "rt/display/Graphics.h"
#include "vela/common/draw/LinePointObj.h"

namespace vela {

class LineInfo;

class LineCurve {
public:
  // Returns the point list for the line to keep (indexes 0..6, then the author offsets).
  static PointList draw(rt::Graphics* target, const LineInfo& line, const std::optional<PointList>& pts,
                        bool recalc, bool hitArea, double alpha);
  // [start, c1, mid, c2, end, start aim, end aim].
  static std::vector<rt::Point> calcCurveCabPt(const rt::Point& S, const rt::Point& E, const rt::Point& c1,
                                               const rt::Point& c2, const std::string& startCap,
                                               const std::string& endCap, double w);
  // The automatic controls from the anchors' facings.
  static std::pair<rt::Point, rt::Point> autoControls(const rt::Point& S, const std::string& fS,
                                                      const rt::Point& E, const std::string& fE, double d);
};

}  // namespace vela
