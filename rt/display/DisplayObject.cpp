#include "rt/display/DisplayObject.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/display/Stage.h"

namespace rt {

namespace {
constexpr double kDeg = M_PI / 180.0;

double normaliseDegrees(double d) {
  if (!std::isfinite(d)) return 0;
  d = std::fmod(d, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

// ---------------------------------------------------------------- ColorTransform, projection

void ColorTransform::concat(const ColorTransform& o) {
  ColorTransform r;
  r.redMultiplier = redMultiplier * o.redMultiplier;
  r.greenMultiplier = greenMultiplier * o.greenMultiplier;
  r.blueMultiplier = blueMultiplier * o.blueMultiplier;
  r.alphaMultiplier = alphaMultiplier * o.alphaMultiplier;
  r.redOffset = o.redOffset * redMultiplier + redOffset;
  r.greenOffset = o.greenOffset * greenMultiplier + greenOffset;
  r.blueOffset = o.blueOffset * blueMultiplier + blueOffset;
  r.alphaOffset = o.alphaOffset * alphaMultiplier + alphaOffset;
  *this = r;
}

double PerspectiveProjection::focalLength() const {
  if (focalLengthOverride > 0) return focalLengthOverride;
  double w = 500;
  if (auto* r = Runtime::currentOrNull()) w = r->stageWidth();
  double fov = std::clamp(fieldOfView, 0.1, 179.9);
  return (w / 2) / std::tan(fov * kDeg / 2);
}

// ---------------------------------------------------------------- DisplayObject

DisplayObject::DisplayObject() { setHeldByParent(); }

DisplayObject::~DisplayObject() {
  if (m_rare && m_rare->mask) m_rare->mask->m_isMaskOf = false;
  if (m_pendingAt != kNotPending) s_pending[m_pendingAt] = nullptr;
}

void DisplayObject::treeChanged(const DisplayObject* from, bool ownContent) {
  if (!from) return;
  if (ownContent) from->m_contentPending = true;
  if (from->m_pendingAt != kNotPending) return;
  from->m_pendingAt = s_pending.size();
  s_pending.push_back(from);
}

void DisplayObject::applyPendingChanges() {
  if (s_pending.empty()) return;
  const std::uint64_t stamp = ++s_stampCounter;
  // Taken out first: nothing below adds to the list, but an apply must never see its own.
  std::vector<const DisplayObject*> pending;
  pending.swap(s_pending);
  for (const DisplayObject* from : pending) {
    if (!from) continue;
    from->m_pendingAt = kNotPending;
    if (from->m_contentPending) ++from->m_renderVersion;
    from->m_contentPending = false;
    // An object already stamped now had its ancestors stamped with it.
    for (const DisplayObject* o = from; o && o->m_treeVersion != stamp; o = o->parent()) o->m_treeVersion = stamp;
  }
  pending.clear();
  if (s_pending.empty()) s_pending.swap(pending);  // keeps the list's storage
}

void DisplayObject::invalidate() const {
  ++s_changeStamp;
  treeChanged(this, true);
  if (auto* r = Runtime::currentOrNull()) r->invalidate();
}

void DisplayObject::moved() const {
  ++s_changeStamp;
  treeChanged(parent());
  if (auto* r = Runtime::currentOrNull()) r->invalidate();
}

void DisplayObject::placed() {
  transformChanged();
  moved();
}

const std::string& DisplayObject::name() const {
  static const std::string none;
  return m_name ? *m_name : none;
}

void DisplayObject::setName(std::string n) {
  if (n.empty() && !m_name) return;
  if (!m_name) m_name = std::make_unique<std::string>();
  *m_name = std::move(n);
}

DisplayObject::KeptTransforms& DisplayObject::keptTransforms() const {
  if (!m_kept) m_kept = std::make_unique<KeptTransforms>();
  return *m_kept;
}

// A child's kept transform is only ever computed from its parent's, so below an object whose
// transforms are both stale every object's are too: the walk stops there.
void DisplayObject::transformChanged() {
  if (!m_kept || (!m_kept->concatValid && !m_kept->globalValid)) return;
  m_kept->concatValid = m_kept->globalValid = false;
  if (auto* c = asContainer())
    for (const auto& k : c->children()) k->transformChanged();
}

// An object put where it already is has not moved: its transforms stay valid and no frame is
// asked for (a large layout re-places many objects at their old positions).
void DisplayObject::setX(double v) { setPosition(v, m_y); }
void DisplayObject::setY(double v) { setPosition(m_x, v); }
void DisplayObject::setPosition(double x, double y) {
  x = finiteOr(x, 0);
  y = finiteOr(y, 0);
  if (x == m_x && y == m_y) return;
  m_x = x;
  m_y = y;
  placed();
}
void DisplayObject::setScaleX(double v) { m_scaleX = finiteOr(v, 1); placed(); }
void DisplayObject::setScaleY(double v) { m_scaleY = finiteOr(v, 1); placed(); }
void DisplayObject::setRotation(double degrees) { m_rotation = normaliseDegrees(degrees); placed(); }
DisplayObject::Rare& DisplayObject::rare() {
  if (!m_rare) m_rare = std::make_unique<Rare>();
  return *m_rare;
}

void DisplayObject::setRotationX(double degrees) {
  const double d = normaliseDegrees(degrees);
  if (m_rare || d != 0) rare().rotationX = d;
  placed();
}
void DisplayObject::setRotationY(double degrees) {
  const double d = normaliseDegrees(degrees);
  if (m_rare || d != 0) rare().rotationY = d;
  placed();
}
void DisplayObject::setZ(double v) {
  const double z = finiteOr(v, 0);
  if (m_rare || z != 0) rare().z = z;
  placed();
}
void DisplayObject::setPerspective(const PerspectiveProjection& p) {
  rare().perspective = std::make_unique<PerspectiveProjection>(p);
  placed();
}

const std::vector<BitmapFilter>& DisplayObject::filters() const {
  static const std::vector<BitmapFilter> none;
  return m_rare ? m_rare->filters : none;
}

const ColorTransform& DisplayObject::colorTransform() const {
  static const ColorTransform identity;
  return m_rare ? m_rare->colorTransform : identity;
}

namespace {
// cos and sin of an angle in degrees, exact at the quarter turns.
void cosSin(double deg, double& c, double& s) {
  if (deg == 0) { c = 1; s = 0; }
  else if (deg == 90) { c = 0; s = 1; }
  else if (deg == -90) { c = 0; s = -1; }
  else if (deg == 180 || deg == -180) { c = -1; s = 0; }
  else { c = std::cos(deg * kDeg); s = std::sin(deg * kDeg); }
}
}  // namespace

Matrix DisplayObject::matrix() const {
  double cs, sn;
  cosSin(m_rotation, cs, sn);
  double cy = cs, sy = sn;  // the y axis turns with the x axis unless the matrix is skewed
  if (m_skew != 0) cosSin(normaliseDegrees(m_rotation + m_skew), cy, sy);
  return Matrix(m_scaleX * cs, m_scaleX * sn, -m_scaleY * sy, m_scaleY * cy, m_x, m_y);
}

// Splits the matrix into x, y, scale, rotation (the x axis' turn) and, for a skewed matrix,
// the y axis' further turn, so that matrix() gives it back whole.
void DisplayObject::setMatrix(const Matrix& m) {
  const double a = finiteOr(m.a, 1), b = finiteOr(m.b, 0), c = finiteOr(m.c, 0), d = finiteOr(m.d, 1);
  double sx = std::hypot(a, b), sy = std::hypot(c, d);
  if (a * d - b * c < 0) sy = -sy;
  double turnX = sx > 0 ? std::atan2(b, a) / kDeg : 0;
  double turnY = sy != 0 ? std::atan2(-c / sy, d / sy) / kDeg : turnX;
  if (sx == 0) turnX = turnY;
  const double x = m_x, y = m_y, scaleX = m_scaleX, scaleY = m_scaleY, rotation = m_rotation, skew = m_skew;
  m_x = finiteOr(m.tx, 0);
  m_y = finiteOr(m.ty, 0);
  m_scaleX = sx;
  m_scaleY = sy;
  m_rotation = normaliseDegrees(turnX);
  m_skew = normaliseDegrees(turnY - turnX);
  if (std::abs(m_skew) < 1e-9) m_skew = 0;
  if (m_x == x && m_y == y && m_scaleX == scaleX && m_scaleY == scaleY && m_rotation == rotation && m_skew == skew)
    return;  // the same transform: nothing to draw again
  placed();
}

// The 2D part of local to parent: scroll offset, then the object's matrix.
static Matrix own2D(const DisplayObject* o) {
  Matrix m = o->matrix();
  if (const Rectangle* sr = o->scrollRect()) {
    Matrix s(1, 0, 0, 1, -sr->x, -sr->y);
    s.concat(m);
    m = s;
  }
  return m;
}

Matrix DisplayObject::concatenatedMatrix() const {
  KeptTransforms& k = keptTransforms();
  if (!k.concatValid) {
    k.concat = own2D(this);
    if (parent()) k.concat.concat(parent()->concatenatedMatrix());
    k.concatValid = true;
  }
  return k.concat;
}

Homography DisplayObject::localToParentIn(const Matrix& parentToRoot, double stageW, double stageH) const {
  Homography scroll;
  if (const Rectangle* sr = scrollRect()) {
    scroll.m[2] = -sr->x;
    scroll.m[5] = -sr->y;
  }
  if (!is3D()) return Homography(matrix()) * scroll;

  // The projection space: the parent's space for a projection set on this object, the owner's
  // own space for one set on an ancestor, the root's space when none is set. A maps the
  // parent's space into it.
  const PerspectiveProjection* pp = perspective();
  Matrix A;
  if (!pp) {
    for (const DisplayObject* o = parent(); o; o = o->parent()) {
      if (o->perspective()) { pp = o->perspective(); break; }
      A.concat(own2D(o));
    }
  }
  PerspectiveProjection def;
  Point centre;
  if (!pp) {
    pp = &def;
    A = parentToRoot;
  }
  if (pp->projectionCenter.x == -1 && pp->projectionCenter.y == -1) {
    // The stage centre, taken from the root's space into the projection space.
    Matrix rootToProjection = parentToRoot.inverted();
    rootToProjection.concat(A);
    centre = rootToProjection.transformPoint({stageW / 2, stageH / 2});
  } else {
    centre = pp->projectionCenter;
  }
  double f = pp->focalLengthOverride > 0 ? pp->focalLengthOverride
                                         : (stageW > 0 ? (stageW / 2) / std::tan(std::clamp(pp->fieldOfView, 0.1, 179.9) * kDeg / 2)
                                                       : pp->focalLength());

  // Scale the local plane, rotate it about x, then y, then z about the registration point;
  // place that at (x, y, z) in the parent; take it to the projection space by A and project
  // towards the centre with the focal length.
  double cx, sx, cy, sy, cz, sz;
  cosSin(m_rare->rotationX, cx, sx);
  cosSin(m_rare->rotationY, cy, sy);
  cosSin(m_rotation, cz, sz);
  // Columns of R = Rz * Ry * Rx for the local x and y axes.
  double c1x = cz * cy, c1y = sz * cy, c1z = -sy;
  double c2x = cz * sy * sx - sz * cx, c2y = sz * sy * sx + cz * cx, c2z = cy * sx;
  double X[3] = {m_scaleX * c1x, m_scaleY * c2x, m_x};
  double Y[3] = {m_scaleX * c1y, m_scaleY * c2y, m_y};
  double Z[3] = {m_scaleX * c1z, m_scaleY * c2z, m_rare->z};
  Homography projected;
  for (int j = 0; j < 3; ++j) {
    double xr = A.a * X[j] + A.c * Y[j] + (j == 2 ? A.tx : 0);
    double yr = A.b * X[j] + A.d * Y[j] + (j == 2 ? A.ty : 0);
    projected.m[j] = xr + centre.x * Z[j] / f;
    projected.m[3 + j] = yr + centre.y * Z[j] / f;
    projected.m[6 + j] = (j == 2 ? 1 : 0) + Z[j] / f;
  }
  return Homography(A.inverted()) * projected * scroll;
}

// The size of the stage an object placed in depth projects towards: its own, or the
// runtime's when off stage.
void DisplayObject::projectionStage(double& w, double& h) const {
  if (Stage* s = stage()) { w = s->stageWidth(); h = s->stageHeight(); }
  else if (auto* r = Runtime::currentOrNull()) { w = r->stageWidth(); h = r->stageHeight(); }
  else { w = h = 500; }
}

Homography DisplayObject::localToParentSized(double w, double h) const {
  if (!is3D()) return localToParentIn(Matrix(), 0, 0);
  Matrix A;
  if (parent()) A = parent()->concatenatedMatrix();
  return localToParentIn(A, w, h);
}

Homography DisplayObject::localToParent() const {
  if (!is3D()) return localToParentIn(Matrix(), 0, 0);
  double w, h;
  projectionStage(w, h);
  return localToParentSized(w, h);
}

// Kept for the stage size it was made for: a projection depends on it.
const Homography& DisplayObject::globalMapSized(double w, double h) const {
  KeptTransforms& k = keptTransforms();
  if (!k.globalValid || k.globalW != w || k.globalH != h) {
    k.global = parent() ? parent()->globalMapSized(w, h) * localToParentSized(w, h) : localToParentSized(w, h);
    k.globalW = w;
    k.globalH = h;
    k.globalValid = true;
  }
  return k.global;
}

Homography DisplayObject::localToGlobalMap() const {
  double w, h;
  projectionStage(w, h);
  return globalMapSized(w, h);
}

double DisplayObject::width() const { return boundsWith(localToParent(), true).width; }
double DisplayObject::height() const { return boundsWith(localToParent(), true).height; }

void DisplayObject::setWidth(double w) {
  double lw = boundsWith(Homography(), true).width;
  if (lw > 0 && std::isfinite(w)) setScaleX(w / lw);
}

void DisplayObject::setHeight(double h) {
  double lh = boundsWith(Homography(), true).height;
  if (lh > 0 && std::isfinite(h)) setScaleY(h / lh);
}

// Setting what is already set changes nothing: no new frame, kept layers stay.
void DisplayObject::setAlpha(double a) {
  a = std::isfinite(a) ? std::clamp(a, 0.0, 1.0) : 1;
  if (a == m_alpha) return;
  m_alpha = a;
  moved();
}
void DisplayObject::setVisible(bool v) {
  if (v == m_visible) return;
  m_visible = v;
  moved();
}

void DisplayObject::setMask(std::shared_ptr<DisplayObject> m) {
  checkChange("mask");
  if (m.get() == this) return;
  if (!m_rare && !m) {
    invalidate();
    return;
  }
  auto& mask = rare().mask;
  if (mask) mask->m_isMaskOf = false;
  mask = std::move(m);
  if (mask) mask->m_isMaskOf = true;
  invalidate();
}

void DisplayObject::setFilters(std::vector<BitmapFilter> f) {
  if (m_rare || !f.empty()) rare().filters = std::move(f);
  invalidate();
}
void DisplayObject::setColorTransform(const ColorTransform& ct) {
  if (m_rare || !ct.isIdentity()) rare().colorTransform = ct;
  invalidate();
}
void DisplayObject::setBlendMode(BlendMode b) { m_blendMode = b; invalidate(); }

void DisplayObject::setScrollRect(const Rectangle* r) {
  if (m_rare || r) {
    rare().hasScrollRect = r != nullptr;
    if (r) m_rare->scrollRect = *r;
  }
  transformChanged();
  invalidate();
}

Stage* DisplayObject::stage() const {
  const DisplayObject* o = this;
  while (o->parent()) o = o->parent();
  return dynamic_cast<Stage*>(const_cast<DisplayObject*>(o));
}

DisplayObject* DisplayObject::root() const {
  const DisplayObject* o = this;
  while (o->parent() && !dynamic_cast<const Stage*>(o->parent())) o = o->parent();
  return const_cast<DisplayObject*>(o);
}

void DisplayObject::removeFromParent() {
  if (parent()) parent()->removeChild(this);
}

void DisplayObject::setParent(DisplayObjectContainer* p) {
  setEventParent(p);
  transformChanged();
}

// Dispatches ADDED_TO_STAGE (newStage set) or REMOVED_FROM_STAGE (newStage null) to this
// object and its whole subtree, parents first. Listeners may change the tree meanwhile.
void DisplayObject::notifyStage(Stage* /*oldStage*/, Stage* newStage) {
  auto keep = weak_from_this().lock();
  if (newStage) onStageChanged(newStage);
  Event e(newStage ? Event::ADDED_TO_STAGE : Event::REMOVED_FROM_STAGE);
  dispatchEvent(e);
  if (auto* c = asContainer()) {
    std::vector<DisplayObjectPtr> kids = c->children();
    for (auto& k : kids)
      if (k->parent() == c) k->notifyStage(nullptr, newStage);
  }
}

namespace {

// Subtrees taken off a stage, whose kept layers are let go on the frames after: one subtree a
// frame, so that neither the frame that takes a page off nor the next pays for all of it. A
// subtree back on a stage by then keeps its layers.
struct OffStage {
  std::deque<std::weak_ptr<const DisplayObject>> queue;
  Runtime* runtime = nullptr;
  Connection hook;
};

OffStage& offStage() {
  static OffStage s;
  return s;
}

void releaseLayers(const DisplayObject& o) {
  o.renderCache().reset();
  if (auto* c = o.asContainer())
    for (const auto& k : c->children()) releaseLayers(*k);
}

void releaseNext() {
  OffStage& s = offStage();
  while (!s.queue.empty()) {
    std::shared_ptr<const DisplayObject> o = s.queue.front().lock();
    s.queue.pop_front();
    if (o && !o->stage()) {
      releaseLayers(*o);
      break;
    }
  }
  if (s.queue.empty() && s.runtime) {
    s.hook.disconnect();
    s.runtime = nullptr;
  }
}

// Lets go of the kept layers of o's subtree on a later frame, if it is off every stage then.
void releaseLayersLater(const DisplayObjectPtr& o) {
  Runtime* r = Runtime::currentOrNull();
  if (!r) {
    releaseLayers(*o);
    return;
  }
  OffStage& s = offStage();
  // First use, or an earlier runtime whose hook went with it (a new runtime may have the
  // same address, so the hook itself tells).
  if (s.runtime != r || !s.hook.connected()) {
    s.queue.clear();
    s.runtime = r;
    s.hook = r->addFrameHook(releaseNext);
  }
  s.queue.push_back(o);
}

}  // namespace

void DisplayObject::leftStage() {
  onStageChanged(nullptr);
  if (auto* c = asContainer()) {
    std::vector<DisplayObjectPtr> kids = c->children();
    for (auto& k : kids) k->leftStage();
  }
}

// ---------------------------------------------------------------- geometry

Rectangle DisplayObject::boundsWith(const Homography& H, bool withStrokes) const {
  Rectangle r;
  Rectangle own = contentBounds(withStrokes);
  if (!own.isEmpty()) r = H.mapRect(own);
  if (auto* c = asContainer())
    for (auto& k : c->children()) {
      if (k->m_isMaskOf || (!own.isEmpty() && boundsHoldChild(*k))) continue;
      r = r.unite(k->boundsWith(H * k->localToParent(), withStrokes));
    }
  if (const Rectangle* sr = scrollRect()) r = r.intersection(H.mapRect(*sr));
  if (DisplayObject* maskObj = m_rare ? m_rare->mask.get() : nullptr) {
    // The mask's space relative to this object's local space.
    Homography maskToLocal;
    if (maskObj->parent())
      maskToLocal = localToGlobalMap().inverted() * maskObj->localToGlobalMap();
    else
      maskToLocal = localToParent().inverted() * maskObj->localToParent();
    r = r.intersection(maskObj->boundsWith(H * maskToLocal, withStrokes));
  }
  if (r.isEmpty() && r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0) {
    Point o = H.map({0, 0});
    return {o.x, o.y, 0, 0};
  }
  return r;
}

Rectangle DisplayObject::boundsIn(const DisplayObject* target, bool withStrokes) const {
  if (target == this || !target) return boundsWith(Homography(), withStrokes);
  Homography toTarget = target->localToGlobalMap().inverted() * localToGlobalMap();
  return boundsWith(toTarget, withStrokes);
}

Rectangle DisplayObject::getBounds(const DisplayObject* targetSpace) const { return boundsIn(targetSpace, true); }
Rectangle DisplayObject::getRect(const DisplayObject* targetSpace) const { return boundsIn(targetSpace, false); }

Point DisplayObject::localToGlobal(const Point& p) const { return localToGlobalMap().map(p); }
Point DisplayObject::globalToLocal(const Point& p) const { return localToGlobalMap().inverted().map(p); }

// Shape test in local space: own content or any visible child, within the scroll rectangle
// and the mask.
bool DisplayObject::hitShape(const Point& local) const {
  if (edgeOn()) return false;
  if (const Rectangle* sr = scrollRect(); sr && !sr->containsPoint(local)) return false;
  if (DisplayObject* maskObj = m_rare ? m_rare->mask.get() : nullptr) {
    Point g = localToGlobal(local);
    if (!maskObj->hitTestPoint(g.x, g.y, true)) return false;
  }
  if (hitContent(local)) return true;
  if (auto* c = asContainer())
    for (auto& k : c->children()) {
      if (!k->m_visible || k->m_isMaskOf) continue;
      Homography h = k->localToParent();
      if (std::abs(h.determinant()) < 1e-18) continue;
      if (k->hitShape(h.inverted().map(local))) return true;
    }
  return false;
}

bool DisplayObject::hitTestPoint(double stageX, double stageY, bool shapeFlag) const {
  if (!shapeFlag) return boundsWith(localToGlobalMap(), true).containsPoint({stageX, stageY});
  Homography toStage = localToGlobalMap();
  if (std::abs(toStage.determinant()) < 1e-18) return false;  // scaled to nothing or edge-on
  return hitShape(toStage.inverted().map({stageX, stageY}));
}

bool DisplayObject::hitTestObject(const DisplayObject& other) const {
  Rectangle a = boundsWith(localToGlobalMap(), true);
  Rectangle b = other.boundsWith(other.localToGlobalMap(), true);
  return a.intersects(b);
}

void DisplayObject::content(ContentSink&) const {}
Rectangle DisplayObject::contentBounds(bool) const { return {}; }
bool DisplayObject::hitContent(const Point&) const { return false; }

// ---------------------------------------------------------------- DisplayObjectContainer

DisplayObjectContainer::DisplayObjectContainer() = default;

DisplayObjectContainer::~DisplayObjectContainer() {
  for (auto& k : m_children) k->setParent(nullptr);
}

DisplayObject* DisplayObjectContainer::addChild(const DisplayObjectPtr& child) {
  checkChange("addChild");
  int n = numChildren();
  if (child && child->parent() == this) n -= 1;
  return insertChild(child, n);
}

DisplayObject* DisplayObjectContainer::addChildAt(const DisplayObjectPtr& child, int index) {
  checkChange("addChildAt");
  return insertChild(child, index);
}

DisplayObject* DisplayObjectContainer::insertChild(const DisplayObjectPtr& child, int index) {
  if (!child) { trace("addChildAt: null child"); return nullptr; }
  // Neither this container nor one of its ancestors (only containers hold children, so the
  // walk up from here finds every container that holds this one).
  for (const DisplayObject* a = this; a; a = a->parent())
    if (a == child.get()) {
      trace("addChildAt: an object cannot be added to itself or to one of its descendants");
      return nullptr;
    }
  if (child->parent() == this) {
    if (index < 0 || index >= numChildren()) { trace("addChildAt: index out of range"); return nullptr; }
    setChildIndex(child.get(), index);
    return child.get();
  }
  if (index < 0 || index > numChildren()) { trace("addChildAt: index out of range"); return nullptr; }
  DisplayObjectPtr keep = child;
  if (child->parent()) {
    child->parent()->removeChild(child.get());
    index = std::min(index, numChildren());
  }
  m_children.insert(m_children.begin() + index, child);
  child->setParent(this);
  invalidate();
  Event added(Event::ADDED, true);
  child->dispatchEvent(added);
  if (child->parent() == this)
    if (Stage* s = stage()) child->notifyStage(nullptr, s);
  return child.get();
}

DisplayObjectPtr DisplayObjectContainer::removeChild(DisplayObject* child) {
  int i = getChildIndex(child);
  if (i < 0) { trace("removeChild: not a child"); return nullptr; }
  return removeChildAt(i);
}

DisplayObjectPtr DisplayObjectContainer::removeChildAt(int index) {
  if (index < 0 || index >= numChildren()) { trace("removeChildAt: index out of range"); return nullptr; }
  DisplayObjectPtr child = m_children[index];
  Stage* s = stage();
  Event removed(Event::REMOVED, true);
  child->dispatchEvent(removed);
  if (s && child->parent() == this) child->notifyStage(s, nullptr);
  auto it = std::find(m_children.begin(), m_children.end(), child);
  if (it == m_children.end()) return child;  // a listener moved it already
  m_children.erase(it);
  child->setParent(nullptr);
  leftParent(child);
  if (s) {
    for (const DisplayObject* d = s->dragTarget(); d; d = d->parent())
      if (d == child.get()) { s->endDrag(s->dragTarget()); break; }
    child->leftStage();
    releaseLayersLater(child);
  }
  invalidate();
  return child;
}

void DisplayObjectContainer::removeChildren(int begin, int end) {
  begin = std::max(0, begin);
  end = std::min(end, numChildren() - 1);
  for (int i = end; i >= begin; --i)
    if (i < numChildren()) removeChildAt(i);
}

DisplayObjectPtr DisplayObjectContainer::getChildAt(int index) const {
  if (index < 0 || index >= numChildren()) return nullptr;
  return m_children[index];
}

DisplayObjectPtr DisplayObjectContainer::getChildByName(const std::string& name) const {
  for (auto& k : m_children)
    if (k->name() == name) return k;
  return nullptr;
}

int DisplayObjectContainer::getChildIndex(const DisplayObject* child) const {
  for (int i = 0; i < numChildren(); ++i)
    if (m_children[i].get() == child) return i;
  return -1;
}

void DisplayObjectContainer::setChildIndex(DisplayObject* child, int index) {
  int i = getChildIndex(child);
  if (i < 0 || index < 0 || index >= numChildren()) { trace("setChildIndex: bad child or index"); return; }
  DisplayObjectPtr k = m_children[i];
  m_children.erase(m_children.begin() + i);
  m_children.insert(m_children.begin() + index, k);
  invalidate();
}

void DisplayObjectContainer::swapChildren(DisplayObject* a, DisplayObject* b) {
  swapChildrenAt(getChildIndex(a), getChildIndex(b));
}

void DisplayObjectContainer::swapChildrenAt(int a, int b) {
  if (a < 0 || b < 0 || a >= numChildren() || b >= numChildren()) { trace("swapChildrenAt: index out of range"); return; }
  std::swap(m_children[a], m_children[b]);
  invalidate();
}

bool DisplayObjectContainer::contains(const DisplayObject* o) const {
  for (; o; o = o->parent())
    if (o == this) return true;
  return false;
}

}  // namespace rt
