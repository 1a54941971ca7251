/*
 * Moves a content box behind a mask by drag, fling, ease or request. Sizes and overflow policies
 * go through updateLayout, which sets the allowed range, the bar and the pointer listeners. A
 * press becomes a drag once it moves far enough along a scrolling axis; its release speed drives a
 * fling by frame events, which ends in an ease back when out of range, or in a bar fade.
 * CHANGED_SCROLL lets others follow along. Instances are pooled, so getInstance resets their state
 * and returnInstance must detach them from everything.
 */
#include "vela/engine/component/VLScroller.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Runtime.h"
#include "rt/display/Stage.h"
#include "vela/engine/VLConfig.h"

namespace vela {

namespace {
constexpr int TOP_PRIORITY = 1 << 20;  // ahead of every other listener at the top of the tree

// A missing or unknown value turns scrolling off.
std::string policyOf(const std::optional<std::string>& v) {
  if (!v) return VLScroller::OFF;
  if (*v == "auto") return VLScroller::AUTO;
  if (*v == "scroll" || *v == "on") return VLScroller::ON;
  return VLScroller::OFF;
}

double now() {
  rt::Runtime* r = rt::Runtime::currentOrNull();
  return r ? r->getTimer() : 0;
}

// Rounds up to a tenth: -33.34 becomes -33.3. The small subtraction keeps float noise from lifting
// an exact tenth, so 0.30000000000000004 stays 0.3.
double ceilTenth(double v) { return std::ceil(v * 10 - 1e-9) / 10; }
}  // namespace

std::vector<std::shared_ptr<VLScroller>>& VLScroller::pool() {
  static std::vector<std::shared_ptr<VLScroller>> p;
  return p;
}

VLScroller::VLScroller(Marker)
    : m_view(std::make_shared<rt::Rectangle>()), m_content(std::make_shared<rt::Rectangle>()),
      m_mask(rt::make<rt::Shape>()), m_contentBox(rt::make<rt::Sprite>()) {}

// These two listeners sit on the stage, which can outlive the scroller.
VLScroller::~VLScroller() {
  listenTop(false);
  listenDragTop(false);
}

// Returns null when neither axis may scroll, so callers have to test the result.
std::shared_ptr<VLScroller> VLScroller::getInstance(const VLStyle& style, bool allowH, bool allowV, bool reverse) {
  std::string h = allowH ? policyOf(style.getStyle(VLStyle::ST_overflowX)) : OFF;
  std::string v = allowV ? policyOf(style.getStyle(VLStyle::ST_overflowY)) : OFF;
  if (h == OFF && v == OFF) return nullptr;
  std::string ui = style.getStyle(VLStyle::ST_zetoScrollUI).value_or("");
  if (ui != UI_BUTTON && ui != UI_NONE) ui = UI_SCROLLER;
  bool inside = style.getStyle(VLStyle::ST_zetoScrollUIPosition).value_or("") != "outer";
  std::shared_ptr<VLScroller> s;
  auto& p = pool();
  if (!p.empty()) {
    s = p.back();
    p.pop_back();
  } else {
    // Only a new scroller is wired up; a pooled one still has its content box and mask.
    s = std::make_shared<VLScroller>(Marker{});
    s->addChild(s->m_contentBox);
    s->addChild(s->m_mask);
    s->m_contentBox->setMask(s->m_mask);
  }
  s->init(h, v, reverse, ui, inside);
  return s;
}

// The two rectangles are reset in place, not replaced, because the bar shares the pointers.
void VLScroller::init(const std::string& h, const std::string& v, bool reverse, const std::string& ui, bool inside) {
  m_reverse = reverse;
  m_overflowX = h;
  m_overflowY = v;
  m_ui = ui;
  m_inside = inside;
  *m_view = {};
  *m_content = {};
  m_minX = m_maxX = m_minY = m_maxY = 0;
  m_options.reset();
  m_drag = false;
  m_vx = m_vy = 0;
}

void VLScroller::returnInstance(const std::shared_ptr<VLScroller>& s) {
  if (!s) return;
  s->listenPointer(false);
  s->listenTop(false);
  s->listenDragTop(false);
  s->setFrames(false, false, false);
  // Ends any press in progress, so the next user does not inherit it.
  if (s->m_swipe) s->m_swipe->mouseUp();
  s->graphics().clear();
  s->m_mask->graphics().clear();
  s->m_contentBox->setPosition(0, 0);
  s->m_contentBox->graphics().clear();
  s->removeFromParent();
  auto& p = pool();
  // A scroller returned twice must be pooled once, or two hosts would be given the same one.
  if (std::find(p.begin(), p.end(), s) == p.end()) p.push_back(s);
}

void VLScroller::setInfo(std::optional<VLScrollBarOptions> options) {
  m_options = options;
  updateLayout();
}

std::int64_t VLScroller::barColor() const {
  return m_options && m_options->barColor >= 0 ? m_options->barColor : VLConfig::SBAR_COLOR;
}

// Position and limits are rounded alike, so comparing them at an end is not upset by tiny
// fractions.
std::optional<VLScroller::Info> VLScroller::curInfo() const {
  if (!m_contentBox || !m_view || !m_content) return std::nullopt;
  Info i;
  i.isH = scrollsH();
  i.isV = scrollsV();
  i.isReverseDir = m_reverse;
  i.x = ceilTenth(m_contentBox->x());
  i.y = ceilTenth(m_contentBox->y());
  i.minX = ceilTenth(m_minX);
  i.minY = ceilTenth(m_minY);
  i.maxX = ceilTenth(m_maxX);
  i.maxY = ceilTenth(m_maxY);
  i.bndW = m_view->width;
  i.bndH = m_view->height;
  i.cntW = m_content->width;
  i.cntH = m_content->height;
  return i;
}

void VLScroller::resizeMe(double width, double height) {
  // init sets the size to 0 by 0, so a reused scroller's first real size gets past this test and
  // redraws the mask.
  if (m_view->width == width && m_view->height == height) return;
  m_view->width = width;
  m_view->height = height;
  auto& g = m_mask->graphics();
  g.clear();
  g.beginFill(0x000000, 1);
  g.drawRect(0, 0, width, height);
  g.endFill();
  updateLayout();
}

void VLScroller::resizedContentBnd(double width, double height) {
  if (m_content->width == width && m_content->height == height) return;
  m_content->width = width;
  m_content->height = height;
  updateLayout();
}

void VLScroller::setOverflow(const std::string& h, const std::string& v, bool reverse) {
  m_overflowX = h == AUTO || h == ON ? h : OFF;
  m_overflowY = v == AUTO || v == ON ? v : OFF;
  m_reverse = reverse;
  updateLayout();
}

void VLScroller::positionBar() {
  if (barTakesPart() && m_bar) m_bar->setPosition(m_contentBox->x(), m_contentBox->y(), barColor());
}

void VLScroller::dispatchChanged() {
  rt::Event e(CHANGED_SCROLL, false, false);
  dispatchEvent(e);
}

void VLScroller::updateLayout() {
  // A scrolling axis ranges from view minus content up to 0: view 100 over content 400 gives -300
  // to 0.
  const bool h = scrollsH(), v = scrollsV();
  // An axis that does not scroll has no range, so no fling or ease can leave it off 0.
  if (h) { m_minX = m_view->width - m_content->width; m_maxX = 0; } else { m_minX = m_maxX = 0; }
  if (v) { m_minY = m_view->height - m_content->height; m_maxY = 0; } else { m_minY = m_maxY = 0; }
  if (barTakesPart() && (h || v)) {
    if (!m_bar) m_bar = rt::make<VLScrollBar>();
    m_bar->initMe(m_view, m_content, h, v, m_inside, -1, barGap());
    // In the other modes the bar stays invisible until a press or a scroll request raises its
    // alpha.
    if (barShow() == BAR_SHOW_ALLWAYS) {
      m_bar->setAlpha(1);
      positionBar();
    } else {
      m_bar->setAlpha(0);
    }
    if (m_bar->parent() != this) addChild(m_bar);
  } else if (m_bar && m_bar->parent() == this) {
    m_contentBox->setPosition(0, 0);
    m_bar->setPosition(0, 0, barColor());
    m_bar->removeFromParent();
  }
  if (h || v) {
    if (m_ui == UI_BUTTON) {
      // With buttons, the content is not dragged, so presses are left alone.
      listenPointer(false);
    } else {
      auto& g = graphics();
      g.clear();
      // The fill is invisible but takes pointer events, so a drag can also start in gaps between
      // the content's children.
      g.beginFill(0xFFFFFF, 0);
      g.drawRect(0, 0, m_view->width, m_view->height);
      g.endFill();
      // Stays null until a layout that can be dragged needs it, which is why the gesture and frame
      // code tests it.
      if (!m_swipe) m_swipe = std::make_unique<SwipeChecker>(4, 600, SwipeChecker::SWIPE_GAP_SMALL);
      listenPointer(true);
    }
  } else {
    listenPointer(false);
    listenTop(false);
    listenDragTop(false);
    graphics().clear();
    setFrames(false, false, false);
  }
  // Sent even if the content did not move, since the range may have changed and listeners such as
  // the scroll buttons depend on it.
  dispatchChanged();
}

// --- listeners

void VLScroller::listenPointer(bool on) {
  if (on == m_pointer) return;
  m_pointer = on;
  if (on) {
    m_conns += addEventListener(rt::MouseEvent::MOUSE_DOWN, this, &VLScroller::onDown);
    m_conns += addEventListener(rt::MouseEvent::MOUSE_MOVE, this, &VLScroller::onMove);
  } else {
    removeEventListener(rt::MouseEvent::MOUSE_DOWN, this, &VLScroller::onDown);
    removeEventListener(rt::MouseEvent::MOUSE_MOVE, this, &VLScroller::onMove);
  }
}

// Listens in the stage's capture phase, so a release outside the view is noticed too. The stage is
// remembered weakly because the scroller may have left it by the time the listener is removed.
// Without a stage m_top stays false, and a later call can try again.
void VLScroller::listenTop(bool on) {
  if (on == m_top) return;
  if (on) {
    rt::Stage* st = stage();
    if (!st) return;
    m_topStage = st->shared_from_this();
    m_conns += st->addEventListener(rt::MouseEvent::MOUSE_UP, this, &VLScroller::onUp, true, TOP_PRIORITY);
  } else if (auto t = m_topStage.lock()) {
    t->removeEventListener(rt::MouseEvent::MOUSE_UP, this, &VLScroller::onUp, true);
  }
  m_top = on;
}

void VLScroller::listenDragTop(bool on) {
  if (on == m_dragTop) return;
  if (on) {
    // Uses the stage stored by listenTop, so listenTop(true) must come first.
    auto t = m_topStage.lock();
    if (!t) return;
    m_conns += t->addEventListener(rt::MouseEvent::MOUSE_MOVE, this, &VLScroller::onMove, true, TOP_PRIORITY);
  } else if (auto t = m_topStage.lock()) {
    t->removeEventListener(rt::MouseEvent::MOUSE_MOVE, this, &VLScroller::onMove, true);
  }
  m_dragTop = on;
}

// Sets all three flags at once, so callers pass the current value of those they want to keep. One
// frame listener serves all of them and is there only while a flag is set.
void VLScroller::setFrames(bool fling, bool ease, bool fade) {
  m_fling = fling;
  m_ease = ease;
  m_fade = fade;
  const bool want = fling || ease || fade;
  if (want == m_frames) return;
  m_frames = want;
  if (want) m_conns += addEventListener(rt::Event::ENTER_FRAME, this, &VLScroller::onFrame);
  else removeEventListener(rt::Event::ENTER_FRAME, this, &VLScroller::onFrame);
}

void VLScroller::moveTo(double x, double y) { m_contentBox->setPosition(x, y); }

// --- gestures

void VLScroller::onDown(rt::MouseEvent& e) {
  if (!e.buttonDown || !m_swipe) return;
  m_drag = false;
  // Drag positions are computed from this point and not step by step, so errors do not add up.
  m_start = {m_contentBox->x(), m_contentBox->y()};
  if (barTakesPart() && m_bar) {
    if (m_bar->parent() != this) addChild(m_bar);
    m_bar->setAlpha(1);
    positionBar();
  }
  // Local coordinates keep the drag right when the scroller is moved or scaled.
  rt::Point local = globalToLocal({e.stageX, e.stageY});
  m_swipe->mouseDown(local.x, local.y);
  listenTop(true);
  // A press halts a running fling, ease or fade.
  setFrames(false, false, false);
}

void VLScroller::onMove(rt::MouseEvent& e) {
  if (!m_swipe) return;
  // The button came up without a release being seen, so the press is ended here.
  if (!e.buttonDown) {
    if (m_swipe->isMouseDown()) release(&e, true);
    return;
  }
  // The pointer arrived with the button already held; this counts as the press.
  if (!m_swipe->isMouseDown()) {
    onDown(e);
    return;
  }
  rt::Point local = globalToLocal({e.stageX, e.stageY});
  m_swipe->mouseMove(local.x, local.y);
  if (!m_drag) {
    if (!m_swipe->isDrag(local.x, local.y)) return;
    const bool h = m_overflowX != OFF, v = m_overflowY != OFF;
    SwipeResult r = m_swipe->getResult();
    // With one scrolling axis, movement along it must be greater: 3 across and 8 down starts a
    // vertical drag but not a horizontal one. A tie starts neither, and the next move is tested
    // again.
    if (h && v) m_drag = true;
    else if (h) m_drag = std::fabs(r.dx()) > std::fabs(r.dy());
    else if (v) m_drag = std::fabs(r.dy()) > std::fabs(r.dx());
    if (!m_drag) return;  // left to other objects (a page swipe)
    listenTop(true);
    listenDragTop(true);
  }
  // Not clamped, so content can be pulled past its ends; the release brings it back.
  const rt::Point& down = m_swipe->downPt();
  double x = m_contentBox->x(), y = m_contentBox->y();
  if (m_overflowX != OFF) x = m_start.x + (local.x - down.x);
  if (m_overflowY != OFF) y = m_start.y + (local.y - down.y);
  moveTo(x, y);
  positionBar();
  dispatchChanged();
  // This handler is also registered on the scroller itself, and stopping the event in the stage's
  // capture phase keeps one move from being handled twice.
  e.stopImmediatePropagation();
}

void VLScroller::onUp(rt::MouseEvent& e) { release(&e, true); }

void VLScroller::release(rt::MouseEvent* e, bool withFling) {
  listenTop(false);
  listenDragTop(false);
  if (!m_swipe) return;
  // Covers a plain click, and a cancel by scrollToBnd, which passes no event and wants no fling.
  if (!m_drag || !withFling) {
    m_swipe->mouseUp();
    m_drag = false;
    m_vx = m_vy = 0;
    m_releaseTime = now();
    if (withFling) {
      setFrames(true, false, m_fade);
      flingStep();  // ends at once: an ease back when out of range, else the fade
    }
    return;
  }
  if (e) {
    rt::Point local = globalToLocal({e->stageX, e->stageY});
    // Adds the release point, so the measured speed includes the last movement.
    m_swipe->mouseMove(local.x, local.y);
  }
  SwipeResult r = m_swipe->getResult();
  // An axis that is off gets no speed, so a slanted drag cannot fling it.
  m_vx = m_overflowX != OFF ? r.vx() : 0;
  m_vy = m_overflowY != OFF ? r.vy() : 0;
  m_releaseTime = now();
  m_swipe->mouseUp();
  m_drag = false;
  if (e) e->stopImmediatePropagation();
  setFrames(true, false, false);
}

// --- per frame

void VLScroller::onFrame(rt::Event&) {
  // Fling takes precedence over ease; the fade can run beside either.
  if (m_fling) flingStep();
  else if (m_ease) easeStep();
  if (m_fade) fadeStep();
}

// Each step moves by speed times the whole time since release, not since the last frame, while the
// speed shrinks. At speed 1 with frames 20 apart, the steps are 20, then about 26.7, 26.7 and
// 23.7.
void VLScroller::flingStep() {
  if (m_swipe && m_swipe->isMouseDown()) {
    setFrames(false, m_ease, m_fade);
    return;
  }
  const double elapsed = now() - m_releaseTime;
  double divisor = 1.5;
  bool out = false;
  double x = m_contentBox->x(), y = m_contentBox->y();
  // An axis within its range keeps its current position as target, so a later ease moves only the
  // axis that is out.
  m_target = {x, y};
  if (m_overflowX != OFF) {
    // Speed that still leads outward is divided by 3 and not 1.5, so an overshoot ends sooner.
    if (x < m_minX) { out = true; m_target.x = m_minX; if (m_vx < 0) divisor = 3; }
    else if (x > m_maxX) { out = true; m_target.x = m_maxX; if (m_vx > 0) divisor = 3; }
    x += m_vx * elapsed;
  }
  if (m_overflowY != OFF) {
    if (y < m_minY) { out = true; m_target.y = m_minY; if (m_vy < 0) divisor = 3; }
    else if (y > m_maxY) { out = true; m_target.y = m_maxY; if (m_vy > 0) divisor = 3; }
    y += m_vy * elapsed;
  }
  // Speed 1 falls below this after 12 divisions by 1.5. Both axes must be slow before the fling
  // ends.
  if (std::fabs(m_vx) < 0.01 && std::fabs(m_vy) < 0.01) {
    if (out) setFrames(false, true, m_fade);
    else setFrames(false, false, m_fade || (barShow() == BAR_SHOW_AUTO && barTakesPart()));
    return;
  }
  moveTo(x, y);
  positionBar();
  m_vx /= divisor;
  m_vy /= divisor;
  dispatchChanged();
}

void VLScroller::easeStep() {
  if (m_swipe && m_swipe->isMouseDown()) {
    setFrames(m_fling, false, m_fade);
    return;
  }
  double x = m_contentBox->x(), y = m_contentBox->y();
  // Snaps within one pixel; the averaging below would otherwise only approach the target. A
  // distance of 50 becomes 5, then 0.5, then 0.
  if (std::fabs(x - m_target.x) < 1 && std::fabs(y - m_target.y) < 1) {
    moveTo(m_target.x, m_target.y);
    positionBar();
    setFrames(m_fling, false, m_fade || (barShow() == BAR_SHOW_AUTO && barTakesPart()));
    return;
  }
  moveTo((x + 9 * m_target.x) / 10, (y + 9 * m_target.y) / 10);
  positionBar();
  dispatchChanged();
}

void VLScroller::fadeStep() {
  if ((m_swipe && m_swipe->isMouseDown()) || !m_bar || barShow() != BAR_SHOW_AUTO) {
    setFrames(m_fling, m_ease, false);
    return;
  }
  // Multiplying by 0.9 would never reach zero. From full alpha the value drops below 0.1 after 22
  // steps, and the next one hides the bar.
  if (m_bar->alpha() < 0.1) {
    m_bar->setAlpha(0);
    setFrames(m_fling, m_ease, false);
  } else {
    m_bar->setAlpha(m_bar->alpha() * 0.9);
  }
}

// --- host requests

void VLScroller::scroll(double h, double v, bool showBar, bool force) {
  // One axis moves per call, horizontal first. Force skips both the size test and the clamp below.
  bool useH = m_overflowX != OFF && (m_content->width > m_view->width || force);
  bool useV = !useH && m_overflowY != OFF && (m_content->height > m_view->height || force);
  if (!useH && !useV) return;
  const double lower = useH ? m_minX : m_minY, upper = useH ? m_maxX : m_maxY;
  const double offset = useH ? h : v;
  // The offset counts from the start, or from the far limit when reversed: in a range of -300 to
  // 0, offset 100 gives -100 or -200.
  double pos = m_reverse ? lower + offset : -offset;
  if (!force) pos = std::clamp(pos, lower, upper);
  if (useH) moveTo(pos, 0);
  else moveTo(0, pos);
  dispatchChanged();
  if (barTakesPart()) {
    positionBar();
    if (showBar && barShow() != BAR_SHOW_ALLWAYS && m_bar) {
      m_bar->setAlpha(1);
      setFrames(m_fling, m_ease, true);
    }
  }
}

void VLScroller::scrollToBnd(const rt::Rectangle& primary, const std::optional<rt::Rectangle>& secondary, bool ease,
                             bool stopDrag) {
  const bool h = scrollsH(), v = !h && scrollsV();
  // If neither axis scrolls, the target stays the current position and nothing moves.
  m_target = {m_contentBox->x(), m_contentBox->y()};
  if (h || v) {
    const double view = h ? m_view->width : m_view->height;
    double t = h ? m_target.x : m_target.y;
    auto fit = [&](const rt::Rectangle& r) {
      const double start = h ? r.x : r.y, size = h ? r.width : r.height;
      // An area that is too large or cut off before the view is aligned at its start; one beyond
      // the far edge moves just into view. With view 100 and shift 0, an area at 150 of size 20
      // gives shift -70 and appears at 80 to 100. A visible area changes nothing.
      if (size > view || start + t < 0) t = -start;
      else if (start + t + size > view) t = -start - size + view;
    };
    // The primary area is fitted last, so it wins when both cannot be shown.
    if (secondary) fit(*secondary);
    fit(primary);
    t = std::clamp(t, h ? m_minX : m_minY, h ? m_maxX : m_maxY);
    (h ? m_target.x : m_target.y) = t;
  }
  if (ease) {
    // easeStep gives up while the pointer is down, so the press has to be ended before the ease
    // starts.
    if (stopDrag && m_swipe && m_swipe->isMouseDown()) release(nullptr, false);
    if (m_contentBox->x() != m_target.x || m_contentBox->y() != m_target.y) setFrames(false, true, m_fade);
    else setFrames(false, false, m_fade);
    return;
  }
  setFrames(false, false, m_fade);
  moveTo(m_target.x, m_target.y);
}

}  // namespace vela
