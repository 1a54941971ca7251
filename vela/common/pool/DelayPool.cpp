/*
 * Queues functions to run some frames later and steps the queue on each ENTER_FRAME event. A
 * scheduled call takes an idle entry from m_deactive, waits in m_active, and gives up the entry
 * just before it runs. One static instance holds both lists, and calls scheduled before
 * allocateDelay has made it are dropped. The frame listener is added when a call arrives and
 * removed once a pass or deallocateDelay leaves nothing pending.
 */
#include "vela/common/pool/DelayPool.h"

#include <exception>

#include "rt/core/EventDispatcher.h"
#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"

namespace vela {

namespace {
const rt::ListenerKey kFrameKey{&kFrameKey, 1};
}

DelayPool::DelayPool(rt::Stage* stage, std::uint32_t initSize, std::uint32_t growthSize)
    : m_stage(stage), m_initSize(initSize), m_growthSize(growthSize), m_ticker(std::make_shared<rt::EventDispatcher>()) {
  for (std::uint32_t i = 0; i < initSize; ++i) m_deactive.push_back(std::make_unique<DelayObj>());
}

DelayPool::~DelayPool() { stopListening(); }

void DelayPool::allocateDelay(rt::Stage* stage, std::uint32_t initSize, std::uint32_t growthSize) {
  if (m_instance) return;
  // The constructor is private, so std::make_unique could not call it.
  m_instance.reset(new DelayPool(stage, initSize, growthSize));
}

void DelayPool::addDelay(std::function<void()> fn, std::int32_t frames) {
  if (!m_instance || !fn) return;
  m_instance->add(std::move(fn), frames);
}

void DelayPool::addDelayArgs(std::function<void(const std::vector<Json>&)> fn, std::int32_t frames,
                             std::vector<Json> args) {
  // An empty fn has to be caught here: the lambda below is never empty itself and would pass the
  // test in addDelay.
  if (!fn) return;
  addDelay(std::function<void()>([fn = std::move(fn), args = std::move(args)] { fn(args); }), frames);
}

void DelayPool::deallocateDelay() {
  if (!m_instance) return;
  DelayPool& p = *m_instance;
  while (!p.m_active.empty()) {
    p.m_active.front()->clear();
    p.m_deactive.push_back(std::move(p.m_active.front()));
    p.m_active.pop_front();
  }
  p.stopListening();
}

std::size_t DelayPool::pendingCount() { return m_instance ? m_instance->m_active.size() : 0; }
std::size_t DelayPool::idleCount() { return m_instance ? m_instance->m_deactive.size() : 0; }
bool DelayPool::listening() { return m_instance && m_instance->m_listeningOn; }

void DelayPool::add(std::function<void()> fn, std::int32_t frames) {
  if (m_deactive.empty())
    for (std::uint32_t i = 0; i < m_growthSize; ++i) m_deactive.push_back(std::make_unique<DelayObj>());
  if (m_deactive.empty()) m_deactive.push_back(std::make_unique<DelayObj>());  // a growth size of 0
  std::unique_ptr<DelayObj> d = std::move(m_deactive.back());
  m_deactive.pop_back();
  d->m_fnc = std::move(fn);
  d->m_delay = frames < 0 ? 0 : frames;  // a negative count runs in the next frame
  m_active.push_back(std::move(d));
  // Listen when calls are pending (again, when the runtime was replaced meanwhile).
  if (m_active.size() == 1 || m_listeningOn != rt::Runtime::currentOrNull()) startListening();
}

void DelayPool::startListening() {
  rt::Runtime* r = rt::Runtime::currentOrNull();
  // Without a runtime the calls just stay queued; a later add sees that m_listeningOn differs from
  // the new runtime and tries again.
  if (!r) return;
  if (m_listeningOn == r) return;
  if (m_listeningOn) m_ticker->removeEventListener(rt::Event::ENTER_FRAME, kFrameKey);
  m_conns += m_ticker->addEventListener(rt::Event::ENTER_FRAME, kFrameKey, [this](rt::Event&) { pass(); });
  m_listeningOn = r;
}

void DelayPool::stopListening() {
  if (!m_listeningOn) return;
  m_listeningOn = nullptr;
  if (rt::Runtime::currentOrNull()) m_ticker->removeEventListener(rt::Event::ENTER_FRAME, kFrameKey);
}

void DelayPool::pass() {
  // n is fixed before the loop, or a call that reschedules itself with 0 frames would keep the
  // pass going forever. The loop also tests for an empty queue because fn may call
  // deallocateDelay.
  const std::size_t n = m_active.size();
  const std::size_t idleCap = static_cast<std::size_t>(m_initSize) + 5 * static_cast<std::size_t>(m_growthSize);
  for (std::size_t i = 0; i < n && !m_active.empty(); ++i) {
    std::unique_ptr<DelayObj> d = std::move(m_active.front());
    m_active.pop_front();
    if (d->m_delay > 0) {
      --d->m_delay;
      m_active.push_back(std::move(d));
      continue;
    }
    std::function<void()> fn = std::move(d->m_fnc);
    // The entry is pooled before fn runs, so an addDelay inside fn can reuse it. With sizes 30 and
    // 10 the cap is 80 idle entries; beyond it the entry is freed.
    d->clear();
    if (m_deactive.size() < idleCap) m_deactive.push_back(std::move(d));
    try {
      fn();
    } catch (const std::exception& e) {
      // The failing call is dropped; the calls not yet reached keep their places for the next frame.
      rt::trace("DelayPool: a scheduled call failed: ", e.what());
      break;
    }
  }
  if (m_active.empty()) stopListening();
}

}  // namespace vela
