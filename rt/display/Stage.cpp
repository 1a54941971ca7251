#include "rt/display/Stage.h"

#include <algorithm>

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/display/CairoHandles.h"
#include "rt/display/FrameList.h"
#include "rt/display/Renderer.h"
#include "rt/display/Shape.h"

namespace rt {

// ---------------------------------------------------------------- hit testing

namespace {

// No hit lets the search go on to objects beneath; a hit without a target ends it and leaves the
// choice of receiver to a container further up.
struct Hit {
  bool hit = false;                // something under the point takes it
  DisplayObject* target = nullptr; // the object that receives it (null: the nearest enabled container above)
};

// p is in o's parent space; stagePt is the same point on the stage.
Hit hitObject(DisplayObject* o, const Point& p, const Point& stagePt) {
  if (!o->visible() || o->isMask() || o->edgeOn()) return {};
  Homography toParent = o->localToParent();
  if (std::abs(toParent.determinant()) < 1e-18) return {};  // scaled to nothing or edge-on
  Point local = toParent.inverted().map(p);
  if (const Rectangle* sr = o->scrollRect(); sr && !sr->containsPoint(local)) return {};
  if (auto m = o->mask(); m && !m->hitTestPoint(stagePt.x, stagePt.y, true)) return {};
  auto* sprite = dynamic_cast<Sprite*>(o);
  auto hitArea = sprite ? sprite->hitArea() : nullptr;

  if (auto* c = o->asContainer()) {
    const auto kids = c->children();  // a copy: hit tests run no user code, but stay safe
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      if (hitArea && it->get() == hitArea.get()) continue;
      Hit r = hitObject(it->get(), local, stagePt);
      if (!r.hit) continue;
      if (!c->mouseChildren()) return o->mouseEnabled() ? Hit{true, o} : Hit{};
      if (r.target) return r;
      if (o->mouseEnabled() && o->interactive()) return {true, o};
      return {true, nullptr};
    }
  }
  bool own = hitArea ? hitArea->hitTestPoint(stagePt.x, stagePt.y, true) : o->hitContent(local);
  if (!own) return {};
  if (!o->interactive()) return {true, nullptr};
  if (!o->mouseEnabled()) return {};
  return {true, o};
}

// Gives null for an object that no shared_ptr owns. The stage must therefore be held by one before
// input reaches it, because it is the fallback target of pointer and key events.
DisplayObjectPtr sharedOf(DisplayObject* o) {
  if (!o) return nullptr;
  return std::static_pointer_cast<DisplayObject>(o->weak_from_this().lock());
}

bool containsOrIs(const DisplayObject* a, const DisplayObject* b) {
  if (!a || !b) return false;
  if (a == b) return true;
  auto* c = a->asContainer();
  return c && c->contains(b);
}

}  // namespace

// ---------------------------------------------------------------- Stage

Stage::Stage(int width, int height) : m_width(std::max(1, width)), m_height(std::max(1, height)) {}

Stage::~Stage() = default;

// The size is at least 1 by 1, and RESIZE goes out only for a real change, once the new size is
// stored for listeners to read.
void Stage::setSize(int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  if (width == m_width && height == m_height) return;
  m_width = width;
  m_height = height;
  invalidate();
  Event e(Event::RESIZE);
  dispatchEvent(e);
}

double Stage::frameRate() const {
  if (auto* r = Runtime::currentOrNull()) return r->frameRate();
  return 60;
}

void Stage::setFrameRate(double fps) {
  if (auto* r = Runtime::currentOrNull()) r->setFrameRate(fps);
}

void Stage::setFocus(const std::shared_ptr<DisplayObject>& o) {
  auto old = m_focus.lock();
  if (old == o) return;
  // Stored before either event is sent, so a listener that asks for the focus already gets the new
  // object.
  m_focus = o;
  if (old) {
    FocusEvent e(FocusEvent::FOCUS_OUT);
    e.relatedObject = o;
    old->dispatchEvent(e);
  }
  if (o) {
    FocusEvent e(FocusEvent::FOCUS_IN);
    e.relatedObject = old;
    o->dispatchEvent(e);
  }
}

