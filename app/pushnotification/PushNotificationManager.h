#pragma once
// PushNotificationManager: registration for push notifications. init() registers with the
// sender identifier when the device supports push and notifications are on; "get_complete"
// follows with the cleaned token, or "get_error". Unsupported: nothing follows.
#include <memory>
#include <string>

#include "rt/core/EventDispatcher.h"

namespace app {

class PushNotificationManager : public rt::EventDispatcher {
public:
  static constexpr const char* EV_GET_COMPLETE = "get_complete";
  static constexpr const char* EV_GET_ERROR = "get_error";
  // The service's sender identifier (a setting).
  static inline std::string SENDER_ID = "000000000000";

  static PushNotificationManager& getInstance();
  static std::shared_ptr<PushNotificationManager> create();

  void init(const std::string& senderId = {});
  const std::string& token() const { return m_token; }
  // A token without "<", ">" and blanks.
  static std::string cleanToken(const std::string& raw);
  void reset();

private:
  PushNotificationManager() = default;
  void detach();
  std::string m_token;
  rt::EventDispatcher* m_service = nullptr;
  rt::Connection m_okKey, m_errKey;
};

}  // namespace app
