#pragma once
// SwipeChecker: follows one pointer gesture in a ring of timed samples and tells whether it
// is a click or a drag (against a gap), how far it moved, and whether it is a swipe.
#include <cstdint>
#include <vector>

#include "vela/common/events/MouseSegment.h"
#include "vela/common/events/SwipeResult.h"

namespace vela {

class SwipeChecker {
public:
  static constexpr std::uint32_t SWIPE_GAP_VERYSMALL = 1;
  static constexpr std::uint32_t SWIPE_GAP_SMALL = 5;
  static constexpr std::uint32_t SWIPE_GAP_MIDIUM = 10;
  static constexpr std::uint32_t SWIPE_GAP_LARGE = 15;
  static constexpr std::uint32_t SWIPE_GAP_MAX = 20;

  // A ring size below 1 becomes 1; a time limit of 0 becomes 300 ms; a gap of 0 or less 15.
  SwipeChecker(std::uint32_t ringSize, std::uint32_t timeLimit, double gap);

  const std::vector<MouseSegment>& pts() const { return m_pts; }
  std::uint32_t idx() const { return m_idx; }
  const rt::Point& downPt() const { return m_downPt; }
  bool isMouseDown() const { return m_idx > 0; }
  rt::Point getDragDiff(double x, double y) const;
  bool isClick(double x, double y) const;
  bool isDrag(double x, double y) const;
  // Takes the other's count and as many samples as both rings hold.
  void copy(const SwipeChecker& other);
  void mouseDown(double x, double y);
  void mouseMove(double x, double y);
  SwipeResult getResult() const;
  void mouseUp();

private:
  static std::uint32_t now();
  std::uint32_t m_limit;
  std::uint32_t m_duration_limit;
  double m_swipe_gap;
  std::vector<MouseSegment> m_pts;
  std::uint32_t m_idx = 0;
  rt::Point m_downPt{-1, -1};
};

}  // namespace vela
