#pragma once
// VLTableCellElement ("td"): one cell of a table, a text box placed over the grid slots it
// spans. It paints its fill into the table's background layer and hands its four side borders
// to the table's border collector; after each composition of its text it reports the size the
// text needs, so that its row (or, for vertical writing, its column) can grow.
#include "vela/engine/element/VLTextBox.h"
#include "vela/engine/element/table/VLTableCell.h"

namespace vela {

class VLTable;
class VLTableBorder;

// Final, so that the table's per-slot calls on its cells bind directly.
class VLTableCellElement final : public VLPooled<VLTableCellElement, VLTextBox> {
public:
  static constexpr const char* TAG = "td";
  using VLPooled::VLPooled;

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  bool load() override;
  void returnMe() override;
  bool isTableCell() const override { return true; }
  rt::Graphics* tableGraphics() override;
  const BoxSideLines* boxSideLines() const override { return m_plainSides ? &m_sideLines : nullptr; }
  void changedBorders() override;

  int colspan() const { return m_colspan; }
  void setColspan(int v) { m_colspan = v; }
  int rowspan() const { return m_rowspan; }
  void setRowspan(int v) { m_rowspan = v; }
  VLTableCell* fstCell() const { return m_fstCell; }
  void setFstCell(VLTableCell* c) { m_fstCell = c; }
  VLTableCell* lastCell() const { return m_lastCell; }
  void setLastCell(VLTableCell* c) { m_lastCell = c; }
  VLTable* table() const;

  // The box from the first slot's corner to the last slot's far corner; none without both.
  std::optional<rt::Rectangle> getGeomRect() const;
  // Paints the fill into the table's layer at the cell's box and files its sides.
  void drawBGBorder(VLTableBorder& collector);
  // Reports the outer size the composed text needs to the cell's first slot.
  void updateMinSize();
  // A slot's size changed; the cell lays out again when the table resizes it.
  virtual void invalidateSize() {}
  // Background reset and placement over the slots (the table's resize of its cells). The
  // table skips the reset when it paints the cell right after, which resets it anyway.
  void resizeCell(bool resetBackground = true);

protected:
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;
  void myDrawBG() override {}
  void flowUpdateComplete() override;

private:
  // Moves and sizes the cell over its slots; false without both slots.
  bool place();

  int m_colspan = 1, m_rowspan = 1;
  VLTableCell* m_fstCell = nullptr;
  VLTableCell* m_lastCell = nullptr;
  // The lines of the four sides, kept as the borders are read: a table paints thousands of
  // cells, whose borders lie apart in memory.
  BoxSideLines m_sideLines;
  bool m_plainSides = false;
};

}  // namespace vela
