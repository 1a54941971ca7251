/*
 * Shows a ready-made component inside an element's box and keeps it fitted there. Set-up reads the
 * icon type and, for a button, has the installed maker build the component, whose display goes
 * just above the background. Loading then waits for the component to report, which completes the
 * element and sizes it from the component's natural size.
 */
#include "vela/engine/element/base/VLComponent.h"

#include <cmath>

namespace vela {

namespace {
VLComponent::ButtonMaker& buttonMaker() {
  static VLComponent::ButtonMaker maker;
  return maker;
}
}  // namespace

void VLComponent::setButtonMaker(ButtonMaker maker) { buttonMaker() = std::move(maker); }

SetupResult VLComponent::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLElement::init(node, owner);
  if (!r.ok()) return r;
  // The node is lent to setComponentType for this call only. VLContainer::parseChild removes it
  // from the document once the element is built, so a kept handle would dangle.
  m_node = node;
  pugi::xml_attribute t = node.attribute("data-icon-type");
  setComponentType(t ? t.value() : "iconType01");
  m_node = {};
  return r;
}

void VLComponent::setComponentType(const std::string& type) {
  if (type == ICON_TYPE_BUTTON && buttonMaker()) {
    m_comp = buttonMaker()(*this, m_node, [this] { componentLoaded(); });
    if (m_comp) addNextBG(m_comp->disp());
  }
  m_componentType = type;
}

void VLComponent::releaseComponent() {
  if (!m_comp) return;
  if (auto d = m_comp->disp()) d->removeFromParent();
  m_comp->destory();
  m_comp.reset();
}

void VLComponent::returnMe() {
  releaseComponent();
  VLElement::returnMe();
}

bool VLComponent::load() {
  if (!VLElement::load()) {
    // The base also refuses a hidden element, and its component still gets its load call here.
    if (m_comp && !m_comp->isLoaded()) m_comp->load();
    return false;
  }
  if (m_comp) {
    if (auto d = m_comp->disp(); d && d->parent() != this) addNextBG(d);
    if (m_comp->isLoaded()) contentLoadComplete();
    else m_comp->load();
  } else {
    contentLoadComplete();
  }
  return true;
}

void VLComponent::componentLoaded() {
  // This runs once per state picture; the contentLoaded() test lets just the first one complete
  // the element.
  if (display() && !contentLoaded()) contentLoadComplete();
  if (m_comp)
    if (auto d = m_comp->disp(); d && d->parent() != this) addNextBG(d);
  myResizeHandler(false);
}

void VLComponent::myDrawBG() {
  if (VLBackground* bg = background(); bg && !m_comp) bg->fillInvisiblyWhenEmpty();
  VLElement::myDrawBG();
}

std::string VLComponent::getDataSrc() const { return m_comp ? m_comp->src() : VLElement::getDataSrc(); }

rt::Point VLComponent::myResizeHandler(bool withChildren, double, double) {
  double w = m_comp ? m_comp->width_org() : NAN, h = m_comp ? m_comp->height_org() : NAN;
  rt::Point r = VLElement::myResizeHandler(withChildren, w, h);
  auto bad = [](double v) { return std::isnan(v) || v <= 0; };
  // The base hands back unusable natural sizes unchanged, so past this test w and h are above zero
  // and the divisions below hold. A 200 by 100 picture in a fixed 300 by 50 box, ratio not kept,
  // gets scales 1.5 and 0.5.
  if (bad(r.x) || bad(r.y) || !m_comp) return r;
  if (auto d = m_comp->disp()) {
    rt::Rectangle c = geom()->contentRect();
    d->setPosition(c.x, c.y);
    d->setScaleX(r.x / w);
    d->setScaleY(r.y / h);
  }
  return r;
}

}  // namespace vela
