/*
 * Loads the container and runs its resize step only after that succeeds.
 */
#include "vela/engine/element/activity/VLOptionBox.h"

namespace vela {

bool VLOptionBox::load() {
  if (!VLContainer::load()) return false;
  myResizeHandler(false);
  return true;
}

}  // namespace vela
