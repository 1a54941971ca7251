#include "vela/common/events/StageWatch.h"

#include <memory>

namespace vela {

void StageWatch::add(rt::Connections& into, rt::EventDispatcher& stage, const std::string& type, rt::ListenerKey key,
                     Handler fn) {
  auto shared = std::make_shared<Handler>(std::move(fn));
  into += stage.addEventListener(type, key, [shared](rt::Event& e) {
    if (auto* m = dynamic_cast<rt::MouseEvent*>(&e)) (*shared)(*m);
  }, true);
  // Aimed at the stage itself; events aimed at an element only bubble through here, after
  // the capture listener has had them.
  into += stage.addEventListener(type, key, [shared](rt::Event& e) {
    auto* m = dynamic_cast<rt::MouseEvent*>(&e);
    if (m && e.eventPhase() == rt::EventPhase::AtTarget) (*shared)(*m);
  }, false);
}

}  // namespace vela
