#pragma once
// The pointer kinds: a drag element follows the pointer and keeps the distance it was
// dragged; a puzzle piece is tested on its drop against a target point and angle and glides
// onto the target, or home, in steps of the action clock.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "rt/core/Geom.h"
#include "vela/common/action/Action.h"

namespace vela {

// Installs the drag and puzzle kinds with the action factory and the page's puzzle test.
void registerDragKinds();

class DragAction : public Action {
public:
  DragAction(IActionTarget* target, std::unique_ptr<ActionInfo> info);
  SyncTime sync(std::uint32_t t, std::uint32_t s) override;
  void dragStart(rt::MouseEvent& e) override;
  void dragMoveHandler(const SwipeResult& r) override;
  void dragEnd(rt::MouseEvent& e, const SwipeResult& r) override;

protected:
  void initValue() override;
  virtual void addAniData();
  // The pointer in the coordinates of the element's parent.
  rt::Point pointerPos() const;
  // The element's translation without path motions.
  rt::Point translation() const;
  rt::Point moveOffset() const;
  double rotation() const;
  void pushRecord(std::uint32_t kind, const rt::Point& value, std::uint32_t ctime);

  rt::Point m_sPt_mouse, m_sPt_target, m_dragPt, m_dragedPt;
  std::uint32_t m_time_start = 0, m_time_end = 0;
};

class PuzzleAction : public DragAction {
public:
  PuzzleAction(IActionTarget* target, std::unique_ptr<ActionInfo> info);
  bool isCorrect() const { return m_isCorrect; }
  void dragStart(rt::MouseEvent& e) override;
  void dragEnd(rt::MouseEvent& e, const SwipeResult& r) override;
  // Whether a rotation lies within permit degrees of the target angle, in any turn; a value
  // that is not finite never does.
  static bool angleWithin(double rotation, double targetAngle, double permit);

protected:
  void initValue() override;
  void addAniData() override;
  bool returnstart(const std::string& name, std::uint32_t t, std::uint32_t s) override;

private:
  void fire(const std::string& unic);
  bool m_isCorrect = false;
  std::optional<rt::Point> m_downPos;
  double m_downAngle = 0;
  std::int32_t m_move_cnt = -1;
  std::uint32_t m_move_cnt_max = 1;
  std::optional<rt::Point> m_dropPos;
  double m_dropAngle = 0;
  std::optional<rt::Point> m_tgtPos;
  double m_tgtAngle = 0;
  bool m_isReturn = false;
};

}  // namespace vela
