/*
 * Runs the pendulum as a small state machine whose records are all pushed from sync. A tick serves
 * the first that applies of drag, spin, coast, swing and rest, and a new spin, coast or swing
 * restarts m_sync_cnt. The sensor, shake and release handlers only set counts, speeds and angles,
 * which the next tick acts on. A spin hands over to a coast, and once that ends sensorHandler may
 * begin a swing. Angles are kept in radians and become degrees relative to the rest angle only in
 * push.
 */
#include "vela/common/action/SwingAction.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "rt/core/Runtime.h"
#include "rt/device/DeviceEvents.h"
#include "rt/display/DisplayObject.h"
#include "rt/display/Stage.h"
#include "vela/common/action/ActionCommon.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/action/IActionTarget.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/common/action/utils/AniData.h"
#include "vela/common/util/GeomUtil.h"
#include "vela/engine/LoadState.h"

namespace vela {

using AC = ActionCommon;
using AI = ActionInfo;

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr int kSwingSampleKey = 1, kShakeKey = 2;

std::unique_ptr<ActionInfo> readSwingKeys(IActionTarget* target, std::unique_ptr<ActionInfo> info) {
  if (!info) return info;
  // Gravity stays on only when a device sensor exists too. Without it the action does not listen
  // for events, and sync has to call sensorHandler itself.
  info->setProperty(AI::BGRAVITY, info->getBool(AI::BGRAVITY, true) && ActionManager::hasAccelerometer());
  Action::initCenterPt(target, *info);
  return info;
}

double degrees(double radian) { return radian * 180 / std::numbers::pi; }
std::int32_t roundTicks(double v) { return static_cast<std::int32_t>(std::lround(v)); }
// Swings of 1 to 4 periods: one more for every step of the square root of the gap.
std::int32_t swingPeriods(double gapDegrees) {
  // A gap of 16 degrees gives 1 period; 90 gives 9.49 / 4 = 2.37, rounded up to 3; 180 gives 4.
  return std::clamp(static_cast<std::int32_t>(std::ceil(std::sqrt(gapDegrees) / 4)), 1, 4);
}
}  // namespace

void registerSwingKinds() {
  Action::registerKindOf<SwingAction>(AC::ACT_SWING);
}

SwingAction::SwingAction(IActionTarget* target, std::unique_ptr<ActionInfo> info)
    : Action(target, readSwingKeys(target, std::move(info))) {
  setTargetRadianStart();
}

// The listeners capture this, so they must be gone before the object is.
SwingAction::~SwingAction() { listen(false); }

std::int32_t SwingAction::clockNow() {
  rt::Runtime* r = rt::Runtime::currentOrNull();
  return r ? r->getTimer() : 0;
}

// --- geometry

rt::Point SwingAction::pivot() const { return {double(info()->centerX()), double(info()->centerY())}; }

rt::Point SwingAction::boxCentre() const {
  const rt::Rectangle b = target() ? target()->actionBound() : rt::Rectangle{};
  return {std::round(b.width / 2), std::round(b.height / 2)};
}

// With the pivot on the centre, the direction between the two has no meaning, so targetRadian uses
// the rotation instead. The margin of 2 absorbs the rounding in boxCentre.
bool SwingAction::centred() const {
  const rt::Point p = pivot(), c = boxCentre();
  return std::fabs(p.x - c.x) < 2 && std::fabs(p.y - c.y) < 2;
}

// Goes through global coordinates. With no parent the global point is returned, and with no
// display object the input is.
rt::Point SwingAction::toParent(const rt::Point& local) const {
  rt::DisplayObject* obj = target() ? target()->actionEventTarget() : nullptr;
  if (!obj) return local;
  const rt::Point g = obj->localToGlobal(local);
  return obj->parent() ? obj->parent()->globalToLocal(g) : g;
}

