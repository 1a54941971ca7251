#include "app/permission/PermissionAlertManager.h"

#include "app/permission/PermissionAlertWin.h"
#include "rt/files/FileSystem.h"

namespace app {

PermissionAlertManager& PermissionAlertManager::instance() {
  // The store lives in the application's storage folder: a new folder is a new installation.
  static std::unique_ptr<PermissionAlertManager> s;
  static std::string folder;
  const std::string now = rt::FileSystem::applicationStorageDirectory();
  if (!s || now != folder) {
    s = create(rt::LocalStore::named(STORE));
    folder = now;
  }
  return *s;
}

std::unique_ptr<PermissionAlertManager> PermissionAlertManager::create(rt::LocalStore store) {
  return std::unique_ptr<PermissionAlertManager>(new PermissionAlertManager(std::move(store)));
}

std::shared_ptr<PermissionAlertWin> PermissionAlertManager::getWin() const { return rt::make<PermissionAlertWin>(); }

}  // namespace app
