/*
 * Keeps the on-screen keyboard's state and announces its changes. State is updated before ACTIVATE
 * and DEACTIVATE go out, so their listeners already see the new one.
 */
#include "rt/text/SoftKeyboard.h"

#include "rt/core/Runtime.h"

namespace rt {

SoftKeyboard& SoftKeyboard::of(Runtime& runtime) {
  if (auto* k = runtime.service<SoftKeyboard>()) return *k;
  auto k = std::make_shared<SoftKeyboard>();
  runtime.setService(k);
  return *k;
}

bool SoftKeyboard::open(const Rectangle& r) {
  auto keep = shared_from_this();
  SoftKeyboardEvent ask(SoftKeyboardEvent::ACTIVATING, r, true);
  if (!dispatchEvent(ask)) return false;
  m_rect = r;
  m_open = true;
  m_requested = false;
  SoftKeyboardEvent done(SoftKeyboardEvent::ACTIVATE, r);
  dispatchEvent(done);
  return true;
}

void SoftKeyboard::resize(const Rectangle& r) {
  if (m_open) m_rect = r;
}

void SoftKeyboard::close() {
  if (!m_open) return;
  auto keep = shared_from_this();
  m_open = false;
  SoftKeyboardEvent e(SoftKeyboardEvent::DEACTIVATE, m_rect);
  // The event took its copy first, so listeners still learn which area was freed.
  m_rect = Rectangle();
  dispatchEvent(e);
}

}  // namespace rt
