#include "app/s/ZGroup.h"

#include "app/s/Common.h"

namespace app {

double ZGroup::scale() const { return Common::_getDeviceScale(); }

void ZGroup::apply() {
  double s = scale();
  setX(m_zx * s);
  setY(m_zy * s);
}

}  // namespace app
