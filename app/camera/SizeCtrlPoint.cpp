/*
 * Stores the size and redraws the square from (0, 0) after clearing the previous one.
 */
#include "app/camera/SizeCtrlPoint.h"

namespace app {

void SizeCtrlPoint::setSize(int size) {
  _size = size;
  auto& g = graphics();
  g.clear();
  g.lineStyle(1, 0x000000, 0.5);
  g.beginFill(0xFFFFFF, 0.5);
  g.drawRect(0, 0, size, size);
  g.endFill();
}

}  // namespace app
