#pragma once
// Events of the runtime: a base Event and the typed events the engine and shell use.
// Types are plain strings, spelled as the original runtime spells them; dispatching compares
// them as interned numbers.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace rt {

class EventDispatcher;

enum class EventPhase { None = 0, Capturing = 1, AtTarget = 2, Bubbling = 3 };

// The number standing for an event type: equal texts give equal numbers (never 0), for the
// life of the process and across threads.
std::uint32_t internEventType(std::string_view type);
// The number of a type already interned, or 0 when no one has used the type yet.
std::uint32_t findEventType(std::string_view type);

class Event {
public:
  static constexpr const char* COMPLETE = "complete";
  static constexpr const char* CHANGE = "change";
  static constexpr const char* CANCEL = "cancel";
  static constexpr const char* CLOSE = "close";
  static constexpr const char* OPEN = "open";
  static constexpr const char* SELECT = "select";
  static constexpr const char* INIT = "init";
  static constexpr const char* ENTER_FRAME = "enterFrame";
  static constexpr const char* EXIT_FRAME = "exitFrame";
  static constexpr const char* RENDER = "render";
  static constexpr const char* ADDED = "added";
  static constexpr const char* REMOVED = "removed";
  static constexpr const char* ADDED_TO_STAGE = "addedToStage";
  static constexpr const char* REMOVED_FROM_STAGE = "removedFromStage";
  static constexpr const char* RESIZE = "resize";
  static constexpr const char* ACTIVATE = "activate";
  static constexpr const char* DEACTIVATE = "deactivate";
  static constexpr const char* SCROLL = "scroll";
  static constexpr const char* UPDATE_COMPLETE = "updateComplete";
  static constexpr const char* LOCATION_CHANGING = "locationChanging";
  static constexpr const char* LOCATION_CHANGE = "locationChange";
  static constexpr const char* SOUND_COMPLETE = "soundComplete";
  static constexpr const char* FRAME_CONSTRUCTED = "frameConstructed";
  // The pointer left the stage (sent to the stage itself).
  static constexpr const char* MOUSE_LEAVE = "mouseLeave";

  explicit Event(std::string type, bool bubbles = false, bool cancelable = false)
      : m_type(std::move(type)), m_bubbles(bubbles), m_cancelable(cancelable) {}
  virtual ~Event() = default;
  Event(const Event&) = default;
  Event& operator=(const Event&) = default;

  const std::string& type() const { return m_type; }
  // The interned type (internEventType), looked up once per event.
  std::uint32_t typeId() const {
    if (!m_typeId) m_typeId = internEventType(m_type);
    return m_typeId;
  }
  bool bubbles() const { return m_bubbles; }
  bool cancelable() const { return m_cancelable; }

  // Only a cancelable event can be prevented.
  void preventDefault() { if (m_cancelable) m_defaultPrevented = true; }
  bool isDefaultPrevented() const { return m_defaultPrevented; }
  void stopPropagation() { m_stopped = true; }
  void stopImmediatePropagation() { m_stopped = true; m_stoppedImmediate = true; }
  bool propagationStopped() const { return m_stopped; }
  bool immediatePropagationStopped() const { return m_stoppedImmediate; }

  EventDispatcher* target() const { return m_target; }
  EventDispatcher* currentTarget() const { return m_currentTarget; }
  EventPhase eventPhase() const { return m_phase; }

  // A fresh copy for re-dispatching (propagation state reset).
  virtual std::unique_ptr<Event> clone() const {
    auto c = std::make_unique<Event>(*this);
    c->resetDispatchState();
    return c;
  }

protected:
  // Clears what a dispatch leaves behind (prevented, stopped, target, phase).
  void resetDispatchState() {
    m_defaultPrevented = m_stopped = m_stoppedImmediate = false;
    m_target = m_currentTarget = nullptr;
    m_phase = EventPhase::None;
  }

private:
  friend class EventDispatcher;
  std::string m_type;
  mutable std::uint32_t m_typeId = 0;
  bool m_bubbles;
  bool m_cancelable;
  bool m_defaultPrevented = false;
  bool m_stopped = false;
  bool m_stoppedImmediate = false;
  EventDispatcher* m_target = nullptr;
  EventDispatcher* m_currentTarget = nullptr;
  EventPhase m_phase = EventPhase::None;
};

#define RT_EVENT_CLONE(T)                       \
  std::unique_ptr<Event> clone() const override { \
    auto c = std::make_unique<T>(*this);          \
    c->resetDispatchState();                      \
    return c;                                     \
  }

// Mouse and touch input. Coordinates: stage and the current target's local space.
class MouseEvent : public Event {
public:
  static constexpr const char* CLICK = "click";
  static constexpr const char* DOUBLE_CLICK = "doubleClick";
  static constexpr const char* MOUSE_DOWN = "mouseDown";
  static constexpr const char* MOUSE_UP = "mouseUp";
  static constexpr const char* MOUSE_MOVE = "mouseMove";
  static constexpr const char* MOUSE_OVER = "mouseOver";
  static constexpr const char* MOUSE_OUT = "mouseOut";
  static constexpr const char* ROLL_OVER = "rollOver";
  static constexpr const char* ROLL_OUT = "rollOut";
  static constexpr const char* MOUSE_WHEEL = "mouseWheel";
  static constexpr const char* RELEASE_OUTSIDE = "releaseOutside";

