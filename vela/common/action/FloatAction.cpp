/*
 * Moves an element each tick by a damped velocity and an acceleration turned to the device's
 * gravity, and settles collisions between two such elements. start sets the clock base and may
 * begin listening to the sensor, whose handler turns the matrix that addAniData applies.
 * addAniData steps velocity and position, holds the element at the edges or brings it back in, and
 * pushes one absolute move record. During a drag the pointer handlers set position and velocity
 * instead. treatHit changes velocities only, so its effect shows when addAniData next runs.
 */
#include "vela/common/action/FloatAction.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "rt/device/DeviceEvents.h"
#include "rt/display/DisplayObject.h"
#include "rt/display/Stage.h"
#include "vela/common/action/ActionCommon.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/action/IActionTarget.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/common/action/utils/AniData.h"
#include "vela/common/events/SwipeResult.h"
#include "vela/common/util/GeomUtil.h"
#include "vela/engine/LoadState.h"

namespace vela {

using AC = ActionCommon;
using AI = ActionInfo;

namespace {
constexpr int kFloatSampleKey = 1;

// Writes each key back with its default filled in before the base class receives the info. Device
// gravity stays on only where there is an accelerometer; elsewhere the matrix stays the identity
// and the element falls down the page.
std::unique_ptr<ActionInfo> readFloatKeys(std::unique_ptr<ActionInfo> info) {
  if (!info) return info;
  info->setProperty(AI::FLOAT, info->getText(AI::FLOAT, FloatAction::FLOAT_GRAVITY));
  info->setProperty(AI::BGRAVITY, info->getBool(AI::BGRAVITY, true) && ActionManager::hasAccelerometer());
  info->setProperty(AI::LIMIT, info->getBool(AI::LIMIT, true));
  info->setProperty(AI::REPEATFLOAT, info->getBool(AI::REPEATFLOAT, true));
  info->setProperty(AI::PROTECTEDOVERWRAP, info->getBool(AI::PROTECTEDOVERWRAP, true));
  return info;
}

std::uint32_t alphaAt(const rt::BitmapData& bmp, int x, int y) { return bmp.getPixel32(x, y) >> 24; }

// Whether the snapshot, with its top-left at `at`, has a solid pixel inside the band.
bool solidIn(const rt::BitmapData& bmp, rt::Point at, const rt::Rectangle& band) {
  const rt::Rectangle placed{at.x, at.y, static_cast<double>(bmp.width()), static_cast<double>(bmp.height())};
  const rt::Rectangle r = placed.intersection(band);
  if (r.width <= 0 || r.height <= 0) return false;
  // Rounds outward so a partly covered pixel counts: with the snapshot at x = -2.5 and the band
  // ending at 0, columns 0 to 2 are tested.
  const int x0 = static_cast<int>(std::floor(r.x - at.x)), x1 = static_cast<int>(std::ceil(r.right() - at.x));
  const int y0 = static_cast<int>(std::floor(r.y - at.y)), y1 = static_cast<int>(std::ceil(r.bottom() - at.y));
  for (int y = std::max(0, y0); y < std::min(bmp.height(), y1); ++y)
    for (int x = std::max(0, x0); x < std::min(bmp.width(), x1); ++x)
      if (alphaAt(bmp, x, y) >= FloatAction::SOLID_ALPHA) return true;
  return false;
}

FloatAction* asFloat(Action& a) { return dynamic_cast<FloatAction*>(&a); }
}  // namespace

void registerFloatKinds() {
  Action::registerKindOf<FloatAction>(AC::ACT_FLOAT);
  ActionPageManager::isProtectedFloat = [](const Action& a) {
    return dynamic_cast<const FloatAction*>(&a) != nullptr && a.info()->protectOverwrap();
  };
  ActionPageManager::treatHit = &HitData::treatHit;
}

std::mt19937& FloatAction::randomEngine() {
  static std::mt19937 engine{std::random_device{}()};
  return engine;
}

double FloatAction::random(double a, double b) const {
  return std::uniform_real_distribution<double>(a, b)(randomEngine());
}

FloatAction::FloatAction(IActionTarget* target, std::unique_ptr<ActionInfo> info)
    : DragAction(target, readFloatKeys(std::move(info))) {
  FloatAction::initValue();
}

FloatAction::~FloatAction() { listen(false); }

rt::Rectangle FloatAction::bounds() const {
  rt::DisplayObject* obj = target() ? target()->actionEventTarget() : nullptr;
  if (!obj) return {};
  return obj->getBounds(obj->parent());
}

void FloatAction::initValue() {
  m_time_prev = -1;
  m_gravity = 0;
  m_gravity_matr = rt::Matrix{};
  m_sync_cnt = -1;
  setVelocity({0, 0});
  m_acc = m_acc_prev = {0, 0};
  const rt::Rectangle lb = target() ? target()->limitBound() : rt::Rectangle{};
  m_max_bnd = {0, 0, lb.width, lb.height};
  // Cotton falls slowly: at most 0.03 gained per tick with a fifth of the speed lost settles near
  // 0.03 / 0.2 = 0.15, against 0.3 / 0.05 = 6 for gravity. Its spring factor of 0.01 leaves almost
  // no bounce.
  if (info()->floatType() == FLOAT_COTTON) {
    m_acc.y = 0.1 * GRAVITY_FACTOR * random(0.8, 1);
    m_damp_f_x = 0.95;
    m_damp_f_y = 0.8;
    m_spring_factor = 0.01;
    m_sway = 0.2 * GRAVITY_FACTOR;
  } else {
    m_acc.y = GRAVITY_FACTOR * random(0.8, 1);
    m_damp_f_x = m_damp_f_y = 0.95;
    m_spring_factor = 0.95;
    m_sway = 0;
  }
  DragAction::initValue();
}

void FloatAction::listen(bool on) {
  ActionManager* m = ActionManager::instance();
  if (on == m_listening) return;
  m_listening = on;
  if (!m) return;
  if (on)
    m_conns += m->addEventListener(rt::AccelerometerEvent::UPDATE, rt::ListenerKey{this, kFloatSampleKey},
                        [this](rt::Event&) { sensorHandler(); });
  else
    m->removeEventListener(rt::AccelerometerEvent::UPDATE, rt::ListenerKey{this, kFloatSampleKey});
}

bool FloatAction::start(const std::string& name, std::uint32_t t, std::uint32_t s) {
  const bool idle = state() < LoadState::STARTED;
  if (!DragAction::start(name, t, s)) return false;
  if (idle && state() == LoadState::STARTED) {
    // Time before the start must not count as motion, so the first tick measures from here.
    m_time_prev = syncTime();
    if (info()->bGravity()) {
      listen(true);
      sensorHandler();
    }
  }
  return true;
}

void FloatAction::clearAction() {
  listen(false);
  DragAction::clearAction();
}

void FloatAction::sensorHandler() {
  const double g = ActionManager::gravity();
  // A change of more than 5 degrees since the previous reading rebuilds the matrix; m_gravity
  // itself takes every reading, and the repeat mode picks its edge by it.
  if (GeomUtil::radianGap(m_gravity, g) > 5 * std::numbers::pi / 180) {
    m_gravity_matr = rt::Matrix{};
    m_gravity_matr.rotate(g);
    m_sync_cnt = 0;  // the cotton sway turns on the next tick
  }
  m_gravity = g;
}

void FloatAction::addAniData() {
  const std::int64_t now = syncTime();
  const double dt = m_time_prev < 0 ? 0 : static_cast<double>(now - m_time_prev);
  // Also updated while dragging, so that the first free tick after the release covers one tick's
  // time and not the whole drag.
  m_time_prev = now;
  if (trigger().isDragging()) {
    if (pageManager()) pageManager()->transMouseEvent(target()->actionEventTarget(), ActionEvent::TGR_DRAG);
    pushRecord(AniData::MOVE_ABS, m_dragPt, m_time_start);
    return;
  }
  rt::Point o = moveOffset();
  const rt::Rectangle b = bounds();
  m_element_bnd = b;
  rt::Point a = m_acc;
  rt::Point v = velocity();
  if (m_sway > 0) {
    a.x = m_acc_prev.x;
    if (v.y != 0) {
      const double q = m_sway * random(0.4, 1);
      // The count comes out as 29 or 30 (28 only on a draw of exactly 28), so the push reverses
      // about every 30 ticks; from zero it starts as +q on 30 and -q otherwise. Between turns, a
      // sideways speed above 0.4 or below 0.01 sets the push against the motion.
      if (m_sync_cnt <= 0) {
        m_sync_cnt = static_cast<std::int32_t>(std::ceil(random(28, 30)));
        if (a.x < 0) a.x = q;
        else if (a.x > 0) a.x = -q;
        else a.x = m_sync_cnt == 30 ? q : -q;
      } else if (std::fabs(v.x) > 0.4 || std::fabs(v.x) < 0.01) {
        a.x = v.x > 0 ? -q : q;
      }
    }
    m_acc_prev = a;
  }
  --m_sync_cnt;
  // m_acc_prev keeps the unturned acceleration and only this local copy is turned, so rotations do
  // not add up from tick to tick.
  a = m_gravity_matr.deltaTransformPoint(a);
  v.x = m_damp_f_x * v.x + a.x;
  v.y = m_damp_f_y * v.y + a.y;
  rt::Point p{b.x + v.x * dt, b.y + v.y * dt};
  if (info()->limit()) {
    const Side side = chkLimit(p, b);
    // A reached edge sends the speed back inward, and a rebound no larger than this tick's
    // acceleration becomes 0 so the element can come to rest. With gravity at 0.3, reaching the
    // bottom at 6 gives -5.7, while reaching it at 0.3 gives -0.285 and stops.
    if (side.x != 0) {
      v.x = side.x > 0 ? m_spring_factor * std::fabs(v.x) : -m_spring_factor * std::fabs(v.x);
      if (std::fabs(v.x) <= std::fabs(a.x)) v.x = 0;
    }
    if (side.y != 0) {
      v.y = side.y > 0 ? m_spring_factor * std::fabs(v.y) : -m_spring_factor * std::fabs(v.y);
      if (std::fabs(v.y) <= std::fabs(a.y)) {
        v.y = 0;
        if (side.y < 0) m_acc_prev.x = 0;  // resting on the bottom: the sway stops
      }
    }
  } else if (info()->repeat_float()) {
    const double g = m_gravity, W = m_max_bnd.width, H = m_max_bnd.height;
    bool back = false;
    // The angle's quarter decides which edge the element leaves by: within 45 degrees of 0 it
    // falls out below and returns above at a random x. The tests use the bounds before this step,
    // so the element is already fully outside.
    if (g < std::numbers::pi / 4 || g > 7 * std::numbers::pi / 4) {
      if ((back = b.y > H)) p = {random(0, W), -2 * b.height};
    } else if (g < 3 * std::numbers::pi / 4) {
      if ((back = b.x + b.width < 0)) p = {W + b.width, random(0, H)};
    } else if (g < 5 * std::numbers::pi / 4) {
      if ((back = b.y + b.height < 0)) p = {random(0, W), H + b.height};
    } else {
      if ((back = b.x > W)) p = {-2 * b.width, random(0, H)};
    }
    if (back) v = {0, 0};
  }
  setVelocity(v);
  // Bounds and offset have different origins, so only the distance moved is carried over.
  o = o + (p - rt::Point{b.x, b.y});
  pushRecord(AniData::MOVE_ABS, o, static_cast<std::uint32_t>(now));
}

// Clamps p first, then uses the snapshot to let clear margins pass. For a wanted x of -7 and five
// clear columns on the left, p.x starts at 0 and walks to -5; at -6 the solid sixth column would
// cross, so it stops. The edge is still reported, and without a snapshot p stays at the clamp.
FloatAction::Side FloatAction::chkLimit(rt::Point& p, const rt::Rectangle& b) const {
  Side side;
  const double areaW = m_max_bnd.width, areaH = m_max_bnd.height;
  const double W = std::round(areaW - b.width), H = std::round(areaH - b.height);
  const rt::Point want{std::round(p.x), std::round(p.y)};
  enum Edge { LEFT, RIGHT, TOP, BOTTOM };
  Edge ex = LEFT, ey = TOP;
  if (p.x <= 0) { p.x = 0; side.x = 1; ex = LEFT; }
  else if (p.x >= W) { p.x = W; side.x = -1; ex = RIGHT; }
  if (p.y <= 0) { p.y = 0; side.y = 1; ey = TOP; }
  else if (p.y >= H) { p.y = H; side.y = -1; ey = BOTTOM; }
  if (side.x == 0 && side.y == 0) return side;
  rt::BitmapDataPtr snap = target() ? target()->aniBitmapData() : nullptr;
  if (!snap || snap->width() <= 0 || snap->height() <= 0) return side;
  const double w = snap->width(), h = snap->height(), sx0 = b.x, sy0 = b.y;
  // Moves the clamped coordinate on toward the wanted one while the snapshot, one pixel
  // further on, keeps every solid pixel out of the band beyond the edge.
  auto walk = [&](double& c, double target, int dir, auto placeAt, const rt::Rectangle& band) {
    while ((dir < 0 && c > target) || (dir > 0 && c < target)) {
      if (solidIn(*snap, placeAt(c + dir), band)) break;
      c += dir;
    }
  };
  if (side.x != 0) {
    auto at = [&](double c) { return rt::Point{c, sy0}; };
    if (ex == LEFT) walk(p.x, want.x, -1, at, rt::Rectangle{-w, sy0, w, h});
    else walk(p.x, want.x, 1, at, rt::Rectangle{areaW, sy0, w, h});
  }
  if (side.y != 0) {
    auto at = [&](double c) { return rt::Point{sx0, c}; };
    if (ey == TOP) walk(p.y, want.y, -1, at, rt::Rectangle{sx0, -h, w, h});
    else walk(p.y, want.y, 1, at, rt::Rectangle{sx0, areaH, w, h});
  }
  return side;
}

void FloatAction::dragStart(rt::MouseEvent& e) { DragAction::dragStart(e); }

void FloatAction::dragMoveHandler(const SwipeResult& r) {
  setVelocity({r.vx(), r.vy()});
  if (!info()->limit()) {
    DragAction::dragMoveHandler(r);
    return;
  }
  const rt::Point origin = target()->originPos();
  const rt::Point wanted = origin + m_sPt_target + (pointerPos() - m_sPt_mouse);
  const rt::Point c = target()->currentPos();
  const rt::Rectangle b = bounds();
  // The limit works on the visible top-left and the drag on the position, so the shift is applied
  // to the bounds and converted back. With position 150, bounds at 140, origin 100 and a wanted
  // position of 0, q is -10; clamped to 0 it makes m_dragPt -90, which puts the left edge at 0.
  rt::Point q = rt::Point{b.x, b.y} + wanted - c;
  chkLimit(q, b);
  m_dragPt = q - rt::Point{b.x, b.y} + c - origin;
  Action::dragMoveHandler(r);
}

void FloatAction::dragEnd(rt::MouseEvent& e, const SwipeResult& r) {
  DragAction::dragEnd(e, r);
  setVelocity({r.vx(), r.vy()});  // flung with the pointer's speed
}

// --- collisions

HitData& HitData::instance() {
  static HitData shared;
  return shared;
}

bool HitData::hitTest(Action& a1, Action& a2, HitData& scratch) {
  if (&a1 == &a2 || !a1.target() || !a2.target() || a1.target() == a2.target()) return false;
  rt::DisplayObject* o1 = a1.target()->actionEventTarget();
  rt::DisplayObject* o2 = a2.target()->actionEventTarget();
  if (!o1 || !o2 || !o1->stage() || !o2->stage() || o1->parent() != o2->parent()) return false;
  if (!o1->getBounds(o1->stage()).intersects(o2->getBounds(o2->stage()))) return false;
  const rt::Rectangle b1 = o1->getBounds(o1->parent()), b2 = o2->getBounds(o2->parent());
  rt::BitmapDataPtr s1 = a1.target()->aniBitmapData(), s2 = a2.target()->aniBitmapData();
  // With both snapshots, a hit needs one place where both are solid; if either is absent, the
  // overlap of the stage boxes is enough. scratch is written only on a hit.
  if (s1 && s2) {
    const rt::Rectangle r1{b1.x, b1.y, double(s1->width()), double(s1->height())};
    const rt::Rectangle r2{b2.x, b2.y, double(s2->width()), double(s2->height())};
    const rt::Rectangle r = r1.intersection(r2);
    if (r.width <= 0 || r.height <= 0) return false;
    bool touch = false;
    for (int y = static_cast<int>(std::floor(r.y)); !touch && y < static_cast<int>(std::ceil(r.bottom())); ++y)
      for (int x = static_cast<int>(std::floor(r.x)); x < static_cast<int>(std::ceil(r.right())); ++x)
        if (alphaAt(*s1, x - static_cast<int>(std::floor(r1.x)), y - static_cast<int>(std::floor(r1.y))) >=
                FloatAction::SOLID_ALPHA &&
            alphaAt(*s2, x - static_cast<int>(std::floor(r2.x)), y - static_cast<int>(std::floor(r2.y))) >=
                FloatAction::SOLID_ALPHA) {
          touch = true;
          break;
        }
    if (!touch) return false;
    scratch.bnd_1 = r1;
    scratch.bnd_2 = r2;
  } else {
    scratch.bnd_1 = s1 ? rt::Rectangle{b1.x, b1.y, double(s1->width()), double(s1->height())} : b1;
    scratch.bnd_2 = s2 ? rt::Rectangle{b2.x, b2.y, double(s2->width()), double(s2->height())} : b2;
  }
  return true;
}

void HitData::treatHit(Action& a1, Action& a2) {
  HitData& h = instance();
  if (!hitTest(a1, a2, h)) return;
  const double dx = (h.bnd_1.x + h.bnd_1.width / 2) - (h.bnd_2.x + h.bnd_2.width / 2);
  const double dy = (h.bnd_1.y + h.bnd_1.height / 2) - (h.bnd_2.y + h.bnd_2.height / 2);
  // Same centres leave no line between them: take the horizontal.
  const double th = (dx == 0 && dy == 0) ? 0 : std::atan(dy / dx);
  const double cs = std::cos(th), sn = std::sin(th);
  auto toLine = [&](rt::Point v) { return rt::Point{v.x * cs + v.y * sn, -v.x * sn + v.y * cs}; };
  auto back = [&](rt::Point v) { return rt::Point{v.x * cs - v.y * sn, v.x * sn + v.y * cs}; };
  rt::Point u = toLine(a1.velocity()), w = toLine(a2.velocity());
  u.x = w.x - u.x;
  w.x = u.x - w.x;
  u = back(u);
  w = back(w);
  // Raises a horizontal speed smaller than 0.1 to that size, so that floats that have nearly
  // stopped still part. Its sign is provisional: unless dx is 0, the tests below turn it by the
  // side on which the centre lies.
  auto minimum = [](double& x) {
    if (std::fabs(x) < 0.1) x = x >= 0 ? -0.1 : 0.1;
  };
  FloatAction* f1 = asFloat(a1);
  FloatAction* f2 = asFloat(a2);
  // A dragged float follows the pointer and keeps its velocity. Otherwise the signs are set so
  // that the two move apart: with a1's centre 40 to the right, a u.x of -2 becomes 2, and the
  // factor 0.7 leaves 1.4.
  if (f1 && !f1->isDragged()) {
    minimum(u.x);
    if (dx * u.x < 0) u.x = -u.x;
    if (dy * u.y < 0) u.y = -u.y;
    a1.setVelocity(u * 0.7);
  }
  if (f2 && !f2->isDragged()) {
    minimum(w.x);
    if (dx * w.x > 0) w.x = -w.x;
    if (dy * w.y > 0) w.y = -w.y;
    a2.setVelocity(w * 0.7);
  }
}

}  // namespace vela