double SwingAction::targetRadian() const {
  if (centred()) {
    // Brings the rotation into [0, 360): -90 becomes 270, and a value that is not finite becomes
    // 0.
    double deg = std::fmod(target() ? target()->currentRotate() : 0, 360.0);
    if (!std::isfinite(deg)) deg = 0;
    if (deg < 0) deg += 360;
    return deg * std::numbers::pi / 180;
  }
  // Both points are taken in the parent's coordinates, because in the element's own they would not
  // move as it turns.
  return GeomUtil::getRadianForDown(toParent(boxCentre()), toParent(pivot()));
}

double SwingAction::pointerRadian() const {
  rt::DisplayObject* obj = target() ? target()->actionEventTarget() : nullptr;
  rt::Stage* stage = obj ? obj->stage() : nullptr;
  // Off the stage the last drag angle is repeated, so the drag sees a step of 0.
  if (!stage) return m_drag_last;
  rt::Point p = stage->pointer();
  if (obj->parent()) p = obj->parent()->globalToLocal(p);
  return GeomUtil::getRadianForDown(p, toParent(pivot()));
}

void SwingAction::push(double radian) {
  // A rotation of 0 shows the element at its rest angle, so that angle is subtracted. With a rest
  // angle of 90 degrees, hanging straight down needs a rotation of -90.
  target()->aniPush(AniData::getInstance(AniData::ROTATE_ABS, degrees(radian - m_target_radian_start), pivot(),
                                         startTime(), syncTime(), m_playerTime));
}

// --- life cycle

void SwingAction::clearPhase(bool keepGravity) {
  // The spin count and speed are not touched here: dragStart zeroes the count itself, while
  // shakeHandler and release write new values after this call.
  m_sync_cnt = 0;
  m_swing_cnt = 0;
  m_shake_extra_dur = 0;
  if (!keepGravity) m_gravity = 0;
}

void SwingAction::setTargetRadianStart() {
  clearPhase(false);
  // Takes the present rotation out of the present direction: seen at 120 degrees while rotated by
  // 30, the rest angle is 90. A centred element rests at 0 because its angle is its rotation.
  m_target_radian_start =
      centred() ? 0 : targetRadian() - (target() ? target()->currentRotate() : 0) * std::numbers::pi / 180;
  if (!std::isfinite(m_target_radian_start)) m_target_radian_start = 0;
}

// The base timing is left alone: a swing that plays one time keeps that for as long as it exists.
void SwingAction::initValue() { setTargetRadianStart(); }

void SwingAction::listen(bool on) {
  // Makes repeated calls harmless: a second start adds no second pair of listeners. Removal must
  // use the same keys as the registration.
  if (on == m_listening) return;
  m_listening = on;
  ActionManager* m = ActionManager::instance();
  if (!m) return;
  if (on) {
    m_conns += m->addEventListener(rt::AccelerometerEvent::UPDATE, rt::ListenerKey{this, kSwingSampleKey},
                        [this](rt::Event&) { sensorHandler(); });
    m_conns += m->addEventListener(ActionEvent::TGR_SHAKE, rt::ListenerKey{this, kShakeKey},
                        [this](rt::Event& e) { shakeHandler(e); });
  } else {
    m->removeEventListener(rt::AccelerometerEvent::UPDATE, rt::ListenerKey{this, kSwingSampleKey});
    m->removeEventListener(ActionEvent::TGR_SHAKE, rt::ListenerKey{this, kShakeKey});
  }
}

bool SwingAction::start(const std::string& name, std::uint32_t t, std::uint32_t s) {
  // Read before the base call, which may change the state, so that only a start out of idle
  // subscribes.
  const bool idle = state() < LoadState::STARTED;
  if (!Action::start(name, t, s)) return false;
  if (idle && state() == LoadState::STARTED) {
    if (info()->bGravity()) listen(true);
    // Reads gravity at once, so a tilted element can begin to swing without waiting for a sensor
    // event.
    sensorHandler();
  }
  return true;
}

