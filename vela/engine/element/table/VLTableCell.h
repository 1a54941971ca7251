#pragma once
// The grid of a table: VLTableCell is one slot (one row by one column), covered by the cell
// element that spans it; VLTableCellGroup is one row or one column of slots. Groups carry the
// sizes the table distributes; slots carry the whole-pixel boxes and the minimums their cells'
// texts report.
#include <cstddef>
#include <vector>

#include "rt/core/Geom.h"

namespace vela {

class VLTable;
class VLTableCellElement;
class VLTableCellGroup;

class VLTableCell {
public:
  VLTableCell(VLTable* table, VLTableCellElement* element, VLTableCellGroup* row, VLTableCellGroup* column,
              int rowidx, int colidx);

  VLTableCellElement* element() const { return m_element; }
  const rt::Rectangle& bounds() const { return m_bounds; }
  int rowidx() const { return m_rowidx; }
  int colidx() const { return m_colidx; }
  VLTableCellGroup* row() const { return m_row; }
  VLTableCellGroup* column() const { return m_column; }
  // Neighbour slots; none at the edges or where a short row left no slot.
  VLTableCell* left() const;
  VLTableCell* right() const;
  VLTableCell* top() const;
  VLTableCell* bottom() const;
  bool valid() const { return m_valid; }
  void setValid(bool v) { m_valid = v; }

  double minWidth() const { return m_isWidth ? m_minWidth : 0; }
  double minHeight() const { return m_isWidth ? 0 : m_minHeight; }
  // The box of the slot's cell element from its first to its last slot; empty without both.
  rt::Rectangle getElementRect() const;
  void setRow(double pos, double size);
  void setColumn(double pos, double size);
  // Records what the cell needs on one axis (true: width); true when a minimum changed.
  bool updateMin(const rt::Rectangle& need, bool isWidth);
  void unload() {}

private:
  VLTable* m_table;
  VLTableCellElement* m_element;
  VLTableCellGroup* m_row;
  VLTableCellGroup* m_column;
  int m_rowidx, m_colidx;
  rt::Rectangle m_bounds;
  bool m_isWidth = false;
  double m_minWidth = 0, m_minHeight = 0;
  bool m_valid = true;
};

class VLTableCellGroup {
public:
  // Nothing is ever smaller than this.
  static constexpr double MIN_SIZE = 10;

  explicit VLTableCellGroup(bool isRow) : m_isRow(isRow) {}

  bool isRow() const { return m_isRow; }
  double currentPos() const { return m_currentPos; }
  double currentSize() const { return m_currentSize; }
  // Slots in order (a row's by column, a column's by row); none where no cell covers it.
  const std::vector<VLTableCell*>& cells() const { return m_cells; }
  VLTableCell* cellAt(int index) const;
  // The largest of the minimum, the set size and the cells' set size.
  double setSize() const;
  void setSetSize(double v) { m_setSize = v; }
  double cellSettedSize() const { return m_cellSettedSize; }
  // The larger of 10 and the slots' minimums on the group's axis.
  double minSize() const;
  VLTableCellGroup* prev() const { return m_prev; }
  VLTableCellGroup* next() const { return m_next; }
  // Links both ways.
  void setNext(VLTableCellGroup* g);
  // Pads with empty entries up to index; an index already taken is inserted before.
  void setCell(VLTableCell* cell, std::size_t index);
  // Places every slot at the position (rounded up) with the size (rounded up, at least the
  // minimum); returns the size taken.
  double setPosSize(double pos, double size);
  void changeCellMinSize(double size) { m_cellSettedSize = size; }
  // The largest outer size of the slots' cells along the axis; spanning cells count 0.
  void initSize();
  void unload();
  // Keeps only valid slots.
  void removeInValid();
  // Position and sizes without the slots.
  VLTableCellGroup clone() const;

private:
  bool m_isRow;
  std::vector<VLTableCell*> m_cells;
  double m_currentPos = -1, m_currentSize = 0, m_setSize = 0, m_cellSettedSize = 0;
  VLTableCellGroup* m_prev = nullptr;
  VLTableCellGroup* m_next = nullptr;
};

}  // namespace vela
