#pragma once
// FlipperEvent: the flip start and end notices (declared; nothing dispatches them).
#include "rt/core/Event.h"

namespace vela {

class FlipperEvent : public rt::Event {
public:
  static constexpr const char* FLIP_START = "flipStart";
  static constexpr const char* FLIP_END = "flipEnd";
  explicit FlipperEvent(std::string type) : rt::Event(std::move(type), false, false) {}
  RT_EVENT_CLONE(FlipperEvent)
};

}  // namespace vela
