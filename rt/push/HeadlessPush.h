#pragma once
// HeadlessPush: a scripted push service. Supported and notifications enabled unless set
// otherwise; each init() takes the next scripted outcome (a token or a failure) and reports it on
// the loop thread. With no outcome scripted, init() is recorded and never answered, like a
// service that does not reply. On an unsupported device or with notifications off, init()
// reports nothing.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/Runtime.h"
#include "rt/push/PushService.h"

namespace rt {

class HeadlessPush : public PushService {
public:
  static std::shared_ptr<HeadlessPush> install(Runtime& runtime);

  bool isSupported() const override { return m_supported; }
  bool notificationsEnabled() const override { return m_enabled; }
  void init(const std::string& senderId) override;

  void setSupported(bool on) { m_supported = on; }
  void setNotificationsEnabled(bool on) { m_enabled = on; }
  void queueToken(const std::string& token) { m_script.push_back({true, token, 0}); }
  void queueFailure(const std::string& errorText, int errorID = 0) { m_script.push_back({false, errorText, errorID}); }

  // The sender identifiers init() was called with, in order.
  const std::vector<std::string>& initCalls() const { return m_initCalls; }

private:
  struct Outcome {
    bool token;
    std::string text;
    int errorID;
  };
  bool m_supported = true;
  bool m_enabled = true;
  std::deque<Outcome> m_script;
  std::vector<std::string> m_initCalls;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace rt
