/*
 * Holds the outcome of one gesture, with the speeds worked out once at construction and no way to
 * set values singly later.
 */
#pragma once
// SwipeResult: a classified pointer gesture: extent, speed, duration and direction.
#include <cstdint>

namespace vela {

class SwipeResult {
public:
  static constexpr std::uint32_t SWIPE_NONE = 0;
  static constexpr std::uint32_t SWIPE_LEFT = 1;
  static constexpr std::uint32_t SWIPE_RIGHT = 2;
  static constexpr std::uint32_t SWIPE_UP = 3;
  static constexpr std::uint32_t SWIPE_DOWN = 4;
  static constexpr std::uint32_t SWIPE_ALL = 5;

  // Speed is extent per unit of duration, so 60 over 120 gives 0.5. With a duration of zero or
  // less nothing is divided: the extents are kept, but speeds and duration stay 0 and the
  // direction stays SWIPE_NONE, whatever dir says.
  SwipeResult(double dx, double dy, std::int32_t duration, std::int32_t dir) : m_dx(dx), m_dy(dy) {
    if (duration > 0) {
      m_vx = dx / duration;
      m_vy = dy / duration;
      m_duration = duration;
      m_swipeDir = dir;
    }
  }
  double dx() const { return m_dx; }
  double vx() const { return m_vx; }
  double dy() const { return m_dy; }
  double vy() const { return m_vy; }
  std::int32_t duration() const { return m_duration; }
  std::int32_t swipeDir() const { return m_swipeDir; }

private:
  double m_dx, m_vx = 0, m_dy, m_vy = 0;
  std::int32_t m_duration = 0;
  std::int32_t m_swipeDir = SWIPE_NONE;
};

}  // namespace vela
