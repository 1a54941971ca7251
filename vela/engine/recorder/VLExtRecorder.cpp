#include "vela/engine/recorder/VLExtRecorder.h"

namespace vela {

std::shared_ptr<VLExtRecorder> VLExtRecorder::getInstance() {
  if (!s_instance) s_instance.reset(new VLExtRecorder(zetoPath));
  return s_instance;
}

}  // namespace vela
