/*
 * Lets a learner move a numbered piece onto a target by drag or by tap, and reports the whole
 * set's answer to the page. A drop or tap picks a target, updates m_target and the target's source
 * list, starts a glide and sends a provisional report; the frame handler lands the piece and sends
 * the final one. m_target, not the position, decides where a piece counts as placed, so it must
 * change together with the target's list. Pieces find each other through piece 1, which registers
 * itself with the page.
 */
#include "vela/engine/element/activity/VLPuzzleSrc.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Event.h"
#include "rt/display/BitmapData.h"
#include "rt/display/Stage.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/common/container/ResizeBox.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivityData.h"
#include "vela/engine/element/VLTextBox.h"
#include "vela/engine/element/activity/VLPuzzleMove.h"
#include "vela/engine/element/activity/VLPuzzleTgt.h"
#include "vela/engine/element/base/VLPage.h"

namespace vela {

namespace {
constexpr const char* QZ_CHECK_LIMIT = "qz_check_limit";
// Its readers only ask whether the value is 1; every other count takes the same branch as a
// missing one.
constexpr const char* QZ_CHECK_LIMIT_CNT = "qz_check_limit_cnt";
}  // namespace

VLPuzzleSrc::VLPuzzleSrc() = default;
VLPuzzleSrc::~VLPuzzleSrc() = default;

VLPage* VLPuzzleSrc::page() const { return dynamic_cast<VLPage*>(ownerPage()); }
VLActivity* VLPuzzleSrc::activity() const { return page() ? page()->activity() : nullptr; }
bool VLPuzzleSrc::canInput() const { return activity() && activity()->canUserInput(); }

// The number is checked before the base init, so a piece without one is refused before the
// container is set up.
SetupResult VLPuzzleSrc::init(const pugi::xml_node& node, VLContainer* owner) {
  auto cid = VLPuzzleMove::groupCid(node);
  if (!cid) return SetupResult::fail(VLPuzzleMove::BAD_FORMAT);
  SetupResult r = VLContainer::init(node, owner);
  if (!r.ok()) return r;
  m_group_cid = *cid;
  // Piece 1 is the page's way into the set: report() collects every piece through it. When the
  // page does not accept it, the init fails.
  if (m_group_cid == 1)
    if (VLPage* p = page(); p && !p->setPuzzlesrc_fst(this)) return SetupResult::fail(VLPuzzleMove::BAD_FORMAT);
  removeSnapshot();
  const rt::Rectangle b = geom()->bounds();
  // This is the layout position that resets return to; m_pos_origin, by contrast, is taken at the
  // first move and is where glides go home.
  m_pos_init = {b.x, b.y};
  setButtonMode(true);
  setUseHandCursor(true);
  setTabChildren(false);
  m_pos_origin.reset();
  m_pos_target.reset();
  m_state = NONE;
  m_isUserInput = true;
  m_child_idx = -1;
  m_target = m_target_org = nullptr;
  m_removedKey = addEventListener(rt::Event::REMOVED_FROM_STAGE, [this](rt::Event& e) {
    if (e.target() == this) onRemovedFromStage();
  });
  return {};
}

bool VLPuzzleSrc::load() {
  if (!VLContainer::load()) return false;
  if (VLPage* p = page()) {
    p->initCorrectSound();
    p->initWrongSound();
  }
  showBG(true);
  VLActivity* act = activity();
  m_canDuplicate = act && StrUtil::nteBool(act->getValue("can-duplicate"), false);
  // Entry i holds the target number for piece i + 1. The set cache is dropped too, so the siblings
  // are collected again on next use.
  m_corrects.clear();
  m_set.clear();
  if (act)
    for (const Json& c : act->getCorrects()) m_corrects.push_back(StrUtil::nteInt(c, -1));
  // Exactly one input mode is wired for a load: a press starts a drag, or a click places the
  // piece. Without an activity the drag mode is chosen.
  const bool drag = !act || StrUtil::nteBool(act->getValue(VLAttr::IS_DRAG_DROP), true);
  m_inputKey = drag ? addEventListener(rt::MouseEvent::MOUSE_DOWN, [this](rt::Event& e) { onDown(e); })
                    : addEventListener(rt::MouseEvent::CLICK, [this](rt::Event& e) { onTap(e); });
  return true;
}

std::vector<VLPuzzleSrc*> VLPuzzleSrc::getAllSrc(const VLPuzzleSrc& piece) {
  std::vector<VLPuzzleSrc*> out;
  if (VLContainer* o = piece.owner())
    for (VLElement* e : o->childElements())
      if (auto* s = dynamic_cast<VLPuzzleSrc*>(e); s && s->type() == TAG) out.push_back(s);
  // The answer array relies on this order. Pieces with equal numbers keep their child order
  // because the sort is stable.
  std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->group_cid() < b->group_cid(); });
  return out;
}

