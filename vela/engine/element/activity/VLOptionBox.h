#pragma once
// VLOptionBox: a container ("zeto:optionbox") whose direct children show the items of the
// page's question group (each child finds the item of its own id only to learn its kind). It
// repaints its background and places its icon as soon as it has loaded.
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLOptionBox : public VLPooled<VLOptionBox, VLContainer> {
public:
  static constexpr const char* TAG = VLElement::OPTION_BOX_TAG;

  bool load() override;
};

}  // namespace vela
