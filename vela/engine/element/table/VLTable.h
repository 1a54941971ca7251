#pragma once
// VLTable ("table"): lays out its "td" cells in a grid of "tr" rows and columns with row and
// column spans. It distributes its content width over the columns and its content height over
// the rows, grows rows (columns for vertical writing) to what the cell texts need on the next
// frame, places each cell over the slots it spans, and paints the cells' fills and their merged
// borders into its own background layer. Its cells are its own: the generic container
// operations (play, pause, reset, lookups, actions) do not reach them.
#include <cstddef>
#include <memory>
#include <vector>

#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLPooled.h"
#include "vela/engine/element/table/VLTableBorder.h"
#include "vela/engine/element/table/VLTableCell.h"

namespace vela {

class VLTableCellElement;

// Final: only a table answers `isTable`, so that its cells can find it by asking.
class VLTable final : public VLPooled<VLTable, VLContainer> {
public:
  // The most slots (rows by columns) a table covers; a larger one is refused.
  static constexpr std::size_t kMaxSlots = 1'000'000;
  static constexpr const char* TAG = "table";
  VLTable();
  ~VLTable() override;

  std::vector<VLElement*> childElements() const override { return {}; }
  bool childrenLoaded() const override { return true; }
  bool load() override;
  void returnMe() override;
  bool isTable() const override { return true; }
  void drawBG_table() override;

  VLTableCellGroup* fstRow() const { return m_rows.empty() ? nullptr : m_rows.front().get(); }
  VLTableCellGroup* fstColumn() const { return m_columns.empty() ? nullptr : m_columns.front().get(); }
  const std::vector<std::unique_ptr<VLTableCellGroup>>& rows() const { return m_rows; }
  const std::vector<std::unique_ptr<VLTableCellGroup>>& columns() const { return m_columns; }
  // The cell elements in the content box, in stacking order.
  std::vector<VLTableCellElement*> childCells() const;
  // Asks for a re-layout of one axis (true: columns) on the next frame.
  void updateAllCell(bool isWidth);
  bool updatePending() const { return m_framePending; }
  const VLTableBorder* borderCollector() const { return m_border.get(); }
  // The table's background layer, where cells paint.
  rt::Graphics* cellGraphics();

protected:
  SetupResult parseChild(pugi::xml_node& node) override;
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;
  void myDrawBG() override;

private:
  bool hasGrid() const { return !m_rows.empty() && !m_columns.empty(); }
  bool canLayOut() const;
  // Full distribution of one axis over total; -1 when nothing was laid out.
  double distribute(std::vector<std::unique_ptr<VLTableCellGroup>>& groups, double total);
  // Grows groups to their minimums without rescaling the others.
  double distributeIncremental(std::vector<std::unique_ptr<VLTableCellGroup>>& groups);
  // Paints the table's background, then each cell in stacking order (resized first when
  // asked), then the merged borders. One pass over the cells: a large table's cells are each
  // visited once per layout.
  void drawCells(bool resize);
  void onFrame(rt::Event& e);
  void listenFrames(bool on);
  void clearGrid();

  std::vector<std::unique_ptr<VLTableCellGroup>> m_rows, m_columns;
  std::vector<VLTableCell> m_slots;
  std::unique_ptr<VLTableBorder> m_border;
  bool m_isWidth_update = false;
  bool m_framePending = false;
};

}  // namespace vela