DisplayObjectPtr Stage::hitObjectAt(double x, double y) const {
  Point p(x, y);
  const auto kids = children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    Hit r = hitObject(it->get(), p, p);
    if (r.target) return sharedOf(r.target);
    // A hit that no object claims still hides the children beneath, so the stage receives it, as
    // it does a point over nothing.
    if (r.hit) break;
  }
  return sharedOf(const_cast<Stage*>(this));
}

namespace {

template <class E = MouseEvent>
void sendMouse(DisplayObject* target, const char* type, const Point& stagePt, bool down, int touchId,
               bool bubbles = true, const DisplayObjectPtr& related = nullptr, bool touch = false) {
  E e(type, bubbles);
  if (touch) e.isTouch = true;
  e.stageX = stagePt.x;
  e.stageY = stagePt.y;
  Point l = target->globalToLocal(stagePt);
  e.localX = l.x;
  e.localY = l.y;
  e.buttonDown = down;
  e.touchPointID = touchId;
  e.relatedObject = related;
  target->dispatchEvent(e);
}

// The object and its ancestors below the stage, nearest first.
std::vector<DisplayObjectPtr> chainOf(const DisplayObjectPtr& o) {
  // Strong pointers keep the chain intact while listeners, called one by one from it, remove or
  // release objects.
  std::vector<DisplayObjectPtr> v;
  for (DisplayObject* p = o.get(); p && !dynamic_cast<Stage*>(p); p = p->parent())
    if (auto s = sharedOf(p)) v.push_back(std::move(s));
  return v;
}

}  // namespace

// Over/out and roll over/out when the object under the pointer changes.
static void updateOver(std::weak_ptr<DisplayObject>& over, DisplayObjectPtr now, Stage* stage, const Point& pt,
                       bool down, int touchId) {
  // The stage counts as nothing under the pointer, so it is not itself a target of over or out
  // events.
  if (now.get() == stage) now = nullptr;
  auto old = over.lock();
  if (old == now) return;
  over = now;
  if (old) {
    sendMouse(old.get(), MouseEvent::MOUSE_OUT, pt, down, touchId, true, now);
    // Ancestors common to both objects are skipped: going from button A to button B in one panel
    // rolls out of A and over B, and the panel gets neither.
    for (auto& o : chainOf(old))
      if (!containsOrIs(o.get(), now.get())) sendMouse(o.get(), MouseEvent::ROLL_OUT, pt, down, touchId, false, now);
  }
  if (now) {
    auto chain = chainOf(now);
    // Walked backwards, so roll over reaches the outermost container first, the reverse of roll
    // out.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      if (!containsOrIs(it->get(), old.get())) sendMouse(it->get(), MouseEvent::ROLL_OVER, pt, down, touchId, false, old);
    sendMouse(now.get(), MouseEvent::MOUSE_OVER, pt, down, touchId, true, old);
  }
}

void Stage::pointerDown(double x, double y, int touchId) {
  m_pointer = {x, y};
  // Holds the stage until the call returns, even if a listener drops the last other reference to
  // it.
  auto keep = weak_from_this().lock();
  DisplayObjectPtr t = hitObjectAt(x, y);
  updateOver(m_overTarget, t, this, m_pointer, false, touchId);
  m_down = true;
  m_pressTarget = t;
  if (m_touchInput) sendMouse<TouchEvent>(t.get(), TouchEvent::TOUCH_BEGIN, m_pointer, true, touchId);
  sendMouse(t.get(), MouseEvent::MOUSE_DOWN, m_pointer, true, touchId, true, nullptr, m_touchInput);
}

