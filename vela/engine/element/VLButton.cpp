/*
 * Turns pointer events and calls from other code into a state number, and shows the picture stored
 * in the slot of that number. Every later change goes through setState(), which shows the picture,
 * announces the change and updates the pointer flags; init and load set m_state directly and so
 * announce nothing. The toggle button reuses all of this with eight slots: states from 4 up are
 * its on side, and side() keeps pointer changes on the current side.
 */
#include "vela/engine/element/VLButton.h"

#include <cmath>

#include "vela/common/util/StrUtil.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/VLConstant.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/activity/VLActivityGroup.h"

namespace vela {

namespace {
// Adding the event's index gives each listener its own key, so listen(false) can remove exactly
// the ones listen(true) added.
constexpr std::uint64_t kPointerTag = 0x627574746f6eull;
const char* const kPointerEvents[] = {rt::MouseEvent::ROLL_OVER, rt::MouseEvent::ROLL_OUT, rt::MouseEvent::MOUSE_DOWN,
                                      rt::MouseEvent::MOUSE_UP, rt::MouseEvent::CLICK};
}  // namespace

VLButton::~VLButton() = default;

SetupResult VLButton::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLElement::init(node, owner);
  if (!r.ok()) return r;
  // Created once and kept when the element is reused from the pool. slotCount() is virtual, so a
  // toggle button gets eight slots here.
  if (!m_images) m_images = std::make_unique<VLImgStates>(static_cast<VLImgStates::Host&>(*this), slotCount());
  m_images->readXml(node);
  m_firstDisabled = std::string(node.attribute("data-disable-on").value()) == "y";
  // Must run before firstState(), which in the toggle button depends on the flag read here.
  readFlags(node);
  m_state = firstState();
  applyPointerFlags();
  listen(true);
  return r;
}

std::uint32_t VLButton::firstState() const { return m_firstDisabled ? VLConstant::BTN_DISABLE : VLConstant::BTN_NORMAL; }

bool VLButton::load() {
  m_state = firstState();
  applyPointerFlags();
  bool started = VLElement::load();
  // A hidden button fetches its pictures too, to show them at once later.
  if (m_images) m_images->loadFirst();
  return started;
}

void VLButton::initElement() {
  VLElement::initElement();
  setState(firstState());
}

void VLButton::returnMe() {
  if (m_images) {
    // The bitmaps leave the display list before their pictures are unloaded.
    for (const auto& s : m_images->infos())
      if (auto b = s->bmp()) b->removeFromParent();
    m_images->unloadAll();
  }
  listen(false);
  VLPooled<VLButton, VLElement>::returnMe();
}

std::string VLButton::getDataSrc() const {
  return m_images && m_state < m_images->count() ? m_images->infos()[m_state]->url() : "";
}

const std::vector<std::unique_ptr<VLImgInfo>>& VLButton::infos() const {
  static const std::vector<std::unique_ptr<VLImgInfo>> none;
  return m_images ? m_images->infos() : none;
}

void VLButton::setState(std::uint32_t v) {
  const std::uint32_t last = std::uint32_t(slotCount() - 1);
  // A state past the last slot is clamped to it: 9 becomes 3 on a push button and 7 on a toggle
  // button.
  if (v > last) v = last;
  std::uint32_t old = m_state;
  m_state = v;
  if (contentLoaded() && m_images) m_images->showState();
  if (v != old) {
    rt::Event e(CHANGED_STATE, false);
    dispatchEvent(e);
  }
  // Runs after the event and reads m_state afresh, so a listener that sets another state still
  // leaves the flags matching the final one.
  applyPointerFlags();
}

bool VLButton::disable() const { return m_state == VLConstant::BTN_DISABLE || m_state == VLConstant::BTN_ON_DISABLE; }

// In state 5, side() is 4, so disabling leads to the on side's disabled state and enabling leads
// back to its normal one.
void VLButton::setDisable(bool v) { setState(side() + (v ? VLConstant::BTN_DISABLE : VLConstant::BTN_NORMAL)); }

void VLButton::applyPointerFlags() {
  bool on = !disable();
  setUseHandCursor(on);
  setButtonMode(on);
  setMouseEnabled(on);
  setMouseChildren(on);
}

void VLButton::listen(bool on) {
  // Repeated calls with the same value do nothing, so a second init does not register the
  // listeners twice.
  if (on == m_listening) return;
  m_listening = on;
  for (std::uint64_t i = 0; i < std::size(kPointerEvents); ++i) {
    if (on)
      m_conns += addEventListener(kPointerEvents[i], rt::ListenerKey{this, kPointerTag + i}, [this](rt::Event& e) { onPointer(e); });
    else
      removeEventListener(kPointerEvents[i], rt::ListenerKey{this, kPointerTag + i});
  }
}

