#pragma once
// DesktopPermissions: a desktop grants every facility; a request is answered "granted".
#include <memory>

#include "rt/core/Runtime.h"
#include "rt/permissions/Permissions.h"

namespace rt {

class DesktopPermissions : public Permissions {
public:
  static std::shared_ptr<DesktopPermissions> install(Runtime& runtime);
  PermissionStatus status(PermissionType) const override { return PermissionStatus::Granted; }
  bool request(PermissionType t, AnswerFn onAnswer = {}) override;
};

}  // namespace rt
