/*
 * Resolves a component's size and styles and drives its creation and layout. validateNow creates
 * the children if needed, picks the size (layout, then explicit, then measured) and passes it to
 * updateDisplayList, which by default validates the child components in turn. Measured sizes are
 * computed anew on each request, and style lookups end at one table of defaults shared by the
 * whole process.
 */
#include "app/components/UIComponent.h"

#include <algorithm>
#include <cmath>

namespace app {
namespace {

std::map<std::string, StyleValue> initialDefaults() {
  return {{"fontFamily", std::string("Roboto")}, {"fontSize", 12.0}, {"color", 0.0}};
}

std::map<std::string, StyleValue>& defaults() {
  static std::map<std::string, StyleValue> d = initialDefaults();
  return d;
}

}  // namespace

void UIComponent::setExplicitWidth(double w) {
  m_explicitW = std::max(0.0, w);
  // componentWidth prefers the layout's size, so a leftover one would hide the new explicit width
  // until the next layout pass.
  m_layoutW.reset();
}

void UIComponent::setExplicitHeight(double h) {
  m_explicitH = std::max(0.0, h);
  m_layoutH.reset();
}

double UIComponent::measuredWidth() {
  initialize();
  double w = 0, h = 0;
  measure(w, h);
  return w;
}

double UIComponent::measuredHeight() {
  initialize();
  double w = 0, h = 0;
  measure(w, h);
  return h;
}

double UIComponent::preferredWidth() { return m_explicitW ? *m_explicitW : measuredWidth(); }
double UIComponent::preferredHeight() { return m_explicitH ? *m_explicitH : measuredHeight(); }

void UIComponent::setLayoutSize(double w, double h) {
  m_layoutW = std::max(0.0, w);
  m_layoutH = std::max(0.0, h);
}

double UIComponent::componentWidth() { return m_layoutW ? *m_layoutW : preferredWidth(); }
double UIComponent::componentHeight() { return m_layoutH ? *m_layoutH : preferredHeight(); }

void UIComponent::measure(double& w, double& h) {
  // Without a layout of its own, a component is as large as what it draws and holds.
  rt::Rectangle r = getBounds(this);
  // Measured from the component's own origin: content from x 10 with width 50 needs 60, and
  // content wholly left of the origin needs 0.
  w = std::max(0.0, r.x + r.width);
  h = std::max(0.0, r.y + r.height);
}

void UIComponent::updateDisplayList(double w, double h) {
  (void)w;
  (void)h;
  // Walks a copy, because a child's layout may add or remove children here; the copied pointers
  // also keep them alive meanwhile.
  for (const auto& child : std::vector<rt::DisplayObjectPtr>(children()))
    if (auto* c = dynamic_cast<UIComponent*>(child.get())) c->validateNow();
}

bool UIComponent::inheritingStyle(const std::string& name) {
  return name == "fontFamily" || name == "fontSize" || name == "color" || name == "fontWeight" || name == "textAlign";
}

StyleValue UIComponent::getStyle(const std::string& name) const {
  auto it = m_styles.find(name);
  if (it != m_styles.end()) return it->second;
  if (inheritingStyle(name)) {
    // Only values set on an ancestor count here; the shared defaults come after the whole chain,
    // and parents that are not components are passed over.
    for (auto* p = parent(); p; p = p->parent())
      if (auto* c = dynamic_cast<const UIComponent*>(p)) {
        auto pit = c->m_styles.find(name);
        if (pit != c->m_styles.end()) return pit->second;
      }
  }
  auto d = defaults().find(name);
  return d == defaults().end() ? StyleValue{} : d->second;
}

void UIComponent::setStyle(const std::string& name, const StyleValue& value) {
  if (std::holds_alternative<std::monostate>(value)) m_styles.erase(name);
  else m_styles[name] = value;
  invalidate();
}

double UIComponent::getStyleNumber(const std::string& name, double fallback) const {
  StyleValue v = getStyle(name);
  if (auto* d = std::get_if<double>(&v)) return std::isfinite(*d) ? *d : fallback;
  return fallback;
}

std::string UIComponent::getStyleString(const std::string& name, const std::string& fallback) const {
  StyleValue v = getStyle(name);
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  return fallback;
}

void UIComponent::setDefaultStyle(const std::string& name, const StyleValue& value) { defaults()[name] = value; }

void UIComponent::resetDefaultStyles() {
  defaults() = initialDefaults();
}

void UIComponent::initialize() {
  if (m_initialized) return;
  // Set before the calls below, so a size request or validateNow from inside createChildren does
  // not create the children again.
  m_initialized = true;
  createChildren();
  childrenCreated();
}

void UIComponent::validateNow() {
  initialize();
  updateDisplayList(componentWidth(), componentHeight());
}

}  // namespace app
