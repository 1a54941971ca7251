#pragma once
// VLGeomEvent: "geom_changed", sent on an element after its animation pose was composed or
// cleared; bubble borders, connector lines and line boxes follow it. No payload, no bubbling.
#include "rt/core/Event.h"

namespace vela {

class VLGeomEvent : public rt::Event {
public:
  static constexpr const char* GEOM_CHANGED = "geom_changed";
  explicit VLGeomEvent(std::string type = GEOM_CHANGED) : rt::Event(std::move(type)) {}
  RT_EVENT_CLONE(VLGeomEvent)
};

}  // namespace vela
