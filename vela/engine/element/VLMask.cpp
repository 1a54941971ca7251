/*
 * Clips sibling elements to its own box while remaining unseen itself, and for a multiple-choice
 * page with the arrow effect also runs the row of options. applyMask() gives each target its own
 * shape and is run again on resize, on display changes and when visibility differs from what was
 * last applied. For the options, setMCPos() lays out the row, onTick() cycles it, and
 * inputHandler() stores the two points of a flight that later ticks carry out through
 * flightStep(). The timer, m_effectStart and m_effectIdx are shared by cycling and flight, so
 * load, reset and release clear them together.
 */
#include "vela/engine/element/VLMask.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Runtime.h"
#include "vela/common/action/Action.h"
#include "vela/common/util/GeomUtil.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/VLConstant.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/activity/VLActivityGroup.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/format/model/VLGeomEvent.h"

namespace vela {

namespace {
constexpr std::uint64_t kTickTag = 0x6d61736b7469636bull;  // listener tag of the mask's timer
constexpr std::uint64_t kGeomTag = 0x6d61736b67656f6dull;  // listener tag of its own geometry

// Negative, infinite or NaN values fall back to def, while 0 is accepted: "-5" gives def and "0"
// gives 0.
double effectValue(const VLActivity& a, const char* key, double def) {
  const double v = StrUtil::nteFloat(a.getValue(key), def);
  return std::isfinite(v) && v >= 0 ? v : def;
}

rt::Point centre(const rt::Rectangle& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
}  // namespace

VLMask::~VLMask() {
  if (m_timer) m_timer->stop();
}

VLPage* VLMask::page() const { return dynamic_cast<VLPage*>(ownerPage()); }

SetupResult VLMask::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLElement::init(node, owner);
  if (!r.ok()) return r;
  VLPage* p = page();
  VLActivity* a = p ? p->activity() : nullptr;
  // The options' behaviour needs all of these at once: the reserved id, a multiple-choice activity
  // and the arrow effect. Otherwise the element is a plain mask driven by its target list.
  m_isMCMask = a && id() == VLActivityGroup::ID_MC_MASK && a->typeCode() == VLActivity::TYPE_MULTIPLE_CHOICE &&
               StrUtil::textForm(a->getValue(VLAttr::ACTIVITY_EFFECT)) == VLActivity::EFFECT_ARROW;
  m_effectGap = a ? effectValue(*a, VLAttr::ACTIVITY_EFFECT_GAP, DEFAULT_GAP) : DEFAULT_GAP;
  m_mask_targets = node.attribute("data-mask-targets").value();
  // Whatever an animation composes, the mask stays unseen.
  m_conns += addEventListener(VLGeomEvent::GEOM_CHANGED, rt::ListenerKey{this, kGeomTag}, [this](rt::Event&) {
    forceUnseen();
    // Geometry events can be frequent, so the masks are rebuilt only when visibility has changed
    // since applyMask() last ran.
    if (visible() != m_shownApplied) applyMask();
  });
  forceUnseen();
  return r;
}

void VLMask::forceUnseen() {
  setAlpha(0);
  setMouseEnabled(false);
  setMouseChildren(false);
}

bool VLMask::load() {
  const bool went = VLElement::load();
  // The cached options are plain pointers to the page's choices, so a new load must collect them
  // again.
  m_mcs.clear();
  m_mcsCached = false;
  stopTimer(true);
  m_arrow.reset();
  m_srcPt.reset();
  m_tgtPt.reset();
  // Zero means not read yet; playElement() then takes the time from the activity.
  m_effectTime = 0;
  m_effectIdx = -1;
  m_effectStart = -1;
  if (went) contentLoadComplete();
  // Done last, so nothing set during the base load leaves the mask visible or catching the mouse.
  forceUnseen();
  return went;
}

rt::Point VLMask::myResizeHandler(bool withChildren, double naturalW, double naturalH) {
  rt::Point r = VLElement::myResizeHandler(withChildren, naturalW, naturalH);
  // The base resize comes first because both the row and the mask shapes are measured from the
  // resulting box.
  setMCPos();
  applyMask();
  return r;
}

void VLMask::setDisplay(bool show, bool authored) {
  VLElement::setDisplay(show, authored);
  applyMask();
}

// --- clipping ---------------------------------------------------------------------------------

void VLMask::applyMask() {
  VLContainer* o = owner();
  rt::DisplayObjectContainer* holder = parent();
  if (holder && holder->getChildIndex(this) != 0) holder->setChildIndex(this, 0);
  // Recorded before the early return, so a mask without targets does not come back here at every
  // geometry event.
  m_shownApplied = visible();
  if (!o || (m_mask_targets.empty() && !m_isMCMask)) return;

  std::vector<std::string> ids;
  const bool all = m_mask_targets == VLConstant::MASK_ALL_ELEMENTS;
  if (!all && !m_isMCMask) {
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = m_mask_targets.find(',', start);
      // "q1,q2" is cut at index 2 into "q1" and, from index 3, "q2". Spaces are not trimmed, so
      // the list must hold exact ids.
      ids.push_back(m_mask_targets.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  std::vector<VLElement*> targets;
  for (VLElement* s : o->childElements()) {
    if (s == this) continue;
    if (m_isMCMask) {
      if (dynamic_cast<IPageChoice*>(s)) targets.push_back(s);
    } else if (!s->isMask() && (all || std::find(ids.begin(), ids.end(), s->id()) != ids.end())) {
      targets.push_back(s);
    }
  }
  std::size_t used = 0;
  if (visible()) {
    const rt::Rectangle box = geom()->contentRect();
    for (VLElement* t : targets) {
      // Shapes are reused by position and added only when there are more targets than shapes. They
      // are children of this element, so the content box needs no conversion.
      if (used == m_masks.size()) m_masks.push_back(rt::make<rt::Shape>());
      const auto& shape = m_masks[used++];
      if (shape->parent() != this) addChild(shape);
      if (background()) background()->drawContentMask(&shape->graphics(), box);
      t->setMask(shape);
    }
  } else {
    for (VLElement* t : targets) {
      auto m = t->mask();
      // Only masks made here are taken off; one that something else has set on the target is left
      // in place.
      if (m && std::find(m_masks.begin(), m_masks.end(), m) != m_masks.end()) t->setMask(nullptr);
    }
    used = m_masks.size();
  }
  // If three targets become two, the shape at index 2 is cleared and detached here before the list
  // is cut to two.
  for (std::size_t i = used; i < m_masks.size(); ++i) {
    m_masks[i]->graphics().clear();
    m_masks[i]->removeFromParent();
  }
  m_masks.resize(used);
}

// --- the options' row -------------------------------------------------------------------------

const std::vector<IPageChoice*>& VLMask::options() {
  // The list is cached only once the page has a first choice, so a call that comes too early does
  // not fix an empty row.
  if (m_mcsCached) return m_mcs;
  m_mcs.clear();
  VLPage* p = page();
  if (IPageChoice* first = p ? p->mc_fst() : nullptr) {
    m_mcs.push_back(first);
    for (IPageChoice* c : first->siblingChoices())
      if (c && c != first) m_mcs.push_back(c);
    std::stable_sort(m_mcs.begin(), m_mcs.end(),
                     [](IPageChoice* a, IPageChoice* b) { return a->choiceNumber() < b->choiceNumber(); });
    m_mcsCached = true;
  }
  return m_mcs;
}

void VLMask::setMCPos(IPageChoice*) {
  VLPage* p = page();
  // Once cycling has begun, onTick() owns the positions, and a resize must not pull the row back
  // to its start.
  if (m_effectIdx >= 0 || !m_isMCMask || !p || !p->activity() || !p->mc_fst()) return;
  const rt::Rectangle box = geom()->bounds();
  double x = box.x + m_effectGap;
  const double bottom = box.y + box.height;
  for (IPageChoice* c : options()) {
    VLElement* e = c->choiceElement();
    if (!e) continue;
    const rt::Rectangle b = e->geom()->bounds();
    // Options stand on a common bottom line. In a box at (0, 0) of height 100 with a gap of 10,
    // options 50 wide and 30 high get their top at 60 and their left edges at 10, 70 and so on.
    e->geom()->chgLeftTop(x, bottom - b.height - m_effectGap);
    e->changedGeomMatrix();
    x += b.width + m_effectGap;
  }
}

// --- cycling and flight -----------------------------------------------------------------------

void VLMask::playElement(bool flag) {
  VLElement::playElement(flag);
  VLPage* p = page();
  if (!m_isMCMask || !p || !p->activity() || playState() != "playing") return;
  if (!m_timer) m_timer = std::make_shared<rt::Timer>(TICK_MS);
  if (!m_tickListening) {
    // Released elements drop their listeners; the timer itself is kept across uses.
    m_tickListening = true;
    m_conns += m_timer->addEventListener(rt::TimerEvent::TIMER, rt::ListenerKey{this, kTickTag},
                                         [this](rt::Event&) { onTick(); });
  }
  if (m_effectTime == 0) m_effectTime = effectValue(*p->activity(), VLAttr::ACTIVITY_EFFECT_TIME, DEFAULT_TIME);
  // A negative start makes the next tick take its own time as the start, so time spent paused is
  // not counted.
  m_effectStart = -1;
  m_timer->reset();
  m_timer->start();
}

void VLMask::pauseElement() {
  VLElement::pauseElement();
  if (m_timer) m_timer->stop();
}

void VLMask::stopTimer(bool reset) {
  if (!m_timer) return;
  if (reset) m_timer->reset();
  else m_timer->stop();
}

void VLMask::onTick() {
  VLPage* p = page();
  VLActivity* a = p ? p->activity() : nullptr;
  if (!m_isMCMask || !m_timer || !a || !p->mc_fst()) {
    stopTimer(false);
    return;
  }
  const bool flying = !m_arrow.expired() && m_srcPt && m_tgtPt;
  // While input is closed and no arrow is flying, the tick changes nothing but the timer keeps
  // running, so cycling resumes once input opens.
  if (!a->canUserInput() && !flying) return;
  const double now = rt::getTimer();
  if (m_effectStart < 0 || m_effectStart > now) m_effectStart = now;
  const double elapsed = now - m_effectStart;
  const double T = m_effectTime;
  if (flying) {
    flightStep(elapsed);
  } else if (elapsed < 3 * T) {
    const auto& opts = options();
    if (opts.empty()) {
      m_arrow.reset();
      m_effectIdx = -1;
      m_effectStart = -1;
      stopTimer(false);
      return;
    }
    const int n = static_cast<int>(opts.size());
    if (m_effectIdx < 0 || m_effectIdx >= n) m_effectIdx = 0;
    const rt::Rectangle box = geom()->bounds();
    double x = box.x + m_effectGap;
    const double bottom = box.y + box.height;
    double shift = 0;
    // The row rests for 2T and slides during the third T. With T = 1000, a gap of 10 and a leading
    // option 50 wide, an elapsed time of 2500 gives a shift of 60 * 0.5 = 30; at 3T it would be
    // 60, exactly where the next option takes the lead.
    if (elapsed > 2 * T) {
      VLElement* lead = opts[static_cast<std::size_t>(m_effectIdx)]->choiceElement();
      const double w = lead ? lead->geom()->bounds().width : 0;
      shift = (m_effectGap + w) * (elapsed - 2 * T) / T;
    }
    for (int i = 0; i < n; ++i) {
      // The order wraps round from the leading option: with four options and index 2 it is 2, 3,
      // 0, 1.
      IPageChoice* c = opts[static_cast<std::size_t>((m_effectIdx + i) % n)];
      if (VLElement* e = c->choiceElement()) {
        const rt::Rectangle b = e->geom()->bounds();
        e->geom()->chgLeftTop(x - shift, bottom - b.height - m_effectGap);
        e->changedGeomMatrix();
        x += b.width + m_effectGap;
      }
      // Options accept input only while the row is at rest.
      c->setInputEnable(shift == 0);
    }
  } else {
    m_effectStart = now;
    // The index may reach the number of options here; the next tick's range check brings it back
    // to 0.
    ++m_effectIdx;
    m_timer->reset();
    m_timer->start();
  }
  if (auto* r = rt::Runtime::currentOrNull()) r->invalidate();
}

void VLMask::flightStep(double elapsed) {
  auto arrowEl = m_arrow.lock();
  auto* arrow = dynamic_cast<VLToggleButton*>(arrowEl.get());
  if (!arrowEl) return;
  // The flight takes 0.6 of the effect time: with 1000 it ends at 600, and the arrow is toggled on
  // from 570, at 0.95 of the way. The cap keeps a late tick from overshooting the target.
  const double r = std::min(1.0, elapsed / (0.6 * m_effectTime));
  double a = GeomUtil::getRadian(*m_srcPt, *m_tgtPt);
  if (std::isnan(a)) a = M_PI / 2;  // the arrow is on the option already: it keeps its turn
  a = a > M_PI ? a - 3 * M_PI / 2 : a - M_PI / 2;
  const rt::Point pos(m_srcPt->x + r * (m_tgtPt->x - m_srcPt->x), m_srcPt->y + r * (m_tgtPt->y - m_srcPt->y));
  const rt::Rectangle b = arrowEl->geom()->bounds();
  rt::Matrix m;
  // The arrow's centre is moved to the origin, turned there and then placed on the path. In
  // another order it would swing around its corner or the parent's origin.
  m.translate(-b.width / 2, -b.height / 2);
  m.rotate(r * a);
  m.translate(pos.x, pos.y);
  arrowEl->setMatrix(m);
  if (r >= 1) {
    // The timer stops before the answer is reported, so no further tick can report it again.
    stopTimer(true);
    reportStoredAnswer();
    if (arrow && !arrow->toggleOn()) arrow->setToggleOn(true);
  } else if (r >= 0.95 && arrow && !arrow->toggleOn()) {
    arrow->setToggleOn(true);
  }
}

void VLMask::reportStoredAnswer() {
  VLPage* p = page();
  VLActivity* a = p ? p->activity() : nullptr;
  if (!a) return;
  p->userInputs(StrUtil::textForm(a->user_inputs()), a->user_isCorrect(), true);
}

void VLMask::inputHandler(IPageChoice* choice) {
  VLPage* p = page();
  VLActivity* a = p ? p->activity() : nullptr;
  if (!a || !a->canUserInput()) return;
  // Input is closed on every option first, so a second choice cannot be made during the flight.
  for (IPageChoice* c : options()) c->setInputEnable(false);
  VLElement* arrow = p->getChildByID(VLActivityGroup::ID_MC_ARROW, false);
  VLElement* target = choice ? choice->choiceElement() : nullptr;
  if (!arrow || !target) {
    // No arrow to fly: the answer the option handed in is complete at once.
    reportStoredAnswer();
    return;
  }
  m_arrow = std::static_pointer_cast<VLElement>(arrow->shared());
  m_tgtPt = centre(target->geom()->bounds());
  m_srcPt = centre(arrow->geom()->bounds());
  // The flight's clock starts at the next tick and not at the time the cycle began, which could
  // otherwise make the arrow jump.
  m_effectStart = -1;
  if (IPageTimer* t = p->timer()) t->pauseTimer();
  for (Action* act : arrow->allActions()) act->mouseEventHandler("drag");
}

// --- reset and release ------------------------------------------------------------------------

void VLMask::initElement() {
  VLElement::initElement();
  forceUnseen();
  m_arrow.reset();
  m_srcPt.reset();
  m_tgtPt.reset();
  // The index must be negative before setMCPos() below, which does nothing while a cycle is marked
  // as running.
  m_effectIdx = -1;
  m_effectStart = -1;
  stopTimer(true);
  setMCPos();
}

void VLMask::returnMe() {
  for (auto& s : m_masks) {
    s->graphics().clear();
    s->removeFromParent();
  }
  m_masks.clear();
  m_arrow.reset();
  m_srcPt.reset();
  m_tgtPt.reset();
  m_effectTime = 0;
  m_effectIdx = -1;
  m_effectStart = -1;
  m_mcs.clear();
  m_mcsCached = false;
  stopTimer(true);
  VLPooled::returnMe();
  // The base release drops the timer's listener, so the flag is cleared to let the next
  // playElement() add it again.
  m_tickListening = false;
}

}  // namespace vela
