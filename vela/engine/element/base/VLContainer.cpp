/*
 * Builds, loads and releases a subtree of elements. The children live in a content box placed just
 * above the background, and its display list is the one record of them, read afresh for each walk.
 * Set-up turns child nodes into elements and attaches them together. Loading listens to each child
 * and completes the container when no displayed child is still pending; release returns the
 * children to their pools before the container itself.
 */
#include "vela/engine/element/base/VLContainer.h"

#include <exception>

#include "rt/core/Trace.h"
#include "vela/engine/LoadState.h"

namespace vela {

namespace {
constexpr std::uint64_t kChildTag = 0x6368696c64ull;  // listener tag of child completion
}

VLContainer::VLContainer(std::string type, bool withDecorations, std::unique_ptr<VLElementGeom> geom)
    : VLElement(std::move(type), withDecorations, std::move(geom)), m_contentBox(rt::make<rt::Sprite>()) {}

std::vector<VLElement*> VLContainer::childElements() const {
  // The list is a snapshot, so a loop over it may detach children, as returnMe does. Display
  // objects that are not elements are passed over.
  std::vector<VLElement*> v;
  for (int i = 0; i < m_contentBox->numChildren(); ++i)
    if (auto* e = dynamic_cast<VLElement*>(m_contentBox->getChildAt(i).get())) v.push_back(e);
  return v;
}

std::vector<VLElementGeom*> VLContainer::childGeoms() const {
  std::vector<VLElementGeom*> v;
  for (auto* c : childElements()) v.push_back(c->geom());
  return v;
}

std::vector<Action*> VLContainer::allActions() const {
  std::vector<Action*> v = VLElement::allActions();
  for (auto* c : childElements()) {
    auto sub = c->allActions();
    v.insert(v.end(), sub.begin(), sub.end());
  }
  return v;
}

SetupResult VLContainer::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLElement::init(node, owner);
  if (!r.ok()) return r;
  // An element reused from its pool can still hold its content box, which is then left in place.
  if (m_contentBox->parent() != this) addNextBG(m_contentBox);
  if (!node) return r;
  pugi::xml_node n = node;
  return parseChild(n);
}

SetupResult VLContainer::parseChild(pugi::xml_node& node) {
  std::vector<std::shared_ptr<VLElement>> made;
  std::string error;
  // Taking the first child and removing it each time empties the node, so the loop ends. After an
  // error the remaining nodes are still removed but no longer built. Text and unknown tags give
  // neither element nor error and are dropped.
  while (pugi::xml_node c = node.first_child()) {
    if (error.empty()) {
      VLElement::Made m = VLElement::parse(c, this);
      if (!m.error.empty()) error = m.error;
      else if (m.element) made.push_back(m.element);
    }
    node.remove_child(c);
  }
  if (!error.empty()) {
    // The half-built children go back to their pools.
    for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->returnMe();
    return SetupResult::fail(error);
  }
  // Nothing is attached until every child has been built, so a failed set-up leaves the content
  // box as it was. Relations come in a second pass: siblingGeomById searches the content box and
  // by then finds later siblings too.
  for (auto& e : made) m_contentBox->addChild(e);
  for (auto& e : made) e->initRelated();
  return {};
}

void VLContainer::returnMe() {
  auto kids = childElements();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    VLElement* c = *it;
    // The listener goes first, so that nothing a child sends during its release can count as a
    // completion here.
    stopListening(c);
    // Release and detach are guarded separately: a child that throws in one still gets the other,
    // and its siblings are still released.
    try {
      c->returnMe();
    } catch (const std::exception& ex) {
      rt::trace("element release failed: ", ex.what());
    }
    try {
      c->removeFromParent();
    } catch (const std::exception& ex) {
      rt::trace("element detach failed: ", ex.what());
    }
  }
  VLElement::returnMe();
}

rt::Point VLContainer::getContentPt(const rt::Point& p) const { return m_contentBox->globalToLocal(p); }
rt::Point VLContainer::getGlobalPt(const rt::Point& p) const { return m_contentBox->localToGlobal(p); }

VLElement* VLContainer::getChildByID(const std::string& id, bool deep) const {
  for (auto* c : childElements()) {
    // The search goes depth first in document order and the first match wins. With children A,
    // holding X, and then another X, a deep search returns the one inside A, a shallow one the
    // second.
    if (c->id() == id) return c;
    if (deep)
      if (auto* sub = dynamic_cast<VLContainer*>(c))
        if (auto* hit = sub->getChildByID(id, true)) return hit;
  }
  return nullptr;
}

VLElement* VLContainer::getElementByName(const std::string& name, bool deep) const {
  for (auto* c : childElements()) {
    if (c->name() == name) return c;
    if (deep)
      if (auto* sub = dynamic_cast<VLContainer*>(c))
        if (auto* hit = sub->getElementByName(name, true)) return hit;
  }
  return nullptr;
}

