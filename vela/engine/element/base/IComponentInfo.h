#pragma once
// IComponentInfo: a ready-made component that a component element hosts (an image button):
// its display object, whether it has loaded, its unscaled size, placement and life.
#include <memory>
#include <string>

#include "rt/display/DisplayObject.h"

namespace vela {

class IComponentInfo {
public:
  virtual ~IComponentInfo() = default;
  virtual rt::DisplayObjectPtr disp() = 0;
  virtual bool isLoaded() const = 0;
  // NaN while unknown.
  virtual double width_org() const = 0;
  virtual double height_org() const = 0;
  virtual void load() = 0;
  virtual void destory() = 0;
  // The address of the picture shown now ("" for components without one).
  virtual std::string src() const { return ""; }
};

}  // namespace vela
