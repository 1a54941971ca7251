/*
 * Keeps page time as a base position plus the runtime timer's advance since that base was taken;
 * play, start and seek take a new base, and signal has to be called for the time to move.
 */
#include "vela/common/action/TimePlayer.h"

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"

namespace vela {

std::int32_t TimePlayer::now() {
  rt::Runtime* r = rt::Runtime::currentOrNull();
  return r ? r->getTimer() : 0;
}

void TimePlayer::setState(const std::string& s) {
  m_state = s;
  ActionPlayerEvent e(ActionPlayerEvent::STATE_CHANGE, m_state, m_currentTime);
  dispatchEvent(e);
}

void TimePlayer::play() {
  if (m_duration < 0) {
    rt::trace("ActionBlankPlayer.m_duration<=0: the page clock has no maximum time yet; play ignored");
    return;
  }
  m_prevTime = m_currentTime;
  m_prevTime_sys = now();
  setState(STATE_PLAYING);
}

void TimePlayer::pause() { setState(STATE_PAUSED); }

void TimePlayer::start() {
  setState(STATE_PLAYING);
  m_currentTime = m_prevTime = 0;
  m_prevTime_sys = now();
}

void TimePlayer::stop() {
  setState(STATE_PAUSED);
  m_currentTime = 0;
}

void TimePlayer::seekMilliSecond(std::int32_t ms) {
  m_currentTime = m_prevTime = ms;
  m_prevTime_sys = now();
  setState(m_state);
}

void TimePlayer::signal() {
  // Computed from the base instead of adding steps, so irregular signals add no drift: base 2000
  // taken at timer 5000 gives 2300 at timer 5300.
  if (m_state == STATE_PLAYING) m_currentTime = m_prevTime + (now() - m_prevTime_sys);
}

}  // namespace vela
