#pragma once
// ZETOTimer_small: the clock-face timer: mm:ss digits on a dark plate, a second hand and a
// reset button with a pressed and a released look. The timer element drives it.
//
// Named parts: "digit_text" (the digits), "mc_secHand" (the hand, turned about the dial's
// centre), "mc_reset" (the button, holding "btn_on" pressed and "btn_off" released) and
// "mc_digit_bg" (the digits' plate).
#include <memory>
#include <string>

#include "rt/clip/AnimationClip.h"
#include "rt/display/Shape.h"
#include "rt/text/TextField.h"
#include "rt/core/Connection.h"

namespace vela {

class ZETOTimer_small : public rt::Sprite {
public:
  ZETOTimer_small();
  ~ZETOTimer_small() override;

  // Duration in the timer's unit; 0 counts up. Shows the plate and the digits of the duration.
  void init(int duration);
  // Elapsed time: the digits show the time left (or the time elapsed when counting up), the
  // hand turns one turn over the duration (one turn a minute when counting up).
  void current(int elapsed);
  // Hides the reset button, shows the plate and shows the full duration.
  void go_timer();
  // Shows the reset button (released), hides the plate; the button shows its pressed look
  // while pressed.
  void go_reset();

  // Millisecond mode: durations and elapsed times arrive in milliseconds and the digits show
  // whole seconds (the time left rounded up, the time counted up rounded down).
  void setMilliseconds(bool on) { m_milliseconds = on; }
  bool milliseconds() const { return m_milliseconds; }

  int duration() const { return m_duration; }
  int cur() const { return m_cur; }
  const std::string& digits() const { return m_digit->text(); }
  double handRotation() const { return m_secHand->rotation(); }
  bool resetShown() const { return m_reset->visible(); }
  bool pressedLook() const { return m_btn_on->visible(); }

  // Seconds as mm:ss: negative counts as 0, each part at least two digits.
  static std::string timeText(long long seconds);

private:
  void showDigits(long long value, bool timeLeft);
  void onResetDown(rt::Event&);
  void onResetUp(rt::Event&);
  void onResetOut(rt::Event&);
  void listenToReset(bool on);

  std::shared_ptr<rt::AnimationClip> m_face;
  std::shared_ptr<rt::Sprite> m_secHand;
  std::shared_ptr<rt::AnimationClip> m_digitBg;
  std::shared_ptr<rt::TextField> m_digit;
  std::shared_ptr<rt::Sprite> m_reset;
  std::shared_ptr<rt::AnimationClip> m_btn_on, m_btn_off;
  int m_duration = 0;
  int m_cur = 0;
  bool m_milliseconds = false;
  bool m_listening = false;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
