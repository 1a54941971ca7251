/*
 * Decides how an element's borders are read: four separate ones for a table cell, a default one
 * for an element that reports no border, and otherwise one parsed for all sides. The small readers
 * accept a null border and answer with zero, false or the origin.
 */
#include "vela/engine/format/model/GeomBorders.h"

#include <algorithm>
#include <cmath>

#include "vela/engine/format/model/VLBorder.h"
#include "vela/engine/format/model/VLElementGeom.h"

namespace vela {

void GeomBorders::load(VLElementGeom& geom, const VLStyle* style, VLBorderSides& sides) {
  IGeomElement* e = geom.element();
  if (e && e->isTableCell()) {
    Ptr l = VLBorder::parseByStyle(e, style, VLBorder::TYPE_LEFT);
    Ptr r = VLBorder::parseByStyle(e, style, VLBorder::TYPE_RIGHT);
    Ptr t = VLBorder::parseByStyle(e, style, VLBorder::TYPE_TOP);
    Ptr b = VLBorder::parseByStyle(e, style, VLBorder::TYPE_BOTTOM);
    sides.set(std::move(l), std::move(r), std::move(t), std::move(b));
    return;
  }
  // The cell test comes first, so this answer does not matter for a cell. A null element goes on
  // to the style parse.
  if (e && !e->isHaveBorder()) {
    loadDefault(geom, sides);
    return;
  }
  sides.setAll(VLBorder::parseByStyle(e, style, VLBorder::TYPE_ALL));
}

void GeomBorders::loadDefault(VLElementGeom& geom, VLBorderSides& sides) {
  sides.setAll(std::make_shared<VLBorder>(geom.element(), VLBorder::TYPE_ALL));
}

double GeomBorders::maxWidth(const Ptr& b) { return b ? double(b->maxWidth()) : 0; }
bool GeomBorders::isAll(const Ptr& b) { return b && b->type() == VLBorder::TYPE_ALL; }
double GeomBorders::radius(const Ptr& b) { return b ? double(b->radius()) : 0; }
void GeomBorders::setRadius(const Ptr& b, double radius) {
  // Negative radii are raised to 0 before the cast, which would be undefined for them; 4.7 becomes
  // 4.
  if (b) b->setRadius(static_cast<std::uint32_t>(std::max(0.0, radius)));
}
rt::Point GeomBorders::connectionPoint(const Ptr& b) { return b ? b->aconnectionPoint() : rt::Point(0, 0); }

}  // namespace vela
