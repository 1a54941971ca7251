#include "app/permission/PermissionListItem.h"

#include <algorithm>

namespace app {

bool PermissionListItem::knownType(const std::string& t) {
  for (const char* k : {TYPE_PHONE, TYPE_CAMERA, TYPE_CALENDAR, TYPE_SENSOR, TYPE_CONTACT, TYPE_STORAGE, TYPE_LOCATION,
                        TYPE_TEXT, TYPE_MIC, TYPE_OFF})
    if (t == k) return true;
  return false;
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
  if (m_icon) {
    g.beginFill(0x47C2FF, 1);
    g.drawRoundRect(0, y, ICON_SIZE, ICON_SIZE, 8, 8);
    g.endFill();
  }
  if (!m_lbDesc) {
    m_lbDesc = rt::make<Label>();
    m_lbDesc->setStyle("fontSize", 14.0);
    m_lbDesc->setStyle("color", 0x333333 * 1.0);
    addChild(m_lbDesc);
  }
  const double textX = m_icon ? ICON_SIZE + 10 : 0;
  m_lbDesc->setText(desc);
  m_lbDesc->setExplicitWidth(std::max(20.0, width - textX));
  m_lbDesc->validateNow();
  m_lbDesc->setX(textX);
  const double textH = m_lbDesc->componentHeight();
  m_lbDesc->setY(y + std::max(0.0, (ICON_SIZE - textH) / 2));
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
