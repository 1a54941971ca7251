#include "vela/engine/VLViewBox.h"

#include <stdexcept>

#include "rt/core/Event.h"
#include "rt/core/Trace.h"
#include "rt/net/NetworkService.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLFlipper.h"
#include "vela/engine/Vela.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/VLTextBox.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/table/VLTable.h"
#include "vela/engine/element/table/VLTableCellElement.h"
#include "vela/engine/events/VelaEvent.h"

namespace vela {

// Marks the view box's own changes of its children and mask, which checkChange lets pass.
class VLViewBox::SelfChange {
public:
  // A count instead of a flag lets scopes nest: 0, 1, 2, then back to 1 still allows changes until
  // the outer scope ends. The destructor takes the mark back even when addChildAt or removeChild
  // throws.
  explicit SelfChange(VLViewBox& b) : m_box(b) { ++m_box.m_selfChange; }
  ~SelfChange() { --m_box.m_selfChange; }
  SelfChange(const SelfChange&) = delete;
  SelfChange& operator=(const SelfChange&) = delete;

private:
  VLViewBox& m_box;
};

VLViewBox::VLViewBox() : m_flipMask(rt::make<rt::Shape>()) {}

VLViewBox::~VLViewBox() = default;

void VLViewBox::checkChange(const char* op) {
  if (m_selfChange == 0) throw std::logic_error(std::string("VLViewBox.") + op);
}

// Zero-based position found by comparing addresses, -1 when the slot is not listed. Callers rely
// on the -1: getCurrentPage turns it into page 0, and unload reads it as a slot from outside the
// list.
int VLViewBox::indexOf(const VLBody* body) const {
  for (std::size_t i = 0; i < m_bodys.size(); ++i)
    if (m_bodys[i].get() == body) return static_cast<int>(i);
  return -1;
}

VLPage* VLViewBox::curBasePage() const {
  // The page list is tested first, so basePage() is not asked of a slot that has no pages yet,
  // such as one still loading.
  if (!m_curBody || m_curBody->pages().empty()) return nullptr;
  return m_curBody->basePage();
}

void VLViewBox::dispatchType(const char* type) {
  VelaEvent e(type);
  dispatchEvent(e);
}

void VLViewBox::drawArea() {
  const rt::Rectangle r = Vela::instance().getBodyRect();
  auto& g = graphics();
  g.clear();
  // Alpha 0 paints nothing, yet gives the box a drawn area of the body's size.
  g.beginFill(0xFFFFFF, 0);
  g.drawRect(0, 0, r.width, r.height);
  g.endFill();
}

// --- waits -----------------------------------------------------------------------------------

void VLViewBox::endWait(Wait& w) {
  // The connections remove the listeners (nothing when the body has gone first).
  w = Wait{};
}

// Compares pointers without touching the body. One slot can own several waits at once, as the
// target of a partial-load turn does with the start and the turn wait, so each of them is checked.
void VLViewBox::endWaitsOf(const VLBody* body) {
  for (Wait* w : {&m_startWait, &m_turnWait, &m_nextWait})
    if (w->body == body) endWait(*w);
}

// --- the current slot ------------------------------------------------------------------------

void VLViewBox::addBody(VLBody* body, VLBody* below) {
  if (!body) return;
  SelfChange self(*this);
  std::shared_ptr<rt::DisplayObject> d = body->shared();
  // Places body directly above below, or at the bottom when below is null or not a child here. If
  // body already lies under below, lifting it out moves below down by one: with body at 0 and
  // below at 2, i becomes 1 and body goes in at 2.
  if (below && below->parent() == this) {
    int i = getChildIndex(below);
    if (body->parent() == this && getChildIndex(body) < i) --i;
    addChildAt(d, i + 1);
  } else {
    addChildAt(d, 0);
  }
}

void VLViewBox::setCurBody(VLBody* body) {
  if (!m_curBody && body) {
    ActionManager::pause();
    if (stage()) addBody(body);
    m_curBody = body;
    const std::uint32_t state = body->loadState();
    if (state < LoadState::LOADED) {
      endWait(m_startWait);
      m_startWait.body = body;
      m_startWait.complete = body->addEventListener(rt::Event::COMPLETE, [this, body](rt::Event&) {
        if (m_curBody == body) startBody(body);
        else endWaitsOf(body);
      });
      m_startWait.error = body->addEventListener(rt::ErrorEvent::ERROR, [this, body](rt::Event& e) {
        slotFailed(body, e);
      });
      if (state < LoadState::LOADING) body->load();
    } else {
      startBody(body);
    }
    // The page the learner turns to next: its document is fetched now, beside this one's
    // download or pictures, so that its neighbour load or a quick turn builds it at once.
    if (VLConfig::isPartialLoad)
      if (const int i = indexOf(body); i >= 0 && i + 1 < getTotalPage()) m_bodys[std::size_t(i) + 1]->prefetch();
  }
  drawArea();
}

void VLViewBox::startBody(VLBody* body) {
  if (m_startWait.body == body) endWait(m_startWait);
  body->playElement(false);
  VLPage* base = body->pages().empty() ? nullptr : body->basePage();
  for (VLPage* page : body->pages()) {
    ActionPageManager* pm = page->actionManager();
    if (page == base) {
      ActionManager::setupManager(pm);
      continue;
    }
    if (pm) {
      ActionManager::addPageManager(pm);
      pm->play();
    }
    page->playElement(false);
  }
  ActionManager::play();
  const std::uint64_t gen = m_gen;
  DelayPool::addDelay([this, gen, body] {
    if (gen != m_gen) return;
    loadNeighbours();
    if (m_curBody == body) layOutNeighboursAhead(body, gen, LAY_OUT_AHEAD_FRAMES, LAY_OUT_AHEAD_PARAGRAPHS, LAY_OUT_AHEAD_DELAY);
  }, NEIGHBOUR_DELAY);
  if (m_isLoadFirst) dispatchType(VelaEvent::FLIP_ENDED);
  if (base && base->activity()) sendOptions(*base);
  m_isLoadFirst = false;
}

namespace {
// Strings are returned bare because dump() would keep the JSON quotes; a number such as 3 becomes
// "3", and null becomes empty text.
std::string textOf(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return v.dump();
}
}  // namespace

void VLViewBox::sendOptions(VLPage& base) {
  VLActivity& a = *base.activity();
  std::string div = textOf(a.getValue("option_div"));
  // Any division other than "a" or "b" is sent as empty. For "b", option_2 is an object keyed by
  // language code, and a language without an entry gives an empty second option; otherwise
  // option_2 is the text itself.
  if (div != "a" && div != "b") div.clear();
  std::string o1 = StrUtil::trim(textOf(a.getValue("option_1")));
  const Json& v2 = a.getValue("option_2");
  std::string o2;
  if (div == "b") {
    const std::string code = VLConfig::currentLang ? VLConfig::currentLang->code() : "";
    if (v2.is_object() && v2.contains(code)) o2 = textOf(v2[code]);
  } else {
    o2 = textOf(v2);
  }
  VLOptionEvent e(div, o1, StrUtil::trim(o2));
  dispatchEvent(e);
}

void VLViewBox::loadNeighbours() {
  if (!m_curBody) return;
  const int i = indexOf(m_curBody);
  if (i < 0) return;
  VLBody* next = i + 1 < getTotalPage() ? m_bodys[i + 1].get() : nullptr;
  VLBody* prev = i > 0 ? m_bodys[i - 1].get() : nullptr;
  auto loadPrev = [prev] {
    if (prev && prev->loadState() < LoadState::LOADING) prev->load();
  };
  // The next slot goes first and the previous one follows on its COMPLETE, so the two loads do not
  // compete. When there is no next slot, or it is already loading or loaded, the previous one is
  // loaded right away.
  if (next && next->loadState() < LoadState::LOADING) {
    endWait(m_nextWait);
    m_nextWait.body = next;
    m_nextWait.complete = next->addEventListener(rt::Event::COMPLETE, [this, loadPrev](rt::Event&) {
      endWait(m_nextWait);
      loadPrev();
    });
    next->load();
  } else {
    loadPrev();
  }
}

namespace {
// Shapes up to `budget` paragraphs of the text boxes under the container, a table's cells
// included (a table keeps them apart from its child elements); false when some are left.
bool layOutTextAhead(const VLContainer& c, int& budget) {
  if (auto* table = dynamic_cast<const VLTable*>(&c))
    for (VLTableCellElement* cell : table->childCells())
      if (!cell->layOutAhead(budget)) return false;
  for (VLElement* e : c.childElements()) {
    if (auto* text = dynamic_cast<VLTextBox*>(e); text && !text->layOutAhead(budget)) return false;
    if (auto* inner = dynamic_cast<VLContainer*>(e); inner && !layOutTextAhead(*inner, budget)) return false;
  }
  return true;
}

// Makes ahead, one clip for each unit of budget, what the speaking elements under the
// container draw with when they come on stage; false when some are left.
bool prepareClipsAhead(const VLContainer& c, int& budget) {
  for (VLElement* e : c.childElements()) {
    if (auto* record = dynamic_cast<const VLRecord*>(e); record && !record->prepareAhead(budget)) return false;
    if (auto* inner = dynamic_cast<VLContainer*>(e); inner && !prepareClipsAhead(*inner, budget)) return false;
  }
  return true;
}
}  // namespace

// A turn to a neighbour puts it on stage in the frame of the tap, where its text boxes
// compose and its speaking elements first draw their clips: shaped and made here beforehand,
// in frames with no turn, their composition finds the paragraphs' layouts kept, the clips'
// animations are made, and the tap's frame does not pay for the fonts, the shaping and the
// clips' documents.
void VLViewBox::layOutNeighboursAhead(VLBody* current, std::uint64_t gen, int framesLeft, int paragraphsLeft,
                                      int delay) {
  DelayPool::addDelay([this, current, gen, framesLeft, paragraphsLeft] {
    if (gen != m_gen || m_curBody != current || VLFlipper::instance().isFlip()) return;
    const int i = indexOf(current);
    if (i < 0) return;
    auto again = [&](int shaped) {
      if (framesLeft > 1 && paragraphsLeft - shaped > 0)
        layOutNeighboursAhead(current, gen, framesLeft - 1, paragraphsLeft - shaped, 0);
    };
    // Frames are not idle while downloads run: what arrives lands in them.
    if (rt::NetworkService::get().activeCount() > 0) return again(0);
    bool left = false;
    // The neighbours' pages through fn; false when fn leaves some work.
    auto pass = [&](auto&& fn) {
      for (int n : {i + 1, i - 1}) {
        if (n < 0 || n >= getTotalPage()) continue;
        VLBody* nb = m_bodys[std::size_t(n)].get();
        if (nb->loadState() < LoadState::LOADING) continue;  // not asked for
        if (!nb->isBaseLoaded()) {
          left = true;  // still building
          continue;
        }
        for (VLPage* page : nb->pages())
          if (!fn(*page)) return false;
      }
      return true;
    };
    int budget = 1;  // one paragraph a frame
    // What is left is seen next frame.
    if (!pass([&](VLPage& page) { return layOutTextAhead(page, budget); }) || budget <= 0) left = true;
    // A frame that shaped nothing makes one clip's animation of the speaking elements instead.
    int clips = 1;
    if (!left && !pass([&](VLPage& page) { return prepareClipsAhead(page, clips); })) left = true;
    if (left) again(1 - budget);
  }, delay);
}

// Pages count from 1; 0 means no current slot, or one that is not in the list (-1 + 1).
int VLViewBox::getCurrentPage() const { return m_curBody ? indexOf(m_curBody) + 1 : 0; }

// --- turning ---------------------------------------------------------------------------------

void VLViewBox::flip(bool forward) {
  if (!m_curBody || VLFlipper::instance().isFlip()) return;
  const int target = indexOf(m_curBody) + (forward ? 1 : -1);
  if (target < 0 || target >= getTotalPage()) return;
  beginTurn(forward, target);
}

void VLViewBox::gotoPage(int page) {
  // The page number is 1-based while beginTurn takes an index: going from page 5 to page 3 is a
  // backward turn to index 2.
  if (!m_curBody || page < 1 || page > getTotalPage() || VLFlipper::instance().isFlip()) return;
  const int current = getCurrentPage();
  if (page == current) return;
  beginTurn(page > current, page - 1);
}

void VLViewBox::beginTurn(bool forward, int targetIndex) {
  VLBody* target = m_bodys[targetIndex].get();
  // Set before FLIP_STARTED goes out, so that listeners can read where the turn leads.
  m_flipTargetPage = targetIndex + 1;
  if (VLConfig::isPartialLoad && target->loadState() < LoadState::LOADING) target->load();
  VelaEvent started(VelaEvent::FLIP_STARTED);
  dispatchEvent(started);
  // A listener can veto the turn here, while the current slot still plays and nothing is clipped.
  // A load begun above carries on regardless.
  if (started.isDefaultPrevented()) return;
  dispatchType(VelaEvent::FLIP_RUNNING);
  ActionManager::pause();
  m_curBody->pauseElement();
  setClip(true);
  // Left and right follow page order, not the direction: from page 3, forward gives 3 and 4,
  // backward 2 and 3. endStep uses the same rule to pick the target again.
  VLBody* left = forward ? m_curBody : target;
  VLBody* right = forward ? target : m_curBody;
  const std::uint64_t gen = m_gen;
  VLFlipper::instance().flip(forward, left, right, [this, gen](bool fw, VLBody* l, VLBody* r) {
    if (gen == m_gen) onSlideEnd(fw, l, r);
  });
  // A current slot still loading will not start any more.
  if (m_startWait.body == m_curBody) endWait(m_startWait);
}

void VLViewBox::setClip(bool on) {
  SelfChange self(*this);
  if (on) {
    const rt::Rectangle r = Vela::instance().getBodyRect();
    auto& g = m_flipMask->graphics();
    g.clear();
    g.beginFill(0x000000, 1);
    g.drawRect(0, 0, r.width, r.height);
    g.endFill();
    addChild(m_flipMask);
    setMask(m_flipMask);
  } else {
    // Both steps are guarded, so switching the clip off when no turn runs, as unload may do,
    // changes nothing.
    if (mask()) setMask(nullptr);
    if (m_flipMask->parent() == this) removeChild(m_flipMask.get());
  }
  m_maskOn = on;
}

void VLViewBox::onSlideEnd(bool forward, VLBody* left, VLBody* right) {
  bool reset = VLConfig::bResetFlip;
  if (!reset) {
    VLPage* base = curBasePage();
    VLActivity* a = base ? base->activity() : nullptr;
    // The slot left behind is also reset when its base activity has canUserInput_org() true but
    // canUserInput() now false, even if the configuration does not ask for it.
    reset = a && a->canUserInput_org() && !a->canUserInput();
  }
  ActionManager::clearManager(reset);  // drops the managers; the clock stops
  const std::uint64_t gen = m_gen;
  DelayPool::addDelay([this, gen, forward, left, right, reset] {
    if (gen == m_gen) endStep(forward, left, right, reset);
  }, END_DELAY);
}

void VLViewBox::endStep(bool forward, VLBody* left, VLBody* right, bool reset) {
  VLBody* next = forward ? right : left;
  if (VLBody* old = m_curBody) {
    if (reset) old->initElement();
    if (old->parent() == this) {
      SelfChange self(*this);
      removeChild(old);
    }
    endWaitsOf(old);
  }
  // setCurBody ignores a new slot while one is current, so this must be cleared first.
  m_curBody = nullptr;
  setCurBody(next);
  // With partial loading the target may still be loading here. The clip and the flipper's turn
  // then stay in force until COMPLETE or ERROR arrives.
  if (VLConfig::isPartialLoad && next->loadState() < LoadState::LOADED) {
    endWait(m_turnWait);
    m_turnWait.body = next;
    m_turnWait.complete = next->addEventListener(rt::Event::COMPLETE, [this, next](rt::Event&) {
      endWaitsOf(next);
      if (m_curBody == next) finishTurn();
    });
    m_turnWait.error = next->addEventListener(rt::ErrorEvent::ERROR, [this, next](rt::Event& e) {
      slotFailed(next, e);
    });
  } else {
    finishTurn();
  }
}

void VLViewBox::slotFailed(VLBody* body, rt::Event& e) {
  // The start wait and the turn wait both hear the one failure: the first to hear it acts.
  const bool turning = m_turnWait.body == body;
  if (!turning && m_startWait.body != body) return;
  if (turning) {
    VLFlipper::instance().flipEnd();
    setClip(false);
  }
  // The waits end before the event is passed on, so the second listener's call returns at the
  // check above and the failure is reported once.
  endWaitsOf(body);
  if (hasEventListener(rt::ErrorEvent::ERROR)) {
    auto* err = dynamic_cast<rt::ErrorEvent*>(&e);
    rt::ErrorEvent again(rt::ErrorEvent::ERROR, err ? err->text : "", err ? err->errorID : 0);
    dispatchEvent(again);
  }
}

void VLViewBox::finishTurn() {
  VLFlipper::instance().flipEnd();
  // The clip goes before FLIP_ENDED is sent, so its listeners find flipMask() null.
  setClip(false);
  dispatchType(VelaEvent::FLIP_ENDED);
}

// --- reset -----------------------------------------------------------------------------------

void VLViewBox::resetCurrentBody(bool replayAfter) {
  if (!curBasePage()) return;
  ActionManager::clearManager(true);
  m_curBody->initElement();
  if (!replayAfter) return;
  const std::uint64_t gen = m_gen;
  // INIT below is sent at once, before the delayed replay. Without a replay neither happens.
  DelayPool::addDelay([this, gen] {
    if (gen == m_gen) replay();
  }, REPLAY_DELAY);
  dispatchType(rt::Event::INIT);
}

void VLViewBox::replay() {
  VLPage* base = curBasePage();
  // Checked again because a frame has passed: a turn may have begun meanwhile, and it starts its
  // target itself.
  if (!base || VLFlipper::instance().isFlip()) return;
  ActionManager::setupManager(base->actionManager());
  ActionManager::start();
  m_curBody->playElement(false);
}

void VLViewBox::resetAllBody() {
  ActionManager::clearManager(true);
  for (const auto& b : m_bodys) {
    try {
      VLPage* base = b->pages().empty() ? nullptr : b->basePage();
      ActionPageManager* pm = base ? base->actionManager() : nullptr;
      // Slots other than the current one are reset only if their base manager's clock has
      // advanced. The try block keeps one failing slot from stopping the rest.
      if (b.get() != m_curBody && !(pm && pm->sysTime_last() > 0)) continue;
      if (pm) pm->stop();
      b->initElement();
    } catch (const std::exception& e) {
      rt::trace("VLViewBox.resetAllBody: ", e.what());
    }
  }
  const std::uint64_t gen = m_gen;
  DelayPool::addDelay([this, gen] {
    if (gen == m_gen) replay();
  }, REPLAY_DELAY);
  dispatchType(rt::Event::INIT);
}

// --- queries ---------------------------------------------------------------------------------

std::optional<Json> VLViewBox::getCurrentUserInput() const {
  if (!m_curBody) return std::nullopt;
  return m_curBody->getUserInputs();
}

std::optional<Json> VLViewBox::getLastUserInput() const {
  if (!m_curBody) return std::nullopt;
  return m_curBody->getLastUserInputs();
}

Json VLViewBox::getAllUserInput() const {
  Json all = Json::array();
  for (const auto& b : m_bodys) all.push_back(b->getUserInputs());
  return all;
}

int VLViewBox::getBodyQNUM(VLBody* body) const {
  // The number follows on from the slot before: if the one at index 1 has qnum() 7, the slot at
  // index 2 gets 8. An unlisted slot is counted as coming after the last; the first slot, or an
  // empty list, gives 1.
  int p = indexOf(body);
  if (p < 0) p = getTotalPage();
  return p >= 1 ? static_cast<int>(m_bodys[p - 1]->qnum()) + 1 : 1;
}

bool VLViewBox::isCurrentComplete() const { return m_curBody && m_curBody->isComplete(); }

void VLViewBox::playCurrentBasePage() {
  if (m_curBody) m_curBody->playBasePage();
}

void VLViewBox::pauseCurrentBasePage() {
  if (m_curBody) m_curBody->pauseBasePage();
}

void VLViewBox::changedViewRatio() {
  for (const auto& b : m_bodys) b->changedViewRatio();
}

void VLViewBox::inputAnswer(const Json& answer, bool asAnswer) {
  if (VLPage* base = curBasePage()) base->inputAnswer(answer, asAnswer);
}

void VLViewBox::setScriptLang(const std::string& lang) {
  // Anything but "kor" and "engkor" falls back to "eng".
  const std::string l = (lang == "kor" || lang == "engkor") ? lang : "eng";
  if (l == VLConfig::scriptLanguage) return;
  VLConfig::scriptLanguage = l;
}

bool VLViewBox::setPortfolio(const std::string&, const std::string&, const std::string&) { return false; }

void VLViewBox::toggleExplanation() {
  if (VLPage* base = curBasePage()) base->toggleExplanation();
}

bool VLViewBox::isViewExplanation() const {
  VLPage* base = curBasePage();
  return base && base->isViewExplanation();
}

bool VLViewBox::isHaveExplanation() const {
  VLPage* base = curBasePage();
  return base && base->explanation() != nullptr;
}

// --- unload ----------------------------------------------------------------------------------

void VLViewBox::unload() {
  m_isLoadFirst = true;
  setClip(false);
  VLFlipper::instance().cancel();
  ActionManager::clearManager(true);
  // From here on, delayed steps of this book no longer match and return without acting.
  ++m_gen;
  for (Wait* w : {&m_startWait, &m_turnWait, &m_nextWait}) endWait(*w);
  VLBody* cur = m_curBody;
  m_curBody = nullptr;
  // Must be read before the loop empties the list, or a listed slot would be returned twice.
  const bool curListed = indexOf(cur) >= 0;
  while (!m_bodys.empty()) {
    // This reference keeps the slot alive after pop_back, until it has been returned and taken off
    // its parent.
    std::shared_ptr<VLBody> b = m_bodys.back();
    m_bodys.pop_back();
    b->returnMe();
    if (auto* p = b->parent()) {
      SelfChange self(*this);
      p->removeChild(b.get());
    }
  }
  // A current slot from outside the list goes back too; a listed one went back above.
  if (cur && !curListed) cur->returnMe();
  dispatchType(UNLOAD);
}

}  // namespace vela
