#pragma once
// TriggerHandler: wires one action's start and return triggers to the events of its element,
// its element's player and the display root, and turns them into trigger names
// (Action::mouseEventHandler) or player times (Action::playerTimeHandler). It also tracks the
// drags of draggable actions and the swipes of swipe triggers, and shows the button pointer
// while the element can be triggered.
#include <memory>
#include <string>

#include "rt/core/EventDispatcher.h"
#include "vela/common/events/SwipeChecker.h"
#include "rt/core/Connection.h"

namespace rt {
class DisplayObject;
class MouseEvent;
}

namespace vela {

class Action;
class IActionPlayer;

class TriggerHandler {
public:
  explicit TriggerHandler(Action& action);
  ~TriggerHandler();
  TriggerHandler(const TriggerHandler&) = delete;
  TriggerHandler& operator=(const TriggerHandler&) = delete;

  // Arms the triggers (once).
  void addTriggerEvent();
  // Disarms everything.
  void removeTriggerEvent();
  bool isDragging() const { return m_isDragging; }
  bool loaded() const { return m_loaded; }
  // Ends a tracked drag at once, with no drop delivered.
  void stopDrag();

private:
  enum Slot { START, RETURN };
  void arm(const std::string& name, Slot slot, bool pointerNames);
  void listenElement(const char* type, void (TriggerHandler::*fn)(rt::Event&));
  void listenPlayer(const char* type);
  rt::EventDispatcher* playerSource() const;
  void onDown(rt::Event& e);
  void onUp(rt::Event& e);
  void onClick(rt::Event& e);
  void onToggle(rt::Event& e);
  void onPlayerEvent(rt::Event& e);
  void onMove(rt::Event& e);
  void onRollOver(rt::Event& e);
  void onRollOut(rt::Event& e);
  void onDragFrame(rt::Event& e);
  void onDragRelease(rt::Event& e);
  void onSwipeFrame(rt::Event& e);
  void onSwipeRelease(rt::Event& e);
  void deliverSwipe(const SwipeResult& r);
  void removeDragListeners();
  void removeSwipeListeners();
  bool canFireByPointer() const;
  rt::Point pointer() const;

  Action& m_action;
  bool m_loaded = false;
  bool m_isDragging = false;
  bool m_swipeStart = false, m_swipeReturn = false;
  bool m_hoverStart = false, m_hoverReturn = false;
  SwipeChecker m_swipe;
  // What the armed triggers listen to.
  rt::DisplayObject* m_element = nullptr;
  rt::EventDispatcher* m_playerSource = nullptr;
  bool m_playComplete = false;
  // The armed triggers' listeners, and those of a drag or swipe under way (on the stage).
  rt::Connections m_conns, m_dragConns, m_swipeConns;
};

}  // namespace vela
