#pragma once
// SoftKeyboard: the on-screen keyboard of a touch device, one per runtime. A field asks for it
// when it takes the focus; the host reports it opening over a rectangle of the stage, changing
// height while it settles, and closing. The headless host and tests drive it by hand; a
// desktop has none, so its keyboard never opens.
//
// Events (SoftKeyboardEvent, on the keyboard): ACTIVATING before it opens (cancelable: a
// cancelled opening leaves it closed), ACTIVATE once open, DEACTIVATE once closed.
#include <memory>
#include <string>

#include "rt/core/EventDispatcher.h"
#include "rt/core/Geom.h"

namespace rt {

class Runtime;

class SoftKeyboardEvent : public Event {
public:
  static constexpr const char* ACTIVATING = "softKeyboardActivating";
  static constexpr const char* ACTIVATE = "softKeyboardActivate";
  static constexpr const char* DEACTIVATE = "softKeyboardDeactivate";
  SoftKeyboardEvent(std::string type, Rectangle rect, bool cancelable = false)
      : Event(std::move(type), false, cancelable), rect(rect) {}
  RT_EVENT_CLONE(SoftKeyboardEvent)
  Rectangle rect;
};

class SoftKeyboard : public EventDispatcher {
public:
  // The runtime's keyboard (made on first use).
  static SoftKeyboard& of(Runtime& runtime);

  // The keyboard's rectangle in stage pixels; empty while closed.
  Rectangle rect() const { return m_open ? m_rect : Rectangle(); }
  bool isOpen() const { return m_open; }
  // Asked for by a field that took the focus, until it opens or the field lets go.
  bool requested() const { return m_requested; }
  void request() { m_requested = true; }
  void dismiss() { m_requested = false; }

  // --- the host's side
  // Opens over r (stage pixels) unless a listener cancels; false when cancelled.
  bool open(const Rectangle& r);
  // A new rectangle while open (the keyboard settling or changing), without events.
  void resize(const Rectangle& r);
  void close();

private:
  Rectangle m_rect;
  bool m_open = false;
  bool m_requested = false;
};

}  // namespace rt
