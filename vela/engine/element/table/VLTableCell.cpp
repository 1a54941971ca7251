/*
 * Keeps the table's grid, in which slots hold whole-pixel boxes and row and column groups hold the
 * sizes. Needs come in through updateMin, which stores a minimum in a slot and passes it to that
 * slot's group. A group answers with minSize and setSize, and setPosSize then writes the final
 * position and size into its slots. A cell element's box is read back from those slots, so it is
 * current only after both its rows and its columns have been placed. Groups and slots refer to
 * each other by plain pointers and delete nothing here.
 */
#include "vela/engine/element/table/VLTableCell.h"

#include <algorithm>
#include <cmath>

#include "vela/engine/element/table/VLTableCellElement.h"

namespace vela {

// --- slot -------------------------------------------------------------------------------------

VLTableCell::VLTableCell(VLTable* table, VLTableCellElement* element, VLTableCellGroup* row, VLTableCellGroup* column,
                         int rowidx, int colidx)
    : m_table(table), m_element(element), m_row(row), m_column(column), m_rowidx(rowidx), m_colidx(colidx) {}

// At the first slot this asks for index -1; cellAt answers null for that and for an index past the
// end, so the four neighbour lookups need no range checks.
VLTableCell* VLTableCell::left() const { return m_row ? m_row->cellAt(m_colidx - 1) : nullptr; }
VLTableCell* VLTableCell::right() const { return m_row ? m_row->cellAt(m_colidx + 1) : nullptr; }
VLTableCell* VLTableCell::top() const { return m_column ? m_column->cellAt(m_rowidx - 1) : nullptr; }
VLTableCell* VLTableCell::bottom() const { return m_column ? m_column->cellAt(m_rowidx + 1) : nullptr; }

rt::Rectangle VLTableCell::getElementRect() const {
  if (!m_element) return {};
  auto r = m_element->getGeomRect();
  return r ? *r : rt::Rectangle();
}

void VLTableCell::setRow(double pos, double size) {
  m_bounds.y = std::round(pos);
  m_bounds.height = std::round(size);
  if (m_element) m_element->invalidateSize();
}

void VLTableCell::setColumn(double pos, double size) {
  m_bounds.x = std::round(pos);
  m_bounds.width = std::round(size);
  if (m_element) m_element->invalidateSize();
}

// A slot keeps a minimum for one axis at a time: once m_isWidth is set, minHeight reads 0, and the
// reverse.
bool VLTableCell::updateMin(const rt::Rectangle& need, bool isWidth) {
  if (isWidth != m_isWidth && m_element) m_element->invalidateSize();
  m_isWidth = isWidth;
  const int span = m_element ? std::max(1, isWidth ? m_element->colspan() : m_element->rowspan()) : 1;
  const double n = isWidth ? need.width : need.height;
  VLTableCellGroup* own = isWidth ? m_column : m_row;
  auto setMin = [isWidth](VLTableCell& c, double v) {
    double& slot = isWidth ? c.m_minWidth : c.m_minHeight;
    const bool changed = slot != v || c.m_isWidth != isWidth;
    c.m_isWidth = isWidth;
    slot = v;
    return changed;
  };
  if (span == 1) {
    const bool changed = setMin(*this, n);
    if (own) own->changeCellMinSize(n);
    return changed;
  }
  // The last group of the span takes what the groups before it do not already give.
  double before = 0;
  VLTableCellGroup* g = own;
  for (int i = 1; i < span && g; ++i) {
    before += g->currentSize();
    g = g->next();
  }
  // Nothing is recorded here, yet true makes updateMinSize have the table update its cells.
  if (!g) return true;  // the span runs past the grid
  const double rest = n - before;
  VLTableCell* slot = g->cellAt(isWidth ? m_rowidx : m_colidx);
  bool changed = false;
  if (slot) changed = setMin(*slot, rest);
  g->changeCellMinSize(rest);
  return changed;
}

// --- group ------------------------------------------------------------------------------------

VLTableCell* VLTableCellGroup::cellAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_cells.size()) return nullptr;
  return m_cells[static_cast<std::size_t>(index)];
}

double VLTableCellGroup::minSize() const {
  double m = MIN_SIZE;
  for (const VLTableCell* c : m_cells)
    if (c) m = std::max(m, m_isRow ? c->minHeight() : c->minWidth());
  return m;
}

double VLTableCellGroup::setSize() const { return std::max({minSize(), m_setSize, m_cellSettedSize}); }

void VLTableCellGroup::setNext(VLTableCellGroup* g) {
  m_next = g;
  if (g) g->m_prev = this;
}

void VLTableCellGroup::setCell(VLTableCell* cell, std::size_t index) {
  // Inserting moves the slots from index onward back by one, whereas an empty entry is simply
  // filled.
  if (index < m_cells.size() && m_cells[index]) m_cells.insert(m_cells.begin() + static_cast<std::ptrdiff_t>(index), cell);
  else {
    if (m_cells.size() <= index) m_cells.resize(index + 1, nullptr);
    m_cells[index] = cell;
  }
}

// Position 12.2 and size 7.5 become 13 and max(8, 10) = 10 when no slot needs more. Callers should
// go on from the returned size, not the one they passed.
double VLTableCellGroup::setPosSize(double pos, double size) {
  pos = std::ceil(pos);
  size = std::max(std::ceil(size), minSize());
  // The position starts at -1, so a first placement at 0 or beyond always reaches the slots.
  if (pos == m_currentPos && size == m_currentSize) return size;
  m_currentPos = pos;
  m_currentSize = size;
  for (VLTableCell* c : m_cells) {
    if (!c) continue;
    if (m_isRow) c->setRow(pos, size);
    else c->setColumn(pos, size);
  }
  return size;
}

void VLTableCellGroup::initSize() {
  double s = 0;
  for (const VLTableCell* c : m_cells) {
    if (!c || !c->element()) continue;
    VLTableCellElement* e = c->element();
    // A spanning cell's size covers several groups, so it can't be charged to this one.
    if ((m_isRow ? e->rowspan() : e->colspan()) > 1) continue;
    const rt::Rectangle r = e->geom()->rect();
    s = std::max(s, m_isRow ? r.height : r.width);
  }
  m_setSize = s;
  m_currentSize = s;
}

void VLTableCellGroup::unload() {
  m_cells.clear();
  m_prev = m_next = nullptr;
}

// Empty entries go too, so later slots move forward and cellAt finds them at lower indexes.
void VLTableCellGroup::removeInValid() {
  m_cells.erase(std::remove_if(m_cells.begin(), m_cells.end(), [](VLTableCell* c) { return !c || !c->valid(); }),
                m_cells.end());
}

// The copy is also unlinked: its prev and next stay null.
VLTableCellGroup VLTableCellGroup::clone() const {
  VLTableCellGroup g(m_isRow);
  g.m_currentPos = m_currentPos;
  g.m_currentSize = m_currentSize;
  g.m_setSize = m_setSize;
  g.m_cellSettedSize = m_cellSettedSize;
  return g;
}

}  // namespace vela
