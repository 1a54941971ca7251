/*
 * Builds the component's skin from a style, adds it as a child and leaves measuring and layout to
 * it. The host pushes its state into the skin before laying it out; without a skin it measures
 * zero and skips layout.
 */
#include "app/components/SkinnableComponent.h"

#include "rt/core/Trace.h"

namespace app {

void SkinnableComponent::attachSkin() {
  StyleValue v = getStyle("skinClass");
  auto* factory = std::get_if<SkinFactory>(&v);
  if (!factory || !factory->make) {
    rt::trace("component without a skin: no skinClass style");
    return;
  }
  m_skin = factory->make();
  if (!m_skin) return;
  m_skin->setHostComponent(this);
  m_skin->setCurrentState(getCurrentSkinState());
  addChild(m_skin);
  // The skin makes and names its parts in here, so this must precede the lookup below; being a
  // child already, it can inherit the host's styles meanwhile.
  m_skin->initialize();
  for (const SkinPart& p : skinParts()) {
    UIComponentPtr part = m_skin->part(p.name);
    if (part) partAdded(p.name, part);
    else if (p.required) rt::trace("skin ", factory->name, " lacks the required part ", p.name);
  }
}

void SkinnableComponent::invalidateSkinState() {
  if (!m_skin) return;
  const std::string s = getCurrentSkinState();
  if (s == m_skin->currentState()) return;
  m_skin->setCurrentState(s);
  m_skin->invalidate();
  m_skin->validateNow();
}

void SkinnableComponent::measure(double& w, double& h) {
  w = m_skin ? m_skin->preferredWidth() : 0;
  h = m_skin ? m_skin->preferredHeight() : 0;
}

void SkinnableComponent::updateDisplayList(double w, double h) {
  if (!m_skin) return;
  m_skin->setCurrentState(getCurrentSkinState());
  m_skin->setLayoutSize(w, h);
  m_skin->validateNow();
}

}  // namespace app