void VLButton::onPointer(rt::Event& e) {
  if (disable()) return;
  const std::string& t = e.type();
  const std::uint32_t s = side();
  if (t == rt::MouseEvent::ROLL_OVER) {
    auto* m = dynamic_cast<rt::MouseEvent*>(&e);
    // Entering with the mouse button already held shows the normal look, since the press began
    // elsewhere.
    setState(s + (m && m->buttonDown ? VLConstant::BTN_NORMAL : VLConstant::BTN_OVER));
  } else if (t == rt::MouseEvent::ROLL_OUT) {
    setState(s + VLConstant::BTN_NORMAL);
  } else if (t == rt::MouseEvent::MOUSE_DOWN) {
    setState(s + VLConstant::BTN_DOWN);
  } else if (t == rt::MouseEvent::MOUSE_UP) {
    setState(s + VLConstant::BTN_OVER);
  } else if (t == rt::MouseEvent::CLICK) {
    onClick();
  }
}

void VLButton::firstShown() {
  // A load that the base refused (loaded already) must not complete the element again.
  if (display() && !contentLoaded()) contentLoadComplete();
}

void VLButton::slotDone(bool changed) {
  if (!changed) return;
  // The shown bitmap can differ from one state to the next, so one that is not yet a child is
  // added before the layout places it.
  if (const auto& b = m_images->shown(); b && b->parent() != this) addPrevIcon(b);
  myResizeHandler(false);
}

rt::Point VLButton::myResizeHandler(bool withChildren, double, double) {
  rt::Point natural(NAN, NAN);
  if (m_images) {
    // The normal picture sets the natural size, so the layout does not shift when another state
    // has a picture of a different size. The shown picture stands in while that size is unknown.
    natural = m_images->slotSize(VLConstant::BTN_NORMAL);
    if (std::isnan(natural.x) && m_images->shown()) {
      auto d = m_images->shown()->bitmapData();
      natural = {double(d->width()), double(d->height())};
    }
  }
  rt::Point r = VLElement::myResizeHandler(withChildren, natural.x, natural.y);
  if (shrinkWhenUnsized(r, withChildren)) return r;
  if (const auto& b = m_images->shown()) {
    rt::Rectangle c = geom()->contentRect();
    b->setPosition(c.x, c.y);
    b->setWidth(r.x);
    b->setHeight(r.y);
  }
  return r;
}

// --- toggle button

std::uint32_t VLToggleButton::firstState() const {
  return (m_firstOn ? VLConstant::BTN_ON_NORMAL : VLConstant::BTN_NORMAL) +
         (m_firstDisabled ? VLConstant::BTN_DISABLE : VLConstant::BTN_NORMAL);
}

void VLToggleButton::readFlags(const pugi::xml_node& node) {
  m_firstOn = std::string(node.attribute("data-toggle-on").value()) == "y";
}

void VLToggleButton::setToggleOn(bool v) {
  // A disabled button moves to the other side's disabled state and sends no toggle events, though
  // setState() still announces the change of state.
  if (m_state == VLConstant::BTN_ON_DISABLE) {
    if (!v) setState(VLConstant::BTN_DISABLE);
    return;
  }
  if (m_state == VLConstant::BTN_DISABLE) {
    if (v) setState(VLConstant::BTN_ON_DISABLE);
    return;
  }
  const std::uint32_t target = v ? VLConstant::BTN_ON_NORMAL : VLConstant::BTN_NORMAL;
  // Compares the exact state, not the side: a button in its on-over state told to be on still
  // moves to on-normal and announces it. Callers that want no repeat compare toggleOn() first, as
  // VLAudio does.
  if (target == m_state) return;
  setState(target);
  dispatchToggle(v, false);
}

void VLToggleButton::onClick() {
  // The arrow of a multiple-choice page with the arrow effect is flipped by that effect only.
  if (id() == VLActivityGroup::ID_MC_ARROW) {
    auto model = pageActivity();
    if (model && StrUtil::nteString(model->getValue(VLAttr::ACTIVITY_EFFECT), "") == VLActivity::EFFECT_ARROW) return;
  }
  const bool on = !toggleOn();
  // The pointer is still on the button after a click, so the new side starts in its over look. The
  // state is set before the events, so listeners already read the new side from toggleOn().
  setState(on ? VLConstant::BTN_ON_OVER : VLConstant::BTN_OVER);
  dispatchToggle(on, true);
}

// Sends TOGGLE first, then the event for the side, and CLICK_TOGGLE last and for clicks alone, so
// listeners can tell a user's click from setToggleOn().
void VLToggleButton::dispatchToggle(bool on, bool clicked) {
  rt::Event t(TOGGLE, false);
  dispatchEvent(t);
  rt::Event side(on ? TOGGLE_ON : TOGGLE_OFF, false);
  dispatchEvent(side);
  if (clicked) {
    rt::Event c(CLICK_TOGGLE, false);
    dispatchEvent(c);
  }
}

}  // namespace vela
