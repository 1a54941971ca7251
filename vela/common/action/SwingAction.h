#pragma once
// SwingAction: turns an element about a pivot like a pendulum hanging toward gravity. A tilt
// of the device swings it over to the new down direction in a damped swing; a shake spins it
// whole turns, after which it coasts over the top and swings down; a draggable swing turns
// with the pointer and a flick spins it. All motion is counted in ticks of the action clock.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "rt/core/Geom.h"
#include "vela/common/action/Action.h"

namespace rt {
class Event;
}

namespace vela {

// Installs the swing kind with the action factory.
void registerSwingKinds();

class SwingAction : public Action {
public:
  static constexpr double SHAKE_FACTOR = 0.6;
  static constexpr double MAX_SPEED = 1.3;  // rad per tick
  // A shake never spins more turns than this (device values can be arbitrarily large).
  static constexpr std::int32_t MAX_SHAKE_TURNS = 100;

  SwingAction(IActionTarget* target, std::unique_ptr<ActionInfo> info);
  ~SwingAction() override;
  SyncTime sync(std::uint32_t t, std::uint32_t s) override;
  void clearAction() override;
  void dragStart(rt::MouseEvent& e) override;
  void dragMoveHandler(const SwipeResult& r) override;
  void dragEnd(rt::MouseEvent& e, const SwipeResult& r) override;
  void pivotChanged() override { setTargetRadianStart(); }

  // Clears the phase counters and recomputes the rest angle.
  void setTargetRadianStart();
  // The element's angle: its rotation when turning about its centre, else the direction from
  // the pivot to the box centre, in [0, 2pi) clockwise from straight down.
  double targetRadian() const;
  double restRadian() const { return m_target_radian_start; }
  std::int32_t swingCount() const { return m_swing_cnt; }
  std::int32_t spinTurns() const { return m_shake_r_cnt; }
  double spinSpeed() const { return m_shake_speed; }
  bool coasting() const { return m_shake_extra_dur != 0; }

protected:
  void initValue() override;
  bool start(const std::string& name, std::uint32_t t, std::uint32_t s) override;

private:
  void clearPhase(bool keepGravity);
  void push(double radian);
  void sensorHandler();
  void shakeHandler(rt::Event& e);
  void listen(bool on);
  void release();
  bool centred() const;
  rt::Point pivot() const;
  rt::Point boxCentre() const;
  // A point of the element's own coordinates in its parent's.
  rt::Point toParent(const rt::Point& local) const;
  // The pointer's direction from the pivot, in the parent's coordinates.
  double pointerRadian() const;
  static std::int32_t clockNow();

  std::int32_t m_sync_cnt = 0;
  std::int32_t m_shake_r_cnt = 0;
  double m_shake_speed = 0;
  double m_target_radian_start = 0;
  double m_target_radian_current = 0;
  double m_gravity = 0;
  std::int32_t m_shake_extra_dur = 0;
  double m_shake_extra_radian = 0;
  double m_swing_ratio = 0;
  std::int32_t m_swing_cnt = 0;
  double m_swing_radian_s = 0, m_swing_radian_e = 0, m_swing_gravity = 0;
  std::int32_t m_initTime_me = 0;
  double m_down_radian = 0;
  std::array<rt::Point, 3> m_drag_radians{};
  std::uint32_t m_drag_idx = 0;
  double m_drag_last = 0;
  bool m_listening = false;
};

}  // namespace vela
