#pragma once
// Permissions: the runtime permission of each device facility, its status, and a request.
//
// request() asks for a permission. When it returns true the answer follows later on the loop
// thread, once: PermissionEvent::PERMISSION_STATUS on this service and the onAnswer callback,
// both with the new status. When it returns false the request was refused at once (another
// request for that facility is pending, or it cannot be asked for here) and nothing follows.
#include <functional>
#include <string>

#include "rt/core/EventDispatcher.h"

namespace rt {

enum class PermissionType { Microphone, Camera, PhotoLibrary, CameraApp, File, FilePicker, Location };
enum class PermissionStatus { Unknown, Granted, Denied };

constexpr int kPermissionTypeCount = 7;
const char* toString(PermissionType t);    // "microphone", "camera", "photoLibrary", "cameraApp", "file", "filePicker", "location"
const char* toString(PermissionStatus s);  // "unknown", "granted", "denied"

class PermissionEvent : public Event {
public:
  static constexpr const char* PERMISSION_STATUS = "permissionStatus";
  PermissionEvent(PermissionType permission, PermissionStatus status)
      : Event(PERMISSION_STATUS), permission(permission), status(status) {}
  RT_EVENT_CLONE(PermissionEvent)
  PermissionType permission;
  PermissionStatus status;
};

class Permissions : public EventDispatcher {
public:
  using AnswerFn = std::function<void(PermissionStatus)>;
  ~Permissions() override = default;
  virtual PermissionStatus status(PermissionType t) const = 0;
  virtual bool request(PermissionType t, AnswerFn onAnswer = {}) = 0;
  bool isGranted(PermissionType t) const { return status(t) == PermissionStatus::Granted; }

protected:
  // Delivers an answer: the event, then the callback.
  void report(PermissionType t, PermissionStatus s, const AnswerFn& onAnswer);
};

}  // namespace rt
