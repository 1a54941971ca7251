#pragma once
// VLFlipper: the page turn's horizontal slide. One slot slides over the other in 10 ticks of
// 24 ms, easing out along a quarter sine; the running flag stays set until the view box ends
// the whole turn with flipEnd.
#include <functional>
#include <memory>
#include "rt/core/Connection.h"

namespace rt {
class Runtime;
class Timer;
class Event;
}

namespace vela {

class VLBody;

class VLFlipper {
public:
  static constexpr double TICK_MS = 24;
  static constexpr int TICKS = 10;
  using EndHandler = std::function<void(bool forward, VLBody* left, VLBody* right)>;

  static VLFlipper& instance();
  bool isFlip() const { return m_isFlip; }
  // Starts a slide of the pair; false while a slide runs, for a missing slot or twice the
  // same slot. onEnd runs after the last tick with the direction and the pair.
  bool flip(bool forward, VLBody* left, VLBody* right, std::function<void(bool, VLBody*, VLBody*)> onEnd);
  void flipEnd() { m_isFlip = false; }
  // Stops a running slide without calling its end (the book was unloaded).
  void cancel();
  bool sliding() const;
  // The x of the moving slot after tick k (1..10) of a slide over width w.
  static double slideX(int k, double w, bool forward);

  VLFlipper(const VLFlipper&) = delete;
  VLFlipper& operator=(const VLFlipper&) = delete;

private:
  VLFlipper() = default;
  ~VLFlipper();
  void onTick(rt::Event&);
  void restoreCaching();

  bool m_isFlip = false;
  std::shared_ptr<rt::Timer> m_timer;
  rt::Runtime* m_timerRuntime = nullptr;
  bool m_forward = true;
  double m_w = 0;
  VLBody* m_left = nullptr;
  VLBody* m_right = nullptr;
  bool m_leftCache = false, m_rightCache = false;
  EndHandler m_onEnd;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
