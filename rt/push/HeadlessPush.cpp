/*
 * Simulates push registration: init() records the sender, takes the next scripted outcome and
 * posts it as a token or failure event.
 */
#include "rt/push/HeadlessPush.h"

#include "rt/core/Trace.h"

namespace rt {

std::shared_ptr<HeadlessPush> HeadlessPush::install(Runtime& runtime) {
  auto p = std::make_shared<HeadlessPush>();
  runtime.setService<PushService>(p);
  runtime.setService<HeadlessPush>(p);
  return p;
}

void HeadlessPush::init(const std::string& senderId) {
  // Recorded before the checks, so calls that get no answer are listed too.
  m_initCalls.push_back(senderId);
  if (!m_supported || !m_enabled) {
    trace("push: init without a push service");
    return;
  }
  if (m_script.empty()) return;
  Outcome o = m_script.front();
  m_script.pop_front();
  Runtime* rt = Runtime::currentOrNull();
  if (!rt) return;
  // The task uses a plain this pointer; m_alive expires with the object and tells the task not to
  // touch it.
  std::weak_ptr<int> alive = m_alive;
  rt->post([this, alive, o] {
    if (alive.expired()) return;
    PushEvent e = o.token ? PushEvent(PushEvent::TOKEN_REGISTERED, o.text)
                          : PushEvent(PushEvent::REGISTRATION_FAILED, {}, o.text, o.errorID);
    dispatchEvent(e);
  });
}

}  // namespace rt