std::vector<IPagePuzzlePiece*> VLPuzzleSrc::allPieces() const {
  std::vector<IPagePuzzlePiece*> out;
  for (VLPuzzleSrc* s : getAllSrc(*this)) out.push_back(s);
  return out;
}

std::vector<VLPuzzleTgt*> VLPuzzleSrc::targetSet() const {
  VLPage* p = page();
  auto* first = p ? dynamic_cast<VLPuzzleTgt*>(p->puzzletgt_fst()) : nullptr;
  return first ? VLPuzzleTgt::getAllTgt(*first) : std::vector<VLPuzzleTgt*>{};
}

// Takes a piece number counted from 1 and gives its target number, or 0 for none. With corrects
// [2, -1], piece 1 gives 2, piece 2 gives 0 (clamped) and piece 3 gives 0 (out of range).
std::int32_t VLPuzzleSrc::correctEntry(std::int32_t n) const {
  const auto& c = correctAnswer();
  if (n < 1 || static_cast<std::size_t>(n) > c.size()) return 0;
  return std::max(0, c[static_cast<std::size_t>(n - 1)]);
}

// Filled on first use and kept until load, unload or release clears it, so siblings added in
// between are not noticed.
const std::vector<VLPuzzleSrc*>& VLPuzzleSrc::pieceSet() const {
  if (m_set.empty()) m_set = getAllSrc(*this);
  return m_set;
}

rt::Point VLPuzzleSrc::leftTop() const { return geom()->getReferPoint(ResizeBox::IDX_LEFT_TOP); }

void VLPuzzleSrc::moveTo(const rt::Point& p) {
  geom()->chgLeftTop(p.x, p.y);
  changedGeomMatrix();
}

// Works with the difference of two converted points, because the left-top reference point need not
// coincide with the corner of the stage bounds. In a parent scaled by 2, bounds at x 100 and a
// goal of 140 become 50 and 70, so a left-top of 48 becomes 68.
rt::Point VLPuzzleSrc::stageToParent(const rt::Point& stagePt) const {
  // The left-top reference point that puts the piece's stage bounds at stagePt.
  rt::DisplayObjectContainer* par = parent();
  rt::Stage* st = stage();
  if (!par || !st) return stagePt;
  const rt::Rectangle b = getBounds(st);
  const rt::Point here = par->globalToLocal({b.x, b.y});
  const rt::Point there = par->globalToLocal(stagePt);
  const rt::Point lt = leftTop();
  return {lt.x + there.x - here.x, lt.y + there.y - here.y};
}

// --- input ------------------------------------------------------------------------------------

void VLPuzzleSrc::onDown(rt::Event&) {
  // A press counts only at rest; in TO_ORG or TO_TGT the piece ignores it until it has landed.
  if (!canInput() || (m_state != NONE && m_state != ON_TGT)) return;
  takeHome();
  // Must come before leaveTarget(), which clears m_target. The release needs the old target to
  // tell a real change from a drop back on the same place.
  m_target_org = m_target;
  showBG(true);
  leaveTarget();
  raise();
  listenStage(true);
  startDrag(false);
  trigger(ActionEvent::TGR_DRAG);
  m_state = DRAG;
}

void VLPuzzleSrc::onStageMove(rt::Event& e) {
  if (!canInput()) {
    goHomeCutShort();
    return;
  }
  auto* me = dynamic_cast<rt::MouseEvent*>(&e);
  // A move without the button means that the release went unseen, so it is handled as the release
  // now.
  if (me && !me->buttonDown) {
    onRelease(e);
    return;
  }
  moveTo(leftTop());
  trigger(ActionEvent::TGR_DRAG);
}