void VLContainer::getChildrenByType(const std::string& type, std::vector<VLElement*>& out) const {
  for (auto* c : childElements()) {
    // Matches are appended to what the caller already has in the list, and the search goes on
    // inside a matching container.
    if (c->type() == type) out.push_back(c);
    if (auto* sub = dynamic_cast<VLContainer*>(c)) sub->getChildrenByType(type, out);
  }
}

void VLContainer::listenTo(VLElement* child) {
  // The listener goes when the child completes or is released; it holds the container
  // weakly, so that the container keeps no connection per child and is never called after it
  // has gone.
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  child->addEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, kChildTag}, [self](rt::Event& e) {
    auto me = self.lock();
    auto* child = dynamic_cast<VLElement*>(e.currentTarget());
    // The target test ignores a completion that began deeper down and merely passes through the
    // child.
    if (me && child && e.target() == e.currentTarget()) static_cast<VLContainer*>(me.get())->childComplete(child);
  }).release();
}

void VLContainer::stopListening(VLElement* child) {
  child->removeEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, kChildTag});
}

bool VLContainer::load() {
  if (!VLElement::load()) return false;
  int accepted = 0;
  for (auto* c : childElements()) {
    // Listening comes before loading because a child may complete inside its own load(), as a
    // VLComponent without a component can; its event would otherwise be missed.
    listenTo(c);
    if (c->load()) ++accepted;
  }
  // With no child accepted, as in an empty container or one whose children are all hidden, no
  // completion event would follow, so the content counts as loaded at once.
  if (accepted == 0) contentLoadComplete();
  return true;
}

void VLContainer::childComplete(VLElement* child) {
  stopListening(child);
  if (childrenLoaded()) contentLoadComplete();
  geom()->recalcContainerAutoSize();
  rt::Shape* mask = getContentMask();
  // The new content size may change the clip, so it is redrawn here; null takes an old mask off.
  m_contentBox->setMask(mask ? mask->shared() : nullptr);
}

bool VLContainer::allLoaded(const std::vector<VLElement*>& children) {
  for (auto* c : children)
    if (c->display() && c->loadState() < LoadState::LOADED) return false;
  return true;
}

bool VLContainer::childrenLoaded() const {
  const auto& kids = m_contentBox->children();
  const std::size_t n = kids.size();
  // The search starts at the child last found pending and wraps round: with five children and a
  // hint of 3 it looks at 3, 4, 0, 1, 2. The hint just saves steps, since true is returned only
  // after a full round. It goes back to 0 when the list has become too short for it.
  if (m_pendingHint >= n) m_pendingHint = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = (m_pendingHint + k) % n;
    auto* c = dynamic_cast<const VLElement*>(kids[i].get());
    if (c && c->display() && c->loadState() < LoadState::LOADED) {
      m_pendingHint = i;
      return false;
    }
  }
  return true;
}

void VLContainer::initElement() {
  VLElement::initElement();
  auto kids = childElements();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) (*it)->initElement();
  // A second pass, so that each resetComplete runs when all the siblings have been reset.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) (*it)->resetComplete();
}

void VLContainer::reloadMe() {
  auto kids = childElements();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) (*it)->reloadMe();
  unload();
  load();
  geom()->recalcContainerAutoSize();
}

void VLContainer::chgViewScale(double sx, double sy) {
  VLElement::chgViewScale(sx, sy);
  rt::Point s = geom()->scale();
  // Scales multiply on the way down: a view scale of 2 on a container with its own scale of 0.5
  // reaches the children as 1.
  for (auto* c : childElements()) c->chgViewScale(sx * s.x, sy * s.y);
}

void VLContainer::setFitScale(double s) {
  for (auto* c : childElements()) c->setFitScale(s);
  VLElement::setFitScale(s);
}

rt::Point VLContainer::myResizeHandler(bool withChildren, double naturalW, double naturalH) {
  rt::Point r = VLElement::myResizeHandler(withChildren, naturalW, naturalH);
  // The content box is read after the base call, which may have changed it to fit the natural
  // size.
  rt::Rectangle c = geom()->contentRect();
  m_contentBox->setPosition(c.x, c.y);
  rt::Shape* mask = getContentMask();
  m_contentBox->setMask(mask ? mask->shared() : nullptr);
  if (withChildren)
    for (auto* child : childElements()) child->resized();
  return r;
}

void VLContainer::changedSize() {
  for (auto* c : childElements()) {
    // The geometry must learn of the new parent size first, because the matrix and the redraw that
    // follow are taken from it.
    c->geom()->changedParentSize();
    c->changedGeomMatrix();
    c->resized();
  }
}

void VLContainer::setBaseBody(VLElement* body) {
  VLElement::setBaseBody(body);
  auto kids = childElements();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) (*it)->setBaseBody(body);
}

void VLContainer::playElement(bool flag) {
  VLElement::playElement(flag);
  // The base call leaves a hidden container "paused", and then its children are not started.
  // Pausing has no such test and reaches the whole subtree.
  if (playState() != "playing") return;
  auto kids = childElements();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) (*it)->playElement(flag);
}

void VLContainer::pauseElement() {
  VLElement::pauseElement();
  auto kids = childElements();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) (*it)->pauseElement();
}

}  // namespace vela
