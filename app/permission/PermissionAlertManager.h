#pragma once
// PermissionAlertManager: remembers in the store "permissionAlertWin" (key "opened") whether
// the permission notice has been shown.
#include <memory>

#include "rt/store/KeyValueStore.h"

namespace app {

class PermissionAlertWin;

class PermissionAlertManager {
public:
  static constexpr const char* STORE = "permissionAlertWin";
  static constexpr const char* KEY = "opened";

  static PermissionAlertManager& instance();
  static std::unique_ptr<PermissionAlertManager> create(rt::LocalStore store);

  bool needOpenAlertWin() const { return m_so.getOr(KEY) != "y"; }
  void setOpened() { m_so.set(KEY, "y"); m_so.flush(); }
  void resetOpened() { m_so.set(KEY, "n"); m_so.flush(); }
  std::shared_ptr<PermissionAlertWin> getWin() const;

private:
  explicit PermissionAlertManager(rt::LocalStore s) : m_so(std::move(s)) {}
  rt::LocalStore m_so;
};

}  // namespace app
