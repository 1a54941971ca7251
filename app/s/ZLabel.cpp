/*
 * Keeps the declared font size beside the rounded, scaled one: 15 at scale 0.5 becomes 8.
 */
#include "app/s/ZLabel.h"

#include <cmath>

namespace app {

void ZLabel::setFontSize(double declared) {
  m_declaredFontSize = declared;
  m_fontSize = static_cast<int>(std::lround(declared * scale()));
}

}  // namespace app
