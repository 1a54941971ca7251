/*
 * Runs the open and close cycle shared by the bar's popup buttons. A subclass hands its button and
 * popup to wire(), which starts the listeners; pointer events then lead to open() or close(), and
 * these call the subclass hooks. The popup is a child of the box only while open, so its parent
 * serves as the open flag.
 */
#include "vela/widgets/mplayer/PopupBox.h"

#include "vela/widgets/mplayer/MPRUtil.h"

namespace vela {

PopupBox::PopupBox(MPRBase* player) : m_player(player), m_hover(MPRUtil::hoverPointer()) {}

// Only listen() runs here: listenPlayer() is pure virtual and the subclass part is already gone,
// so unload() must have been called for the player's listeners to be removed.
PopupBox::~PopupBox() { listen(false); }

void PopupBox::wire(ButtonObjPtr button, rt::DisplayObjectPtr popup) {
  m_button = std::move(button);
  m_popup = std::move(popup);
  if (m_button) addChild(m_button);
  listen(true);
}

// The flag makes repeated calls harmless. Turning off needs m_button still set, which is why
// unload() calls this before releasing it.
void PopupBox::listen(bool on) {
  if (on == m_listening) return;
  m_listening = on;
  if (on) {
    if (m_button) {
      m_conns += m_button->addEventListener(rt::MouseEvent::ROLL_OVER, this, &PopupBox::_buttonOver);
      m_conns += m_button->addEventListener(rt::MouseEvent::MOUSE_DOWN, this, &PopupBox::_buttonDown);
      m_conns += m_button->addEventListener(rt::MouseEvent::CLICK, this, &PopupBox::_buttonClick);
    }
    m_conns += addEventListener(rt::MouseEvent::ROLL_OUT, this, &PopupBox::_boxOut);
    m_conns += addEventListener(rt::Event::REMOVED_FROM_STAGE, this, &PopupBox::_removed);
  } else {
    if (m_button) {
      m_button->removeEventListener(rt::MouseEvent::ROLL_OVER, this, &PopupBox::_buttonOver);
      m_button->removeEventListener(rt::MouseEvent::MOUSE_DOWN, this, &PopupBox::_buttonDown);
      m_button->removeEventListener(rt::MouseEvent::CLICK, this, &PopupBox::_buttonClick);
    }
    removeEventListener(rt::MouseEvent::ROLL_OUT, this, &PopupBox::_boxOut);
    removeEventListener(rt::Event::REMOVED_FROM_STAGE, this, &PopupBox::_removed);
  }
}

void PopupBox::open() {
  if (!m_popup || !m_button || isOpen()) return;
  addChild(m_popup);
  graphics().clear();
  const double pw = m_popup->width(), ph = m_popup->height(), bw = m_button->width(), bh = m_button->height();
  // Centres the popup on the button with its bottom edge on the button's top. A 64 x 106 popup
  // over a 44 x 44 button goes to (-10, -106), and the transparent area below is 64 x 150.
  m_popup->setPosition((bw - pw) / 2, -ph);
  graphics().beginFill(0, 0);
  graphics().drawRect((bw - pw) / 2, -ph, pw, ph + bh);
  graphics().endFill();
  opened();
  redraw();
}

void PopupBox::close() {
  if (!isOpen()) return;
  m_popup->removeFromParent();
  graphics().clear();
  closed();
}

void PopupBox::_buttonOver(rt::Event&) {
  if (m_hover && opensOnRollOver()) open();
}
void PopupBox::_boxOut(rt::Event& e) {
  // Only leaving the box as a whole counts, not an event aimed at a child.
  if (m_hover && e.target() == this) close();
}
void PopupBox::_buttonDown(rt::Event&) {
  if (!m_hover) buttonDown();
}
void PopupBox::_buttonClick(rt::Event&) { buttonClick(); }
void PopupBox::_removed(rt::Event& e) {
  if (e.target() == this) close();
}

void PopupBox::unload() {
  // Closing comes first, while popup and button are still held, so that closed() can use them.
  close();
  listenPlayer(false);
  listen(false);
  graphics().clear();
  if (m_button) {
    m_button->unload();
    MPRUtil::detach(m_button);
    m_button.reset();
  }
  m_popup.reset();
}

}  // namespace vela
