/*
 * Drives an element whose content is fetched from one address: set-up keeps the trimmed src, load
 * starts the fetch or completes at once when there is no address, and unload drops the content
 * before the base class unloads.
 */
#include "vela/engine/element/base/VLLoadElement.h"

#include "vela/common/util/StrUtil.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/element/base/VLContainer.h"

namespace vela {

SetupResult VLLoadElement::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLElement::init(node, owner);
  if (!r.ok()) return r;
  m_url = StrUtil::trim(node.attribute("src").value());
  return r;
}

bool VLLoadElement::load() {
  // A memory card's picture without an address stays hidden.
  if (owner() && owner()->type() == "zeto:mcard" && m_url.empty()) setDisplay(false, true);
  if (!VLElement::load()) {
    if (isImageElement()) {
      unloadContent();
      if (!m_url.empty()) loadByURL(m_url);
    }
    return false;
  }
  if (!m_url.empty()) {
    loadByURL(m_url);
    // Only a box of fixed size counts as complete before its content has arrived; one sized or
    // proportioned by the content waits.
    if (!geom()->autoSize() && !geom()->isSameRatio()) contentLoadComplete();
  } else {
    if (geom()->autoSize()) setBgLoaded(true);
    contentLoadComplete();
    myResizeHandler(false);
  }
  return true;
}

void VLLoadElement::unload() {
  unloadContent();
  VLElement::unload();
}

void VLLoadElement::loadByURL(const std::string& url) {
  if (url.empty()) contentLoadComplete();
}

void VLLoadElement::unloadContent() {
  setContentLoaded(false);
  setLoadState(LoadState::INITED);
}

}  // namespace vela
