/*
 * Lays the group out with a scaled clone, so the caller's layout object stays as declared and can
 * be shared; null clears it.
 */
#include "app/s/ZGroup.h"

namespace app {

void ZGroup::setLayout(LayoutPtr layout) {
  m_declaredLayout = layout;
  Group::setLayout(layout ? Common::_changeLayout(layout->clone()) : nullptr);
}

}  // namespace app
