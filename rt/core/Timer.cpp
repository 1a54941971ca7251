/*
 * Builds ticks out of one-shot tasks on the runtime: arm schedules fire, and fire arms the next
 * wait before it dispatches the tick. m_task doubles as the running flag, nonzero while a wait is
 * pending.
 */
#include "rt/core/Timer.h"

#include <memory>

namespace rt {

Timer::Timer(double delayMs, int repeatCount) : m_delay(delayMs), m_repeatCount(repeatCount) {}

Timer::~Timer() { stop(); }

void Timer::start() {
  if (running()) return;
  if (m_repeatCount > 0 && m_count >= m_repeatCount) return;
  arm();
}

void Timer::stop() {
  if (!m_task) return;
  if (auto* r = Runtime::currentOrNull()) r->cancel(m_task);
  m_task = 0;
}

void Timer::reset() {
  stop();
  m_count = 0;
}

void Timer::setDelay(double ms) {
  m_delay = ms;
  if (running()) {
    stop();
    arm();
  }
}

void Timer::setRepeatCount(int n) {
  m_repeatCount = n;
  if (running() && n > 0 && m_count >= n) stop();
}

void Timer::arm() {
  m_task = Runtime::current().schedule(m_delay, [this] { fire(); });
}

void Timer::fire() {
  m_task = 0;
  ++m_count;
  // If the timer is shared, a listener dropping its reference cannot destroy it during the
  // dispatch.
  std::shared_ptr<EventDispatcher> keep = weak_from_this().lock();
  bool last = m_repeatCount > 0 && m_count >= m_repeatCount;
  if (!last) arm();  // listeners may stop or reset it
  TimerEvent tick(TimerEvent::TIMER);
  dispatchEvent(tick);
  // A reset by a listener puts the count back to 0, below the repeat count, and so suppresses
  // completion.
  if (last && !running() && m_count >= m_repeatCount) {
    TimerEvent done(TimerEvent::TIMER_COMPLETE);
    dispatchEvent(done);
  }
}

Runtime::TaskId setTimeout(std::function<void()> fn, double delayMs) {
  return Runtime::current().schedule(delayMs, std::move(fn));
}

void clearTimeout(Runtime::TaskId id) {
  if (auto* r = Runtime::currentOrNull()) r->cancel(id);
}

}  // namespace rt
