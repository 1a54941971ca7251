#include "vela/engine/VLFlipper.h"

#include <cmath>
#include <numbers>
#include <vector>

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

  // The pair slides as two kept layers, drawn while the turn waits for its first tick, so
  // that the ticks only move them. The slot left is drawn now: it shows in the frame of the
  // request, and is usually kept already from the turn that brought it in. The incoming one,
  // out of sight until the first tick, is drawn in the frame between, and its page's elements
  // from the frame after; a slot still loading is only noted where it stands, now, and its
  // page is drawn when it comes.
  VLBody* incoming = forward ? right : left;
  const bool built = incoming->isBaseLoaded() && !incoming->pages().empty();
  if (rt::Stage* stage = box.stage()) {
    m_renderer = std::make_unique<rt::Renderer>(stage->stageWidth(), stage->stageHeight());
    m_renderer->prepare(forward ? *left : *right);
    if (!built) m_renderer->prepare(*incoming);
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

  m_pieces.disconnect();
  if (built && m_renderer && runtime) {
    m_incoming = incoming->weak_from_this();
    m_incomingDrawn = false;
    m_nextElement = 0;
    m_pieces = runtime->addFrameHook([this] { preparePiece(); });
  } else {
    endPieces();
  }
  return true;
}

// The first frame draws the incoming slot's layer; the next ones its page's elements, where
// they stand once the slide is over, up to a share of pixels a frame: when an element of the
// page starts to move or fade after the turn, its still neighbours are composited from these
// instead of all drawn in that frame. What the slide's end finds undrawn is left to the frames
// after it, as any drawing.
void VLFlipper::preparePiece() {
  // The slot is looked at only while it lives (a slot let go without the slide's cancel
  // stops the pieces too).
  const std::shared_ptr<rt::EventDispatcher> alive = sliding() ? m_incoming.lock() : nullptr;
  auto* incoming = dynamic_cast<VLBody*>(alive.get());
  if (!incoming || !incoming->stage() || !m_renderer) {
    endPieces();
    return;
  }
  const rt::Renderer& renderer = *m_renderer;
  if (!m_incomingDrawn) {
    renderer.prepare(*incoming);
    m_incomingDrawn = true;
    return;
  }
  VLPage* page = incoming->pages().empty() ? nullptr : incoming->basePage();
  const std::vector<VLElement*> elements = page ? page->childElements() : std::vector<VLElement*>();
  const std::uint64_t pixels = rt::Renderer::work().pixels;
  while (m_nextElement < elements.size()) {
    renderer.prepare(*elements[m_nextElement++], incoming, 0, 0);
    if (rt::Renderer::work().pixels - pixels >= ELEMENT_PIXELS_PER_FRAME) return;
  }
  endPieces();
}

void VLFlipper::endPieces() {
  m_pieces.disconnect();
  m_incoming.reset();
  m_renderer.reset();
}

bool VLFlipper::sliding() const { return m_timer && m_timer->running(); }

void VLFlipper::onTick(rt::Event&) {
  const int k = m_timer->currentCount();
  VLBody* moving = m_forward ? m_right : m_left;
  moving->setX(slideX(k, m_w, m_forward));
  if (auto* r = rt::Runtime::currentOrNull()) r->invalidate();
  if (k < TICKS) return;
  endPieces();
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
  endPieces();
  if (m_timer && m_timer->running()) {
    m_timer->reset();
    restoreCaching();
  }
  m_left = m_right = nullptr;
  m_onEnd = nullptr;
  m_isFlip = false;
}

}  // namespace vela
