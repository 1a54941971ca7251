/*
 * Builds a title bar with a back arrow and a label, and turns a click on the arrow into a CLOSE
 * event on the bar itself. The constructor makes both children, so setTitle works before
 * createChildren has laid them out and styled them. What the closing means is left to the bar's
 * listeners.
 */
#include "app/view/WebviewTopMenu.h"

#include "rt/core/Event.h"

namespace app {

WebviewTopMenu::WebviewTopMenu() {
  m_lbTitle = rt::make<ZLabel>();
  m_imgClose = rt::make<ZImage>();
  m_lbTitle->setName("lb_title");
  m_imgClose->setName("img_close");
}

void WebviewTopMenu::setTitle(const std::string& t) {
  m_title = t;
  m_lbTitle->setText(t);
}

rt::BitmapDataPtr WebviewTopMenu::backArrowPicture() {
  // Drawn at the first call and then shared by every menu, so the bitmap must not be changed by a
  // user.
  static const rt::BitmapDataPtr picture = [] {
    auto arrow = rt::make<rt::Shape>();
    auto& g = arrow->graphics();
    g.lineStyle(6, 0xFFFFFF, 1);
    g.moveTo(30, 10);
    g.lineTo(16, 24);
    g.lineTo(30, 38);
    auto bmp = std::make_shared<rt::BitmapData>(48, 48, true, 0x00000000);
    bmp->draw(*arrow);
    return bmp;
  }();
  return picture;
}

void WebviewTopMenu::createChildren() {
  // The values are filled in before setLayout, because the group works with a scaled clone taken
  // there; later changes to row would not reach it.
  auto row = std::make_shared<HorizontalLayout>();
  row->gap = 12;
  row->paddingLeft = row->paddingRight = 12;
  row->verticalAlign = VerticalAlign::Middle;
  setLayout(row);
  setBackground(0x47C2FF);
  setZHeight(HEIGHT);
  setPercentWidth(100);

  m_imgClose->setIcon(backArrowPicture());
  m_imgClose->setZWidth(48);
  m_imgClose->setZHeight(48);
  m_imgClose->setButtonMode(true);
  // The image is a child of this menu, so a strong reference in its listener would form an
  // ownership cycle.
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  m_conns += m_imgClose->addEventListener(rt::MouseEvent::CLICK, [this, self](rt::Event&) {
    if (!self.lock()) return;
    rt::Event close(rt::Event::CLOSE);
    dispatchEvent(close);
  });
  addChild(m_imgClose);

  // The multiplication makes the colour a double, the number type that style values hold.
  m_lbTitle->setStyle("color", 0xFFFFFF * 1.0);
  m_lbTitle->setStyle("fontWeight", std::string("bold"));
  m_lbTitle->setFontSize(28);
  m_lbTitle->setPercentWidth(100);
  addChild(m_lbTitle);
  ZGroup::createChildren();
}

}  // namespace app
