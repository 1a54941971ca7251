#pragma once
// Builders of anchors and lines for the line tests.
#include <cmath>
#include <memory>
#include <string>

#include "vela/common/draw/LineInfo.h"

namespace parlo::test {

// An anchor on `side` of the box (x, y, w, h) placed by a translation.
inline vela::LinePointObjPtr boxAnchor(const std::string& side, double x, double y, double w, double h) {
  return std::make_shared<vela::LinePointObj>(rt::Rectangle(0, 0, w, h), rt::Matrix(1, 0, 0, 1, x, y), side,
                                              std::nullopt);
}
inline vela::LinePointObjPtr freeAnchor(double x, double y) {
  return std::make_shared<vela::LinePointObj>(std::nullopt, std::nullopt, "", rt::Point(x, y));
}
inline std::shared_ptr<vela::LineInfo> makeLine(const std::string& type, vela::LinePointObjPtr s,
                                                vela::LinePointObjPtr e, std::uint32_t width = 2,
                                                const std::string& startCap = "none",
                                                const std::string& endCap = "none",
                                                const std::string& style = "solid") {
  vela::LineDesc d;
  d.type = type;
  d.lineWidth = width;
  d.startCap = startCap;
  d.endCap = endCap;
  d.lineStyle = style;
  return std::make_shared<vela::LineInfo>(d, std::move(s), std::move(e));
}

}  // namespace parlo::test