// Ends a drag without judging it. The cleared flag suppresses the report at landing, and the state
// stays DRAG during the glide, which keeps new presses out until onFrame() sets NONE.
void VLPuzzleSrc::goHomeCutShort() {
  listenStage(false);
  stopDrag();
  if (stage() && m_pos_origin) {
    m_isUserInput = false;
    startGlide(*m_pos_origin);
  } else {
    m_state = NONE;
  }
}

void VLPuzzleSrc::onRelease(rt::Event& e) {
  // Mouse up, leaving the stage and a move without the button all lead here; the first one changes
  // the state and later ones are ignored.
  if (m_state != DRAG) return;
  stopDrag();
  moveTo(leftTop());
  trigger(ActionEvent::TGR_DRAG_END);
  if (!canInput()) {
    // Input closed during the drag: the piece goes home now, and no stale listener stays.
    goHomeCutShort();
    return;
  }
  // The stage listener runs in the capture phase, so stopping the event here keeps the release
  // from the elements under the pointer.
  e.preventDefault();
  e.stopPropagation();
  listenStage(false);
  if (!stage() || !m_pos_origin) {
    m_state = NONE;
    return;
  }
  rt::Point dest = *m_pos_origin;
  VLActivity* act = activity();
  VLPage* p = page();
  const rt::Rectangle R = getBounds(stage());
  // Targets and areas share their indexes, so the index from bestOverlap() also names the target.
  // Both rectangles are in stage coordinates.
  std::vector<VLPuzzleTgt*> targets = targetSet();
  std::vector<std::optional<rt::Rectangle>> areas;
  for (VLPuzzleTgt* t : targets) areas.push_back(t->getGlobalRect());
  const int at = VLPuzzleMove::bestOverlap(R, areas);
  VLPuzzleTgt* cand = at >= 0 ? targets[static_cast<std::size_t>(at)] : nullptr;

  if (cand) {
    // With the return-wrong flag only the piece's own target takes it. A piece whose entry is 0 is
    // refused everywhere, as target numbers start at 1.
    bool refused = act && VLPuzzleMove::truthy(act->getValue(VLAttr::RETURN_WRONG)) &&
                   correctEntry(m_group_cid) != cand->group_cid();
    bool replace = false, centred = true;
    if (!refused) {
      const bool limit = act && VLPuzzleMove::equalsTrue(act->getValue(QZ_CHECK_LIMIT));
      const bool one = act && StrUtil::nteInt(act->getValue(QZ_CHECK_LIMIT_CNT), 0) == 1;
      std::size_t count = 0;
      // Counts how many pieces belong on this target. With corrects [1, 1, 2] target 1 gets 2 and
      // target 2 gets 1.
      for (std::int32_t c : correctAnswer())
        if (c == cand->group_cid()) ++count;
      // Three rules follow: one piece per target, where a newcomer replaces the others; as many
      // pieces as the answers name; or no limit. Under the second rule a third piece on a target
      // with count 2 is refused. The dragged piece has already left its old target, so it does not
      // count itself.
      if (!m_canDuplicate || (limit && one)) {
        replace = true;
      } else if (limit) {
        refused = cand->sources().size() >= count;
        centred = count == 1;
      } else {
        centred = false;
      }
    }
    if (refused) {
      if (p) p->startWrongSound();
      // The piece left its old target when the drag began, so a refusal still undoes that choice.
      if (m_target_org) fire(false);
      m_state = TO_ORG;
    } else {
      if (replace) {
        // A copy is needed because sendHome() removes each piece from the target's own list during
        // the loop. The displaced pieces send no report; the one for this drop covers them.
        std::vector<VLPuzzleSrc*> on = cand->sources();
        for (auto it = on.rbegin(); it != on.rend(); ++it) (*it)->sendHome(false);
      }
      m_target = cand;
      const rt::Rectangle T = *cand->getGlobalRect();
      rt::Point s{R.x, R.y};
      if (centred) {
        // For a target at x 100 with width 80 and a piece of width 60, the piece goes to 110.
        s = {T.x + (T.width - R.width) / 2, T.y + (T.height - R.height) / 2};
      } else {
        // Without centring, the piece stays where it was dropped but is pushed inside. On a target
        // from 100 to 180, a piece of width 60 dropped at 150 moves to 120. A side that is not
        // shorter than the target's keeps its dropped coordinate.
        if (R.width < T.width) s.x = std::clamp(s.x, T.x, T.right() - R.width);
        if (R.height < T.height) s.y = std::clamp(s.y, T.y, T.bottom() - R.height);
      }
      dest = stageToParent(s);
      cand->addSource(this);
      // Dropping back on the target it came from is no new choice, so neither the action nor the
      // sound is repeated.
      if (cand != m_target_org) {
        fire(true);
        if (p) p->startCorrectSound();
      }
      m_state = TO_TGT;
    }
  } else {
    if (m_target_org) fire(false);
    else if (p) p->startWrongSound();
    m_state = TO_ORG;
  }
  // The glide now ends with a final report, while the call below gives the page the provisional
  // answer at once. That call must follow the change of m_target, which it reads.
  m_isUserInput = true;
  startGlide(dest);
  report(false);
  m_target_org = nullptr;
}

