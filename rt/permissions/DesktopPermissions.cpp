/*
 * Answers a permission request with a grant posted to the runtime, so request() returns before the
 * event and the callback run.
 */
#include "rt/permissions/DesktopPermissions.h"

namespace rt {

std::shared_ptr<DesktopPermissions> DesktopPermissions::install(Runtime& runtime) {
  auto p = std::make_shared<DesktopPermissions>();
  runtime.setService<Permissions>(p);
  return p;
}

bool DesktopPermissions::request(PermissionType t, AnswerFn onAnswer) {
  Runtime* rt = Runtime::currentOrNull();
  if (!rt) return false;
  // The posted task holds no ownership: if the service is gone by then, the answer is dropped.
  std::weak_ptr<EventDispatcher> weak = weak_from_this();
  rt->post([weak, t, onAnswer = std::move(onAnswer)] {
    if (auto self = std::static_pointer_cast<DesktopPermissions>(weak.lock()))
      self->report(t, PermissionStatus::Granted, onAnswer);
  });
  return true;
}

}  // namespace rt
