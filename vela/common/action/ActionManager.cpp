/*
 * Drives the registered page managers from one timer and turns accelerometer samples into gravity
 * and shakes. The static functions act on the single instance and do nothing when there is none.
 * Each change of state goes through setState(), which starts or stops the timer, and each tick
 * gives the page managers the time since m_origin. Setting m_originFlag makes the next tick take
 * the current time as the new origin, so that the count begins again at 0. The list holds plain
 * pointers, and its first entry is the one that start() and play() act on.
 */
#include "vela/common/action/ActionManager.h"

#include <cmath>
#include <stdexcept>

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/data/Json.h"
#include "rt/device/Device.h"
#include "rt/device/DeviceEvents.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/action/CommandActions.h"
#include "vela/common/action/DragActions.h"
#include "vela/common/action/FloatAction.h"
#include "vela/common/action/IActionPlayer.h"
#include "vela/common/action/MotionActions.h"
#include "vela/common/action/SwingAction.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/common/util/GeomUtil.h"

namespace vela {

namespace {
// Without a runtime the time reads 0, so elapsed times stay defined.
std::uint32_t clockNow() {
  rt::Runtime* r = rt::Runtime::currentOrNull();
  return r ? static_cast<std::uint32_t>(r->getTimer()) : 0;
}
}  // namespace

// The timer is only created here; setState() starts it. m_device stays null without a supported
// accelerometer, which makes gravity() answer 0.
ActionManager::ActionManager(rt::Stage*, bool editor)
    : m_editor(editor), m_timer(std::make_shared<rt::Timer>(TICK_MS, 0)) {
  m_conns += m_timer->addEventListener(rt::TimerEvent::TIMER, rt::ListenerKey{this, 1}, [this](rt::Event&) { tick(true); });
  rt::Runtime* r = rt::Runtime::currentOrNull();
  rt::Device* dev = r ? r->service<rt::Device>() : nullptr;
  if (dev && dev->accelerometerSupported()) {
    m_device = dev;
    m_conns += dev->addEventListener(rt::AccelerometerEvent::UPDATE, rt::ListenerKey{this, 2},
                          [this](rt::Event& e) { onSample(e); });
  }
}

ActionManager::~ActionManager() {
  m_timer->stop();
}

void ActionManager::initInstance(rt::Stage* stage, bool editor) {
  if (!stage) throw std::invalid_argument("");
  // The stage is replaced on every call, but the editor flag of a later call has no effect once
  // the instance exists.
  s_stage = stage;
  // Uses new because the constructor is private and std::make_unique could not reach it.
  if (!s_instance) s_instance.reset(new ActionManager(stage, editor));
}

void ActionManager::releaseInstance() {
  s_instance.reset();
  s_stage = nullptr;
}

void ActionManager::attachToEngine() {
  registerMotionKinds();
  registerCommandKinds();
  registerDragKinds();
  registerFloatKinds();
  registerSwingKinds();
}

std::vector<std::shared_ptr<Action>> ActionManager::getActions(IActionTarget* target, const std::string& text,
                                                               ActionPageManager* pageManager) {
  std::vector<std::shared_ptr<Action>> out;
  if (text.empty()) return out;
  // Content text: through the guarded parse, so that nesting is bounded.
  const std::optional<rt::Json> parsed = rt::parseJson(text);
  if (!parsed || !parsed->is_array()) {
    rt::trace("data-action: the text is not a JSON array (or nests too deep); the element has no actions: ",
              text.size() > 200 ? text.substr(0, 200) + "..." : text);
    return out;
  }
  const std::size_t cap = s_maxActionsPerElement;
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    // The cap counts built actions, not entries. With a cap of 2 and five entries whose first
    // cannot be built, the loop stops at the fourth and reports 2 dropped.
    if (out.size() >= cap) {
      rt::trace("data-action: an element has at most ", cap, " actions; ", parsed->end() - it,
                " more entries are dropped");
      break;
    }
    if (auto a = Action::getInstance(target, *it, pageManager)) out.push_back(std::move(a));
  }
  return out;
}

// The timer is switched before the event goes out, so listeners find it matching the new state.
// The event is sent even when the state did not change.
void ActionManager::setState(const std::string& s) {
  m_state = s;
  if (s == STATE_PLAYING) {
    if (!m_timer->running()) m_timer->start();
  } else {
    m_timer->stop();
  }
  ActionPlayerEvent e(ActionPlayerEvent::STATE_CHANGE, m_state);
  dispatchEvent(e);
}

// Makes pm the only page manager, or leaves the list empty when it is null. Setting the state to
// ready stops the timer before the old managers are paused.
void ActionManager::setupManager(ActionPageManager* pm) {
  ActionManager* m = instance();
  if (!m) return;
  m->setState(STATE_READY);
  while (!m->m_managers.empty()) {
    ActionPageManager* p = m->m_managers.back();
    // Taken off the list before pause(), so the loop ends even if that call changes the list.
    m->m_managers.pop_back();
    p->pause();
  }
  if (pm) m->m_managers.push_back(pm);
  m->m_originFlag = true;
}

// A manager already listed is ignored, since a second entry would get every tick twice. Added to
// an empty list it becomes the first one.
void ActionManager::addPageManager(ActionPageManager* pm) {
  ActionManager* m = instance();
  if (!m || !pm) return;
  for (auto* p : m->m_managers)
    if (p == pm) return;
  m->m_managers.push_back(pm);
}

