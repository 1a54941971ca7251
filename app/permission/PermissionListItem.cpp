/*
 * Lays out one row from top to bottom in setup(), with a running y that ends as the row's height.
 * The icon clip and the label are made on first need and reused by later calls, while the lines
 * are redrawn each time. The icon sheet may finish loading after setup(), so its frame is chosen
 * again on completion.
 */
#include "app/permission/PermissionListItem.h"

#include <algorithm>

#include "vela/common/loader/ClipAsset.h"

namespace app {

bool PermissionListItem::knownType(const std::string& t) {
  for (const char* k : {TYPE_PHONE, TYPE_CAMERA, TYPE_CALENDAR, TYPE_SENSOR, TYPE_CONTACT, TYPE_STORAGE, TYPE_LOCATION,
                        TYPE_TEXT, TYPE_MIC, TYPE_OFF})
    if (t == k) return true;
  return false;
}

PermissionListItem::~PermissionListItem() = default;

void PermissionListItem::onIconLoaded(rt::Event&) {
  // Uses the type of the latest setup(), so a row changed while the sheet was loading shows its
  // current icon.
  if (m_icon) m_img->gotoAndStop(m_type);
}

void PermissionListItem::setup(const std::string& type, const std::string& desc, bool topLine, bool bottomLine,
                               double width) {
  m_type = type;
  m_desc = desc;
  m_top = topLine;
  m_bottom = bottomLine;
  m_icon = knownType(type);
  auto& g = graphics();
  g.clear();
  double y = 0;
  if (m_top) {
    g.beginFill(0xDDDDDD, 1);
    g.drawRect(0, y, width, 1);
    g.endFill();
    y += 1 + GAP;
  }
  // Hidden first, so a reused row that now has an unknown type does not keep its former icon.
  if (m_img) m_img->setVisible(false);
  if (m_icon) {
    if (!m_img) {
      // One sheet holds every type's icon, one frame each, labelled by the type.
      m_img = vela::ClipAsset::make("perm_icons", "");
      m_conns += m_img->addEventListener(rt::Event::COMPLETE, this, &PermissionListItem::onIconLoaded);
      addChild(m_img);
    }
    m_img->setName("img_" + type);
    m_img->gotoAndStop(type);
    m_img->setPosition(0, y);
    m_img->setVisible(true);
  }
  if (!m_lbDesc) {
    m_lbDesc = rt::make<Label>();
    m_lbDesc->setStyle("fontSize", 14.0);
    m_lbDesc->setStyle("color", 0x333333 * 1.0);
    addChild(m_lbDesc);
  }
  // With an icon the text starts at 40, so a row 360 wide leaves 320 for it; without one it takes
  // the full width.
  const double textX = m_icon ? ICON_SIZE + 10 : 0;
  m_lbDesc->setText(desc);
  m_lbDesc->setExplicitWidth(std::max(20.0, width - textX));
  // The height is read after the text and width are applied, as wrapping depends on both.
  m_lbDesc->validateNow();
  m_lbDesc->setX(textX);
  const double textH = m_lbDesc->componentHeight();
  // Centres short text on the icon: a height of 18 moves it down by 6. Text taller than 30 starts
  // at the row's top.
  m_lbDesc->setY(y + std::max(0.0, (ICON_SIZE - textH) / 2));
  // The taller of icon and text sets the height: text of 18 gives 35, or 36 with the bottom line,
  // and text of 50 gives 55.
  y += std::max(ICON_SIZE, textH) + GAP;
  if (m_bottom) {
    g.beginFill(0xDDDDDD, 1);
    g.drawRect(0, y, width, 1);
    g.endFill();
    y += 1;
  }
  m_height = y;
}

}  // namespace app
