#pragma once
// GeomBorders: the border facts a geometry's box needs (widths, the all-sides radius and
// connection point), and how its four borders are read from a style.
#include <memory>

#include "rt/core/Geom.h"

namespace vela {

class VLBorder;
class VLElementGeom;
class VLStyle;

struct GeomBorders {
  using Ptr = std::shared_ptr<VLBorder>;
  // A table cell's four sides, no border for an element without borders, else the all-sides
  // border on the four sides.
  static void load(VLElementGeom& geom, const VLStyle* style, Ptr& l, Ptr& r, Ptr& t, Ptr& b);
  // The default all-sides border on the four sides.
  static void loadDefault(VLElementGeom& geom, Ptr& l, Ptr& r, Ptr& t, Ptr& b);
  // The other sides share the left one (an all-sides border is one object) ...
  static void copyAll(const Ptr& l, Ptr& r, Ptr& t, Ptr& b);
  // ... until a side is to change on its own: each side still shared gets its own copy.
  static void unshare(const Ptr& l, Ptr& r, Ptr& t, Ptr& b);
  // 0 for a missing border.
  static double maxWidth(const Ptr& b);
  static bool isAll(const Ptr& b);
  static double radius(const Ptr& b);
  static void setRadius(const Ptr& b, double radius);
  static rt::Point connectionPoint(const Ptr& b);
};

}  // namespace vela
