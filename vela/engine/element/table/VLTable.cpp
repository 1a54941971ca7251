#include "vela/engine/element/table/VLTable.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <unordered_map>

#include "vela/common/util/XMLUtil.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/element/table/VLTableCellElement.h"

namespace vela {

VLTable::VLTable() : VLPooled(TAG) {
  // The cells carry the lines: the table's own style gives it no border.
  m_isHaveBorder = false;
}

VLTable::~VLTable() { listenFrames(false); }

std::vector<VLTableCellElement*> VLTable::childCells() const {
  std::vector<VLTableCellElement*> v;
  const auto& children = contentBox()->children();
  v.reserve(children.size());
  // The cell class is final: its exact type tells a cell, faster than a cast search through
  // the element classes for each of thousands of cells.
  for (const auto& child : children) {
    if (!child) continue;
    const auto& object = *child;
    if (typeid(object) == typeid(VLTableCellElement)) v.push_back(static_cast<VLTableCellElement*>(child.get()));
  }
  return v;
}

rt::Graphics* VLTable::cellGraphics() { return background() ? &background()->graphics() : nullptr; }

// --- grid building ----------------------------------------------------------------------------

SetupResult VLTable::parseChild(pugi::xml_node& node) {
  clearGrid();
  struct Occupant {
    VLTableCellElement* cell;
    bool first, last;
  };
  std::unordered_map<std::uint64_t, Occupant> occupied;
  auto key = [](std::size_t r, std::size_t c) { return (std::uint64_t(r) << 32) | std::uint64_t(c); };

  std::vector<pugi::xml_node> trs;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && XMLUtil::getNodeName(c) == "tr") trs.push_back(c);
  const std::size_t rowCount = trs.size();

  std::vector<std::shared_ptr<VLTableCellElement>> made;
  std::string error;
  std::size_t columnCount = 0;
  for (std::size_t r = 0; r < rowCount && error.empty(); ++r) {
    std::size_t c = 0;
    for (pugi::xml_node td = trs[r].first_child(); td; td = td.next_sibling()) {
      if (td.type() != pugi::node_element || XMLUtil::getNodeName(td) != "td") continue;
      while (occupied.count(key(r, c))) ++c;
      VLElement::Made m = VLTableCellElement::getInstance(td, this);
      if (!m.error.empty() || !m.element) {
        error = m.error.empty() ? "table cell refused" : m.error;
        break;
      }
      auto cell = std::static_pointer_cast<VLTableCellElement>(m.element);
      made.push_back(cell);
      const std::size_t rs = std::size_t(cell->rowspan()), cs = std::size_t(cell->colspan());
      // Small markup can span a huge grid: the slots a table may cover are bounded as a whole.
      if (occupied.size() + std::min(rs, rowCount - r) * cs > kMaxSlots) {
        error = "table too large";
        break;
      }
      // Rows past the last "tr" do not exist: a span into them marks nothing there.
      for (std::size_t i = 0; i < rs && r + i < rowCount; ++i)
        for (std::size_t j = 0; j < cs; ++j)
          occupied[key(r + i, c + j)] = {cell.get(), i == 0 && j == 0, i == rs - 1 && j == cs - 1};
      c += cs;
    }
    columnCount = std::max(columnCount, c);
  }
  while (pugi::xml_node c = node.first_child()) node.remove_child(c);
  if (!error.empty()) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->returnMe();
    return SetupResult::fail(error);
  }
  if (rowCount == 0 || columnCount == 0) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->returnMe();
    return {};
  }

  for (std::size_t r = 0; r < rowCount; ++r) {
    m_rows.push_back(std::make_unique<VLTableCellGroup>(true));
    if (r > 0) m_rows[r - 1]->setNext(m_rows[r].get());
  }
  for (std::size_t c = 0; c < columnCount; ++c) {
    m_columns.push_back(std::make_unique<VLTableCellGroup>(false));
    if (c > 0) m_columns[c - 1]->setNext(m_columns[c].get());
  }
  rt::Sprite* box = contentBox();
  // The slots lie side by side in row order, as every layout walks them; the groups point
  // into them, so the storage never grows past this.
  m_slots.reserve(occupied.size());
  for (std::size_t r = 0; r < rowCount; ++r) {
    for (std::size_t c = 0; c < columnCount; ++c) {
      auto it = occupied.find(key(r, c));
      // A row shorter than the widest leaves slots that no cell covers: they get no slot.
      if (it == occupied.end()) continue;
      const Occupant& o = it->second;
      VLTableCell* slot =
          &m_slots.emplace_back(this, o.cell, m_rows[r].get(), m_columns[c].get(), int(r), int(c));
      m_rows[r]->setCell(slot, c);
      m_columns[c]->setCell(slot, r);
      if (o.first) o.cell->setFstCell(slot);
      if (o.last) o.cell->setLastCell(slot);
      if (o.cell->parent() != box) box->addChild(o.cell->shared());
    }
  }
  // A cell whose every slot was taken over by later cells covers nothing.
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    if ((*it)->parent() != box) (*it)->returnMe();
  return {};
}

void VLTable::clearGrid() {
  for (auto& g : m_rows) g->unload();
  for (auto& g : m_columns) g->unload();
  m_rows.clear();
  m_columns.clear();
  // A pooled table keeps no room for the grid it showed last.
  m_slots.clear();
  m_slots.shrink_to_fit();
}

// --- loading and layout -----------------------------------------------------------------------

bool VLTable::load() {
  if (!VLContainer::load()) return false;
  if (!hasGrid()) return false;
  for (auto& g : m_rows) g->initSize();
  for (auto& g : m_columns) g->initSize();
  const rt::Rectangle c = geom()->contentRect();
  distribute(m_columns, c.width);
  distribute(m_rows, c.height);
  for (auto* cell : childCells()) cell->load();
  myResizeHandler(true);
  return true;
}

