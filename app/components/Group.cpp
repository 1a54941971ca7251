/*
 * Picks out the children that take part in layout and hands the same selection to the layout for
 * measuring and for placing, so both passes agree on who takes room. A group without a layout uses
 * a plain LayoutBase made for the call.
 */
#include "app/components/Group.h"

namespace app {

std::vector<UIComponent*> Group::layoutElements() const {
  std::vector<UIComponent*> out;
  for (const auto& child : children())
    if (auto* c = dynamic_cast<UIComponent*>(child.get()))
      if (c->visible() && c->includeInLayout()) out.push_back(c);
  return out;
}

void Group::measure(double& w, double& h) {
  const LayoutBase basic;
  const LayoutBase& l = m_layout ? *m_layout : basic;
  l.measure(layoutElements(), w, h);
}

void Group::updateDisplayList(double w, double h) {
  auto& g = graphics();
  // Cleared first, so a removed fill or one of an earlier size does not remain.
  g.clear();
  if (m_fill && w > 0 && h > 0) {
    g.beginFill(*m_fill, m_fillAlpha);
    g.drawRect(0, 0, w, h);
    g.endFill();
  }
  const LayoutBase basic;
  const LayoutBase& l = m_layout ? *m_layout : basic;
  l.updateDisplayList(layoutElements(), w, h);
  UIComponent::updateDisplayList(w, h);
}

}  // namespace app
