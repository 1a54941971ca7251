#pragma once
// PlayerSkin: the drawn skin of the player controls: one container whose named children are
// the looks and parts of every control (centre buttons, bar buttons, seek-bar knob, markers
// and time text, volume slider, speed and language popups with their label clips, script
// strip and popup). Each player's overlay makes its own instance; parts move out of it into
// the controls that show them.
//
// Sizes the controls' layout reads: bar buttons 44 x 44 (the bar is as tall as its play
// look), centre buttons 72 x 72, seek knob 22 x 22, time text 16 px, volume slider 44 x 150,
// script strip 600 x 88 with 40 x 30 language toggles, script popup close button 40 x 40.
#include <memory>

#include "rt/display/Sprite.h"

namespace vela {

class PlayerSkin {
public:
  static constexpr double BUTTON = 44;
  static constexpr double CENTER_BUTTON = 72;
  static constexpr double KNOB = 22;
  static constexpr double TIME_TEXT_SIZE = 16;
  static constexpr double VOLUME_WIDTH = 44;
  static constexpr double VOLUME_HEIGHT = 150;
  static constexpr double STRIP_WIDTH = 600;
  static constexpr double STRIP_HEIGHT = 88;
  static constexpr double TOGGLE_WIDTH = 40;
  static constexpr double TOGGLE_HEIGHT = 30;
  static constexpr double CLOSE_BUTTON = 40;
  static constexpr double POPUP_ENTRY_WIDTH = 64;
  static constexpr double POPUP_ENTRY_HEIGHT = 36;

  // A new skin instance with every part.
  static std::shared_ptr<rt::Sprite> make();
};

}  // namespace vela
