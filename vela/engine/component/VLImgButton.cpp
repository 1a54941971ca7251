/*
 * Runs a picture button that is taken from a pool, set up from a node and then loaded. Pointer
 * events and callers both change the look through setState, which has VLImgStates show the
 * picture, announces the change and adjusts the pointer flags. Finished pictures come back through
 * slotDone, which places them and calls the owner's callback. returnInstance undoes the setup
 * before the button goes back into the pool.
 */
#include "vela/engine/component/VLImgButton.h"

#include <cmath>

#include "vela/engine/VLConstant.h"
#include "vela/engine/element/base/VLElement.h"

namespace vela {

namespace {
constexpr std::uint64_t kPointerTag = 0x696d67627470ull;
const char* const kPointerEvents[] = {rt::MouseEvent::ROLL_OVER, rt::MouseEvent::ROLL_OUT,
                                      rt::MouseEvent::MOUSE_DOWN, rt::MouseEvent::MOUSE_UP};
}  // namespace

VLImgButton::VLImgButton(Token, std::size_t slots) : m_images(*this, slots) { setTabChildren(false); }

VLImgButton::~VLImgButton() { listen(false); }

std::vector<std::shared_ptr<VLImgButton>>& VLImgButton::pool() {
  static std::vector<std::shared_ptr<VLImgButton>> p;
  return p;
}

std::shared_ptr<VLImgButton> VLImgButton::getInstance(VLElement* owner, std::function<void()> loaded) {
  std::shared_ptr<VLImgButton> b;
  if (!pool().empty()) {
    b = std::move(pool().back());
    pool().pop_back();
  } else {
    b = rt::make<VLImgButton>(Token{}, 4);
  }
  b->m_isLoaded = false;
  b->m_firstDisabled = false;
  b->m_state = VLConstant::BTN_NORMAL;
  b->m_owner = owner;
  b->m_loaded = std::move(loaded);
  return b;
}

void VLImgButton::returnInstance(const std::shared_ptr<VLImgButton>& b) {
  if (!b) return;
  // destory has to come before the listeners are dropped: it clears m_listening through
  // listen(false). With that flag still set, the next initByXML would register no pointer
  // listeners on the reused button.
  b->destory();
  b->removeFromParent();
  // Nothing of the last host follows a pooled button.
  b->removeAllEventListeners();
  b->m_owner = nullptr;
  b->m_loaded = nullptr;
  // A button handed back twice is kept once, otherwise two owners could be given the same
  // instance.
  for (const auto& p : pool())
    if (p == b) return;
  pool().push_back(b);
}

void VLImgButton::initByXML(const pugi::xml_node& node) {
  m_isLoaded = false;
  m_images.readXml(node);
  m_firstDisabled = std::string(node.attribute("data-disable-on").value()) == "y";
  m_state = firstState();
  applyPointerFlags();
  listen(true);
}

std::uint32_t VLImgButton::firstState() const {
  return m_firstDisabled ? VLConstant::BTN_DISABLE : VLConstant::BTN_NORMAL;
}

void VLImgButton::load() {
  m_isLoaded = false;
  // The state is set before loading starts, because VLImgStates asks curState when a picture
  // arrives to decide what to show.
  m_state = firstState();
  m_images.loadFirst();
}

void VLImgButton::destory() {
  for (const auto& s : m_images.infos())
    if (auto b = s->bmp()) b->removeFromParent();
  m_images.unloadAll();
  listen(false);
}

void VLImgButton::setState(std::uint32_t v) {
  // A state past the last slot becomes the last one: with four slots, 7 becomes 3.
  if (v >= m_images.count()) v = std::uint32_t(m_images.count() - 1);
  std::uint32_t old = m_state;
  m_state = v;
  m_images.showState();
  if (v != old) {
    rt::Event e(VLImgStates::CHANGED_STATE, false);
    dispatchEvent(e);
  }
  applyPointerFlags();
}

bool VLImgButton::disable() const { return m_state == VLConstant::BTN_DISABLE; }

void VLImgButton::setDisable(bool v) { setState(v ? VLConstant::BTN_DISABLE : VLConstant::BTN_NORMAL); }

std::string VLImgButton::getSrc() const { return m_images.infos()[m_state]->url(); }

// Prefers the normal picture, then the current state's own, then the first slot that has one. The
// size is NaN by NaN while no slot has a picture.
rt::Point VLImgButton::naturalSize() const {
  rt::Point p = m_images.slotSize(VLConstant::BTN_NORMAL);
  if (!std::isnan(p.x)) return p;
  p = m_images.slotSize(int(m_state));
  if (!std::isnan(p.x)) return p;
  for (std::size_t i = 0; i < m_images.count(); ++i)
    if (m_images.hasBitmap(int(i))) return m_images.slotSize(int(i));
  return {NAN, NAN};
}

void VLImgButton::applyPointerFlags() {
  bool on = !disable();
  setUseHandCursor(on);
  setButtonMode(on);
  setMouseEnabled(on);
  setMouseChildren(on);
}

void VLImgButton::listen(bool on) {
  // The flag makes repeated calls harmless: load cycles call this more than once, and each pointer
  // event must reach onPointer once. The tag plus index gives each listener a key that the removal
  // can rebuild.
  if (on == m_listening) return;
  m_listening = on;
  for (std::uint64_t i = 0; i < 4; ++i) {
    if (on) m_conns += addEventListener(kPointerEvents[i], rt::ListenerKey{this, kPointerTag + i}, [this](rt::Event& e) { onPointer(e); });
    else removeEventListener(kPointerEvents[i], rt::ListenerKey{this, kPointerTag + i});
  }
}

void VLImgButton::onPointer(rt::Event& e) {
  if (disable()) return;
  const std::string& t = e.type();
  if (t == rt::MouseEvent::ROLL_OVER) {
    // Rolling in with the mouse button already held shows the normal picture, so a drag passing
    // over does not light the button up.
    auto* m = dynamic_cast<rt::MouseEvent*>(&e);
    setState(m && m->buttonDown ? VLConstant::BTN_NORMAL : VLConstant::BTN_OVER);
  } else if (t == rt::MouseEvent::ROLL_OUT) {
    setState(VLConstant::BTN_NORMAL);
  } else if (t == rt::MouseEvent::MOUSE_DOWN) {
    setState(VLConstant::BTN_DOWN);
  } else if (t == rt::MouseEvent::MOUSE_UP) {
    setState(VLConstant::BTN_OVER);
  }
}

std::string VLImgButton::absUrl(const std::string& url) const { return m_owner ? m_owner->absUrl(url) : url; }

void VLImgButton::slotDone(bool changed) {
  if (changed) {
    if (const auto& b = m_images.shown()) {
      // Every state's picture is drawn at the button's natural size.
      b->setWidth(width_org());
      b->setHeight(height_org());
      if (b->parent() != this) addChild(b);
    }
  }
  m_isLoaded = true;
  // The callback runs for a slot that left the shown picture alone too, so it can run several
  // times in one load.
  if (m_loaded) m_loaded();
}

}  // namespace vela
