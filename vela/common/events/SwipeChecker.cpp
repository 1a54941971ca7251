/*
 * Records one press as samples in a ring and judges the gesture from them. mouseDown starts the
 * count, mouseMove adds samples, overwriting the oldest once the ring is full, and mouseUp zeroes
 * the count. The count doubles as the pressed flag, so results have to be read before mouseUp.
 */
#include "vela/common/events/SwipeChecker.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Runtime.h"

namespace vela {

SwipeChecker::SwipeChecker(std::uint32_t ringSize, std::uint32_t timeLimit, double gap)
    : m_limit(ringSize < 1 ? 1 : ringSize),
      m_duration_limit(timeLimit == 0 ? 300 : timeLimit),
      m_swipe_gap(gap <= 0 ? SWIPE_GAP_LARGE : gap),
      m_pts(m_limit) {}

std::uint32_t SwipeChecker::now() {
  rt::Runtime* r = rt::Runtime::currentOrNull();
  // Without a runtime the samples get time 0, so getResult finds no duration and reports no swipe.
  return r ? static_cast<std::uint32_t>(r->getTimer()) : 0;
}

rt::Point SwipeChecker::getDragDiff(double x, double y) const {
  if (!isMouseDown()) return {0, 0};
  return {x - m_downPt.x, y - m_downPt.y};
}

bool SwipeChecker::isClick(double x, double y) const {
  return isMouseDown() && std::abs(x - m_downPt.x) <= m_swipe_gap && std::abs(y - m_downPt.y) <= m_swipe_gap;
}

bool SwipeChecker::isDrag(double x, double y) const {
  return isMouseDown() && (std::abs(x - m_downPt.x) > m_swipe_gap || std::abs(y - m_downPt.y) > m_swipe_gap);
}

void SwipeChecker::copy(const SwipeChecker& other) {
  m_idx = other.m_idx;
  size_t n = std::min(m_pts.size(), other.m_pts.size());
  for (size_t i = 0; i < n; ++i) m_pts[i] = other.m_pts[i];
}

void SwipeChecker::mouseDown(double x, double y) {
  m_pts[0] = MouseSegment(x, y, now());
  m_downPt = {x, y};
  m_idx = 1;
}

// Expects a mouseDown first, since any sample raises the count and a raised count reads as
// pressed.
void SwipeChecker::mouseMove(double x, double y) {
  m_pts[m_idx % m_limit] = MouseSegment(x, y, now());
  ++m_idx;
}

void SwipeChecker::mouseUp() {
  m_idx = 0;
  m_downPt = {-1, -1};
}

SwipeResult SwipeChecker::getResult() const {
  const std::uint32_t c = m_idx, n = m_limit;
  if (c < 2) return SwipeResult(0, 0, 0, SwipeResult::SWIPE_NONE);
  // The ring holds only the last n samples. With n 5 and c 8 the walk runs from 3 to 7, over slots
  // 3, 4, 0, 1, 2, oldest first.
  const std::uint32_t first = c > n ? c - n : 0;
  const MouseSegment* prev = nullptr;
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  int right = 0, left = 0, down = 0, up = 0;
  for (std::uint32_t k = first; k < c; ++k) {
    const MouseSegment& s = m_pts[k % n];
    if (!prev) {
      minX = maxX = s.x;
      minY = maxY = s.y;
    } else {
      minX = std::min(minX, s.x); maxX = std::max(maxX, s.x);
      minY = std::min(minY, s.y); maxY = std::max(maxY, s.y);
      if (s.x > prev->x) ++right;
      else if (s.x < prev->x) ++left;
      if (s.y > prev->y) ++down;
      else if (s.y < prev->y) ++up;
    }
    prev = &s;
  }
  const std::int32_t t = static_cast<std::int32_t>(m_pts[(c - 1) % n].time - m_pts[first % n].time);
  double dx = 0, dy = 0;
  // An axis counts when one direction prevails with at most one step the other way, and its size
  // is the full spread: x values 0, 10, 30, 28, 50 give 50.
  if (right > left && left <= 1) dx = maxX - minX;
  else if (left > right && right <= 1) dx = -(maxX - minX);
  if (down > up && up <= 1) dy = maxY - minY;
  else if (up > down && down <= 1) dy = -(maxY - minY);
  if (t > 10 && t < static_cast<std::int32_t>(m_duration_limit) && (std::abs(dx) > m_swipe_gap || std::abs(dy) > m_swipe_gap)) {
    std::int32_t dir;
    // A direction is named only when one axis is more than four times the other: 80 by 10 is
    // SWIPE_RIGHT, 80 by 20 is SWIPE_ALL.
    if (std::abs(dx) > 4 * std::abs(dy)) dir = dx > 0 ? SwipeResult::SWIPE_RIGHT : SwipeResult::SWIPE_LEFT;
    else if (std::abs(dy) > 4 * std::abs(dx)) dir = dy > 0 ? SwipeResult::SWIPE_DOWN : SwipeResult::SWIPE_UP;
    else dir = SwipeResult::SWIPE_ALL;
    return SwipeResult(dx, dy, t, dir);
  }
  return SwipeResult(dx, dy, t, SwipeResult::SWIPE_NONE);
}

}  // namespace vela