void VLPuzzleSrc::onTap(rt::Event& e) {
  if (e.isDefaultPrevented() || !canInput()) return;
  takeHome();
  rt::Point dest = *m_pos_origin;
  VLActivity* act = activity();
  VLPage* p = page();
  // A tap goes by m_target and not by the state, so a second tap sends the piece home even while
  // it is still gliding in.
  if (m_target) {
    VLPuzzleTgt* was = m_target;
    was->removeSource(this);
    m_target = nullptr;
    // The pieces left behind close the gap.
    if (m_canDuplicate) layoutRow(was, nullptr, nullptr);
    showBG(true);
    m_state = TO_ORG;
    fire(false);
    m_isUserInput = true;
    startGlide(dest);
    report(false);
    return;
  }
  raise();
  const auto& correct = correctAnswer();
  // By count, a target has room while it holds fewer pieces than the answers name for it, so one
  // that no answer names is never chosen. Otherwise a target must be empty.
  const bool byCount = m_canDuplicate && !(act && StrUtil::nteInt(act->getValue(QZ_CHECK_LIMIT_CNT), 0) == 1);
  VLPuzzleTgt* chosen = nullptr;
  for (VLPuzzleTgt* t : targetSet()) {
    std::size_t count = 0;
    for (std::int32_t c : correct)
      if (c == t->group_cid()) ++count;
    if (byCount ? t->sources().size() < count : !t->isHaveSrc()) {
      chosen = t;
      break;
    }
  }
  // Only the first target with room is considered. If the return-wrong flag rules it out, the
  // piece stays where it is and nothing is reported, even when its own target is free further on.
  if (!chosen || (act && VLPuzzleMove::truthy(act->getValue(VLAttr::RETURN_WRONG)) &&
                  correctEntry(m_group_cid) != chosen->group_cid())) {
    if (p) p->startWrongSound();
    return;
  }
  m_target = chosen;
  if (m_canDuplicate) {
    // The row is laid out before addSource(), with this piece passed as the extra one; adding it
    // first would count it twice.
    layoutRow(chosen, this, &dest);
  } else if (auto T = chosen->getGlobalRect(); T && stage()) {
    const rt::Rectangle R = getBounds(stage());
    dest = stageToParent({T->x + (T->width - R.width) / 2, T->y + (T->height - R.height) / 2});
  }
  chosen->addSource(this);
  fire(true);
  if (p) p->startCorrectSound();
  m_isUserInput = true;
  startGlide(dest);
  m_state = TO_TGT;
  report(false);
}