void Stage::pointerMove(double x, double y, int touchId) {
  m_pointer = {x, y};
  auto keep = weak_from_this().lock();
  // The dragged object moves first, so that the hit test finds it at its new place.
  updateDrag();
  DisplayObjectPtr t = hitObjectAt(x, y);
  updateOver(m_overTarget, t, this, m_pointer, m_down, touchId);
  if (m_touchInput) sendMouse<TouchEvent>(t.get(), TouchEvent::TOUCH_MOVE, m_pointer, m_down, touchId);
  sendMouse(t.get(), MouseEvent::MOUSE_MOVE, m_pointer, m_down, touchId, true, nullptr, m_touchInput);
}

void Stage::pointerUp(double x, double y, int touchId) {
  m_pointer = {x, y};
  auto keep = weak_from_this().lock();
  updateDrag();
  DisplayObjectPtr t = hitObjectAt(x, y);
  updateOver(m_overTarget, t, this, m_pointer, false, touchId);
  m_down = false;
  // The press is taken and cleared, and the touch mode copied, before the release events, so a
  // listener that feeds in more input or switches the mode does not alter how this release ends.
  auto press = m_pressTarget.lock();
  m_pressTarget.reset();
  const bool touch = m_touchInput;
  if (touch) sendMouse<TouchEvent>(t.get(), TouchEvent::TOUCH_END, m_pointer, false, touchId);
  sendMouse(t.get(), MouseEvent::MOUSE_UP, m_pointer, false, touchId, true, nullptr, touch);
  if (press && press == t) {
    if (touch) sendMouse<TouchEvent>(t.get(), TouchEvent::TOUCH_TAP, m_pointer, false, touchId);
    auto* r = Runtime::currentOrNull();
    // Without a runtime the time stays 0, so two such clicks are always close enough to pair.
    const double now = r ? r->now() : 0;
    // A second click in time on the same object sends DOUBLE_CLICK instead of CLICK and forgets
    // the first, so a third quick click is a plain CLICK again.
    if (t->doubleClickEnabled() && m_lastClick.lock() == t && now - m_lastClickTime <= kDoubleClickMs) {
      m_lastClick.reset();
      sendMouse(t.get(), MouseEvent::DOUBLE_CLICK, m_pointer, false, touchId, true, nullptr, touch);
    } else {
      m_lastClick = t;
      m_lastClickTime = now;
      sendMouse(t.get(), MouseEvent::CLICK, m_pointer, false, touchId, true, nullptr, touch);
    }
  } else if (press && press->stage() == this) {
    // Released over something else: the pressed object is told, provided it is still on this
    // stage.
    sendMouse(press.get(), MouseEvent::RELEASE_OUTSIDE, m_pointer, false, touchId, true, nullptr, touch);
  }
}

// Forgets the press, so a later release makes no click, but leaves a running drag in place.
void Stage::pointerLeave() {
  auto keep = weak_from_this().lock();
  updateOver(m_overTarget, nullptr, this, m_pointer, false, 0);
  m_down = false;
  m_pressTarget.reset();
  Event e(Event::MOUSE_LEAVE);
  dispatchEvent(e);
}

void Stage::tap(double x, double y) {
  pointerDown(x, y);
  pointerUp(x, y);
}

void Stage::keyDown(std::uint32_t keyCode, std::uint32_t charCode) {
  auto keep = weak_from_this().lock();
  DisplayObjectPtr t = m_focus.lock();
  // A focused object that has left this stage is passed over, not unfocused, and the stage takes
  // the key.
  if (!t || t->stage() != this) t = sharedOf(this);
  KeyboardEvent e(KeyboardEvent::KEY_DOWN, keyCode, charCode);
  t->dispatchEvent(e);
}

void Stage::keyUp(std::uint32_t keyCode, std::uint32_t charCode) {
  auto keep = weak_from_this().lock();
  DisplayObjectPtr t = m_focus.lock();
  if (!t || t->stage() != this) t = sharedOf(this);
  KeyboardEvent e(KeyboardEvent::KEY_UP, keyCode, charCode);
  t->dispatchEvent(e);
}

// ---------------------------------------------------------------- drag

