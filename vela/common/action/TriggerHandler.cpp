/*
 * Translates pointer, player and stage events into trigger names for one action, leaving what a
 * name does to the action. addTriggerEvent looks up the element and arms the start and return
 * triggers, which may share listeners and flags. A press can also open a drag or a swipe, followed
 * by stage listeners that sample the pointer on each frame until the button is released. Those
 * listeners are held apart from the armed ones, so a gesture can end while the triggers stay
 * armed; removeTriggerEvent drops both kinds.
 */
#include "vela/common/action/TriggerHandler.h"

#include "rt/core/Event.h"
#include "rt/display/DisplayObject.h"
#include "rt/display/Stage.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/IActionPlayer.h"
#include "vela/common/action/IActionTarget.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/common/cursors/CustomCursor.h"
#include "vela/engine/LoadState.h"

namespace vela {

using AE = ActionEvent;
using ME = rt::MouseEvent;
using LS = LoadState;

namespace {
// Listener tags of this handler (the owner is the handler).
enum TriggerTag : std::uint64_t { T_DOWN = 1, T_UP, T_CLICK, T_TOGGLE, T_PLAYER, T_MOVE, T_OVER, T_OUT, T_DRAG_FRAME,
                           T_DRAG_UP, T_SWIPE_FRAME, T_SWIPE_UP };
bool isSwipeName(const std::string& n) {
  return n == AE::TGR_SWIPE || n == AE::TGR_SWIPE_UP || n == AE::TGR_SWIPE_DOWN || n == AE::TGR_SWIPE_RIGHT ||
         n == AE::TGR_SWIPE_LEFT;
}
const char* const kToggleEvents[] = {AE::TGR_TOGGLE_OFF, AE::TGR_TOGGLE_ON, AE::TGR_TOGGLE};
}  // namespace

TriggerHandler::TriggerHandler(Action& action)
    : m_action(action), m_swipe(4, 600, SwipeChecker::SWIPE_GAP_SMALL) {}

TriggerHandler::~TriggerHandler() { removeTriggerEvent(); }

// The target's player is preferred, with its element as the fallback when it has none. The result
// is null without a target, and listenPlayer then arms nothing.
rt::EventDispatcher* TriggerHandler::playerSource() const {
  IActionTarget* t = m_action.target();
  if (!t) return nullptr;
  if (IActionPlayer* p = t->player()) return p;
  return t->actionEventTarget();
}

void TriggerHandler::listenElement(const char* type, void (TriggerHandler::*fn)(rt::Event&)) {
  if (!m_element) return;
  // The tag stands for the member function in the listener key, so one handler has the same key
  // whichever trigger asked for it. onDown has no branch below because it is the default; a new
  // handler needs its own tag here.
  std::uint64_t tag = T_DOWN;
  if (fn == &TriggerHandler::onUp) tag = T_UP;
  else if (fn == &TriggerHandler::onClick) tag = T_CLICK;
  else if (fn == &TriggerHandler::onToggle) tag = T_TOGGLE;
  else if (fn == &TriggerHandler::onMove) tag = T_MOVE;
  else if (fn == &TriggerHandler::onRollOver) tag = T_OVER;
  else if (fn == &TriggerHandler::onRollOut) tag = T_OUT;
  m_conns += m_element->addEventListener(type, rt::ListenerKey{this, tag}, [this, fn](rt::Event& e) { (this->*fn)(e); });
}

void TriggerHandler::listenPlayer(const char* type) {
  rt::EventDispatcher* src = playerSource();
  if (!src) return;
  // The first source found serves both slots. If the target's player has changed between two
  // calls, the later trigger is not armed, so one handler does not mix events of two players.
  if (m_playerSource && m_playerSource != src) return;
  m_playerSource = src;
  m_conns += src->addEventListener(type, rt::ListenerKey{this, T_PLAYER}, [this](rt::Event& e) { onPlayerEvent(e); });
}

// The hover flag of the slot records that the pointer can fire it, which later decides the cursor.
// With pointerNames false the pointer names fall through to the player comparisons and match none
// of them.
void TriggerHandler::arm(const std::string& name, Slot slot, bool pointerNames) {
  bool& hover = slot == START ? m_hoverStart : m_hoverReturn;
  if (pointerNames) {
    if (name == AE::TGR_DOWN) { hover = true; listenElement(ME::MOUSE_DOWN, &TriggerHandler::onDown); return; }
    if (name == AE::TGR_UP) { hover = true; listenElement(ME::MOUSE_UP, &TriggerHandler::onUp); return; }
    if (name == AE::TGR_CLICK) { hover = true; listenElement(ME::CLICK, &TriggerHandler::onClick); return; }
    if (name == AE::TGR_TOGGLE_OFF || name == AE::TGR_TOGGLE_ON || name == AE::TGR_TOGGLE) {
      hover = true;
      // Picks the constant equal to the name, so just one of the three toggle events is listened
      // to.
      for (const char* t : kToggleEvents)
        if (name == t) listenElement(t, &TriggerHandler::onToggle);
      return;
    }
    if (isSwipeName(name)) {
      hover = true;
      (slot == START ? m_swipeStart : m_swipeReturn) = true;
      // A swipe has no event of its own: it begins as a press, and onDown then follows the
      // pointer.
      listenElement(ME::MOUSE_DOWN, &TriggerHandler::onDown);
      return;
    }
  }
  if (name == AE::TGR_PLAY_TIME) listenPlayer(ActionPlayerEvent::CURRENT_TIME_CHANGE);
  else if (name == AE::TGR_PLAY_END) listenPlayer(ActionPlayerEvent::COMPLETED_ONE);
  else if (name == AE::TGR_PLAY_PLAY || name == AE::TGR_PLAY_PAUSE) listenPlayer(ActionPlayerEvent::STATE_CHANGE);
  else if (name == AE::TGR_PLAY_COMPLETE && m_action.target() && !m_playComplete) {
    // When start and return both wait for completion, the flag keeps the second from registering
    // again, which would report one completion twice.
    m_playComplete = true;
    m_conns += m_action.target()->addPlayCompleteListener([this] { m_action.mouseEventHandler(AE::TGR_PLAY_COMPLETE); });
  }
}

void TriggerHandler::addTriggerEvent() {
  if (m_loaded) return;
  m_loaded = true;
  // arm only sets these flags to true, so they have to be cleared before arming.
  m_isDragging = m_swipeStart = m_swipeReturn = m_hoverStart = m_hoverReturn = false;
  IActionTarget* target = m_action.target();
  m_element = target ? target->actionEventTarget() : nullptr;
  const ActionInfo& info = *m_action.info();
  // A toggle action handles the pointer on its own elements.
  const bool toggle = info.type() == "toggle";
  // For a toggle action just the start slot loses its pointer names; the return slot keeps them.
  arm(info.trigger(), START, !toggle);
  arm(info.returntrigger(), RETURN, true);
  if (info.draggable()) {
    // A draggable action reacts to the pointer even if no trigger names it, so both slots count as
    // pointer driven and the press is listened to here.
    m_hoverStart = m_hoverReturn = true;
    listenElement(ME::MOUSE_DOWN, &TriggerHandler::onDown);
  }
  if (m_hoverStart || m_hoverReturn) {
    listenElement(ME::MOUSE_MOVE, &TriggerHandler::onMove);
    listenElement(ME::ROLL_OVER, &TriggerHandler::onRollOver);
    listenElement(ME::ROLL_OUT, &TriggerHandler::onRollOut);
  }
}

void TriggerHandler::removeTriggerEvent() {
  if (!m_loaded) return;
  m_loaded = false;
  m_isDragging = m_swipeStart = m_swipeReturn = m_hoverStart = m_hoverReturn = false;
  // Every listener of the armed triggers goes (one whose source went first has nothing left).
  m_conns.clear();
  m_playComplete = false;
  removeDragListeners();
  removeSwipeListeners();
  m_element = nullptr;
  m_playerSource = nullptr;
}

void TriggerHandler::stopDrag() {
  m_isDragging = false;
  removeDragListeners();
}

rt::Point TriggerHandler::pointer() const {
  rt::Stage* st = ActionManager::stage();
  return st ? st->pointer() : rt::Point{};
}

void TriggerHandler::removeDragListeners() { m_dragConns.clear(); }

void TriggerHandler::removeSwipeListeners() { m_swipeConns.clear(); }

// The press is given to the swipe checker first, because drags and swipes are both measured from
// it. A started draggable action then begins a drag; otherwise a swipe is followed if one is armed
// for the present state. The down trigger is sent last in either case, even if the listener was
// armed for a gesture.
void TriggerHandler::onDown(rt::Event& e) {
  rt::Point p = pointer();
  m_swipe.mouseDown(p.x, p.y);
  const std::uint32_t state = m_action.state();
  rt::Stage* st = ActionManager::stage();
  if (m_action.info()->draggable() && state == LS::STARTED) {
    if (!m_isDragging) {
      m_isDragging = true;
      if (auto* me = dynamic_cast<ME*>(&e)) m_action.dragStart(*me);
      // dragStart may call stopDrag, so the flag is tested again; without that test a cancelled
      // drag would still get its stage listeners.
      if (st && m_isDragging && m_dragConns.empty()) {
        m_dragConns += st->addEventListener(rt::Event::ENTER_FRAME, rt::ListenerKey{this, T_DRAG_FRAME},
                             [this](rt::Event& ev) { onDragFrame(ev); });
        m_dragConns += st->addEventListener(ME::MOUSE_UP, rt::ListenerKey{this, T_DRAG_UP},
                             [this](rt::Event& ev) { onDragRelease(ev); }, true);
      }
    }
  } else {
    m_isDragging = false;
    // A start swipe is followed below STARTED and a return swipe from STARTED on. The empty check
    // keeps a second press from adding another pair of listeners.
    if (((m_swipeStart && state < LS::STARTED) || (m_swipeReturn && state >= LS::STARTED)) && st &&
        m_swipeConns.empty()) {
      m_swipeConns += st->addEventListener(rt::Event::ENTER_FRAME, rt::ListenerKey{this, T_SWIPE_FRAME},
                           [this](rt::Event& ev) { onSwipeFrame(ev); });
      m_swipeConns += st->addEventListener(ME::MOUSE_UP, rt::ListenerKey{this, T_SWIPE_UP},
                           [this](rt::Event& ev) { onSwipeRelease(ev); }, true);
    }
  }
  m_action.mouseEventHandler(AE::TGR_DOWN);
}

void TriggerHandler::onUp(rt::Event&) { m_action.mouseEventHandler(AE::TGR_UP); }
void TriggerHandler::onClick(rt::Event&) { m_action.mouseEventHandler(AE::TGR_CLICK); }
// The toggle event types are the trigger names themselves, so the type is passed on unchanged.
void TriggerHandler::onToggle(rt::Event& e) { m_action.mouseEventHandler(e.type()); }

void TriggerHandler::onPlayerEvent(rt::Event& e) {
  auto* pe = dynamic_cast<ActionPlayerEvent*>(&e);
  IActionPlayer* player = m_action.target() ? m_action.target()->player() : nullptr;
  const std::string& type = e.type();
  if (type == ActionPlayerEvent::CURRENT_TIME_CHANGE) {
    // An event of another class carries no time, so the player is asked instead, and 0 stands in
    // when there is no player.
    m_action.playerTimeHandler(pe ? pe->time : player ? player->currentTime() : 0);
  } else if (type == ActionPlayerEvent::COMPLETED_ONE) {
    m_action.mouseEventHandler(AE::TGR_PLAY_END);
  } else if (type == ActionPlayerEvent::STATE_CHANGE) {
    std::string state = pe ? pe->state : player ? player->state() : std::string();
    if (state == IActionPlayer::STATE_PLAYING) m_action.mouseEventHandler(AE::TGR_PLAY_PLAY);
    else if (state == IActionPlayer::STATE_PAUSED) m_action.mouseEventHandler(AE::TGR_PLAY_PAUSE);
  }
}

void TriggerHandler::onDragFrame(rt::Event&) {
  // If the action leaves STARTED in mid-drag, the drag ends here without a drop.
  if (m_action.state() != LS::STARTED) {
    stopDrag();
    return;
  }
  rt::Point p = pointer();
  m_swipe.mouseMove(p.x, p.y);
  m_action.dragMoveHandler(m_swipe.getResult());
}

void TriggerHandler::onDragRelease(rt::Event& e) {
  m_isDragging = false;
  // Tracking ends before the state check, so a release cleans up even when the action is no longer
  // started and gets no drop.
  removeDragListeners();
  if (m_action.state() != LS::STARTED) return;
  e.stopPropagation();
  rt::Point p = pointer();
  // The release position is fed in first so that movement since the last frame counts. The result
  // is copied before mouseUp, so the drop does not depend on what the checker holds afterwards.
  m_swipe.mouseMove(p.x, p.y);
  SwipeResult r = m_swipe.getResult();
  m_swipe.mouseUp();
  if (auto* me = dynamic_cast<ME*>(&e)) m_action.dragEnd(*me, r);
}

void TriggerHandler::onSwipeFrame(rt::Event&) {
  rt::Point p = pointer();
  m_swipe.mouseMove(p.x, p.y);
  // Swipes are delivered during the movement too, on the frames where the checker reports a
  // direction, without waiting for the release.
  deliverSwipe(m_swipe.getResult());
}

void TriggerHandler::onSwipeRelease(rt::Event&) {
  removeSwipeListeners();
  rt::Point p = pointer();
  m_swipe.mouseMove(p.x, p.y);
  SwipeResult r = m_swipe.getResult();
  m_swipe.mouseUp();
  deliverSwipe(r);
}

void TriggerHandler::deliverSwipe(const SwipeResult& r) {
  if (r.swipeDir() == SwipeResult::SWIPE_NONE) return;
  // The general name goes first, then the direction: an upward swipe sends "swipe" and then
  // "swipe_u", so a trigger on either name is served.
  m_action.mouseEventHandler(AE::TGR_SWIPE);
  switch (r.swipeDir()) {
    case SwipeResult::SWIPE_DOWN: m_action.mouseEventHandler(AE::TGR_SWIPE_DOWN); break;
    case SwipeResult::SWIPE_UP: m_action.mouseEventHandler(AE::TGR_SWIPE_UP); break;
    case SwipeResult::SWIPE_RIGHT: m_action.mouseEventHandler(AE::TGR_SWIPE_RIGHT); break;
    case SwipeResult::SWIPE_LEFT: m_action.mouseEventHandler(AE::TGR_SWIPE_LEFT); break;
    default: break;
  }
}

bool TriggerHandler::canFireByPointer() const {
  const std::uint32_t state = m_action.state();
  // With only the start slot pointer driven, the result is true below STARTED and false from then
  // on; a return slot gives the opposite.
  return (m_hoverStart && state < LS::STARTED) || (m_hoverReturn && state >= LS::STARTED);
}

void TriggerHandler::onMove(rt::Event&) {
  // The action's state can change while the pointer stays over the element, so a move also brings
  // up the button cursor, not just the roll over. An already current button cursor is left alone.
  if (CustomCursor::current() != CustomCursor::BUTTON && canFireByPointer())
    CustomCursor::setCursor(CustomCursor::BUTTON, false, "");
}

void TriggerHandler::onRollOver(rt::Event&) {
  if (canFireByPointer()) CustomCursor::setCursor(CustomCursor::BUTTON, false, CustomCursor::PREVTIP);
}

void TriggerHandler::onRollOut(rt::Event&) {
  if (CustomCursor::current() != CustomCursor::AUTO) CustomCursor::setCursor(CustomCursor::AUTO, false, "");
}

}  // namespace vela
