#pragma once
// GeomBorders: the border facts a geometry's box needs (widths, the all-sides radius and
// connection point), and how its four borders are read from a style.
#include <memory>

#include "rt/core/Geom.h"
#include "vela/engine/format/model/VLBorderSides.h"

namespace vela {

class VLBorder;
class VLElementGeom;
class VLStyle;

struct GeomBorders {
  using Ptr = std::shared_ptr<VLBorder>;
  // A table cell's four sides, no border for an element without borders, else the all-sides
  // border on the four sides.
  static void load(VLElementGeom& geom, const VLStyle* style, VLBorderSides& sides);
  // The default all-sides border on the four sides.
  static void loadDefault(VLElementGeom& geom, VLBorderSides& sides);
  // 0 for a missing border.
  static double maxWidth(const Ptr& b);
  static bool isAll(const Ptr& b);
  static double radius(const Ptr& b);
  static void setRadius(const Ptr& b, double radius);
  static rt::Point connectionPoint(const Ptr& b);
};

}  // namespace vela
