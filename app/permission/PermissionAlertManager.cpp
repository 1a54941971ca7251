#include "app/permission/PermissionAlertManager.h"

#include "app/permission/PermissionAlertWin.h"

namespace app {

PermissionAlertManager& PermissionAlertManager::instance() {
  static std::unique_ptr<PermissionAlertManager> s = create(rt::LocalStore::named(STORE));
  return *s;
}

std::unique_ptr<PermissionAlertManager> PermissionAlertManager::create(rt::LocalStore store) {
  return std::unique_ptr<PermissionAlertManager>(new PermissionAlertManager(std::move(store)));
}

std::shared_ptr<PermissionAlertWin> PermissionAlertManager::getWin() const { return rt::make<PermissionAlertWin>(); }

}  // namespace app
