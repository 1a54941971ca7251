/*
 * Moves story cards by drag and glide and turns their places into an answer. A press leads from
 * onDown through onPreMove to startDrag, then onDragMove until onRelease picks the card to swap
 * with or sends this one back. glideTo hands the rest to a frame hook, and step calls arrive at
 * the end. A card's place changes only on arrival: until then m_mc_num_tgt holds the coming place,
 * and any value of 0 or more marks the card as moving. Both the drag and the glide can be cut
 * short, and settle then finishes the move at once.
 */
#include "vela/engine/element/activity/VLStory.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/display/Stage.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/common/events/StageWatch.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/component/IImgButton.h"
#include "vela/engine/element/base/VLPage.h"

namespace vela {

namespace {
constexpr std::uint64_t kDownTag = 0x7374646f776eull;     // presses on the card
constexpr std::uint64_t kStoryRemovedTag = 0x737472656dull;    // the card leaving the stage
constexpr std::uint64_t kPreMoveTag = 0x73747072656dull;  // stage moves before a drag
constexpr std::uint64_t kStoryMoveTag = 0x73746d6f7665ull;     // stage moves while dragging
constexpr std::uint64_t kStoryUpTag = 0x73747570ull;           // stage releases while dragging

void refresh() {
  if (auto* r = rt::Runtime::currentOrNull()) r->invalidate();
}

// Marks a move as handled by the card, stops it from travelling further and asks for a redraw.
void consume(rt::Event& e) {
  e.preventDefault();
  e.stopPropagation();
  refresh();
}

// Empty or negative sizes count as no area, which lets onRelease use an area above 0 as its guard
// before dividing.
double area(const rt::Rectangle& r) { return r.width > 0 && r.height > 0 ? r.width * r.height : 0; }

rt::Rectangle overlap(const rt::Rectangle& a, const rt::Rectangle& b) {
  const double l = std::max(a.x, b.x), t = std::max(a.y, b.y);
  const double r = std::min(a.x + a.width, b.x + b.width), btm = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that merely touch along an edge do not overlap and give an empty one.
  return r > l && btm > t ? rt::Rectangle(l, t, r - l, btm - t) : rt::Rectangle();
}
}  // namespace

VLStory::VLStory() : VLPooled(TAG) {}

VLStory::~VLStory() = default;

VLPage* VLStory::page() const { return dynamic_cast<VLPage*>(ownerPage()); }

VLActivity* VLStory::activity() const {
  VLPage* p = page();
  return p ? p->activity() : nullptr;
}

std::vector<VLStory*> VLStory::getAllStroy(const VLStory& card) {
  std::vector<VLStory*> cards;
  if (VLContainer* o = card.owner())
    for (VLElement* e : o->childElements())
      if (auto* c = dynamic_cast<VLStory*>(e)) cards.push_back(c);
  // Cards with equal numbers keep their order among the owner's children.
  std::stable_sort(cards.begin(), cards.end(), [](VLStory* a, VLStory* b) { return a->m_mc_num < b->m_mc_num; });
  return cards;
}

std::int32_t VLStory::halfwayRotation(std::int32_t from, std::int32_t to) {
  std::int32_t a = std::max(from, to), b = std::min(from, to);
  // More than half a turn apart, the smaller angle is lifted by 360: for 350 and 10 the mean of
  // 350 and 370 is 360, brought back to 0 below, instead of 180 the long way round. Halves are
  // rounded up, so 0 and 1 give 1.
  if (a - b > 180) b += 360;
  auto r = static_cast<std::int32_t>(std::floor((a + b) / 2.0 + 0.5));
  while (r >= 360) r -= 360;
  return r;
}

VLStory::PosInfo VLStory::pose() const {
  const rt::Rectangle b = geom()->bounds();
  return {b.x, b.y, geom()->rotate()};
}

void VLStory::setPose(const PosInfo& p) {
  geom()->chgLeftTop(p.x, p.y);
  geom()->setRotate(p.r);
  changedGeomMatrix();
}

// --- life cycle -------------------------------------------------------------------------

SetupResult VLStory::init(const pugi::xml_node& node, VLContainer* owner) {
  stopWatching();
  m_glide.disconnect();
  m_mc_num = StrUtil::nteInt(node.attribute(VLAttr::DATA_MC_NUM), 0);
  SetupResult r = VLContainer::init(node, owner);
  if (!r.ok()) return r;
  m_mc_num_cur = m_mc_num;
  m_mc_num_tgt = -1;
  m_isUserInput = true;
  m_child_idx = -1;
  // Taken after the base init has succeeded; initElement returns the card to this pose on each
  // reset.
  m_pos_init = pose();
  m_pos_start.reset();
  setButtonMode(true);
  setUseHandCursor(true);
  m_conns += addEventListener(rt::Event::REMOVED_FROM_STAGE, rt::ListenerKey{this, kStoryRemovedTag}, [this](rt::Event& e) {
    // Only the card's own removal ends its move, not an event whose target is another object.
    if (e.target() == this) settle();
  });
  return r;
}

bool VLStory::load() {
  if (!VLContainer::load()) return false;
  myResizeHandler(true);
  if (VLPage* p = page()) {
    p->initCorrectSound();
    p->initWrongSound();
  }
  m_conns += addEventListener(rt::MouseEvent::MOUSE_DOWN, rt::ListenerKey{this, kDownTag}, [this](rt::Event& e) {
    if (auto* m = dynamic_cast<rt::MouseEvent*>(&e)) onDown(*m);
  });
  // Remembered because presses and drags raise cards to the top; initElement uses it to restore
  // the stacking.
  if (parent()) m_child_idx = parent()->getChildIndex(this);
  return true;
}

void VLStory::initElement() {
  stopWatching();
  m_glide.disconnect();
  setPose(m_pos_init);
  m_pos_start.reset();
  m_isUserInput = true;
  m_mc_num_cur = m_mc_num;
  m_mc_num_tgt = -1;
  if (auto* box = parent()) {
    auto cards = getAllStroy(*this);
    // Cards go back from the lowest index up, so that placing a later one does not push an earlier
    // one out of its slot. An index that is unknown or beyond the children now present means the
    // top.
    std::stable_sort(cards.begin(), cards.end(), [](VLStory* a, VLStory* b) { return a->m_child_idx < b->m_child_idx; });
    for (VLStory* c : cards) {
      if (c->parent() != box) continue;
      const int top = box->numChildren() - 1;
      box->setChildIndex(c, c->m_child_idx >= 0 && c->m_child_idx <= top ? c->m_child_idx : top);
    }
  }
  VLContainer::initElement();
}

void VLStory::returnMe() {
  // The drag and the glide end before the base takes the card back, so neither acts on a pooled
  // card.
  stopWatching();
  m_glide.disconnect();
  VLPooled::returnMe();
  removeEventListener(rt::MouseEvent::MOUSE_DOWN, rt::ListenerKey{this, kDownTag});
  removeEventListener(rt::Event::REMOVED_FROM_STAGE, rt::ListenerKey{this, kStoryRemovedTag});
}

void VLStory::settle() {
  stopWatching();
  // Read before the hook is cut, because it tells a glide from a drag: both count as moving and
  // both can have a start pose.
  const bool gliding = m_glide.connected();
  m_glide.disconnect();
  if (!isMoving()) return;
  // A drag cut short goes back to its place; a glide ends where it was going.
  if (!gliding && m_pos_start) m_pos_target = *m_pos_start;
  arrive(false);
}

// --- pointer ----------------------------------------------------------------------------

void VLStory::trigger(const char* name) {
  VLPage* p = page();
  if (ActionPageManager* m = p ? p->actionManager() : nullptr) m->transMouseEvent(this, name);
}

void VLStory::onDown(rt::MouseEvent& e) {
  VLActivity* a = activity();
  // When canUserInput_org() holds but canUserInput() does not, the press is ignored altogether. In
  // the other cases without input the card is still raised, but no drag can follow.
  if (a && a->canUserInput_org() && !a->canUserInput()) return;
  if (auto* box = parent()) box->setChildIndex(this, box->numChildren() - 1);
  if (!a || !a->canUserInput() || isMoving()) return;
  // Walks from the pressed object up to the card: a press on media or an image button inside it
  // starts no drag.
  for (auto* d = dynamic_cast<rt::DisplayObject*>(e.target()); d && d != this; d = d->parent()) {
    auto* el = dynamic_cast<VLElement*>(d);
    if (el && el->geomKind() == IGeomElement::Kind::Media) return;
    if (dynamic_cast<IImgButton*>(d)) return;
  }
  // One move at a time: a drag begun while two cards are swapping would work with places and poses
  // about to change.
  for (VLStory* c : getAllStroy(*this))
    if (c->isMoving()) return;
  rt::Stage* st = stage();
  if (!st) return;
  // The grab point in the card's own coordinates, used for the drag threshold and then as the
  // pointer's offset in follow.
  m_pos_down = globalToLocal({e.stageX, e.stageY});
  stopWatching();
  StageWatch::add(m_stageConns, *st, rt::MouseEvent::MOUSE_MOVE, rt::ListenerKey{this, kPreMoveTag},
                  [this](rt::MouseEvent& m) { onPreMove(m); });
}

void VLStory::onPreMove(rt::MouseEvent& e) {
  VLActivity* a = activity();
  // A move without the button down means the release was missed, so the press is forgotten.
  if (!a || !a->canUserInput() || isMoving() || !e.buttonDown) {
    stopWatching();
    return;
  }
  const rt::Point p = globalToLocal({e.stageX, e.stageY});
  // Either axis alone is enough, and exactly DRAG_START is not: a move of 10 px waits, 11 px
  // starts the drag.
  if (std::fabs(p.x - m_pos_down.x) > DRAG_START || std::fabs(p.y - m_pos_down.y) > DRAG_START) startDrag(e);
  consume(e);
}

void VLStory::startDrag(rt::MouseEvent& e) {
  // Saved with its rotation before the card is straightened; this is the pose to return to and the
  // one given to the swapped card.
  m_pos_start = pose();
  PosInfo straight = *m_pos_start;
  straight.r = 0;
  setPose(straight);
  // Aiming at its own place marks the card as moving without changing the order reported.
  m_mc_num_tgt = m_mc_num_cur;
  stopWatching();
  rt::Stage* st = stage();
  if (!st) return;
  StageWatch::add(m_stageConns, *st, rt::MouseEvent::MOUSE_MOVE, rt::ListenerKey{this, kStoryMoveTag},
                  [this](rt::MouseEvent& m) { onDragMove(m); });
  StageWatch::add(m_stageConns, *st, rt::MouseEvent::MOUSE_UP, rt::ListenerKey{this, kStoryUpTag},
                  [this](rt::MouseEvent& m) { onRelease(m); });
  follow(e);
  trigger(ActionEvent::TGR_DRAG);
}

void VLStory::follow(const rt::MouseEvent& e) {
  rt::DisplayObjectContainer* box = parent();
  if (!box) return;
  // Parent coordinates, since that is where the top-left is set; taking off the grab point keeps
  // the same spot of the card under the pointer.
  const rt::Point p = box->globalToLocal({e.stageX, e.stageY});
  geom()->chgLeftTop(p.x - m_pos_down.x, p.y - m_pos_down.y);
  changedGeomMatrix();
}

void VLStory::onDragMove(rt::MouseEvent& e) {
  VLActivity* a = activity();
  if (!a || !a->canUserInput()) {
    stopWatching();
    glideBack();
    consume(e);
    return;
  }
  // A release that was never delivered is made up for at the next move.
  if (!e.buttonDown) {
    onRelease(e);
    return;
  }
  follow(e);
  trigger(ActionEvent::TGR_DRAG);
  consume(e);
}

void VLStory::glideBack() {
  if (m_pos_start) glideTo(*m_pos_start, false);
}

void VLStory::onRelease(rt::MouseEvent& e) {
  // The drag-end action runs before the input check, so input closed by then sends the card home
  // instead of dropping it.
  trigger(ActionEvent::TGR_DRAG_END);
  stopWatching();
  VLActivity* a = activity();
  if (!a || !a->canUserInput()) {
    // Input closed during the drag: the card goes home now, without a report.
    glideBack();
    refresh();
    return;
  }
  e.preventDefault();
  e.stopImmediatePropagation();

  VLStory* winner = nullptr;
  double best = 0;
  const auto mine = getGlobalRect();
  if (mine && area(*mine) > 0) {
    for (VLStory* c : getAllStroy(*this)) {
      if (c == this) continue;
      const auto other = c->getGlobalRect();
      if (!other) continue;
      const double i = area(overlap(*mine, *other));
      // Either card's share suffices, so a small card fits on a large one: 100x100 overlapping a
      // 200x200 card by 7000 covers 0.7 of itself, though only 0.175 of the other. Among several
      // candidates the largest overlap wins, and on a tie the lower card number.
      const bool candidate = i / area(*mine) >= DROP_SHARE || (area(*other) > 0 && i / area(*other) >= DROP_SHARE);
      if (candidate && i > best) {
        best = i;
        winner = c;
      }
    }
  }
  VLPage* p = page();
  if (winner) {
    if (p) p->startCorrectSound();
    const std::int32_t here = m_mc_num_cur, there = winner->m_mc_num_cur;
    // The other card goes to where the drag began, not to where this one was dropped.
    const PosInfo from = m_pos_start.value_or(pose());
    m_mc_num_tgt = there;
    // Only the dragged card glides with a report, so a swap gives one final answer although two
    // cards arrive.
    glideTo(winner->pose(), true);
    winner->m_mc_num_tgt = here;
    winner->glideTo(from, false);
  } else {
    if (p) p->startWrongSound();
    glideBack();
  }
  // Called once the targets are set, so the provisional order already shows the swap. After a miss
  // it repeats the old order, and no final report follows the glide back.
  report(false);
  refresh();
}

// --- gliding ----------------------------------------------------------------------------

void VLStory::glideTo(const PosInfo& target, bool withReport) {
  m_pos_target = target;
  m_isUserInput = withReport;
  // A target chosen by the swap is kept; otherwise the card aims at its own place, so that it
  // still counts as moving.
  if (m_mc_num_tgt < 0) m_mc_num_tgt = m_mc_num_cur;
  if (auto* r = rt::Runtime::currentOrNull()) m_glide = r->addFrameHook([this] { step(); });
}

void VLStory::step() {
  const PosInfo now = pose();
  // Each frame halves the way left. From 0 to 100 the steps are 50, 75, 87.5, 93.75, 96.875 and
  // 98.4375; the next, 99.21875, is within 1 px, so the card arrives. The angle is not tested, as
  // arrive sets the exact pose.
  const double nx = (now.x + m_pos_target.x) / 2, ny = (now.y + m_pos_target.y) / 2;
  if (std::fabs(nx - m_pos_target.x) <= 1 && std::fabs(ny - m_pos_target.y) <= 1) {
    m_glide.disconnect();
    arrive(m_isUserInput);
    return;
  }
  setPose({nx, ny, halfwayRotation(now.r, m_pos_target.r)});
}

void VLStory::arrive(bool withReport) {
  m_pos_start.reset();
  // The new place is taken and the target cleared before the report, so that the final answer sees
  // the card at rest.
  if (m_mc_num_tgt >= 0) m_mc_num_cur = m_mc_num_tgt;
  m_mc_num_tgt = -1;
  setPose(m_pos_target);
  if (withReport) report(true);
}

// --- the answer -------------------------------------------------------------------------

void VLStory::report(bool final) {
  VLPage* p = page();
  VLActivity* a = activity();
  if (!p || !a) return;
  const auto cards = getAllStroy(*this);
  const std::size_t n = cards.size();
  Json order = Json::array();
  for (std::size_t i = 0; i < n; ++i) order.push_back(nullptr);
  for (VLStory* c : cards) {
    // A card still gliding is counted where it is going, so the final report is right even if the
    // partner has not arrived.
    const std::int32_t place = c->m_mc_num_tgt > 0 ? c->m_mc_num_tgt : c->m_mc_num_cur;
    if (place < 1 || static_cast<std::size_t>(place) > n) {
      rt::trace("VLStory: card ", c->id(), " lies in place ", place, " outside 1..", n);
      continue;
    }
    // Places count from 1. With card 2 in place 1, card 1 in place 2 and card 3 in place 3 the
    // answer is [2,1,3]; a place no card claims stays null.
    order[static_cast<std::size_t>(place - 1)] = c->m_mc_num;
  }
  const Json correct = a->getCorrects();
  bool isCorrect = false, complete = true;
  // If the number of correct entries differs from the number of cards, nothing is compared and the
  // answer is complete but not correct. Otherwise only a correct order is complete.
  if (correct.size() == n) {
    isCorrect = true;
    for (std::size_t i = 0; i < n; ++i) {
      // An entry that is no number reads as NaN, which equals nothing, so its place cannot be
      // right.
      const double want = StrUtil::nteFloat(correct[i], std::nan(""));
      if (order[i].is_null() || want != order[i].get<double>()) isCorrect = false;
    }
    complete = isCorrect;
  }
  const std::string text = order.dump();
  if (final) p->userInputs(text, isCorrect, complete);
  else p->setUserInputsBeforeConfirm(text, isCorrect);
}

}  // namespace vela
