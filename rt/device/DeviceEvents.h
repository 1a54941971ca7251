#pragma once
// Events the device sends: invocation (the arguments the application was opened with, deep
// links), accelerometer samples and orientation changes.
#include <cstdint>
#include <string>
#include <vector>

#include "rt/core/Event.h"

namespace rt {

class InvokeEvent : public Event {
public:
  static constexpr const char* INVOKE = "invoke";
  static constexpr const char* REASON_STANDARD = "standard";  // opened (or reopened) with arguments
  static constexpr const char* REASON_LOGIN = "login";
  explicit InvokeEvent(std::vector<std::string> arguments = {}, std::string reason = REASON_STANDARD)
      : Event(INVOKE), arguments(std::move(arguments)), reason(std::move(reason)) {}
  RT_EVENT_CLONE(InvokeEvent)
  std::vector<std::string> arguments;
  std::string reason;
};

// One accelerometer sample, in units of standard gravity (g).
class AccelerometerEvent : public Event {
public:
  static constexpr const char* UPDATE = "update";
  AccelerometerEvent(double x = 0, double y = 0, double z = 0, double timestamp = 0)
      : Event(UPDATE), accelerationX(x), accelerationY(y), accelerationZ(z), timestamp(timestamp) {}
  RT_EVENT_CLONE(AccelerometerEvent)
  double accelerationX, accelerationY, accelerationZ;
  double timestamp;  // milliseconds on the runtime's clock
};

enum class Orientation { Portrait, Landscape };

// ORIENTATION_CHANGING is cancelable: preventing it keeps the current orientation.
class OrientationEvent : public Event {
public:
  static constexpr const char* ORIENTATION_CHANGING = "orientationChanging";
  static constexpr const char* ORIENTATION_CHANGE = "orientationChange";
  OrientationEvent(const std::string& type, Orientation before, Orientation after)
      : Event(type, false, type == ORIENTATION_CHANGING),
        beforeOrientation(before), afterOrientation(after) {}
  RT_EVENT_CLONE(OrientationEvent)
  Orientation beforeOrientation;
  Orientation afterOrientation;
};

}  // namespace rt
