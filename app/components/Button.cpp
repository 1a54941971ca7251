#include "app/components/Button.h"

#include <algorithm>

namespace app {

Button::Button() {
  setButtonMode(true);
  setStyle("skinClass", ButtonSkin::factory());
}

void Button::setLabel(const std::string& t) {
  m_label = t;
  if (m_labelDisplay) m_labelDisplay->setText(t);
}

void Button::partAdded(const std::string& name, const UIComponentPtr& part) {
  if (name == "labelDisplay") {
    m_labelDisplay = std::dynamic_pointer_cast<Label>(part);
    if (m_labelDisplay) m_labelDisplay->setText(m_label);
  } else if (name == "iconDisplay") {
    m_iconDisplay = std::dynamic_pointer_cast<BitmapImage>(part);
    StyleValue icon = getStyle("icon");
    if (m_iconDisplay) {
      if (auto* b = std::get_if<rt::BitmapDataPtr>(&icon)) m_iconDisplay->setSource(*b);
      m_iconDisplay->setIncludeInLayout(m_iconDisplay->source() != nullptr);
      m_iconDisplay->setVisible(m_iconDisplay->source() != nullptr);
    }
  }
}

SkinFactory ButtonSkin::factory() {
  return {"ButtonSkin", [] { return std::static_pointer_cast<Skin>(rt::make<ButtonSkin>()); }};
}

void ButtonSkin::createChildren() {
  auto row = std::make_shared<HorizontalLayout>();
  row->gap = 6;
  row->paddingLeft = row->paddingRight = PADDING;
  row->paddingTop = row->paddingBottom = 6;
  row->verticalAlign = VerticalAlign::Middle;
  setLayout(row);
  auto icon = rt::make<BitmapImage>();
  auto label = rt::make<Label>();
  addChild(icon);
  addChild(label);
  setPart("iconDisplay", icon);
  setPart("labelDisplay", label);
}

void ButtonSkin::updateDisplayList(double w, double h) {
  // Centre the row in the area the button was given.
  auto* row = dynamic_cast<HorizontalLayout*>(layout().get());
  if (row) {
    double natural = 0, unused = 0;
    row->paddingLeft = row->paddingRight = PADDING;
    row->measure(layoutElements(), natural, unused);
    row->paddingLeft = row->paddingRight = PADDING + std::max(0.0, w - natural) / 2;
  }
  Group::updateDisplayList(w, h);
  if (row) row->paddingLeft = row->paddingRight = PADDING;
  auto& g = graphics();
  if (w > 0 && h > 0) {
    double chrome = getStyleNumber("chromeColor", 0xE6E6E6);
    g.beginFill(static_cast<std::uint32_t>(chrome), 1);
    g.drawRoundRect(0, 0, w, h, 8, 8);
    g.endFill();
  }
}

}  // namespace app
