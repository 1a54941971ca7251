/*
 * Supplies a button skin made of one icon and an invisible hit area. The factory creates the skin,
 * createChildren adds the icon, and updateDisplayList sizes it and sets its opacity from the
 * current state.
 */
#include "app/camera/CamreaEditButton.h"

namespace app {

SkinFactory CamreaEditButton::factory() {
  return {"CamreaEditButton", [] { return std::static_pointer_cast<Skin>(rt::make<CamreaEditButton>()); }};
}

void CamreaEditButton::createChildren() {
  setCurrentState(Button::STATE_DISABLED);
  auto icon = rt::make<BitmapImage>();
  addChild(icon);
  // updateDisplayList finds the icon under this same name and skips it if the part is absent or of
  // another type.
  setPart("iconDisplay", icon);
}

void CamreaEditButton::updateDisplayList(double w, double h) {
  if (auto icon = std::dynamic_pointer_cast<BitmapImage>(part("iconDisplay"))) {
    icon->setLayoutSize(w, h);
    icon->setX(0);
    icon->setY(0);
    const std::string& s = currentState();
    icon->setAlpha(s == Button::STATE_DOWN || s == Button::STATE_OVER ? ACTIVE_ALPHA : 1);
    icon->validateNow();
  }
  // A clear face that takes the pointer over the whole button.
  auto& g = graphics();
  g.clear();
  g.beginFill(0x000000, 0);
  g.drawRect(0, 0, w, h);
  g.endFill();
}

}  // namespace app
