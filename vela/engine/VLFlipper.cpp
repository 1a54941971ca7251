#include "vela/engine/VLFlipper.h"

#include <cmath>
#include <numbers>

#include "rt/core/Event.h"
#include "rt/core/Runtime.h"
#include "rt/core/Timer.h"
#include "rt/display/Renderer.h"
#include "rt/display/Stage.h"
#include "vela/engine/VLViewBox.h"
#include "vela/engine/Vela.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"

namespace vela {

VLFlipper& VLFlipper::instance() {
  static VLFlipper* s = new VLFlipper();  // lives for the run; never destroyed after the runtime
  return *s;
}

VLFlipper::~VLFlipper() = default;

double VLFlipper::slideX(int k, double w, bool forward) {
  if (k >= TICKS) return 0;
  double x = w * (1 - std::sin(static_cast<double>(k) / TICKS * std::numbers::pi / 2));
  return forward ? x : -x;
}

bool VLFlipper::flip(bool forward, VLBody* left, VLBody* right, std::function<void(bool, VLBody*, VLBody*)> onEnd) {
  if (m_isFlip || !left || !right || left == right) return false;
  m_isFlip = true;
  m_forward = forward;
  m_w = Vela::instance().getBodyRect().width;
  m_left = left;
  m_right = right;
  m_onEnd = std::move(onEnd);
  m_leftCache = left->cacheAsBitmap();
  m_rightCache = right->cacheAsBitmap();
  left->setCacheAsBitmap(true);
  right->setCacheAsBitmap(true);

  VLViewBox& box = Vela::vbox();
  if (forward) {
    left->setX(0);
    left->setY(0);
    right->setX(m_w);
    right->setY(0);
    if (left->parent() != &box) box.addBody(left);
    box.addBody(right, left);
  } else {
    left->setX(-m_w);
    left->setY(0);
    right->setX(0);
    right->setY(0);
    if (right->parent() != &box) box.addBody(right);
    box.addBody(left, right);
  }

  // The pair slides as two kept layers: drawn now, while the turn waits for its first tick,
  // so that the ticks only move them.
  if (rt::Stage* stage = box.stage()) {
    rt::Renderer renderer(stage->stageWidth(), stage->stageHeight());
    renderer.prepare(*left);
    renderer.prepare(*right);
    // The incoming page's elements get layers of their own as well, drawn where they stand
    // once the slide is over: when an element of the page starts to move or fade after the
    // turn, its still neighbours are composited from these instead of all drawn in that frame.
    VLBody* incoming = forward ? right : left;
    if (incoming->isBaseLoaded() && !incoming->pages().empty())
      if (VLPage* page = incoming->basePage())
        for (VLElement* e : page->childElements()) renderer.prepare(*e, incoming, 0, 0);
  }

  // The timer belongs to the runtime it was made on (tests make one runtime after another).
  rt::Runtime* runtime = rt::Runtime::currentOrNull();
  if (!m_timer || m_timerRuntime != runtime) {
    m_timer = std::make_shared<rt::Timer>(TICK_MS, 0);
    m_timerRuntime = runtime;
    m_conns += m_timer->addEventListener(rt::TimerEvent::TIMER, this, &VLFlipper::onTick);
  }
  m_timer->reset();
  m_timer->start();
  return true;
}

bool VLFlipper::sliding() const { return m_timer && m_timer->running(); }

void VLFlipper::onTick(rt::Event&) {
  const int k = m_timer->currentCount();
  VLBody* moving = m_forward ? m_right : m_left;
  moving->setX(slideX(k, m_w, m_forward));
  if (auto* r = rt::Runtime::currentOrNull()) r->invalidate();
  if (k < TICKS) return;
  m_timer->reset();
  restoreCaching();
  VLBody* left = m_left;
  VLBody* right = m_right;
  m_left = m_right = nullptr;
  EndHandler end = std::move(m_onEnd);
  m_onEnd = nullptr;
  if (end) end(m_forward, left, right);
}

void VLFlipper::restoreCaching() {
  if (m_left) m_left->setCacheAsBitmap(m_leftCache);
  if (m_right) m_right->setCacheAsBitmap(m_rightCache);
}

void VLFlipper::cancel() {
  if (m_timer && m_timer->running()) {
    m_timer->reset();
    restoreCaching();
  }
  m_left = m_right = nullptr;
  m_onEnd = nullptr;
  m_isFlip = false;
}

}  // namespace vela