// Centres the pieces in a line along the target's longer side; a square target gets a vertical
// line. With a width of 200, pieces of 40 and 60 and a gap g, the line is 100 + g long and starts
// 50 - g/2 from the left edge.
void VLPuzzleSrc::layoutRow(VLPuzzleTgt* t, VLPuzzleSrc* extra, rt::Point* extraDest) {
  rt::Stage* st = stage();
  auto T = t->getGlobalRect();
  if (!st || !T) return;
  std::vector<VLPuzzleSrc*> row = t->sources();
  if (extra) row.push_back(extra);
  const bool horizontal = T->width > T->height;
  std::vector<rt::Rectangle> sizes;
  double length = 0;
  for (VLPuzzleSrc* s : row) {
    // A piece off the stage takes no length but still has its gap in the line.
    sizes.push_back(s->stage() ? s->getBounds(s->stage()) : rt::Rectangle());
    length += horizontal ? sizes.back().width : sizes.back().height;
  }
  if (row.size() > 1) length += ROW_GAP * double(row.size() - 1);
  double along = horizontal ? T->x + (T->width - length) / 2 : T->y + (T->height - length) / 2;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const rt::Rectangle& r = sizes[i];
    rt::Point s = horizontal ? rt::Point{along, T->y + (T->height - r.height) / 2}
                             : rt::Point{T->x + (T->width - r.width) / 2, along};
    along += (horizontal ? r.width : r.height) + ROW_GAP;
    const rt::Point dest = row[i]->stageToParent(s);
    // The extra piece only gets its destination back, because the caller starts its glide and
    // wants a final report. The others shift without one.
    if (row[i] == extra) {
      if (extraDest) *extraDest = dest;
    } else {
      row[i]->m_isUserInput = false;
      row[i]->startGlide(dest);
    }
  }
}

// Takes the piece off its target before the glide starts, so a report made while it is still
// travelling already counts it as unplaced.
void VLPuzzleSrc::sendHome(bool reportAtEnd) {
  leaveTarget();
  showBG(true);
  takeHome();
  m_isUserInput = reportAtEnd;
  startGlide(*m_pos_origin);
  fire(false);
}

// --- glide ------------------------------------------------------------------------------------

void VLPuzzleSrc::startGlide(const rt::Point& dest) {
  // A running glide is only given a new destination; a second frame listener would halve the
  // distance twice per frame.
  m_pos_target = dest;
  if (!m_frameKey) m_frameKey = addEventListener(rt::Event::ENTER_FRAME, [this](rt::Event&) { onFrame(); });
}

void VLPuzzleSrc::stopGlide() {
  m_pos_target.reset();
  m_frameKey.disconnect();
}

void VLPuzzleSrc::onFrame() {
  if (!m_pos_target) {
    stopGlide();
    return;
  }
  const rt::Point dest = *m_pos_target;
  // From 0 to 10 the piece shows 5, 7.5 and 8.75; the next middle, 9.375, is within a pixel, so
  // the fourth frame puts it on 10.
  if (auto next = VLPuzzleMove::glideStep(leftTop(), dest)) {
    moveTo(*next);
    return;
  }
  moveTo(dest);
  stopGlide();
  // The flag is read and set back to true before anything else, so a silent glide silences only
  // itself.
  const bool finalReport = m_isUserInput;
  m_isUserInput = true;
  restoreIndex();
  if (m_target) {
    showBG(false);
    m_state = ON_TGT;
  } else {
    m_state = NONE;
  }
  // Comes last, so that the page is told only once position, child order and state are final.
  if (finalReport) report(true);
}

void VLPuzzleSrc::onRemovedFromStage() {
  // A drag or glide cut short by leaving the stage ends where it was going, in its end state.
  const bool moving = m_state == DRAG || m_pos_target;
  listenStage(false);
  // A drag that has not been released has no destination yet. Its target was cleared at the press,
  // so home is the place to end.
  if (m_state == DRAG && !m_pos_target) {
    stopDrag();
    if (m_pos_origin) m_pos_target = m_pos_origin;
  }
  if (!moving) return;
  if (m_pos_target) moveTo(*m_pos_target);
  stopGlide();
  // No final report is sent on this path, whatever the glide was meant to do.
  m_isUserInput = true;
  restoreIndex();
  if (m_target) {
    showBG(false);
    m_state = ON_TGT;
  } else {
    m_state = NONE;
  }
}

// --- helpers ----------------------------------------------------------------------------------

void VLPuzzleSrc::listenStage(bool on) {
  // Old listeners go first even when switching on, so a repeated call cannot leave two sets.
  m_moveKey.disconnect();
  m_upKey.disconnect();
  m_leaveKey.disconnect();
  m_stage.reset();
  if (!on) return;
  rt::Stage* st = stage();
  if (!st) return;
  m_stage = st->shared();
  // Capturing on the stage follows the pointer wherever it goes, also when it is no longer over
  // the piece.
  m_moveKey = st->addEventListener(rt::MouseEvent::MOUSE_MOVE, [this](rt::Event& e) { onStageMove(e); }, true);
  m_upKey = st->addEventListener(rt::MouseEvent::MOUSE_UP, [this](rt::Event& e) { onRelease(e); }, true);
  m_leaveKey = st->addEventListener(rt::Event::MOUSE_LEAVE, [this](rt::Event& e) { onRelease(e); });
}

