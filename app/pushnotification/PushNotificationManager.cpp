/*
 * Carries one push registration at a time from init() to its answer. Two listeners wait on the
 * push service, and whichever fires first removes both before the result is passed on as this
 * object's own event. m_service is set only while an answer is awaited.
 */
#include "app/pushnotification/PushNotificationManager.h"

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/push/PushService.h"

namespace app {

PushNotificationManager& PushNotificationManager::getInstance() {
  static std::shared_ptr<PushNotificationManager> s = create();
  return *s;
}

std::shared_ptr<PushNotificationManager> PushNotificationManager::create() {
  // The object needs a shared owner because init() takes a weak pointer to it.
  return std::shared_ptr<PushNotificationManager>(new PushNotificationManager());
}

std::string PushNotificationManager::cleanToken(const std::string& raw) {
  std::string out;
  for (char c : raw)
    if (c != '<' && c != '>' && c != ' ') out += c;
  return out;
}

void PushNotificationManager::detach() {
  if (!m_service) return;
  m_okKey.disconnect();
  m_errKey.disconnect();
  m_service = nullptr;
}

// Drops a waiting registration without reporting an event, and forgets the token.
void PushNotificationManager::reset() {
  detach();
  m_token.clear();
}

void PushNotificationManager::init(const std::string& senderId) {
  auto* rtm = rt::Runtime::currentOrNull();
  rt::PushService* push = rtm ? rtm->service<rt::PushService>() : nullptr;
  if (!push || !push->isSupported() || !push->notificationsEnabled()) {
    rt::trace("push: not available on this device");
    return;
  }
  // A new call replaces a registration still waiting, so its listeners are not doubled. The early
  // return above leaves such a registration in place.
  detach();
  m_service = push;
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  m_okKey = push->addEventListener(rt::PushEvent::TOKEN_REGISTERED, [this, self](rt::Event& e) {
    if (!self.lock()) return;
    auto* pe = dynamic_cast<rt::PushEvent*>(&e);
    m_token = cleanToken(pe ? pe->token : std::string());
    // The token is stored and the listeners removed before the event goes out, so a handler can
    // read token() or call init() again.
    detach();
    rt::Event done(EV_GET_COMPLETE);
    dispatchEvent(done);
  });
  m_errKey = push->addEventListener(rt::PushEvent::REGISTRATION_FAILED, [this, self](rt::Event& e) {
    if (!self.lock()) return;
    auto* pe = dynamic_cast<rt::PushEvent*>(&e);
    rt::trace("push: registration failed: ", pe ? pe->errorText : std::string());
    // A token from an earlier success is kept.
    detach();
    rt::Event err(EV_GET_ERROR);
    dispatchEvent(err);
  });
  // Called after both listeners are in place, so an answer given during the call is not missed.
  push->init(senderId.empty() ? SENDER_ID : senderId);
}

}  // namespace app