void ActionManager::removePageManager(ActionPageManager* pm) {
  ActionManager* m = instance();
  if (!m || m->m_managers.empty()) return;
  // Starts at 1: the first manager is not removed here and leaves only through setupManager() or
  // clearManager().
  for (std::size_t i = 1; i < m->m_managers.size(); ++i)
    if (m->m_managers[i] == pm) {
      m->m_managers.erase(m->m_managers.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

// Empties the list from the back. With rewind each manager goes back to its beginning, otherwise
// it is just paused where it is.
void ActionManager::clearManager(bool rewind) {
  ActionManager* m = instance();
  if (!m) return;
  m->m_originFlag = true;
  m->setState(STATE_UNINITIALIZED);
  while (!m->m_managers.empty()) {
    ActionPageManager* p = m->m_managers.back();
    m->m_managers.pop_back();
    if (rewind) p->gotoBeginAndStop();
    else p->pause();
  }
}

void ActionManager::start() {
  ActionManager* m = instance();
  if (!m) return;
  if (!m->m_managers.empty()) m->m_managers.front()->start();
  m->m_originFlag = true;
  // Hands out an elapsed time of 0 at once, so the page managers need not wait for the first timer
  // tick.
  m->tick(false);
  m->setState(STATE_PLAYING);
}

// Leaves the origin alone, so the time spent paused still counts: with an origin at 1000, a pause
// at 3000 and play at 8000, the next tick hands out about 7000.
void ActionManager::play() {
  ActionManager* m = instance();
  if (!m) return;
  if (!m->m_managers.empty()) m->m_managers.front()->play();
  m->setState(STATE_PLAYING);
}

void ActionManager::pause() {
  ActionManager* m = instance();
  if (!m) return;
  // Walks by index because a pause() that changed the list would invalidate an iterator.
  for (std::size_t i = 0; i < m->m_managers.size(); ++i) m->m_managers[i]->pause();
  m->setState(STATE_PAUSED);
}

void ActionManager::stop() {
  ActionManager* m = instance();
  if (!m) return;
  for (std::size_t i = 0; i < m->m_managers.size(); ++i) m->m_managers[i]->stop();
  // The next tick starts counting from 0 again, which pause() does not cause.
  m->m_originFlag = true;
  m->setState(STATE_READY);
}

// Brings the page managers up to the current time without changing the state or invalidating the
// runtime.
void ActionManager::sync() {
  if (ActionManager* m = instance()) m->tick(false);
}

double ActionManager::gravity() {
  ActionManager* m = instance();
  if (!m || !m->m_device) return 0;
  return m->m_gravity;
}

void ActionManager::tick(bool fromTimer) {
  std::uint32_t now = clockNow();
  if (m_originFlag) {
    m_origin = now;
    m_originFlag = false;
  }
  // Unsigned subtraction stays right when the 32-bit clock wraps: an origin of 4294967290 and a
  // time of 10 give 16.
  std::uint32_t elapsed = now - m_origin;
  // A page manager may leave the list during a tick: walk a copy.
  std::vector<ActionPageManager*> managers = m_managers;
  // A manager removed during this loop still gets the tick through the copied pointer, so it must
  // stay alive until the loop ends.
  for (ActionPageManager* p : managers) p->timeHandler(elapsed);
  if (fromTimer)
    if (rt::Runtime* r = rt::Runtime::currentOrNull()) r->invalidate();
}

void ActionManager::onSample(rt::Event& e) {
  auto* s = dynamic_cast<rt::AccelerometerEvent*>(&e);
  if (!s) return;
  // Gravity follows every sample that has a direction; a flat or unreadable one keeps the last.
  const double g = GeomUtil::getGravity(s->accelerationX, s->accelerationY, s->accelerationZ);
  if (std::isfinite(g)) m_gravity = g;
  // Changes are measured against the previous sample, whether or not that one was a shake.
  const double dx = s->accelerationX - m_lastX, dy = s->accelerationY - m_lastY, dz = s->accelerationZ - m_lastZ;
  const std::int32_t now = static_cast<std::int32_t>(clockNow());
  // An x going from 0.1 to 1.5 changes by 1.4, above the limit of 1.2, and counts as a shake if
  // the last one was more than 500 ms ago. Sooner than that it passes on as an ordinary sample. As
  // m_lastTime begins at 0, no shake is seen in the clock's first 500 ms.
  if (now - m_lastTime > SHAKE_MS &&
      (std::fabs(dx) > SHAKE_LIMIT || std::fabs(dy) > SHAKE_LIMIT || std::fabs(dz) > SHAKE_LIMIT)) {
    // Stored before the handlers run, so a sample arriving meanwhile is compared with this one.
    m_lastX = s->accelerationX;
    m_lastY = s->accelerationY;
    m_lastZ = s->accelerationZ;
    m_lastTime = now;
    std::vector<ActionPageManager*> managers = m_managers;
    for (ActionPageManager* p : managers) p->mouseEventHandler(ActionEvent::TGR_SHAKE);
    // Listeners get the changes per axis, not the raw readings, and after a shake the sample
    // itself is not forwarded.
    ActionEvent shake(ActionEvent::TGR_SHAKE, {{"accX", dx}, {"accY", dy}, {"accZ", dz}});
    dispatchEvent(shake);
    return;
  }
  m_lastX = s->accelerationX;
  m_lastY = s->accelerationY;
  m_lastZ = s->accelerationZ;
  // The device is still dispatching the original event, so this object's listeners get a copy.
  auto copy = s->clone();
  dispatchEvent(*copy);
}

}  // namespace vela