void VLPuzzleSrc::takeHome() {
  // Taken once and kept until init or release; taking it again for a piece on a target would make
  // the target its home.
  if (!m_pos_origin) m_pos_origin = leftTop();
}

void VLPuzzleSrc::raise() {
  rt::DisplayObjectContainer* par = parent();
  // An index of 0 or more means the piece is already raised; saving again would lose its real
  // place.
  if (!par || m_child_idx >= 0) return;
  m_child_idx = par->getChildIndex(this);
  m_child_below = m_child_idx > 0 ? par->getChildAt(m_child_idx - 1) : nullptr;
  par->setChildIndex(this, par->numChildren() - 1);
}

// Puts the piece back just above its old lower neighbour, which stays right when other pieces were
// reordered meanwhile. With A, P, B, raising gives A, B, P; A is at 0 and P at 2, so P returns to
// 1.
void VLPuzzleSrc::restoreIndex() {
  rt::DisplayObjectContainer* par = parent();
  auto below = m_child_below.lock();
  if (par && m_child_idx >= 0) {
    const int at = below ? par->getChildIndex(below.get()) : -1;
    const int mine = par->getChildIndex(this);
    // When the piece sits below the neighbour, taking it out shifts the neighbour down by one, so
    // the neighbour's old index is already the slot above it.
    if (at >= 0) par->setChildIndex(this, mine > at ? at + 1 : at);
    else par->setChildIndex(this, std::min(m_child_idx, par->numChildren() - 1));
  }
  m_child_idx = -1;
  m_child_below.reset();
}

void VLPuzzleSrc::leaveTarget() {
  if (m_target) m_target->removeSource(this);
  m_target = nullptr;
}

void VLPuzzleSrc::showBG(bool show) {
  VLActivity* act = activity();
  // Hiding needs the activity's flag to be true or 1, whereas showing always works, so a reset can
  // undo a hidden state whatever the flag says.
  if (!show && !(act && VLPuzzleMove::equalsTrue(act->getValue(VLAttr::PUZZLE_HIDE_BG)))) return;
  auto set = [show](VLElement* e) {
    if (VLBackground* bg = e ? e->background() : nullptr) bg->setAlpha(show ? bg->alpha_org() : 0);
  };
  set(this);
  for (VLElement* c : childElements()) set(c);
}

void VLPuzzleSrc::trigger(const char* name) {
  if (VLPage* p = page(); p && p->actionManager()) p->actionManager()->transMouseEvent(this, name);
}

void VLPuzzleSrc::fire(bool choice) {
  VLPage* p = page();
  VLActivity* act = activity();
  if (!p || !act || !p->actionManager()) return;
  // The actions are indexed from 0, piece numbers from 1.
  const std::string id = choice ? VLActivity::getChoiceAction(*act, m_group_cid - 1)
                                : VLActivity::getUnChoiceAction(*act, m_group_cid - 1);
  if (Action* a = p->actionManager()->getActionByUnic(id)) a->mouseEventHandler(ActionEvent::TGR_EVENT);
}

