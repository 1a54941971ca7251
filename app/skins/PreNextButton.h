#pragma once
// PreNextButton: the look of the study screen's previous and next buttons: the default button
// look, whose label turns light blue while the button is pressed or hovered and keeps its own
// colour in the other states. Under the light blue label the face turns dark blue (darker
// still while pressed), so that the label keeps a contrast of 4.5:1 or more.
#include <cstdint>

#include "app/components/Button.h"

namespace app {

class PreNextButton : public ButtonSkin {
public:
  static constexpr std::uint32_t ACTIVE_LABEL_COLOR = 0x76D2FF;
  static constexpr std::uint32_t OVER_FACE_COLOR = 0x2A4A6B, DOWN_FACE_COLOR = 0x1F3A57;
  static SkinFactory factory();

protected:
  void updateDisplayList(double w, double h) override;
  std::uint32_t faceColor(std::uint32_t chrome, const std::string& state) const override;
};

}  // namespace app
