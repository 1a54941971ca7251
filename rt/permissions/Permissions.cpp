/*
 * Names the permission types and statuses as text, and delivers an answer to the event's listeners
 * first and to the caller's callback second.
 */
#include "rt/permissions/Permissions.h"

namespace rt {

const char* toString(PermissionType t) {
  switch (t) {
    case PermissionType::Microphone: return "microphone";
    case PermissionType::Camera: return "camera";
    case PermissionType::PhotoLibrary: return "photoLibrary";
    case PermissionType::CameraApp: return "cameraApp";
    case PermissionType::File: return "file";
    case PermissionType::FilePicker: return "filePicker";
    case PermissionType::Location: return "location";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "unknown";
}

const char* toString(PermissionStatus s) {
  switch (s) {
    case PermissionStatus::Granted: return "granted";
    case PermissionStatus::Denied: return "denied";
    // Leaves the switch to share the fallback text below.
    case PermissionStatus::Unknown: break;
  }
  return "unknown";
}

void Permissions::report(PermissionType t, PermissionStatus s, const AnswerFn& onAnswer) {
  PermissionEvent e(t, s);
  dispatchEvent(e);
  // The callback is optional, and calling an empty std::function would throw.
  if (onAnswer) onAnswer(s);
}

}  // namespace rt
