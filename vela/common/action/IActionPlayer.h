#pragma once
// IActionPlayer: what the action system needs of a time source: the page clock, or a media
// element's player behind an adapter. Times are in ms from the start of the play range.
// A source announces its state changes with "mprStateChange", the end of one play with
// "mprCompleted_one" and time reports with "mprCurrentTimeChange", each as an
// ActionPlayerEvent (or any event, in which case its state and time are read from the source).
#include <string>

#include "rt/core/EventDispatcher.h"

namespace vela {

class ActionPlayerEvent : public rt::Event {
public:
  static constexpr const char* STATE_CHANGE = "mprStateChange";
  static constexpr const char* COMPLETED_ONE = "mprCompleted_one";
  static constexpr const char* CURRENT_TIME_CHANGE = "mprCurrentTimeChange";
  ActionPlayerEvent(std::string type, std::string state = {}, double time = 0)
      : rt::Event(std::move(type)), state(std::move(state)), time(time) {}
  RT_EVENT_CLONE(ActionPlayerEvent)
  std::string state;
  double time;
};

class IActionPlayer : public rt::EventDispatcher {
public:
  static constexpr const char* STATE_UNINITIALIZED = "uninitialized";
  static constexpr const char* STATE_READY = "ready";
  static constexpr const char* STATE_PLAYING = "playing";
  static constexpr const char* STATE_PAUSED = "paused";

  virtual double currentTime() const = 0;
  virtual double duration() const = 0;
  virtual std::string state() const = 0;
  // From the beginning.
  virtual void start() = 0;
  virtual void stop() = 0;
  // Resumes.
  virtual void play() = 0;
  virtual void pause() = 0;
};

}  // namespace vela
