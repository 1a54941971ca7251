#pragma once
// Timer: one-shot or repeating (repeatCount 0 = forever) on the runtime's clock.
// Dispatches TimerEvent::TIMER at each tick and TIMER_COMPLETE after the last one.
#include <functional>

#include "rt/core/EventDispatcher.h"
#include "rt/core/Runtime.h"

namespace rt {

class Timer : public EventDispatcher {
public:
  explicit Timer(double delayMs, int repeatCount = 0);
  ~Timer() override;

  void start();
  void stop();
  void reset();  // stops and sets currentCount to 0

  double delay() const { return m_delay; }
  // A new delay while running restarts the wait for the next tick from now.
  void setDelay(double ms);
  int repeatCount() const { return m_repeatCount; }
  void setRepeatCount(int n);
  int currentCount() const { return m_count; }
  bool running() const { return m_task != 0; }

private:
  void arm();
  void fire();
  double m_delay;
  int m_repeatCount;
  int m_count = 0;
  Runtime::TaskId m_task = 0;
};

// Runs fn once after delayMs on the loop; returns an id for cancelTimeout.
Runtime::TaskId setTimeout(std::function<void()> fn, double delayMs);
void clearTimeout(Runtime::TaskId id);

}  // namespace rt
