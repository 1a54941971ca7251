#pragma once
// IToggleButton: a hosted component with an on and an off look.
#include "vela/engine/element/base/IComponentInfo.h"

namespace vela {

class IToggleButton : public IComponentInfo {
public:
  virtual bool on() const = 0;
  virtual void setOn(bool v) = 0;
};

}  // namespace vela
