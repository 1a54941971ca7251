#include "vela/engine/element/table/VLTableCellElement.h"

#include <algorithm>
#include <cmath>

#include "vela/engine/format/VLFormatUtil.h"
#include "vela/engine/element/table/VLTable.h"
#include "vela/engine/element/table/VLTableBorder.h"

namespace vela {

namespace {
// Spans are held to the limits web tables have, so that a stray value cannot make a grid of
// millions of slots.
constexpr int MAX_COLSPAN = 1000;
constexpr int MAX_ROWSPAN = 65534;

// The leading integer of a span attribute; anything that is not a positive number gives 1.
int cellSpan(const pugi::xml_node& node, const char* name, int limit) {
  const double v = VLFormatUtil::parseLeadingInt(node.attribute(name).value(), 10);
  if (!std::isfinite(v) || v < 1) return 1;
  return v > limit ? limit : static_cast<int>(v);
}
}  // namespace

SetupResult VLTableCellElement::init(const pugi::xml_node& node, VLContainer* owner) {
  m_fstCell = m_lastCell = nullptr;
  SetupResult r = VLTextBox::init(node, owner);
  if (!r.ok()) return r;
  m_colspan = cellSpan(node, "colspan", MAX_COLSPAN);
  m_rowspan = cellSpan(node, "rowspan", MAX_ROWSPAN);
  return r;
}

void VLTableCellElement::changedBorders() {
  VLElementGeom* g = geom();
  const VLBorder* l = g ? g->brdL().get() : nullptr;
  // Four sides with a rectangular outline; anything else is painted from the borders.
  m_plainSides = l && l->type() != VLBorder::TYPE_ALL && l->shape() != VLBorder::ELLIPSE &&
                 l->connectionType() != VLBorder::CONNECT_BUBBLE;
  m_sideLines = m_plainSides ? BoxSideLines{VLBorder::lineOf(l), VLBorder::lineOf(g->brdR().get()),
                                            VLBorder::lineOf(g->brdT().get()), VLBorder::lineOf(g->brdB().get())}
                             : BoxSideLines{};
}

// Painting asks for the table several times per cell: its kind is asked, not looked up.
VLTable* VLTableCellElement::table() const {
  VLContainer* o = owner();
  return o && o->isTable() ? static_cast<VLTable*>(o) : nullptr;
}

rt::Graphics* VLTableCellElement::tableGraphics() {
  VLTable* t = table();
  return t ? t->cellGraphics() : nullptr;
}

std::optional<rt::Rectangle> VLTableCellElement::getGeomRect() const {
  if (!m_fstCell || !m_lastCell) return std::nullopt;
  const rt::Rectangle& a = m_fstCell->bounds();
  const rt::Rectangle& b = m_lastCell->bounds();
  return rt::Rectangle(a.x, a.y, b.x + b.width - a.x, b.y + b.height - a.y);
}

bool VLTableCellElement::place() {
  auto r = getGeomRect();
  if (!r) return false;
  geom()->chgLeftTop(r->x, r->y);
  geom()->chgRect(std::max(0.0, r->width), std::max(0.0, r->height));
  return true;
}

bool VLTableCellElement::load() {
  place();
  return VLTextBox::load();
}

void VLTableCellElement::returnMe() {
  m_fstCell = m_lastCell = nullptr;
  VLPooled::returnMe();
}

rt::Point VLTableCellElement::myResizeHandler(bool withChildren, double naturalW, double naturalH) {
  if (!place()) return {NAN, NAN};
  changedGeomMatrix();
  return VLTextBox::myResizeHandler(withChildren, naturalW, naturalH);
}

void VLTableCellElement::resizeCell(bool resetBackground) {
  if (resetBackground && background()) background()->resetBG();
  myResizeHandler(true);
}

void VLTableCellElement::drawBGBorder(VLTableBorder& collector) {
  VLBackground* bg = background();
  if (!bg) return;
  VLTable* t = table();
  // The table's layer lies at the table's origin; cell boxes are in its content coordinates.
  const rt::Rectangle c = t ? t->geom()->contentRect() : rt::Rectangle();
  const rt::Rectangle r = geom()->rect();
  bg->resetBG();
  bg->draw(rt::Rectangle(c.x + r.x, c.y + r.y, r.width, r.height), geom()->brdL(), geom()->brdR(), geom()->brdT(),
           geom()->brdB(), &collector);
}

void VLTableCellElement::flowUpdateComplete() {
  VLTextBox::flowUpdateComplete();
  updateMinSize();
}

void VLTableCellElement::updateMinSize() {
  if (!textFlow()) return;
  const bool isWidth = vertical();
  rt::Rectangle t = getTextRect();
  rt::Rectangle need(0, 0, t.width, t.height);
  geom()->calcRectByContentRect(need);
  need.width = std::ceil(need.width);
  need.height = std::ceil(need.height);
  if (m_fstCell && m_fstCell->updateMin(need, isWidth))
    if (VLTable* tb = table()) tb->updateAllCell(isWidth);
}

}  // namespace vela
