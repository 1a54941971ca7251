#include "vela/engine/format/model/GeomBorders.h"

#include <algorithm>
#include <cmath>

#include "vela/engine/format/model/VLBorder.h"
#include "vela/engine/format/model/VLElementGeom.h"

namespace vela {

void GeomBorders::load(VLElementGeom& geom, const VLStyle* style, Ptr& l, Ptr& r, Ptr& t, Ptr& b) {
  IGeomElement* e = geom.element();
  if (e && e->isTableCell()) {
    l = VLBorder::parseByStyle(e, style, VLBorder::TYPE_LEFT);
    r = VLBorder::parseByStyle(e, style, VLBorder::TYPE_RIGHT);
    t = VLBorder::parseByStyle(e, style, VLBorder::TYPE_TOP);
    b = VLBorder::parseByStyle(e, style, VLBorder::TYPE_BOTTOM);
    return;
  }
  if (e && !e->isHaveBorder()) {
    loadDefault(geom, l, r, t, b);
    return;
  }
  l = VLBorder::parseByStyle(e, style, VLBorder::TYPE_ALL);
  copyAll(l, r, t, b);
}

void GeomBorders::loadDefault(VLElementGeom& geom, Ptr& l, Ptr& r, Ptr& t, Ptr& b) {
  l = std::make_shared<VLBorder>(geom.element(), VLBorder::TYPE_ALL);
  copyAll(l, r, t, b);
}

void GeomBorders::copyAll(const Ptr& l, Ptr& r, Ptr& t, Ptr& b) {
  r = l;
  t = l;
  b = l;
}

void GeomBorders::unshare(const Ptr& l, Ptr& r, Ptr& t, Ptr& b) {
  if (!l) return;
  for (Ptr* side : {&r, &t, &b})
    if (*side == l) *side = l->clone();
}

double GeomBorders::maxWidth(const Ptr& b) { return b ? double(b->maxWidth()) : 0; }
bool GeomBorders::isAll(const Ptr& b) { return b && b->type() == VLBorder::TYPE_ALL; }
double GeomBorders::radius(const Ptr& b) { return b ? double(b->radius()) : 0; }
void GeomBorders::setRadius(const Ptr& b, double radius) {
  if (b) b->setRadius(static_cast<std::uint32_t>(std::max(0.0, radius)));
}
rt::Point GeomBorders::connectionPoint(const Ptr& b) { return b ? b->aconnectionPoint() : rt::Point(0, 0); }

}  // namespace vela