void SwingAction::clearAction() {
  listen(false);
  Action::clearAction();
}

// --- ticks

SyncTime SwingAction::sync(std::uint32_t t, std::uint32_t s) {
  SyncTime r = Action::sync(t, s);
  if (r.diff < 0 || !target()) return r;
  // The start of a run drops a swing or coast and resets gravity to 0, and pushes no record.
  if (r.diff == 0) {
    clearPhase(false);
    return r;
  }
  if (trigger().isDragging()) {
    // Adds the pointer's turn since the press to the angle held then: pressed at 0.5, now at 0.8,
    // with the element at 1.0, gives 1.3.
    push(m_drag_last - m_down_radian + m_target_radian_current);
    return r;
  }
  const std::int32_t k = m_sync_cnt;
  if (m_shake_r_cnt != 0 && m_shake_speed > 0) {
    // Ticks needed for the turns: 10 turns at 1.3 rad per tick take 62.83 / 1.3, about 48 ticks.
    // The sign of the count carries the direction.
    const std::int32_t n = roundTicks(std::abs(m_shake_r_cnt) * kTwoPi / m_shake_speed);
    const bool cw = m_shake_r_cnt > 0;
    if (k < n) {
      push(cw ? k * m_shake_speed : -k * m_shake_speed);
    } else {
      // The spin ends: coast over the top (opposite gravity) and a little past it.
      const double c = targetRadian();
      const double top = m_gravity > std::numbers::pi ? m_gravity - std::numbers::pi : m_gravity + std::numbers::pi;
      double x;
      // The coast keeps the spin's direction. With gravity 0 the top is at pi; from 3pi/2 a
      // clockwise coast covers 3pi/2 + 0.1, a counter-clockwise one -pi/2 - 0.1.
      if (cw) x = (top > c ? top - c : kTwoPi - (c - top)) + 0.1;
      else x = (top < c ? top - c : top - c - kTwoPi) - 0.1;
      m_target_radian_current = c;  // the coast is measured from where the spin ended
      m_shake_extra_radian = x;
      m_shake_extra_dur = 1;
      m_shake_r_cnt = 0;
      // This tick pushes no record, and the increment at the end makes the coast begin at k = 1.
      m_sync_cnt = 0;
    }
  } else if (m_shake_extra_dur != 0 && m_shake_speed > 0) {
    const double x = m_shake_extra_radian;
    const std::int32_t n = roundTicks(std::fabs(x) / m_shake_speed);
    const double c = m_target_radian_current;
    if (k < n) {
      // A quarter sine wave: fast at first, slowing to a stop at c + x. If n rounds to 0 the other
      // branch runs, so there is no division by zero.
      push(c + x * std::sin(k * std::numbers::pi / (2.0 * n)));
    } else {
      push(c + x);
      // Cleared before sensorHandler, which starts no swing while a coast is set. With gravity on,
      // the next sensor event takes that role.
      m_shake_extra_dur = 0;
      if (!info()->bGravity()) sensorHandler();
    }
  } else if (m_swing_cnt != 0) {
    // Ten ticks per radian of phase: one period is about 63 ticks, three are 188.
    const std::int32_t n = roundTicks(10 * m_swing_cnt * kTwoPi);
    const double G = m_swing_gravity;
    if (k < n) {
      m_target_radian_current = targetRadian();
      m_swing_ratio = 0.5 - std::cos(k / 10.0) / 2;
      // Falls from 1 to 0 and draws both ends of the swing toward G, which is the damping. Ends 1
      // rad either side of G are 0.5 rad away at half time, while the ratio keeps moving between
      // them.
      const double f = static_cast<double>(n - k) / n;
      const double s0 = (m_swing_radian_s - G) * f + G, e0 = (m_swing_radian_e - G) * f + G;
      push(s0 + (e0 - s0) * m_swing_ratio);
    } else {
      // The swing has converged on its centre: it ends there.
      m_swing_cnt = 0;
      m_swing_ratio = 0;
      push(G);
    }
  } else {
    const double c = targetRadian();
    m_target_radian_current = c;
    // Without sensor events this is what notices that the element does not hang down.
    if (!info()->bGravity() && c != 0) sensorHandler();
    push(c);
  }
  ++m_sync_cnt;
  return r;
}

