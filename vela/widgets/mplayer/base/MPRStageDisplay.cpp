/*
 * Keeps the display states in one table shared by all default displays and announces changes
 * through the run loop. A stage missing from the table is normal, so only other states are stored.
 * Players reach the display through get(), and should not hold that reference across a call of
 * set().
 */
#include "vela/widgets/mplayer/base/MPRStageDisplay.h"

#include <map>

#include "rt/core/Runtime.h"
#include "rt/display/Stage.h"

namespace vela {

namespace {
std::shared_ptr<MPRStageDisplay>& current() {
  static std::shared_ptr<MPRStageDisplay> d = std::make_shared<MPRStageDisplay>();
  return d;
}
// The state of each stage that is not normal; an entry of a stage that is gone does not count.
struct Entry { std::weak_ptr<rt::EventDispatcher> stage; std::string state; };
std::map<const rt::Stage*, Entry>& states() {
  static std::map<const rt::Stage*, Entry> m;
  return m;
}
}  // namespace

MPRStageDisplay& MPRStageDisplay::get() { return *current(); }
void MPRStageDisplay::set(std::shared_ptr<MPRStageDisplay> display) {
  current() = display ? std::move(display) : std::make_shared<MPRStageDisplay>();
}

std::string MPRStageDisplay::displayState(const rt::Stage& stage) const {
  auto it = states().find(&stage);
  // The expired test matters because a new stage may get the address of a dead one.
  if (it == states().end() || it->second.stage.expired()) return NORMAL;
  return it->second.state;
}

void MPRStageDisplay::setDisplayState(rt::Stage& stage, const std::string& state) {
  if (displayState(stage) == state) return;
  std::weak_ptr<rt::EventDispatcher> weak = stage.shared_from_this();
  if (state == NORMAL) states().erase(&stage);
  else states()[&stage] = Entry{weak, state};
  // The state is stored before listeners hear of it. The weak pointer lets a stage die before the
  // posted step runs.
  rt::Runtime::current().post([weak] {
    if (auto s = weak.lock()) {
      rt::Event e(FULL_SCREEN_EVENT);
      s->dispatchEvent(e);
    }
  });
}

}  // namespace vela