void VLPuzzleSrc::report(bool isFinal) {
  VLPage* p = page();
  if (!p) return;
  static const std::vector<VLPuzzleSrc*> none;
  auto* first = dynamic_cast<VLPuzzleSrc*>(p->puzzlesrc_fst());
  const std::vector<VLPuzzleSrc*>& pieces = first ? first->pieceSet() : none;
  Json answer = Json::array();
  std::size_t placed = 0;
  for (VLPuzzleSrc* s : pieces) {
    // One target number per piece, in piece order, with 0 for an unplaced one: pieces on target 2,
    // nowhere and target 1 give [2, 0, 1].
    answer.push_back(s->m_target ? s->m_target->group_cid() : 0);
    if (s->m_target) ++placed;
  }
  const auto& correct = correctAnswer();
  VLActivity* act = activity();
  bool isCorrect = true, isAll = true;
  // When a target takes one piece but several would be right, comparing piece by piece would fail
  // a good answer, so each target is judged instead.
  const bool perTarget = act && m_canDuplicate && StrUtil::nteBool(act->getValue(QZ_CHECK_LIMIT), false) &&
                         StrUtil::nteUInt(act->getValue(QZ_CHECK_LIMIT_CNT), 0u) == 1;
  if (perTarget) {
    for (VLPuzzleTgt* t : targetSet()) {
      // With corrects [1, 1, 2] target 1 wants piece 1 or 2, and either will do. An empty wanted
      // target makes the answer incomplete, and a target that no piece belongs on must stay empty.
      std::vector<std::int32_t> wanted;
      for (std::size_t i = 0; i < correct.size(); ++i)
        if (correct[i] == t->group_cid()) wanted.push_back(static_cast<std::int32_t>(i + 1));
      const auto& on = t->sources();
      if (!wanted.empty()) {
        if (on.empty()) {
          isCorrect = isAll = false;
        } else if (std::find(wanted.begin(), wanted.end(), on.front()->group_cid()) == wanted.end()) {
          isCorrect = false;
        }
      } else if (!on.empty()) {
        isCorrect = false;
      }
    }
  } else {
    // The shorter list is padded with 0, so a piece beyond the correct list must be unplaced.
    const std::size_t n = std::max(answer.size(), correct.size());
    std::size_t positive = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::int32_t a = i < answer.size() ? answer[i].get<std::int32_t>() : 0;
      const std::int32_t c = i < correct.size() ? correct[i] : 0;
      if (c > 0) ++positive;
      if (a != c) isCorrect = false;
    }
    // Complete means enough pieces placed, right or wrong: corrects [1, 1, 2, 0] need three.
    isAll = placed >= positive;
  }
  if (isFinal) p->userInputs(answer.dump(), isCorrect, isAll);
  else p->setUserInputsBeforeConfirm(answer.dump(), isCorrect);
}

// --- restore, reset, release --------------------------------------------------------------------

void VLPuzzleSrc::inputAnswer(IPagePuzzleTarget* target) { inputAnswerTo(dynamic_cast<VLPuzzleTgt*>(target)); }

// Puts a given answer in place directly, without glide, sound, action or report. A null target
// means the layout position.
void VLPuzzleSrc::inputAnswerTo(VLPuzzleTgt* t) {
  stopGlide();
  if (t) {
    leaveTarget();
    m_target = t;
    if (auto T = t->getGlobalRect(); T && stage()) {
      const rt::Rectangle R = getBounds(stage());
      moveTo(stageToParent({T->x + (T->width - R.width) / 2, T->y + (T->height - R.height) / 2}));
    }
    t->addSource(this);
    restoreIndex();
    showBG(false);
  } else {
    moveTo(m_pos_init);
    showBG(true);
    leaveTarget();
    restoreIndex();
  }
}

void VLPuzzleSrc::initElement() {
  // Drag and glide stop before the move, as either could shift the piece again afterwards.
  listenStage(false);
  stopDrag();
  stopGlide();
  moveTo(m_pos_init);
  m_target_org = nullptr;
  leaveTarget();
  showBG(true);
  restoreIndex();
  removeSnapshot();
  m_state = NONE;
  m_isUserInput = true;
  VLContainer::initElement();
}

void VLPuzzleSrc::unload() {
  listenStage(false);
  stopGlide();
  moveTo(m_pos_init);
  m_target_org = nullptr;
  showBG(true);
  leaveTarget();
  removeSnapshot();
  m_state = NONE;
  // The cache holds plain pointers to siblings, so it must not outlive the load.
  m_set.clear();
  VLContainer::unload();
}

void VLPuzzleSrc::returnMe() {
  // A second release of a pooled piece does nothing.
  if (inPool()) return;
  removeSnapshot();
  listenStage(false);
  stopGlide();
  m_corrects.clear();
  m_set.clear();
  m_inputKey.disconnect();
  m_removedKey.disconnect();
  m_isUserInput = true;
  m_target_org = nullptr;
  showBG(true);
  // The target's list must drop this piece before it goes back to the pool, where it can be used
  // again.
  leaveTarget();
  m_pos_origin.reset();
  m_state = NONE;
  m_child_idx = -1;
  m_child_below.reset();
  VLPooled::returnMe();
}

void VLPuzzleSrc::removeSnapshot() {
  // The bitmap was handed to the goal target, so it has to be taken out of the display there.
  if (m_correct_bmp) m_correct_bmp->removeFromParent();
  m_correct_bmp.reset();
}

