/*
 * Moves a target with the pointer and, for puzzle pieces, judges the drop and glides the piece to
 * its goal or back. The drag handlers work out points and times; sync then calls addAniData, which
 * pushes them to the target as records, tick after tick. PuzzleAction replaces addAniData with a
 * countdown in m_move_cnt: 0 or more means a glide is running and a new grab is refused, -1 means
 * none is. Positions pushed as MOVE_ABS are offsets from the target's originPos, while m_downPos
 * still includes it.
 */
#include "vela/common/action/DragActions.h"

#include <cmath>

#include "rt/display/DisplayObject.h"
#include "rt/display/Stage.h"
#include "vela/common/action/ActionCommon.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/action/IActionTarget.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/common/action/utils/AniData.h"
#include "vela/engine/LoadState.h"

namespace vela {

using AC = ActionCommon;
using AI = ActionInfo;

void registerDragKinds() {
  Action::registerKindOf<DragAction>(AC::ACT_DRAG);
  Action::registerKindOf<PuzzleAction>(AC::ACT_PUZZLE);
  ActionPageManager::isPuzzleAction = [](const Action& a) { return dynamic_cast<const PuzzleAction*>(&a) != nullptr; };
  ActionPageManager::isPuzzleCorrect = [](const Action& a) {
    auto* p = dynamic_cast<const PuzzleAction*>(&a);
    return p && p->isCorrect();
  };
}

// --- drag

DragAction::DragAction(IActionTarget* target, std::unique_ptr<ActionInfo> info) : Action(target, std::move(info)) {}

void DragAction::initValue() {
  m_sPt_mouse = m_sPt_target = m_dragPt = m_dragedPt = {};
  m_time_start = m_time_end = 0;
  Action::initValue();
}

// The result is in the parent's coordinates, so pointer movement can be added to the target's
// position; off the stage it is a default point.
rt::Point DragAction::pointerPos() const {
  rt::DisplayObject* obj = target() ? target()->actionEventTarget() : nullptr;
  rt::Stage* stage = obj ? obj->stage() : nullptr;
  if (!stage || !obj->parent()) return {};
  return obj->parent()->globalToLocal(stage->pointer());
}

// With currentPos 120, a route part of 20 and originPos 30, translation gives 100 and moveOffset
// 70.
rt::Point DragAction::translation() const { return target()->currentPos() - target()->moveRoute(); }
rt::Point DragAction::moveOffset() const { return translation() - target()->originPos(); }
double DragAction::rotation() const { return target()->currentRotate() - target()->currentRotateRoute(); }

void DragAction::pushRecord(std::uint32_t kind, const rt::Point& value, std::uint32_t ctime) {
  target()->aniPush(AniData::getInstance(kind, value, std::nullopt, startTime(), ctime, m_playerTime));
}

SyncTime DragAction::sync(std::uint32_t t, std::uint32_t s) {
  SyncTime r = Action::sync(t, s);
  if (r.diff < 0 || !target()) return r;
  addAniData();
  return r;
}

void DragAction::addAniData() {
  if (trigger().isDragging()) {
    if (pageManager()) pageManager()->transMouseEvent(target()->actionEventTarget(), ActionEvent::TGR_DRAG);
    pushRecord(AniData::MOVE_ABS, m_dragPt, m_time_start);
  } else {
    pushRecord(AniData::MOVE, m_dragedPt, m_time_end);
  }
}

void DragAction::dragStart(rt::MouseEvent& e) {
  m_sPt_mouse = pointerPos();
  m_sPt_target = m_dragPt = moveOffset();
  m_time_start = syncTime();
  Action::dragStart(e);
}

void DragAction::dragMoveHandler(const SwipeResult& r) {
  // Measured from the start of the drag, not step by step: offset 40 with the pointer going from
  // 100 to 115 gives 55.
  m_dragPt = m_sPt_target + (pointerPos() - m_sPt_mouse);
  Action::dragMoveHandler(r);
}

void DragAction::dragEnd(rt::MouseEvent& e, const SwipeResult& r) {
  const rt::Point moved = pointerPos() - m_sPt_mouse;
  m_dragPt = m_sPt_target + moved;
  // Sums the drags since initValue: 30 and then -10 leave 20, which DragAction pushes as a
  // relative MOVE while no drag is on.
  m_dragedPt = m_dragedPt + moved;
  m_time_end = syncTime();
  Action::dragEnd(e, r);
}

// --- puzzle

namespace {
std::unique_ptr<ActionInfo> readPuzzleKeys(IActionTarget* target, std::unique_ptr<ActionInfo> info) {
  if (!info) return info;
  // A piece without target keys counts as right where it stands now; fractions are cut, so -3.7
  // becomes -3.
  const rt::Matrix m = target ? target->aniMatrix() : rt::Matrix{};
  const double rot = target ? target->currentRotate() : 0;
  info->setProperty(AI::TARGETX, info->getInt(AI::TARGETX, static_cast<std::int32_t>(std::trunc(m.tx))));
  info->setProperty(AI::TARGETY, info->getInt(AI::TARGETY, static_cast<std::int32_t>(std::trunc(m.ty))));
  info->setProperty(AI::TARGETANGLE, info->getInt(AI::TARGETANGLE, static_cast<std::int32_t>(std::trunc(rot))));
  info->setProperty(AI::PERMITGAP, info->getUInt(AI::PERMITGAP, 50));
  info->setProperty(AI::PERMITANGLE, info->getUInt(AI::PERMITANGLE, 10));
  info->setProperty(AI::CORRECT, info->getText(AI::CORRECT));
  info->setProperty(AI::WRONG, info->getText(AI::WRONG));
  info->setProperty(AI::RETURNWRONG, info->getBool(AI::RETURNWRONG, true));
  return info;
}
}  // namespace

PuzzleAction::PuzzleAction(IActionTarget* target, std::unique_ptr<ActionInfo> info)
    : DragAction(target, readPuzzleKeys(target, std::move(info))) {}

bool PuzzleAction::angleWithin(double r, double targetAngle, double permit) {
  if (!std::isfinite(r) || !std::isfinite(targetAngle) || !std::isfinite(permit)) return false;
  const double lo = targetAngle - permit, span = 2 * permit;
  if (span >= 360) return true;
  // Works across the full turn: target 0 and permit 10 give lo -10 and span 20, so 355 has offset
  // 5 and passes, while -15 wraps to 355 and fails.
  double off = std::fmod(r - lo, 360.0);
  if (off < 0) off += 360;
  return off <= span;
}

void PuzzleAction::initValue() {
  DragAction::initValue();
  m_move_cnt = -1;
  m_isCorrect = false;
  m_tgtPos.reset();
  m_dropPos.reset();
  m_isReturn = false;
}

void PuzzleAction::fire(const std::string& unic) {
  if (unic.empty() || !pageManager()) return;
  if (Action* a = pageManager()->getActionByUnic(unic)) a->startByUnic(unic, ActionEvent::TGR_EVENT);
}

void PuzzleAction::dragStart(rt::MouseEvent& e) {
  if (m_move_cnt >= 0) {
    trigger().stopDrag();
    return;
  }
  // A piece lifted from its correct place keeps the older down position, so a wrong drop sends it
  // back to where it was before it was placed.
  if (!m_isCorrect) {
    m_downPos = translation();
    m_downAngle = rotation();
  }
  m_isCorrect = false;
  m_isReturn = false;
  DragAction::dragStart(e);
}

void PuzzleAction::dragEnd(rt::MouseEvent& e, const SwipeResult& r) {
  DragAction::dragEnd(e, r);
  const double rot = rotation();
  const rt::Point p = translation();
  const rt::Point origin = target()->originPos();
  m_dropPos = p - origin;
  m_dropAngle = rot;
  const double gap = info()->permitGap();
  if (angleWithin(rot, info()->targetAngle(), info()->permitAngle())) {
    const rt::Matrix n = target()->aniMatrixNonRouteMove();
    // The goal as a translation: targetX 300 with n.tx 80 gives 220, and a gap of 50 accepts 170
    // to 270, edges included.
    const rt::Point t{info()->targetX() - n.tx, info()->targetY() - n.ty};
    if (t.x - gap <= p.x && p.x <= t.x + gap && t.y - gap <= p.y && p.y <= t.y + gap) {
      m_isCorrect = true;
      m_tgtPos = t - origin;
      m_tgtAngle = info()->targetAngle();
      m_move_cnt = 9;
    }
  }
  if (!m_isCorrect) {
    if (info()->returnwrong() && m_downPos) {
      m_tgtPos = *m_downPos - origin;
      m_tgtAngle = m_downAngle;
      m_move_cnt = static_cast<std::int32_t>(info()->returnduration());
    } else {
      // No glide will run to fire the event later, so it goes out now.
      m_move_cnt = -1;
      fire(info()->wrong());
    }
  }
  // One more than the count, so the first step already leaves the drop point; at -1 this is 0, but
  // then no glide divides by it.
  m_move_cnt_max = static_cast<std::uint32_t>(m_move_cnt + 1);
}

void PuzzleAction::addAniData() {
  const std::uint32_t now = syncTime();
  if (m_move_cnt >= 0 && m_tgtPos && m_dropPos) {
    // A correct drop counts from 9 over 10, so the piece covers a tenth of the way per tick: f
    // runs 0.9, 0.8 and so on down to 0, which is the goal.
    const double f = static_cast<double>(m_move_cnt) / m_move_cnt_max;
    m_dragPt = *m_tgtPos + (*m_dropPos - *m_tgtPos) * f;
    pushRecord(AniData::MOVE_ABS, m_dragPt, now);
    --m_move_cnt;
    // The test follows the decrement, so it passes at most once per glide, for a correct drop on
    // the sixth of ten ticks. A return from returnstart stays silent.
    if (m_move_cnt == 3 && !m_isReturn) fire(m_isCorrect ? info()->correct() : info()->wrong());
    if (m_move_cnt < 0) {
      m_isReturn = false;
      if (m_isCorrect && pageManager()) pageManager()->startPuzzleEndAction();
    }
    return;
  }
  if (m_isCorrect && m_tgtPos) {
    pushRecord(AniData::MOVE_ABS, *m_tgtPos, now);
    // Turns the piece by what is left: dropped at 7 with target angle 0, it gets -7.
    target()->aniPush(AniData::getInstance(AniData::ROTATE, m_tgtAngle - m_dropAngle, rt::Point{0, 0}, startTime(),
                                           m_time_end, m_playerTime));
    return;
  }
  if (trigger().isDragging()) {
    if (pageManager()) pageManager()->transMouseEvent(target()->actionEventTarget(), ActionEvent::TGR_DRAG);
    pushRecord(AniData::MOVE_ABS, m_dragPt, m_time_start);
    return;
  }
  if (info()->returnwrong() && m_tgtPos) pushRecord(AniData::MOVE_ABS, *m_tgtPos, m_time_end);
  else pushRecord(AniData::MOVE_ABS, m_dragPt, m_time_end);
}

bool PuzzleAction::returnstart(const std::string& name, std::uint32_t, std::uint32_t) {
  if (name != info()->returntrigger()) return false;
  // The name alone decides the result; the piece moves if it was placed right and its glide has
  // ended.
  if (state() >= LoadState::STARTED && state() <= LoadState::FINISH && m_downPos && m_isCorrect && m_move_cnt < 0) {
    m_isCorrect = false;
    m_isReturn = true;
    m_dropPos = moveOffset();
    m_dropAngle = rotation();
    m_tgtPos = *m_downPos - target()->originPos();
    m_tgtAngle = m_downAngle;
    m_move_cnt = static_cast<std::int32_t>(info()->returnduration());
    m_move_cnt_max = info()->returnduration() + 1;
  }
  return true;
}

}  // namespace vela