// --- gravity and shakes

void SwingAction::sensorHandler() {
  if (trigger().isDragging()) return;
  // Updated even during a spin or coast, so that a spin which ends later aims at the current top.
  m_gravity = ActionManager::gravity();
  if (m_shake_r_cnt != 0 || m_shake_extra_dur != 0) return;
  const double g = m_gravity;
  const double c = targetRadian();
  const double gapDeg = degrees(GeomUtil::radianGap(g, c));
  bool begin = false;
  if (m_swing_cnt == 0) {
    begin = gapDeg > 5;
  } else {
    // The swing's centre can lie one turn outside [0, 2pi), so it is brought back before the
    // comparison.
    double G = m_swing_gravity;
    if (G < 0) G += kTwoPi;
    else if (G >= kTwoPi) G -= kTwoPi;
    // A running swing is replaced only if gravity has moved over 5 degrees from its centre, more
    // than 10 ticks have passed, and the element is near an end, where it is almost still and the
    // change does not jerk.
    begin = degrees(GeomUtil::radianGap(g, G)) > 5 && m_sync_cnt > 10 &&
            (m_swing_ratio < 0.05 || m_swing_ratio > 0.95);
  }
  if (!begin) return;
  m_swing_cnt = swingPeriods(gapDeg);
  m_sync_cnt = 0;
  const double s = c;
  m_swing_radian_s = s;
  // Mirrors the start about gravity the short way round. From 350 degrees with gravity at 10, the
  // end is 2 * 370 - 350 = 390 and the centre 370, so it swings through 40 degrees, not 340.
  if (g - s > std::numbers::pi) m_swing_radian_e = 2 * (g - kTwoPi) - s;
  else if (s - g > std::numbers::pi) m_swing_radian_e = 2 * (g + kTwoPi) - s;
  else m_swing_radian_e = 2 * g - s;
  m_swing_gravity = (m_swing_radian_s + m_swing_radian_e) / 2;
  m_swing_ratio = 0;
}

void SwingAction::shakeHandler(rt::Event& e) {
  if (trigger().isDragging()) return;
  auto* ev = dynamic_cast<ActionEvent*>(&e);
  if (!ev) return;
  const auto& d = ev->data();
  auto num = [&](const char* k) {
    // A missing or non-numeric field counts as 0.
    return d.is_object() && d.contains(k) && d[k].is_number() ? d[k].get<double>() : 0.0;
  };
  const double ax = num("accX"), ay = num("accY");
  // Gravity is kept because the coast after the spin needs it to find the top.
  clearPhase(true);
  m_target_radian_current = targetRadian();
  double turns = std::ceil(SHAKE_FACTOR * (ax * ax + ay * ay));
  if (std::isnan(turns)) turns = 0;  // an unreadable jolt starts nothing
  // Capped before the cast, since converting a double too large for the integer type is undefined.
  if (turns > MAX_SHAKE_TURNS) turns = MAX_SHAKE_TURNS;
  const std::int32_t n = static_cast<std::int32_t>(turns);
  // Accelerations 1 and 2 give 0.6 * 5 = 3 turns at 0.5 rad per tick; from 8 turns on, MAX_SPEED
  // applies. A positive ax spins counter-clockwise, and 0 turns leaves no spin set.
  m_shake_speed = std::min(n / 6.0, MAX_SPEED);
  m_shake_r_cnt = ax > 0 ? -n : n;
}

// --- drag

