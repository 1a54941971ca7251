/*
 * Recolours the default button look by state. updateDisplayList sets the label's colour and then
 * lets the base lay out, while faceColor supplies the face that goes with that label; both test
 * the same two states and must stay in step.
 */
#include "app/skins/PreNextButton.h"

#include "app/components/Label.h"

namespace app {

SkinFactory PreNextButton::factory() {
  return {"PreNextButton", [] { return std::static_pointer_cast<Skin>(rt::make<PreNextButton>()); }};
}

void PreNextButton::updateDisplayList(double w, double h) {
  // Without a label part, this step is skipped and the base still runs.
  if (auto label = std::dynamic_pointer_cast<Label>(part("labelDisplay"))) {
    const bool active = currentState() == Button::STATE_DOWN || currentState() == Button::STATE_OVER;
    // Cleared, the label takes its colour from the button again.
    label->setStyle("color", active ? StyleValue(static_cast<double>(ACTIVE_LABEL_COLOR)) : StyleValue());
  }
  ButtonSkin::updateDisplayList(w, h);
}

std::uint32_t PreNextButton::faceColor(std::uint32_t chrome, const std::string& state) const {
  if (state == Button::STATE_DOWN) return DOWN_FACE_COLOR;
  if (state == Button::STATE_OVER) return OVER_FACE_COLOR;
  return ButtonSkin::faceColor(chrome, state);
}

}  // namespace app