void Stage::beginDrag(const std::shared_ptr<DisplayObject>& o, bool lockCenter, const Rectangle* bounds) {
  if (!o) return;
  m_drag = o;
  m_dragBounded = bounds != nullptr;
  // Copied, so the caller's rectangle need not outlive this call.
  if (bounds) m_dragBounds = *bounds;
  if (lockCenter) {
    m_dragOffset = {0, 0};
    updateDrag();
  } else {
    Point p = o->parent() ? o->parent()->globalToLocal(m_pointer) : m_pointer;
    // Keeps the grip where it was: with the object at x 10 and the pointer at 30 the offset is
    // -20, so a pointer at 50 puts the object at 30.
    m_dragOffset = Point(o->x(), o->y()) - p;
    // Without bounds this offset gives back the present position, so there is nothing to move yet.
    if (m_dragBounded) updateDrag();
  }
}

void Stage::endDrag(const DisplayObject* o) {
  if (m_drag.lock().get() == o) m_drag.reset();
}

void Stage::updateDrag() {
  auto o = m_drag.lock();
  if (!o) return;
  Point p = o->parent() ? o->parent()->globalToLocal(m_pointer) : m_pointer;
  p = p + m_dragOffset;
  if (m_dragBounded) {
    const Rectangle& b = m_dragBounds;
    // std::clamp needs its limits in order, and a negative width reverses them: x 100 with width
    // -40 limits the object to 60 to 100.
    p.x = std::clamp(p.x, std::min(b.x, b.right()), std::max(b.x, b.right()));
    p.y = std::clamp(p.y, std::min(b.y, b.bottom()), std::max(b.y, b.bottom()));
  }
  o->setPosition(p.x, p.y);
}

// ---------------------------------------------------------------- rendering

void Stage::renderTo(cairo_t* cr) const { draw(cr, false); }

void Stage::renderFrame(cairo_t* cr) const { draw(cr, true); }

// A frame made only of kept layers is held as a flat list: while nothing changes it is
// composited again straight from the list (or, for renderFrame, left as it is); after a
// change the tree is walked into a new list, and renderFrame paints only where it differs.
// renderFrame keeps the list of what its target shows apart from renderTo's last list.
void Stage::draw(cairo_t* cr, bool damageOnly) const {
  CairoSave keep(cr);
  // Read before the tree is walked, so the new list is never marked newer than the tree it was
  // made from.
  const std::uint64_t stamp = DisplayObject::changeStamp();
  std::unique_ptr<FrameList>& slot = damageOnly ? m_frame : m_shot;
  const FrameList* last = slot.get();
  const bool same = last && last->whole() && last->sameSetting(cr, m_color);
  const bool onLast = same && damageOnly && last->sameTarget(cr);
  if (same && last->exact() && last->stamp() == stamp) {
    // A target that already shows this list needs no painting at all.
    if (!onLast) last->paint(cr);
    return;
  }
  auto next = std::make_unique<FrameList>();
  next->begin(cr, m_color, stamp);
  Renderer renderer(m_width, m_height);
  renderer.record(next.get(), cr);
  renderer.renderTree(cr, *this);
  next->finish(cr, onLast ? last : nullptr);
  // last points into slot, so the old list can be released only after finish has used it.
  slot = std::move(next);
}

BitmapDataPtr Stage::snapshot() const {
  // Fills the alpha byte, so a stage colour of 0x336699 becomes the opaque 0xFF336699.
  auto bmp = std::make_shared<BitmapData>(m_width, m_height, false, 0xFF000000u | m_color);
  if (bmp->disposed()) return bmp;
  // Going through renderTo leaves m_frame alone, which must keep describing what renderFrame's
  // target shows.
  renderTo(contextFor(bmp->surface()).get());
  cairo_surface_mark_dirty(bmp->surface());
  return bmp;
}

bool Stage::writePng(const std::string& path) const { return snapshot()->savePng(path); }

}  // namespace rt