void SwingAction::dragStart(rt::MouseEvent& e) {
  clearPhase(true);
  m_shake_r_cnt = 0;
  m_down_radian = pointerRadian();
  m_target_radian_current = targetRadian();
  m_initTime_me = clockNow();
  m_drag_idx = 0;
  m_drag_last = m_down_radian;
  Action::dragStart(e);
}

void SwingAction::dragMoveHandler(const SwipeResult&) {
  const double a = pointerRadian();
  // Takes the short way across the wrap: from 350 to 10 degrees the raw step is -340, corrected to
  // 20.
  double step = std::fmod(a - m_drag_last, kTwoPi);
  if (step > std::numbers::pi) step -= kTwoPi;
  else if (step < -std::numbers::pi) step += kTwoPi;
  // A ring of the last three moves, with the step in x and the time since the press in y.
  m_drag_radians[m_drag_idx % 3] = {step, double(clockNow() - m_initTime_me)};
  m_drag_last = a;
  ++m_drag_idx;
  // Out of the element's reach: the drag ends here.
  rt::DisplayObject* obj = target()->actionEventTarget();
  rt::Stage* stage = obj ? obj->stage() : nullptr;
  if (!stage) return;
  const rt::Point local = obj->globalToLocal(stage->pointer());
  const rt::Rectangle b = target()->actionBound();
  // Compares squares: the reach is the box diagonal, measured from the element's own origin.
  if (local.x * local.x + local.y * local.y > b.width * b.width + b.height * b.height) {
    // The drag is stopped before release, because sensorHandler does nothing while one is active.
    trigger().stopDrag();
    release();
    if (pageManager()) pageManager()->transMouseEvent(obj, ActionEvent::TGR_DRAG_END);
  }
}

void SwingAction::dragEnd(rt::MouseEvent& e, const SwipeResult& r) {
  release();
  Action::dragEnd(e, r);
}

void SwingAction::release() {
  double delta = 0, time = 0;
  // With fewer than two moves delta and time stay 0, so no flick is seen.
  if (m_drag_idx == 2) {
    const rt::Point s0 = m_drag_radians[0], s1 = m_drag_radians[1];
    const rt::Point pick = (s1.y - s0.y) > s0.y ? s1 : s0;
    delta = pick.x;
    time = pick.y;
  } else if (m_drag_idx >= 3) {
    // The ring is indexed by the running count: after 5 moves the oldest is entry 2 and the newest
    // entry 1.
    const rt::Point oldest = m_drag_radians[(m_drag_idx - 3) % 3];
    const rt::Point newest = m_drag_radians[(m_drag_idx - 1) % 3];
    time = newest.y - oldest.y;
    double pos = 0, other = 0;
    int nPos = 0, nOther = 0;
    for (std::uint32_t i = m_drag_idx - 3; i < m_drag_idx; ++i) {
      const double st = m_drag_radians[i % 3].x;
      if (st > 0) { pos += st; ++nPos; }
      else { other += st; ++nOther; }
    }
    // Two of the three steps must agree in direction, and only the agreeing ones are summed. A
    // step of 0 counts with the negative ones.
    if (nPos > nOther && nOther <= 1) delta = pos;
    else if (nOther > nPos && nPos <= 1) delta = other;
  }
  // A turn of 0.2 rad over 100 clock units gives 2, enough for a flick. No elapsed time gives 0.
  const long rate = time > 0 ? std::lround(1000 * std::fabs(delta) / time) : 0;
  if (rate >= 1) {
    clearPhase(true);
    m_target_radian_current = targetRadian();
    // Any flick spins ten turns at full speed; its rate only decides whether it happens, and delta
    // gives the direction.
    m_shake_r_cnt = delta < 0 ? -10 : 10;
    m_shake_speed = MAX_SPEED;
  } else if (!info()->bGravity()) {
    sensorHandler();
  }
}

}  // namespace vela
