#pragma once
// ZETOTimer: the bar timer: a bar that slides out of its window as time passes and takes a
// warning tint at five sixths of the duration, with a timer icon beside it.
//
// Named parts: "clip_timer" (the sliding bar, holding "clip_timer_bg", whose width is the
// bar's length) and "mc_timer_icon".
#include <memory>

#include "rt/clip/AnimationClip.h"
#include "rt/display/Shape.h"
#include "rt/core/Connection.h"

namespace vela {

class ZETOTimer : public rt::Sprite {
public:
  ZETOTimer();
  ~ZETOTimer() override;

  // Duration in any unit; 0 counts up (nothing moves then). Puts the bar back, clears the tint.
  void init(int duration);
  // Elapsed time, capped at the duration: the bar slides left by its length x elapsed /
  // duration; from 5/6 of the duration on, bar and icon are tinted (once per init).
  void current(int elapsed);
  // Shows the timer run out (current with the duration).
  void go_timer();
  // Nothing on the bar timer.
  void go_reset() {}

  int duration() const { return m_duration; }
  int cur() const { return m_cur; }
  bool isOver() const { return m_isOver; }
  double barX() const { return m_bar->x(); }
  double barLength() const { return m_barBg->width(); }
  const rt::ColorTransform& barTint() const { return m_bar->colorTransform(); }

  // The warning tint: red x 1 + 74, green x 0.7, blue x 0.6, alpha x 1 + 37.
  static rt::ColorTransform warningTint();

private:
  void placeBar();
  void onBarLoaded(rt::Event&);

  std::shared_ptr<rt::AnimationClip> m_icon;
  std::shared_ptr<rt::AnimationClip> m_frame;
  std::shared_ptr<rt::Sprite> m_window;
  std::shared_ptr<rt::Shape> m_windowMask;  // the window's round-ended outline
  std::shared_ptr<rt::Sprite> m_bar;
  std::shared_ptr<rt::AnimationClip> m_barBg;
  int m_duration = 0;
  int m_cur = 0;
  bool m_isOver = false;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
