/*
 * Links two sibling buttons to a scroller that is fetched afresh at each use. find holds the
 * buttons weakly and watches their state; a press starts a frame listener that asks the scroller
 * to move. The scroller's change event comes back to changedScroll, which disables a button at its
 * end of the range. listenScroller has an effect only after find has found a button.
 */
#include "vela/engine/component/VLScrollButtons.h"

#include "rt/core/Event.h"
#include "vela/engine/VLConstant.h"
#include "vela/engine/component/VLScroller.h"
#include "vela/engine/component/IStateButton.h"
#include "vela/engine/element/base/VLContainer.h"

namespace vela {

VLScrollButtons::VLScrollButtons(VLElement& element, std::function<VLScroller*()> scroller)
    : m_element(element), m_scroller(std::move(scroller)) {}

VLScrollButtons::~VLScrollButtons() = default;

void VLScrollButtons::find(const std::string& upId, const std::string& downId) {
  // Drops the old buttons and their listeners first, so find can be called again.
  forget();
  VLContainer* o = m_element.owner();
  if (!o) return;
  auto lookUp = [&](const std::string& id) -> std::shared_ptr<VLElement> {
    if (id.empty()) return nullptr;
    VLElement* e = o->getChildByID(id, false);
    if (!e || e == &m_element || !dynamic_cast<IStateButton*>(e)) return nullptr;  // only buttons scroll
    return std::static_pointer_cast<VLElement>(e->shared());
  };
  auto up = lookUp(upId), down = lookUp(downId);
  if (!up && !down) return;
  if (!m_on) m_on = std::make_unique<Buttons>();
  m_on->up = up;
  m_on->down = down;
  for (const auto& b : {up, down}) {
    if (!b) continue;
    // The listener lives on the button, so a strong pointer in it would keep the button alive
    // through itself.
    std::weak_ptr<VLElement> weak = b;
    m_on->buttonConns += b->addEventListener(IStateButton::CHANGED_STATE, [this, weak](rt::Event&) { buttonState(weak); });
  }
  // The buttons are shown once the owner has loaded all its children; then they fit the
  // content.
  m_on->ownerConn = o->addEventListener(rt::Event::COMPLETE, [this](rt::Event&) {
    // Runs once: a later COMPLETE from the owner is ignored.
    m_on->ownerConn.disconnect();
    changedScroll();
  });
}

void VLScrollButtons::forget() {
  stop();
  if (!m_on) return;
  m_on->buttonConns.clear();
  m_on->ownerConn.disconnect();
  m_on->up.reset();
  m_on->down.reset();
}

void VLScrollButtons::listenScroller(bool on) {
  if (!m_on) return;  // no buttons: nothing listened to
  // Disconnecting first means repeated calls leave one listener. It belongs to the scroller
  // returned now, so a replaced scroller needs another call.
  m_on->scrollerConn.disconnect();
  VLScroller* s = m_scroller();
  if (on && s && any())
    m_on->scrollerConn = s->addEventListener(VLScroller::CHANGED_SCROLL, [this](rt::Event&) { changedScroll(); });
}

void VLScrollButtons::changedScroll() {
  if (!m_on) return;  // no buttons to set
  VLScroller* s = m_scroller();
  auto info = s ? s->curInfo() : std::nullopt;
  if (!info) return;
  const bool v = s->overflowY() != VLScroller::OFF;
  // Positions fall from hi at the start to lo at the end. With view 100 and content 400 the range
  // is -300 to 0: up is disabled at 0, down at -300, and both when the range is 0 to 0.
  const double pos = v ? info->y : info->x, lo = v ? info->minY : info->minX, hi = v ? info->maxY : info->maxX;
  auto set = [](const std::weak_ptr<VLElement>& w, bool disabled) {
    auto b = w.lock();
    auto* sb = b ? dynamic_cast<IStateButton*>(b.get()) : nullptr;
    if (sb && sb->disable() != disabled) sb->setDisable(disabled);
  };
  set(m_on->up, pos >= hi);
  set(m_on->down, pos <= lo);
}

void VLScrollButtons::stop() {
  if (!m_on) return;
  m_on->frames.disconnect();
  m_on->held.reset();
}

void VLScrollButtons::buttonState(const std::weak_ptr<VLElement>& button) {
  auto b = button.lock();
  auto* sb = b ? dynamic_cast<IStateButton*>(b.get()) : nullptr;
  if (!sb) return;
  if (sb->state() == VLConstant::BTN_DOWN) {
    // A second press takes over from the first, and the running frame listener is reused.
    m_on->held = b;
    if (!m_on->frames)
      m_on->frames = m_element.addEventListener(rt::Event::ENTER_FRAME, [this](rt::Event&) { onFrame(); });
  } else if (m_on->held.lock() == b) {
    stop();
  }
}

// Each frame the held button moves the content 10 px: up toward its start, down toward its
// end; the scroller keeps it within bounds and announces the change.
void VLScrollButtons::onFrame() {
  auto held = m_on->held.lock();
  VLScroller* s = m_scroller();
  if (!s || !s->contentBox() || !held) {
    stop();
    return;
  }
  auto info = s->curInfo();
  if (!info) return;
  const bool v = s->overflowY() != VLScroller::OFF;
  const double pos = (v ? info->y : info->x) + (held == m_on->up.lock() ? STEP : -STEP);
  // Reverses the conversion in VLScroller::scroll. Moving up from -100 with minimum -300 gives
  // -90, which is offset 90, or 210 in a reversed scroller, since -300 + 210 = -90.
  const double offset = info->isReverseDir ? pos - (v ? info->minY : info->minX) : -pos;
  s->scroll(offset, offset, true);
}

}  // namespace vela