// --- the correct-answer snapshot -----------------------------------------------------------------

void VLPuzzleSrc::viewCorrect(bool) {
  removeSnapshot();
  const std::int32_t c = correctEntry(m_group_cid);
  const std::int32_t at = m_target ? m_target->group_cid() : 0;
  // Nothing is shown for a piece that is already right or has no right target.
  if (c == at || c <= 0) return;
  rt::Stage* st = stage();
  if (!st) return;
  VLPuzzleTgt* goal = nullptr;
  for (VLPuzzleTgt* t : targetSet())
    if (t->group_cid() == c) goal = t;
  if (!goal) return;

  VLActivity* act = activity();
  VLTextBox* textBox = nullptr;
  VLTextBox* transBox = nullptr;
  if (act)
    if (auto g = act->getGroupById(GROUP_PREFIX + std::to_string(m_group_cid))) {
      auto boxOf = [this](const std::shared_ptr<VLActivityData>& d) -> VLTextBox* {
        if (!d) return nullptr;
        for (VLElement* e : childElements())
          if (e->id() == d->id()) return dynamic_cast<VLTextBox*>(e);
        return nullptr;
      };
      textBox = boxOf(g->getDataByType(VLActivityData::TYPE_TEXT));
      transBox = boxOf(g->getDataByType(VLActivityData::TYPE_TRANSLATION));
    }
  const std::uint32_t eng = VLPuzzleMove::correctionColor(act, VLAttr::ACTIVITY_MC_CORRECT_COLOR, VLConfig::correctTextColor_eng);
  const std::uint32_t kor = VLPuzzleMove::correctionColor(act, VLAttr::ACTIVITY_MC_CORRECT_COLOR, VLConfig::correctTextColor_kor);
  // The correction colours are set only for the drawing and taken off again below.
  if (textBox) textBox->setTempColor(eng);
  if (transBox) transBox->setTempColor(kor);
  auto kids = childElements();
  // A piece that consists of its text box alone is drawn without background, so only the text
  // appears on the goal.
  const bool oneText = kids.size() == 1 && textBox && (kids[0] == textBox || kids[0] == transBox);
  if (oneText) showBG(false);
  else if (m_target) showBG(true);

  // The snapshot is drawn at screen resolution: the size of the stage bounds, but never
  // below a pixel nor above the largest side.
  const rt::Rectangle B = getBounds(st);
  const rt::Rectangle O = geom()->rect();
  std::shared_ptr<rt::Bitmap> bmp;
  if (B.width >= 1 && B.height >= 1 && O.width > 0 && O.height > 0 && std::isfinite(B.width) && std::isfinite(B.height)) {
    double sx = B.width / O.width, sy = B.height / O.height;
    double w = B.width, h = B.height;
    // Shrinks both sides alike: with a largest side M, bounds of 2M by M are drawn at M by M/2.
    const double cap = std::min(1.0, MAX_SNAPSHOT_SIDE / std::max(w, h));
    w *= cap;
    h *= cap;
    sx *= cap;
    sy *= cap;
    auto data = std::make_shared<rt::BitmapData>(int(std::ceil(w)), int(std::ceil(h)), true, 0x00000000);
    rt::Matrix m;
    m.scale(sx, sy);
    data->draw(*this, m, nullptr, nullptr, true);
    bmp = std::make_shared<rt::Bitmap>(data, true);
    // The inverse scale gives the bitmap the piece's own size in local units. A width of 100 shown
    // at 300 pixels has sx 3 and is scaled by 1/3; with a cap of 0.5 it has 150 pixels and is
    // scaled by 2/3.
    bmp->setScaleX(1 / sx);
    bmp->setScaleY(1 / sy);
  }

  // Colours and background are restored before the check for a bitmap, so they also come back when
  // nothing was drawn.
  if (textBox) textBox->setTempColor(-1);
  if (transBox) transBox->setTempColor(-1);
  if (oneText) {
    if (!m_target) showBG(true);
  } else if (m_target) {
    showBG(false);
  }
  if (!bmp) return;
  // Kept here as well, so that removeSnapshot() can find it later.
  m_correct_bmp = bmp;
  goal->addCorrect(bmp);
}

}  // namespace vela
