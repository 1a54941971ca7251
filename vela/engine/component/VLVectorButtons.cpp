/*
 * Wraps ready-made display objects and buttons as components, taking their size once, in the
 * constructor. VLVectorBtn switches its look from its skin's mouse events, while the three
 * two-state controls wait for setOn. The destory methods go through the release helpers, which
 * detach a part, unload it and clear the pointer, so a second call finds null and does nothing.
 */
#include "vela/engine/component/VLVectorButtons.h"

#include <algorithm>

#include "vela/common/util/DisplayUtil.h"

namespace vela {

namespace {
// Base of the listener keys: adding the event's index gives each of the three events its own key,
// which removal must rebuild exactly.
constexpr std::uint64_t kSkinTag = 0x736b696eull;
// Order matters: index 0 is the press, the one event that shows the on look. ROLL_OUT restores the
// off look when the pointer leaves before the button is released.
const char* const kSkinEvents[] = {rt::MouseEvent::MOUSE_DOWN, rt::MouseEvent::MOUSE_UP, rt::MouseEvent::ROLL_OUT};

void release(rt::DisplayObjectPtr& d) {
  if (!d) return;
  d->removeFromParent();
  DisplayUtil::unloadAll(d);
  d.reset();
}

void release(ButtonObjPtr& b) {
  if (!b) return;
  b->removeFromParent();
  b->unload();
  b.reset();
}
}  // namespace

rt::Point naturalSizeOf(rt::DisplayObject& d) {
  // The reset stays in force after measuring, so any earlier scale or position of the object is
  // lost.
  d.setMatrix(rt::Matrix());
  return {d.width(), d.height()};
}

// --- VLComponentInfo

VLComponentInfo::VLComponentInfo(rt::DisplayObjectPtr d) : m_d(std::move(d)) {
  if (!m_d) return;
  rt::Point p = naturalSizeOf(*m_d);
  m_w = p.x;
  m_h = p.y;
}

void VLComponentInfo::destory() {
  m_w = m_h = NAN;
  release(m_d);
}

// --- VLVectorBtn

VLVectorBtn::VLVectorBtn(std::shared_ptr<rt::DisplayObjectContainer> skin, rt::DisplayObjectPtr off,
                         rt::DisplayObjectPtr on)
    : m_skin(std::move(skin)), m_off(std::move(off)), m_on(std::move(on)) {
  if (!m_skin) return;
  rt::Point p = naturalSizeOf(*m_skin);
  m_w = p.x;
  m_h = p.y;
  show(false);
  if (auto* s = dynamic_cast<rt::Sprite*>(m_skin.get())) {
    s->setUseHandCursor(true);
    s->setButtonMode(true);
  }
  listen(true);
}

VLVectorBtn::~VLVectorBtn() { listen(false); }

void VLVectorBtn::show(bool pressed) {
  // Opacity, not visibility: a hidden look would stop taking the pointer.
  if (m_off) m_off->setAlpha(pressed ? 0 : 1);
  if (m_on) m_on->setAlpha(pressed ? 1 : 0);
}

void VLVectorBtn::listen(bool on) {
  // Repeated calls register nothing twice, and the destructor's call is harmless after destory has
  // cleared the skin.
  if (!m_skin || on == m_listening) return;
  m_listening = on;
  for (std::uint64_t i = 0; i < 3; ++i) {
    if (on)
      m_conns += m_skin->addEventListener(kSkinEvents[i], rt::ListenerKey{this, kSkinTag + i},
                               [this, i](rt::Event&) { show(i == 0); });
    else
      m_skin->removeEventListener(kSkinEvents[i], rt::ListenerKey{this, kSkinTag + i});
  }
}

void VLVectorBtn::setVisible(bool v) {
  if (!m_skin) return;
  m_skin->setVisible(v);
  show(false);
}

void VLVectorBtn::destory() {
  // Must come before the skin is cleared, because listen returns early without one.
  listen(false);
  release(m_off);
  release(m_on);
  if (m_skin) {
    // The helper takes a DisplayObjectPtr by reference, which a container pointer cannot bind to,
    // hence the local copy.
    rt::DisplayObjectPtr s = m_skin;
    m_skin.reset();
    release(s);
  }
}

// --- VLVectorIconOnOff

VLVectorIconOnOff::VLVectorIconOnOff(rt::DisplayObjectPtr off, rt::DisplayObjectPtr on)
    : m_off(std::move(off)), m_on(std::move(on)) {
  if (m_off) {
    rt::Point p = naturalSizeOf(*m_off);
    m_w = p.x;
    m_h = p.y;
    addChild(m_off);
    m_off->setAlpha(1);
  }
  if (m_on) {
    m_on->setMatrix(rt::Matrix());
    addChild(m_on);
    m_on->setAlpha(0);
  }
}

void VLVectorIconOnOff::setOn(bool v) {
  // The initial false matches the opacities set in the constructor, so skipping an unchanged value
  // leaves the right icon showing.
  if (v == m_isOn) return;
  m_isOn = v;
  if (m_off) m_off->setAlpha(v ? 0 : 1);
  if (m_on) m_on->setAlpha(v ? 1 : 0);
}

void VLVectorIconOnOff::destory() {
  release(m_off);
  release(m_on);
}

// --- VLVectorToggleButton

VLVectorToggleButton::VLVectorToggleButton(ButtonObjPtr off, ButtonObjPtr on) : m_off(std::move(off)), m_on(std::move(on)) {
  m_w = std::max(m_off ? m_off->width() : 0.0, m_on ? m_on->width() : 0.0);
  m_h = std::max(m_off ? m_off->height() : 0.0, m_on ? m_on->height() : 0.0);
  if (m_on) {
    addChild(m_on);
    m_on->setButtonVisible(false);
  }
  if (m_off) addChild(m_off);
}

void VLVectorToggleButton::setOn(bool v) {
  // With only one button present the state is fixed, so the sole button is never hidden here.
  if (!m_off || !m_on) return;
  m_on->setButtonVisible(v);
  m_off->setButtonVisible(!v);
}

void VLVectorToggleButton::destory() {
  release(m_off);
  release(m_on);
}

// --- VLDualButton

VLDualButton::VLDualButton(ButtonObjPtr play, ButtonObjPtr stop) : m_play(std::move(play)), m_stop(std::move(stop)) {
  // For example, a play width of 40 puts stop at x = 60; a stop width of 30 then makes the whole
  // 90 wide.
  if (m_play && m_stop) m_stop->setX(1.5 * m_play->width());  // half a play button between them
  m_w = m_stop ? m_stop->x() + m_stop->width() : (m_play ? m_play->width() : NAN);
  m_h = std::max(m_play ? m_play->height() : 0.0, m_stop ? m_stop->height() : 0.0);
  if (m_play) addChild(m_play);
  if (m_stop) {
    addChild(m_stop);
    m_stop->setEnable(false);
  }
}

void VLDualButton::setOn(bool v) {
  if (!m_play || !m_stop) return;
  m_stop->setEnable(v);
  m_play->setEnable(!v);
}

void VLDualButton::destory() {
  release(m_play);
  release(m_stop);
}

}  // namespace vela
