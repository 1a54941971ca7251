#include "vela/engine/format/model/GeomBorders.h"

namespace vela {

// Until the border model is in place every element counts as having no border.
void GeomBorders::load(VLElementGeom&, const VLStyle*, Ptr& l, Ptr& r, Ptr& t, Ptr& b) {
  l.reset();
  r.reset();
  t.reset();
  b.reset();
}
void GeomBorders::loadDefault(VLElementGeom& geom, Ptr& l, Ptr& r, Ptr& t, Ptr& b) { load(geom, nullptr, l, r, t, b); }
void GeomBorders::copyAll(const Ptr&, Ptr&, Ptr&, Ptr&) {}
double GeomBorders::maxWidth(const Ptr&) { return 0; }
bool GeomBorders::isAll(const Ptr&) { return false; }
double GeomBorders::radius(const Ptr&) { return 0; }
void GeomBorders::setRadius(const Ptr&, double) {}
rt::Point GeomBorders::connectionPoint(const Ptr&) { return {0, 0}; }

}  // namespace vela
