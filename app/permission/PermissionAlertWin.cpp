/*
 * Builds the permission notice when the view reaches the stage. init() registers the listener that
 * runs fill(), which reads the list file, sorts its items into two groups and stacks headings and
 * rows down one running y. Each row reports its own height, so the position of a row depends on
 * the ones laid out before it. A missing file leads to close() instead, one turn of the loop
 * later.
 */
#include "app/permission/PermissionAlertWin.h"

#include <algorithm>

#include <pugixml.hpp>

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/data/XmlNode.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"

namespace app {

PermissionAlertWin::PermissionAlertWin()
    : m_infoFile(rt::FileSystem::applicationDirectory() + "/" + INFO_FILE) {}

void PermissionAlertWin::init() {
  // The target test lets through only the event raised for this view itself, so an event from
  // another object cannot start a second fill.
  m_conns += addEventListener(rt::Event::ADDED_TO_STAGE, [this](rt::Event& e) {
    if (e.target() == this) fill();
  });
}

// Converts two opposite corners rather than scaling a size, so the parents' scale is included: an
// icon at (360, 10) under a scale of 2 gives (720, 20) and 60 by 60. Before the first fill there
// is no icon and the rectangle is empty.
rt::Rectangle PermissionAlertWin::closeIconBounds() const {
  if (!m_closeIcon) return {};
  rt::Point a = m_closeIcon->localToGlobal(rt::Point(0, 0));
  rt::Point b = m_closeIcon->localToGlobal(rt::Point(ICON_SIZE, ICON_SIZE));
  return rt::Rectangle(a.x, a.y, b.x - a.x, b.y - a.y);
}

// Leaves the parent before reporting, so a listener to "close" finds the view already off the
// display list.
void PermissionAlertWin::close() {
  if (auto* p = parent()) p->removeChild(this);
  rt::Event e(rt::Event::CLOSE);
  dispatchEvent(e);
}

void PermissionAlertWin::fill() {
  auto text = rt::FileSystem::readFile(m_infoFile);
  if (!text) {
    rt::trace("permission notice: ", m_infoFile, " is missing");
    // Not inside the stage's add: close on the next turn of the loop.
    std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
    // The weak pointer is tested first because the view may be gone by the time the task runs;
    // only then is the raw pointer used.
    rt::Runtime::current().post([this, self] {
      if (self.lock()) close();
    });
    return;
  }
  // A notice that cannot be read shows no items.
  rt::XmlError error;
  auto parsed = rt::parseXmlDocument(*text, &error);
  if (!parsed) rt::trace("permission notice: ", m_infoFile, " is not read: ", error.message);
  // Looking up nodes in an empty document gives null nodes with empty texts, so the code below
  // needs no special case: the title, the turn-off row and the close icon are still made.
  const pugi::xml_document empty;
  const pugi::xml_document& doc = parsed ? *parsed : empty;
  // The view can be put on the stage again, so the previous rows must go from both the display
  // list and the vectors.
  removeChildren();
  m_nec.clear();
  m_opt.clear();
  m_off.reset();
  m_necessaryVisible = m_optionalVisible = false;
  // A size from setSize() wins, then the stage's, then 400 by 600.
  double w = m_w > 0 ? m_w : (stage() ? stage()->stageWidth() : 400);
  double h = m_h > 0 ? m_h : (stage() ? stage()->stageHeight() : 600);
  auto& g = graphics();
  g.clear();
  g.beginFill(0xFFFFFF, 1);
  g.drawRect(0, 0, w, h);
  g.endFill();

  pugi::xml_node section = doc.child("infos").child("android");
  std::vector<pugi::xml_node> nec, opt;
  for (pugi::xml_node item : section.children("item")) {
    // A missing attribute reads as an empty string, so an item without show="y" is left out, and
    // so is one whose "essential" is neither "y" nor "n".
    if (std::string(item.attribute("show").value()) != "y") continue;
    std::string ess = item.attribute("essential").value();
    if (ess == "y") nec.push_back(item);
    else if (ess == "n") opt.push_back(item);
  }
  auto heading = [&](const std::string& text, double size, double atY) {
    auto l = rt::make<Label>();
    l->setStyle("fontSize", size);
    l->setStyle("fontWeight", std::string("bold"));
    l->setStyle("color", 0x222222 * 1.0);
    l->setText(text);
    // Keeps the text clear of the close icon: with w = 400 a heading is 310 wide and ends at x =
    // 330, while the icon starts at 360.
    l->setExplicitWidth(std::max(20.0, w - 40 - ICON_SIZE - 20));
    l->validateNow();
    l->setX(20);
    l->setY(atY);
    addChild(l);
    m_headings.push_back(l);
    return l->componentHeight();
  };
  m_headings.clear();
  double y = 16 + heading(TITLE_TEXT, 20, 16) + 12, rowW = w - 40;
  auto addRows = [&](const std::vector<pugi::xml_node>& items, std::vector<std::shared_ptr<PermissionListItem>>& out,
                     const char* title) {
    // An empty group adds no heading and leaves y unchanged; the result becomes the group's
    // visible flag.
    if (items.empty()) return false;
    y += heading(title, 15, y) + 6;  // the section's heading
    for (std::size_t i = 0; i < items.size(); ++i) {
      auto row = rt::make<PermissionListItem>();
      // A line divides a row from the next one in its group, so the last row gets none.
      row->setup(items[i].attribute("type").value(), items[i].child_value(), false, i + 1 < items.size(), rowW);
      row->setX(20);
      row->setY(y);
      addChild(row);
      y += row->rowHeight() + PermissionListItem::GAP;
      out.push_back(row);
    }
    return true;
  };
  m_necessaryVisible = addRows(nec, m_nec, NECESSARY_TEXT);
  m_optionalVisible = addRows(opt, m_opt, OPTIONAL_TEXT);
  // The turn-off area reaches 5 beyond the rows on each side; its row, inset by 5, lines up
  // with the rows above it.
  const double areaX = 20 - 5, areaW = rowW + 10;
  m_off = rt::make<PermissionListItem>();
  // With w = 400 the area starts at 15 and is 370 wide, which puts the row at 20 with a width of
  // 360, the same as the rows above.
  m_off->setup(PermissionListItem::TYPE_OFF, section.child("offinfo").child_value(), false, false, areaW - 10);
  m_off->setX(areaX + 5);
  m_off->setY(y + 5);
  addChild(m_off);

  m_closeIcon = rt::make<rt::Sprite>();
  auto& cg = m_closeIcon->graphics();
  cg.beginFill(0xFFFFFF, 0.01);  // the whole square takes the tap
  cg.drawRect(0, 0, ICON_SIZE, ICON_SIZE);
  cg.endFill();
  cg.lineStyle(3, 0x333333, 1);
  cg.moveTo(7, 7);
  cg.lineTo(ICON_SIZE - 7, ICON_SIZE - 7);
  cg.moveTo(ICON_SIZE - 7, 7);
  cg.lineTo(7, ICON_SIZE - 7);
  m_closeIcon->setX(w - ICON_SIZE - 10);
  m_closeIcon->setY(10);
  m_conns += m_closeIcon->addEventListener(rt::MouseEvent::CLICK, [this](rt::Event&) { close(); });
  // Added last, the icon lies above the headings and rows.
  addChild(m_closeIcon);

  // Reported after the layout is complete, so a listener can already read the rows, headings and
  // icon bounds.
  rt::Event open(rt::Event::OPEN);
  dispatchEvent(open);
}

}  // namespace app
