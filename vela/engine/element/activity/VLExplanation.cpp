/*
 * Sets the panel up as a container, lets a configured alpha of 0 or more replace the background's
 * own, then registers with the page; a refused registration fails the setup.
 */
#include "vela/engine/element/activity/VLExplanation.h"

#include "vela/engine/VLConfig.h"
#include "vela/engine/element/base/VLPage.h"

namespace vela {

SetupResult VLExplanation::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLContainer::init(node, owner);
  if (!r.ok()) return r;
  if (VLConfig::explanationAlpha >= 0 && background()) {
    background()->setAlpha_org(VLConfig::explanationAlpha);
    background()->setAlpha(VLConfig::explanationAlpha);
  }
  auto* page = dynamic_cast<VLPage*>(ownerPage());
  if (page && !page->setExplanation(this)) return SetupResult::fail("a page holds two explanation panels");
  return {};
}

}  // namespace vela
