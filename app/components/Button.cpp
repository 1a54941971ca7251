/*
 * Tracks the pointer and enabled state in three flags, maps them to a skin state name and lets the
 * skin draw that state. Pointer listeners and setEnabled() change the flags and then invalidate
 * the skin state. Label and icon reach the skin through partAdded(), which fills each part when
 * the skin provides it. ButtonSkin lays both out in a centred row and paints the face behind them.
 */
#include "app/components/Button.h"

#include <algorithm>
#include <cmath>

#include "app/components/SkinnableComponent.h"
#include "rt/core/Event.h"

namespace app {

Button::Button() {
  setButtonMode(true);
  setStyle("skinClass", ButtonSkin::factory());
  // The button's own events: the listeners live as long as it does.
  m_conns += addEventListener(rt::MouseEvent::ROLL_OVER, [this](rt::Event&) { pointerChanged(true, m_down); });
  // m_down is kept on leaving, so a pressed pointer that slides off shows "up" and shows "down"
  // again when it returns.
  m_conns += addEventListener(rt::MouseEvent::ROLL_OUT, [this](rt::Event&) { pointerChanged(false, m_down); });
  m_conns += addEventListener(rt::MouseEvent::MOUSE_DOWN, [this](rt::Event&) { pointerChanged(true, true); });
  auto released = [this](rt::Event& e) {
    // A finger lifted leaves nothing hovering.
    auto* me = dynamic_cast<rt::MouseEvent*>(&e);
    const bool touch = me && me->isTouch;
    pointerChanged(e.type() == rt::MouseEvent::MOUSE_UP && !touch, false);
  };
  m_conns += addEventListener(rt::MouseEvent::MOUSE_UP, released);
  m_conns += addEventListener(rt::MouseEvent::RELEASE_OUTSIDE, released);
}

void Button::setEnabled(bool e) {
  if (e == m_enabled) return;
  m_enabled = e;
  setMouseEnabled(e);
  setMouseChildren(e);
  // Cleared so that re-enabling starts at "up" instead of a press or hover from before.
  if (!e) m_over = m_down = false;
  invalidateSkinState();
}

void Button::pointerChanged(bool over, bool down) {
  m_over = over;
  m_down = down;
  invalidateSkinState();
}

std::string Button::getCurrentSkinState() const {
  if (!m_enabled) return STATE_DISABLED;
  if (m_down) return m_over ? STATE_DOWN : STATE_UP;
  return m_over ? STATE_OVER : STATE_UP;
}

void Button::setLabel(const std::string& t) {
  m_label = t;
  if (m_labelDisplay) m_labelDisplay->setText(t);
}

void Button::partAdded(const std::string& name, const UIComponentPtr& part) {
  // The text may have been set before there was a skin; m_label kept it until now.
  if (name == "labelDisplay") {
    m_labelDisplay = std::dynamic_pointer_cast<Label>(part);
    if (m_labelDisplay) m_labelDisplay->setText(m_label);
  } else if (name == "iconDisplay") {
    m_iconDisplay = std::dynamic_pointer_cast<BitmapImage>(part);
    StyleValue icon = getStyle("icon");
    if (m_iconDisplay) {
      if (auto* b = std::get_if<rt::BitmapDataPtr>(&icon)) m_iconDisplay->setSource(*b);
      // Without a bitmap the icon leaves the layout, so the row spends no gap on it and the label
      // stays centred.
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

// Each channel is scaled by 1 - shade: 0xE6 is 230, so pressed it becomes 230 * 0.84 = 193.2,
// rounded to 193 (0xC1), and hovered 211.6, rounded to 212 (0xD4).
std::uint32_t ButtonSkin::fillFor(std::uint32_t chrome, const std::string& state) {
  double shade = state == Button::STATE_DOWN ? DOWN_SHADE : state == Button::STATE_OVER ? OVER_SHADE : 0;
  auto ch = [&](int shift) {
    double c = (chrome >> shift) & 0xFF;
    return static_cast<std::uint32_t>(std::lround(c * (1 - shade))) << shift;
  };
  return ch(16) | ch(8) | ch(0);
}

void ButtonSkin::updateDisplayList(double w, double h) {
  // Centre the row in the area the button was given.
  auto* row = dynamic_cast<HorizontalLayout*>(layout().get());
  if (row) {
    double natural = 0, unused = 0;
    // Measured with the plain padding, then widened by half the spare room: a natural width of 60
    // in w = 100 adds 20 to each side. A button narrower than its content adds nothing.
    row->paddingLeft = row->paddingRight = PADDING;
    row->measure(layoutElements(), natural, unused);
    row->paddingLeft = row->paddingRight = PADDING + std::max(0.0, w - natural) / 2;
  }
  const std::string& state = currentState();
  const bool down = state == Button::STATE_DOWN;
  if (row && down) {
    // Top and bottom change by opposite amounts, which moves the row down without changing the
    // height left for it.
    row->paddingTop += 1;
    row->paddingBottom -= 1;
  }
  Group::updateDisplayList(w, h);
  if (row) {
    // The same layout object serves measuring, so padding widened for this pass must not stay, or
    // the natural size would grow with it.
    row->paddingLeft = row->paddingRight = PADDING;
    if (down) {
      row->paddingTop -= 1;
      row->paddingBottom += 1;
    }
  }
  setAlpha(state == Button::STATE_DISABLED ? DISABLED_ALPHA : 1);
  // The face is drawn after Group::updateDisplayList(), which clears the graphics and would erase
  // it.
  auto& g = graphics();
  if (w > 0 && h > 0) {
    // The host's chrome colour (set on the button), else the skin's own.
    auto* host = hostComponent();
    double chrome = host ? host->getStyleNumber("chromeColor", getStyleNumber("chromeColor", 0xE6E6E6))
                         : getStyleNumber("chromeColor", 0xE6E6E6);
    g.beginFill(faceColor(static_cast<std::uint32_t>(chrome), state), 1);
    g.drawRoundRect(0, 0, w, h, 8, 8);
    g.endFill();
  }
}

}  // namespace app
