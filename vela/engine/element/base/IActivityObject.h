#pragma once
// IActivityObject: anything measured in stage coordinates when a piece is dropped on it:
// every element and the boxed text span. Drop sources and targets compare these rectangles.
#include <optional>

#include "rt/core/Geom.h"

namespace vela {

class IActivityObject {
public:
  virtual ~IActivityObject() = default;
  // The object's bounds in stage coordinates; none when it is not on the stage.
  virtual std::optional<rt::Rectangle> getGlobalRect() const = 0;
};

}  // namespace vela