  MouseEvent(std::string type, bool bubbles = true, bool cancelable = false)
      : Event(std::move(type), bubbles, cancelable) {}
  RT_EVENT_CLONE(MouseEvent)

  double stageX = 0, stageY = 0;
  double localX = 0, localY = 0;  // in the target's space
  bool buttonDown = false;
  bool isTouch = false;
  int touchPointID = 0;
  int delta = 0;
  bool ctrlKey = false, shiftKey = false, altKey = false;
  std::weak_ptr<EventDispatcher> relatedObject;
};

// Touch phases; the runtime sends them beside the mouse events when touch is on.
class TouchEvent : public MouseEvent {
public:
  static constexpr const char* TOUCH_BEGIN = "touchBegin";
  static constexpr const char* TOUCH_MOVE = "touchMove";
  static constexpr const char* TOUCH_END = "touchEnd";
  static constexpr const char* TOUCH_TAP = "touchTap";
  TouchEvent(std::string type, bool bubbles = true, bool cancelable = false)
      : MouseEvent(std::move(type), bubbles, cancelable) { isTouch = true; }
  RT_EVENT_CLONE(TouchEvent)
};

// Key codes used by the shell and engine.
struct Keyboard {
  static constexpr uint32_t BACKSPACE = 8;
  static constexpr uint32_t TAB = 9;
  static constexpr uint32_t ENTER = 13;
  static constexpr uint32_t ESCAPE = 27;
  static constexpr uint32_t SPACE = 32;
  static constexpr uint32_t LEFT = 37;
  static constexpr uint32_t UP = 38;
  static constexpr uint32_t RIGHT = 39;
  static constexpr uint32_t DOWN = 40;
  static constexpr uint32_t DELETE = 46;
  static constexpr uint32_t NEXT = 0x01000010;  // the soft keyboard's "next" return key
  static constexpr uint32_t BACK = 0x01000016;
  static constexpr uint32_t MENU = 0x01000012;
  static constexpr uint32_t SEARCH = 0x0100001F;
};

class KeyboardEvent : public Event {
public:
  static constexpr const char* KEY_DOWN = "keyDown";
  static constexpr const char* KEY_UP = "keyUp";
  KeyboardEvent(std::string type, uint32_t keyCode = 0, uint32_t charCode = 0)
      : Event(std::move(type), true, true), keyCode(keyCode), charCode(charCode) {}
  RT_EVENT_CLONE(KeyboardEvent)
  uint32_t keyCode;
  uint32_t charCode;
  bool ctrlKey = false, shiftKey = false, altKey = false;
};

class FocusEvent : public Event {
public:
  static constexpr const char* FOCUS_IN = "focusIn";
  static constexpr const char* FOCUS_OUT = "focusOut";
  explicit FocusEvent(std::string type, bool bubbles = true) : Event(std::move(type), bubbles, false) {}
  RT_EVENT_CLONE(FocusEvent)
  std::weak_ptr<EventDispatcher> relatedObject;
};

class ProgressEvent : public Event {
public:
  static constexpr const char* PROGRESS = "progress";
  static constexpr const char* SOCKET_DATA = "socketData";
  ProgressEvent(std::string type, double loaded = 0, double total = 0)
      : Event(std::move(type)), bytesLoaded(loaded), bytesTotal(total) {}
  RT_EVENT_CLONE(ProgressEvent)
  double bytesLoaded;
  double bytesTotal;
};

// Errors carry a text and an identifier.
class ErrorEvent : public Event {
public:
  static constexpr const char* ERROR = "error";
  static constexpr const char* IO_ERROR = "ioError";
  static constexpr const char* SECURITY_ERROR = "securityError";
  static constexpr const char* ASYNC_ERROR = "asyncError";
  ErrorEvent(std::string type, std::string text = {}, int errorID = 0)
      : Event(std::move(type)), text(std::move(text)), errorID(errorID) {}
  RT_EVENT_CLONE(ErrorEvent)
  std::string text;
  int errorID;
};

// Status notices (extensions, network status, web views): a code and a level.
class StatusEvent : public Event {
public:
  static constexpr const char* STATUS = "status";
  static constexpr const char* HTTP_STATUS = "httpStatus";
  StatusEvent(std::string type, std::string code = {}, std::string level = {}, int status = 0)
      : Event(std::move(type)), code(std::move(code)), level(std::move(level)), status(status) {}
  RT_EVENT_CLONE(StatusEvent)
  std::string code;
  std::string level;
  int status;  // HTTP status for HTTP_STATUS
};

class TimerEvent : public Event {
public:
  static constexpr const char* TIMER = "timer";
  static constexpr const char* TIMER_COMPLETE = "timerComplete";
  explicit TimerEvent(std::string type) : Event(std::move(type)) {}
  RT_EVENT_CLONE(TimerEvent)
};

// Text-input and link events carry a text (a link's href, a typed character).
class TextEvent : public Event {
public:
  static constexpr const char* LINK = "link";
  static constexpr const char* TEXT_INPUT = "textInput";
  TextEvent(std::string type, std::string text = {}, bool bubbles = false, bool cancelable = false)
      : Event(std::move(type), bubbles, cancelable), text(std::move(text)) {}
  RT_EVENT_CLONE(TextEvent)
  std::string text;
};

}  // namespace rt
