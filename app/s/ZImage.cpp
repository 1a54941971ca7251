/*
 * Sets the "skinClass" style before the base attaches, so a skin class set earlier is overridden.
 */
#include "app/s/ZImage.h"

#include "app/s/ZImageSkin.h"

namespace app {

void ZImage::attachSkin() {
  setStyle("skinClass", ZImageSkin::factory());
  SkinnableComponent::attachSkin();
}

}  // namespace app
