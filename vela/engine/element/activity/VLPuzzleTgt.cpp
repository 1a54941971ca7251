/*
 * Keeps the pieces lying on a drop area in arrival order, works out the numbered set of areas it
 * belongs to, and stacks answer snapshots above it. The piece list exists only from a successful
 * init until returnMe; outside that span added pieces are ignored and sources() gives an empty
 * list. The list holds plain pointers it does not own. The set is not stored: each call reads it
 * from the element tree.
 */
#include "vela/engine/element/activity/VLPuzzleTgt.h"

#include <algorithm>

#include "vela/engine/element/activity/VLPuzzleMove.h"
#include "vela/engine/element/base/VLPage.h"

namespace vela {

namespace {
// The target children of a container, in display order.
void targetsOf(const VLContainer* c, std::vector<VLPuzzleTgt*>& out) {
  if (!c) return;
  // The tag is checked besides the type, so a derived element with another tag does not count.
  for (VLElement* e : c->childElements())
    if (auto* t = dynamic_cast<VLPuzzleTgt*>(e); t && t->type() == VLPuzzleTgt::TAG) out.push_back(t);
}
}  // namespace

VLPuzzleTgt::VLPuzzleTgt() = default;
VLPuzzleTgt::~VLPuzzleTgt() = default;

SetupResult VLPuzzleTgt::init(const pugi::xml_node& node, VLContainer* owner) {
  m_sources.reset();
  SetupResult r = VLBGBox::init(node, owner);
  if (!r.ok()) return r;
  auto cid = VLPuzzleMove::groupCid(node);
  if (!cid) return SetupResult::fail(VLPuzzleMove::BAD_FORMAT);
  m_group_cid = *cid;
  // Number 1 is also registered with the page as its first target; if the page refuses it, set-up
  // fails before the piece list is made.
  if (m_group_cid == 1)
    if (auto* p = dynamic_cast<VLPage*>(ownerPage()); p && !p->setPuzzletgt_fst(this))
      return SetupResult::fail(VLPuzzleMove::BAD_FORMAT);
  m_sources = std::make_unique<std::vector<VLPuzzleSrc*>>();
  return {};
}

void VLPuzzleTgt::returnMe() {
  m_sources.reset();
  VLPooled::returnMe();
}

void VLPuzzleTgt::initElement() {
  if (m_sources) m_sources->clear();
  VLBGBox::initElement();
}

void VLPuzzleTgt::unload() {
  if (m_sources) m_sources->clear();
  VLBGBox::unload();
}

std::vector<VLPuzzleTgt*> VLPuzzleTgt::getAllTgt(const VLPuzzleTgt& target) {
  std::vector<VLPuzzleTgt*> out;
  VLContainer* owner = target.owner();
  if (auto* clip = dynamic_cast<VLPuzzleTgtClip*>(owner); clip && clip->type() == VLPuzzleTgtClip::TAG) {
    if (VLContainer* top = clip->owner()) {
      for (VLElement* e : top->childElements())
        if (auto* c = dynamic_cast<VLPuzzleTgtClip*>(e); c && c->type() == VLPuzzleTgtClip::TAG) targetsOf(c, out);
    } else {
      targetsOf(clip, out);
    }
  } else {
    targetsOf(owner, out);
  }
  // The sort is stable, so equal numbers keep the order found: 2, 1, 2 becomes 1 and then both 2s
  // in their old order.
  std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->group_cid() < b->group_cid(); });
  return out;
}

std::vector<IPagePuzzleTarget*> VLPuzzleTgt::allTargets() const {
  std::vector<IPagePuzzleTarget*> out;
  for (VLPuzzleTgt* t : getAllTgt(*this)) out.push_back(t);
  return out;
}

const std::vector<VLPuzzleSrc*>& VLPuzzleTgt::sources() const {
  static const std::vector<VLPuzzleSrc*> none;
  return m_sources ? *m_sources : none;
}

void VLPuzzleTgt::addSource(VLPuzzleSrc* piece) {
  if (m_sources && piece) m_sources->push_back(piece);
}

void VLPuzzleTgt::removeSource(VLPuzzleSrc* piece) {
  if (!m_sources) return;
  auto it = std::find(m_sources->begin(), m_sources->end(), piece);
  if (it != m_sources->end()) m_sources->erase(it);
}

void VLPuzzleTgt::addCorrect(const std::shared_ptr<rt::Bitmap>& snapshot) {
  if (!snapshot) return;
  rt::Bitmap* last = nullptr;
  // Searches from the top child down and skips the snapshot itself, so adding it again does not
  // stack it on itself.
  for (int i = numChildren() - 1; i >= 0 && !last; --i)
    if (auto* b = dynamic_cast<rt::Bitmap*>(getChildAt(i).get()); b && b != snapshot.get()) last = b;
  const double top = last ? last->y() : 0;
  addChild(snapshot);
  // For a target 200 wide, a snapshot of 80 by 40 lands at x 60, y -45; the next one, 30 high,
  // lands at y -80.
  snapshot->setPosition((geom()->rect().width - snapshot->width()) / 2, top - snapshot->height() - CORRECT_GAP);
}

SetupResult VLPuzzleTgtClip::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLContainer::init(node, owner);
  if (!r.ok()) return r;
  auto cid = VLPuzzleMove::groupCid(node);
  if (!cid) return SetupResult::fail(VLPuzzleMove::BAD_FORMAT);
  m_group_cid = *cid;
  return {};
}

}  // namespace vela
