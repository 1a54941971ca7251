#pragma once
// PreNextButton: the look of the study screen's previous and next buttons: the default button
// look, whose label turns light blue while the button is pressed or hovered and keeps its own
// colour in the other states.
#include <cstdint>

#include "app/components/Button.h"

namespace app {

class PreNextButton : public ButtonSkin {
public:
  static constexpr std::uint32_t ACTIVE_LABEL_COLOR = 0x76D2FF;
  static SkinFactory factory();

protected:
  void updateDisplayList(double w, double h) override;
};

}  // namespace app
