/*
 * Turns pointer events and the owner's settings into one visible look. Handlers and setters update
 * flags and then call _view, which works out the look from all the flags, gives it alpha 1 and the
 * others 0. A missing look is replaced by another, in the end by the up look, which is why make
 * refuses to build a button without one. Being disabled changes the look alone: events still
 * arrive, so owners have to check enable() themselves.
 */
#include "vela/widgets/mplayer/ButtonObj.h"

#include "vela/widgets/mplayer/MPRUtil.h"

namespace vela {

std::shared_ptr<ButtonObj> ButtonObj::make(rt::DisplayObjectPtr up, rt::DisplayObjectPtr over,
                                           rt::DisplayObjectPtr disable, rt::DisplayObjectPtr down,
                                           rt::DisplayObjectPtr downOver, bool toggle) {
  if (!up) return nullptr;
  return rt::make<ButtonObj>(std::move(up), std::move(over), std::move(disable), std::move(down),
                             std::move(downOver), toggle);
}

ButtonObj::ButtonObj(rt::DisplayObjectPtr up, rt::DisplayObjectPtr over, rt::DisplayObjectPtr disable,
                     rt::DisplayObjectPtr down, rt::DisplayObjectPtr downOver, bool toggle)
    : m_out(std::move(up)), m_disable(std::move(disable)), m_down(std::move(down)) {
  m_hover = MPRUtil::hoverPointer();
  // Without a down look there is nothing to show for "on", so the button becomes a plain one.
  m_bToggle = toggle && m_down;
  if (m_hover) {
    m_over = std::move(over);
    if (m_bToggle) m_down_over = std::move(downOver);
  } else {
    // Touch devices never show over looks: a given one is hidden and left out.
    if (over) {
      over->removeFromParent();
      over->setVisible(false);
    }
  }
  for (const auto& look : {m_disable, m_out, m_over, m_down, m_down_over}) {
    if (!look) continue;
    MPRUtil::resetTransform(look.get());
    look->setAlpha(0);
    addChild(look);
  }
  if (auto* d = dynamic_cast<rt::DisplayObjectContainer*>(m_disable.get())) {
    d->setMouseEnabled(false);
    d->setMouseChildren(false);
  }
  setButtonMode(true);
  setUseHandCursor(true);
  setTabChildren(false);
  listen(true);
  _view();
}

ButtonObj::~ButtonObj() { listen(false); }

void ButtonObj::listen(bool on) {
  if (on == m_listening) return;
  m_listening = on;
  if (on) {
    m_conns += addEventListener(rt::MouseEvent::ROLL_OVER, this, &ButtonObj::_rollOver);
    m_conns += addEventListener(rt::MouseEvent::ROLL_OUT, this, &ButtonObj::_rollOut);
    m_conns += addEventListener(rt::MouseEvent::MOUSE_DOWN, this, &ButtonObj::_mouseDown);
    m_conns += addEventListener(rt::MouseEvent::MOUSE_UP, this, &ButtonObj::_mouseUP);
  } else {
    removeEventListener(rt::MouseEvent::ROLL_OVER, this, &ButtonObj::_rollOver);
    removeEventListener(rt::MouseEvent::ROLL_OUT, this, &ButtonObj::_rollOut);
    removeEventListener(rt::MouseEvent::MOUSE_DOWN, this, &ButtonObj::_mouseDown);
    removeEventListener(rt::MouseEvent::MOUSE_UP, this, &ButtonObj::_mouseUP);
  }
}

void ButtonObj::setEnable(bool v) {
  m_enable = v;
  _view();
}

// On a plain button m_on stays false whatever is passed.
void ButtonObj::setOn(bool v) {
  m_on = m_bToggle && v;
  _view();
}

void ButtonObj::setButtonVisible(bool v) {
  setVisible(v);
  // Otherwise a button hidden while hovered could come back with its over look.
  m_isOver = m_isDown = false;
  _view();
}

rt::DisplayObject* ButtonObj::shownLook() const {
  for (const auto& look : {m_disable, m_out, m_over, m_down, m_down_over})
    if (look && look->alpha() == 1) return look.get();
  return nullptr;
}

// A pressed toggle shows its over look, because its down look already stands for "on"; a pressed
// plain button shows down. For example, an enabled plain button made with only up and over looks
// and pressed on a touch device has neither down nor over, and keeps the up look.
void ButtonObj::_view() {
  const bool hovering = m_hover && m_isOver;
  rt::DisplayObject* show = m_out.get();
  auto orUp = [&](const rt::DisplayObjectPtr& p) { return p ? p.get() : m_out.get(); };
  if (m_enable) {
    if (m_on) {
      show = (m_down_over && (hovering || m_isDown)) ? m_down_over.get() : orUp(m_down);
    } else if (m_isDown) {
      if (m_bToggle) show = orUp(m_over);
      else show = m_down ? m_down.get() : orUp(m_over);
    } else if (hovering) {
      show = orUp(m_over);
    }
  } else if (m_on) {
    show = orUp(m_down);
  } else if (!m_bToggle) {
    // A disabled toggle that is off does not get here and keeps the up look, even if it was given
    // a disabled one.
    show = m_disable ? m_disable.get() : orUp(m_over);
  }
  for (const auto& look : {m_disable, m_out, m_over, m_down, m_down_over})
    if (look) look->setAlpha(look.get() == show ? 1 : 0);
}

// Coming back onto the button does not restore a press begun before leaving.
void ButtonObj::_rollOver(rt::Event&) {
  m_isOver = true;
  m_isDown = false;
  _view();
}
void ButtonObj::_rollOut(rt::Event&) {
  m_isOver = m_isDown = false;
  _view();
}
void ButtonObj::_mouseDown(rt::Event&) {
  m_isOver = m_isDown = true;
  _view();
}
void ButtonObj::_mouseUP(rt::Event&) {
  m_isOver = true;
  m_isDown = false;
  _view();
}

// Listeners go before the looks, so that no pointer event redraws a button being taken apart.
void ButtonObj::unload() {
  m_isOver = m_isDown = m_on = false;
  m_enable = true;
  listen(false);
  MPRUtil::unloadDisplayObj(this);
  m_out.reset();
  m_over.reset();
  m_disable.reset();
  m_down.reset();
  m_down_over.reset();
}

}  // namespace vela
