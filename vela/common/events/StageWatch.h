#pragma once
// StageWatch: follows a pointer event type over the whole stage while a press is being dragged:
// in the capture phase, before any element sees it, and also when the stage itself is the
// target (the pointer over no element), which the capture phase alone never delivers.
#include <functional>
#include <string>

#include "rt/core/Connection.h"
#include "rt/core/Event.h"
#include "rt/core/EventDispatcher.h"

namespace vela {

class StageWatch {
public:
  using Handler = std::function<void(rt::MouseEvent&)>;
  // Adds both listeners under key to into; removing them is clearing into.
  static void add(rt::Connections& into, rt::EventDispatcher& stage, const std::string& type, rt::ListenerKey key,
                  Handler fn);
};

}  // namespace vela
