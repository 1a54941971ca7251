/*
 * Starts the container's load and, once that succeeds, resizes it together with its children.
 */
#include "vela/engine/element/VLSimpleBoxes.h"

namespace vela {

bool VLClip::load() {
  if (!VLContainer::load()) return false;
  myResizeHandler(true);
  return true;
}

}  // namespace vela
