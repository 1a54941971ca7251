/*
 * Builds the bar as a full-width row with one button and re-dispatches that button's click as the
 * bar's own close event.
 */
#include "app/views/TopMenu.h"

#include "rt/core/Event.h"

namespace app {

// The button exists from construction, so closeButton() is non-null before createChildren() runs.
TopMenu::TopMenu() {
  m_close = rt::make<ZButton>();
  m_close->setName("img_close");
}

void TopMenu::setBgColor(unsigned c) {
  // Kept as well as applied, because createChildren() sets the background again from this field.
  m_bgColor = c;
  setBackground(c);
}

void TopMenu::createChildren() {
  auto row = std::make_shared<HorizontalLayout>();
  row->paddingLeft = row->paddingRight = 12;
  row->verticalAlign = VerticalAlign::Middle;
  setLayout(row);
  setBackground(m_bgColor);
  setZHeight(HEIGHT);
  setPercentWidth(100);
  m_close->setLabel("Close");
  m_close->setFontSize(24);
  // Held weakly: a shared pointer here would form a cycle through the bar's own button and keep
  // the bar alive.
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  m_conns += m_close->addEventListener(rt::MouseEvent::CLICK, [this, self](rt::Event&) {
    if (!self.lock()) return;
    rt::Event close(EV_CLOSE);
    dispatchEvent(close);
  });
  addChild(m_close);
  ZGroup::createChildren();
}

}  // namespace app
