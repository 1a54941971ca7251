#pragma once
// Floating elements: FloatAction lets an element fall ("gravity") or drift and sway
// ("cotton") under the device's gravity, damped, bouncing inside its container or coming back
// in from the other side, and, when draggable, picked up and flung. HitData keeps the
// protected floats of a page apart: touching elements swap their velocities along the line
// between their centres.
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "rt/core/Geom.h"
#include "rt/display/BitmapData.h"
#include "vela/common/action/DragActions.h"

namespace rt {
class Event;
}

namespace vela {

// Installs the float kind with the action factory and the page's collision handling.
void registerFloatKinds();

class FloatAction : public DragAction {
public:
  static constexpr const char* FLOAT_GRAVITY = "gravity";
  static constexpr const char* FLOAT_COTTON = "cotton";
  static constexpr double GRAVITY_FACTOR = 0.3;
  // A pixel of the snapshot at or above this alpha may not cross the area's edge.
  static constexpr std::uint32_t SOLID_ALPHA = 64;

  FloatAction(IActionTarget* target, std::unique_ptr<ActionInfo> info);
  ~FloatAction() override;
  void clearAction() override;
  void dragStart(rt::MouseEvent& e) override;
  void dragMoveHandler(const SwipeResult& r) override;
  void dragEnd(rt::MouseEvent& e, const SwipeResult& r) override;

  // The element's visible bounds in its parent (empty without a display object).
  rt::Rectangle bounds() const;
  bool isDragged() { return trigger().isDragging(); }
  // The random draws of every float (tests seed it for repeatable runs).
  static std::mt19937& randomEngine();

protected:
  void initValue() override;
  bool start(const std::string& name, std::uint32_t t, std::uint32_t s) override;
  void addAniData() override;

private:
  struct Side { int x = 0, y = 0; };
  // Keeps a top-left inside the area (transparent margins of the snapshot may cross it) and
  // tells which edges were reached: x 1 left, -1 right; y 1 top, -1 bottom.
  Side chkLimit(rt::Point& p, const rt::Rectangle& b) const;
  void sensorHandler();
  void listen(bool on);
  double random(double a, double b) const;

  double m_gravity = 0;
  rt::Matrix m_gravity_matr;
  std::int32_t m_sync_cnt = -1;
  std::int64_t m_time_prev = -1;
  rt::Rectangle m_max_bnd;
  rt::Rectangle m_element_bnd;
  rt::Point m_acc, m_acc_prev;
  double m_spring_factor = 0.95;
  double m_damp_f_x = 0.95, m_damp_f_y = 0.95;
  double m_sway = 0;  // cotton: the sway's scale (0 for "gravity")
  bool m_listening = false;
};

// The collision test and velocity exchange of two floats. The shared instance is a scratch
// area that hitTest fills and treatHit reads.
class HitData {
public:
  rt::Rectangle bnd_1, bnd_2;
  static HitData& instance();
  static bool hitTest(Action& a1, Action& a2, HitData& scratch);
  static void treatHit(Action& a1, Action& a2);
};

}  // namespace vela