bool VLTable::canLayOut() const { return hasGrid() && loadState() >= LoadState::LOADING && display(); }

double VLTable::distribute(std::vector<std::unique_ptr<VLTableCellGroup>>& groups, double total) {
  if (!canLayOut()) return -1;
  double sum = 0;
  std::size_t unsized = 0;
  for (auto& g : groups) {
    sum += g->currentSize();
    if (g->currentSize() <= 0) ++unsized;
  }
  std::vector<double> sizes(groups.size());
  if (unsized > 0) {
    double share = (total - sum) / double(unsized);
    if (share <= 0) share = 20;
    for (std::size_t i = 0; i < groups.size(); ++i)
      sizes[i] = groups[i]->currentSize() <= 0 ? share : groups[i]->currentSize();
  } else {
    const double ratio = (total - sum) / sum;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const double v = groups[i]->currentSize() * (1 + ratio);
      sizes[i] = ratio > 0 ? std::ceil(v) : std::floor(v);
    }
  }
  auto place = [&](const std::vector<double>& values) {
    double pos = 0, placed = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      groups[i]->setSetSize(values[i]);
      const double taken = groups[i]->setPosSize(pos, values[i]);
      pos += taken;
      placed += taken;
    }
    return placed;
  };
  double placed = place(sizes);
  if (unsized == 0) {
    double rest = std::round(total - placed);
    if (rest != 0) {
      for (std::size_t i = 0; i < groups.size(); ++i) {
        double v = groups[i]->currentSize();
        if (rest > 0) { v += 1; rest -= 1; }
        else if (rest < 0) { v -= 1; rest += 1; }
        sizes[i] = v;
      }
      placed = place(sizes);
    }
  }
  return placed;
}

double VLTable::distributeIncremental(std::vector<std::unique_ptr<VLTableCellGroup>>& groups) {
  double pos = 0;
  for (auto& g : groups) pos += g->setPosSize(pos, g->setSize());
  return pos;
}

rt::Point VLTable::myResizeHandler(bool withChildren, double naturalW, double naturalH) {
  if (loadState() < LoadState::LOADING) return VLContainer::myResizeHandler(false, naturalW, naturalH);
  const rt::Rectangle c = geom()->contentRect();
  const double w = distribute(m_columns, c.width);
  const double h = distribute(m_rows, c.height);
  if (w > 0 && h > 0 && (w != c.width || h != c.height)) {
    geom()->chgContentRect(w, h);
    changedGeomMatrix();
  }
  rt::Point r = VLContainer::myResizeHandler(false, naturalW, naturalH);
  drawCells(withChildren && display());
  return r;
}

void VLTable::updateAllCell(bool isWidth) {
  if (!hasGrid() || loadState() < LoadState::LOADING) return;
  m_isWidth_update = isWidth;
  listenFrames(true);
}

void VLTable::listenFrames(bool on) {
  if (on == m_framePending) return;
  m_framePending = on;
  if (on) m_conns += addEventListener(rt::Event::ENTER_FRAME, this, &VLTable::onFrame);
  else removeEventListener(rt::Event::ENTER_FRAME, this, &VLTable::onFrame);
}

// However many cells reported during a frame, the table lays out once, on the next one.
void VLTable::onFrame(rt::Event&) {
  if (!hasGrid() || loadState() < LoadState::LOADING) return;
  listenFrames(false);
  const bool isWidth = m_isWidth_update;
  const double size = distributeIncremental(isWidth ? m_columns : m_rows);
  if (size > 0) {
    const rt::Rectangle c = geom()->contentRect();
    const double w = isWidth ? size : c.width, h = isWidth ? c.height : size;
    if (w > 0 && h > 0 && (w != c.width || h != c.height)) {
      geom()->chgContentRect(w, h);
      changedGeomMatrix();
    }
  }
  VLContainer::myResizeHandler(false);
  drawCells(true);
}

// --- drawing ----------------------------------------------------------------------------------

void VLTable::myDrawBG() { drawCells(false); }

void VLTable::drawCells(bool resize) {
  const std::vector<VLTableCellElement*> cells = childCells();
  VLBackground* bg = loadState() >= LoadState::LOADING ? background() : nullptr;
  // Until the table has loaded, the first paint of its layer can complete it: its cells are
  // all in place before that.
  if (resize && (!bg || loadState() < LoadState::LOADED)) {
    for (auto* cell : cells) cell->resizeCell();
    resize = false;
  }
  if (!bg) return;
  bg->resetBG();
  const rt::Rectangle r = geom()->rect();
  bg->draw(rt::Rectangle(0, 0, r.width, r.height), geom()->brdL(), geom()->brdR(), geom()->brdT(), geom()->brdB());
  if (!m_border) m_border = std::make_unique<VLTableBorder>();
  else m_border->clean();
  // A cell's resize touches only the cell, never the table's layer, so each cell is placed
  // and painted while it is at hand.
  for (auto* cell : cells) {
    if (resize) cell->resizeCell(false);
    cell->drawBGBorder(*m_border);
  }
  m_border->draw(&bg->graphics());
}

void VLTable::drawBG_table() { myDrawBG(); }

// --- release ----------------------------------------------------------------------------------

void VLTable::returnMe() {
  listenFrames(false);
  // Each cell leaves the content box as its pool takes it.
  for (auto* cell : childCells()) cell->returnMe();
  clearGrid();
  if (m_border) {
    m_border->clean();
    m_border->freeRoom();
  }
  VLPooled::returnMe();
}

}  // namespace vela
