#pragma once
// TimePlayer: the page clock, the time source of a page whose actions follow no media. Its
// time advances with the runtime's millisecond clock while it plays (at each signal); its
// duration is the larger of its maximum and its current time; it never reports completion.
#include <cstdint>
#include <string>

#include "vela/common/action/IActionPlayer.h"

namespace vela {

class TimePlayer : public IActionPlayer {
public:
  TimePlayer() = default;

  void setMaxTime(std::int32_t ms) { m_duration = ms; }
  std::int32_t maxTime() const { return m_duration; }

  double currentTime() const override { return m_currentTime; }
  double duration() const override { return m_duration > m_currentTime ? m_duration : m_currentTime; }
  std::string state() const override { return m_state; }
  // Before a maximum is set, play is refused (traced) and the clock stays as it is.
  void play() override;
  void pause() override;
  void start() override;
  void stop() override;
  void seekMilliSecond(std::int32_t ms);
  // Advances the time while playing.
  void signal();

private:
  void setState(const std::string& s);
  static std::int32_t now();
  std::int32_t m_duration = -1;
  std::int32_t m_currentTime = 0;
  std::int32_t m_prevTime = 0;
  std::int32_t m_prevTime_sys = 0;
  std::string m_state = STATE_READY;
};

}  // namespace vela
