#pragma once
// PushService: registration for push notifications.
//
// init() registers in manual mode with the service's sender identifier; the answer arrives later
// on the loop thread as TOKEN_REGISTERED (PushEvent::token holds the device token) or
// REGISTRATION_FAILED (PushEvent::errorText). This base is the device without a push service:
// unsupported, notifications off, init() does nothing and nothing is ever reported.
#include <string>

#include "rt/core/EventDispatcher.h"

namespace rt {

class PushEvent : public Event {
public:
  static constexpr const char* TOKEN_REGISTERED = "tokenRegistered";
  static constexpr const char* REGISTRATION_FAILED = "registrationFailed";
  explicit PushEvent(std::string type, std::string token = {}, std::string errorText = {}, int errorID = 0)
      : Event(std::move(type)), token(std::move(token)), errorText(std::move(errorText)), errorID(errorID) {}
  RT_EVENT_CLONE(PushEvent)
  std::string token;
  std::string errorText;
  int errorID;
};

class PushService : public EventDispatcher {
public:
  ~PushService() override = default;
  virtual bool isSupported() const { return false; }
  virtual bool notificationsEnabled() const { return false; }
  virtual void init(const std::string& /*senderId*/) {}
};

}  // namespace rt
