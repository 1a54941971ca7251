/*
 * Runs a memory game among sibling cards: a user flip passes the gate in _toggle, the base class
 * animates it, and _flipEnd judges the card against another open, unmatched one. A matching pair
 * is marked correct and stays face up, while a mismatch turns back at once or after a wait. A
 * first card can also carry a deadline that turns it back when no partner comes. Flips made by
 * code set a force flag that lasts until their flip ends and keeps them from being judged.
 */
#include "vela/engine/element/activity/VLMCard.h"

#include <algorithm>
#include <map>

#include "rt/core/Timer.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/activity/VLActivityData.h"
#include "vela/engine/activity/VLActivityGroup.h"
#include "vela/engine/element/base/IPageParts.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/events/VelaEvent.h"

namespace vela {

namespace {
void sendToViewBox(const char* type) {
  rt::EventDispatcher* box = VLPageHost::viewBox ? VLPageHost::viewBox() : nullptr;
  if (!box) return;
  VelaEvent e(type);
  box->dispatchEvent(e);
}

// A whole card number of a pair entry.
std::optional<std::int32_t> cardNumber(const Json& v) {
  // Accepts 3 or 3.0 but not 2.5 or a number written as text; _flipEnd skips an entry with such a
  // value.
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (d != std::floor(d) || !StrUtil::withinExactRange(d)) return std::nullopt;
  return StrUtil::toInt32(d);
}
}  // namespace

VLMCard::VLMCard() : VLPooled(TAG) {}

VLMCard::~VLMCard() = default;

VLPage* VLMCard::page() const { return dynamic_cast<VLPage*>(ownerPage()); }

VLActivity* VLMCard::activity() const {
  VLPage* p = page();
  return p ? p->activity() : nullptr;
}

std::vector<VLMCard*> VLMCard::getAllCard(const VLMCard& card) {
  std::vector<VLMCard*> cards;
  if (VLContainer* o = card.owner())
    for (VLElement* e : o->childElements())
      if (auto* c = dynamic_cast<VLMCard*>(e)) cards.push_back(c);
  // The sort is stable, so cards with equal numbers keep their child order and the number lookup
  // in _flipEnd finds the first of them.
  std::stable_sort(cards.begin(), cards.end(), [](VLMCard* a, VLMCard* b) { return a->m_mc_num < b->m_mc_num; });
  return cards;
}

std::vector<std::shared_ptr<IMemoryCard>> VLMCard::getAllCard() const {
  std::vector<std::shared_ptr<IMemoryCard>> out;
  for (VLMCard* c : getAllCard(*this)) out.push_back(std::static_pointer_cast<VLMCard>(c->shared()));
  return out;
}

// --- life cycle -------------------------------------------------------------------------

SetupResult VLMCard::init(const pugi::xml_node& node, VLContainer* owner) {
  m_mc_num = StrUtil::nteInt(node.attribute(VLAttr::DATA_MC_NUM), 0);
  SetupResult r = VLCard::init(node, owner);
  // A memory card always starts face down, whatever "data-toggle-on" says.
  m_isFront_first = false;
  setIsFront(false);
  clearMarks();
  return r;
}

void VLMCard::clearMarks() {
  // A timeout left pending would keep m_waitID set, and that blocks user flips on every sibling
  // card.
  cancelTurnBack();
  m_isCorrect = false;
  m_bForce = false;
}

bool VLMCard::load() {
  if (!VLCard::load()) return false;
  clearMarks();
  if (VLPage* p = page()) {
    p->initCorrectSound();
    p->initWrongSound();
  }
  return true;
}

void VLMCard::initElement() {
  VLCard::initElement();
  clearMarks();
  stopDeadline();
}

void VLMCard::unload() {
  stopDeadline();
  VLCard::unload();
}

void VLMCard::returnMe() {
  // The timeout and the frame hook both act on this card, so they end before it goes back to the
  // pool.
  cancelTurnBack();
  stopDeadline();
  VLPooled::returnMe();
}

// --- flips ------------------------------------------------------------------------------

void VLMCard::toggle(bool faceUp) {
  m_bForce = true;
  // A refused flip brings no _flipEnd to clear the flag, and the next user flip would then pass as
  // forced and go unjudged.
  if (!_toggle(faceUp, false)) m_bForce = false;
}

// A matched card refuses every flip, even a forced one. Without force the activity must be
// accepting input, and only user flips go through the pair checks below.
bool VLMCard::_toggle(bool front, bool byUser) {
  VLActivity* a = activity();
  if (m_isCorrect) return false;
  if (!m_bForce && !(a && a->canUserInput())) return false;
  if (byUser) {
    auto cards = getAllCard(*this);
    std::size_t flipping = 0, faceUp = 0;
    for (VLMCard* c : cards) {
      // While a mismatched pair waits to turn back, no card accepts a user flip.
      if (c->m_waitID) return false;
      if (c->VLCard::isFlipping()) ++flipping;
      else if (c->isFront()) ++faceUp;
    }
    if (flipping > 1) return false;
    // Matched cards stay face up in pairs, so an odd count means one card is open. With 5 face up
    // and 1 turning, the pair is already taken and the tap is refused; with 4 face up and 1
    // turning, this card may become its partner.
    if (faceUp % 2 == 1 && flipping == 1) return false;
    if (faceUp % 2 == 0) {
      // The first card of a pair: the pair's time runs from this tap.
      const std::uint32_t limit = StrUtil::nteUInt(a->getValue(VLAttr::QZ_CHECK_LIMIT), 0);
      if (limit > 0) {
        // A limit of 5000 set when the timer reads 12000 falls due at 17000; a limit of 0 sets no
        // deadline.
        m_timeForLimit = rt::getTimer() + static_cast<std::int32_t>(limit);
        armDeadline();
      }
    } else {
      stopDeadline();
    }
  } else {
    stopDeadline();
  }
  return VLCard::_toggle(front, byUser);
}

void VLMCard::armDeadline() {
  // The check runs on frames, so without a current runtime the limit has no effect.
  if (auto* r = rt::Runtime::currentOrNull()) m_deadline = r->addFrameHook([this] { checkDeadline(); });
}

void VLMCard::checkDeadline() {
  if (m_isCorrect) {
    stopDeadline();
    return;
  }
  if (!isFront() || VLCard::isFlipping() || rt::getTimer() < m_timeForLimit) return;
  // Any card still turning postpones the timeout, so a second card tapped just in time is judged
  // by _flipEnd before the first can be turned back.
  for (VLMCard* c : getAllCard(*this))
    if (c->VLCard::isFlipping()) return;
  stopDeadline();
  _toggle(false, false);
  if (VLPage* p = page()) p->startWrongSound();
  sendToViewBox(VelaEvent::PART_INPUT_WRONG);
}

void VLMCard::cancelTurnBack() {
  if (m_waitID) rt::clearTimeout(m_waitID);
  m_waitID = 0;
}

// Either flip may be refused by _toggle. A null other, as when the peer is gone by the time the
// timeout runs, leaves just this card to turn.
void VLMCard::turnBack(VLMCard* other) {
  if (VLPage* p = page()) p->startWrongSound();
  _toggle(false, false);
  if (other) other->_toggle(false, false);
  sendToViewBox(VelaEvent::PART_INPUT_WRONG);
}

void VLMCard::playOwnAudio() {
  VLActivity* a = activity();
  // The group is looked up by the card's own id, and its audio item names the child to play.
  auto group = a ? a->getGroupById(id()) : nullptr;
  auto item = group ? group->getDataByType("audio") : nullptr;
  VLElement* audio = item && !item->id().empty() ? getChildByID(item->id(), true) : nullptr;
  if (auto* sound = dynamic_cast<IPageSound*>(audio); sound && audio->visible() && audio->display()) sound->playFrom(0);
}

void VLMCard::_flipEnd() {
  VLCard::_flipEnd();
  // The flag is read and cleared before any return, so it covers one flip only.
  const bool forced = m_bForce;
  m_bForce = false;
  if (!isFront() || forced) return;
  VLActivity* a = activity();
  VLPage* p = page();
  if (!a || !p) return;

  auto cards = getAllCard(*this);
  VLMCard* other = nullptr;
  for (VLMCard* c : cards)
    if (c->isFront() && c != this && !c->m_isCorrect) other = c;
  if (!other) return;  // the first card of a pair

  // Cards are looked up by number, so numbers with gaps still find their cards.
  std::map<std::int32_t, VLMCard*> byNum;
  for (VLMCard* c : cards) byNum.emplace(c->m_mc_num, c);
  const Json pairs = a->getCorrects();
  Json answer = Json::array();
  bool matchedNow = false;
  std::size_t matchIdx = 0;
  // Rebuilds the whole answer in the order of the correct list. With pairs [[1,2],[3,4],[5,6]], 1
  // and 2 already matched and 4 opened after 3, the answer is [[1,2],[3,4]] and matchIdx is 1. The
  // order inside a pair does not matter.
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const Json& entry = pairs[i];
    if (!entry.is_array() || entry.size() != 2) continue;
    auto na = cardNumber(entry[0]), nb = cardNumber(entry[1]);
    if (!na || !nb) continue;
    auto ia = byNum.find(*na), ib = byNum.find(*nb);
    if (ia == byNum.end() || ib == byNum.end()) continue;
    const bool thisPair = (ia->second == this && ib->second == other) || (ia->second == other && ib->second == this);
    if (thisPair) {
      matchedNow = true;
      matchIdx = i;
      answer.push_back(entry);
    } else if (ia->second->m_isCorrect && ib->second->m_isCorrect) {
      answer.push_back(entry);
    }
  }
  m_isCorrect = other->m_isCorrect = matchedNow;

  if (matchedNow) {
    stopDeadline();
    other->stopDeadline();
    p->startCorrectSound();
    if (StrUtil::nteBool(a->getValue(VLAttr::AUTOPLAY), false)) {
      playOwnAudio();
      other->playOwnAudio();
    }
  } else {
    // The wait falls back to RETURN_WRONG_MS, and an explicit 0 turns both cards back immediately.
    const std::uint32_t wait = StrUtil::nteUInt(a->getValue(VLAttr::RETURN_WRONG), RETURN_WRONG_MS);
    if (wait == 0) {
      turnBack(other);
    } else {
      // Both deadlines stop here, or one could turn its card back during the wait.
      stopDeadline();
      other->stopDeadline();
      std::weak_ptr<rt::EventDispatcher> self = weak_from_this(), peer = other->weak_from_this();
      cancelTurnBack();
      m_waitID = rt::setTimeout([self, peer, this] {
        // The weak pointer is tested before this is touched, since the card may be destroyed
        // before the timeout runs.
        if (!self.lock()) return;
        m_waitID = 0;
        auto o = std::dynamic_pointer_cast<VLMCard>(peer.lock());
        turnBack(o.get());
      }, wait);
    }
  }

  const bool complete = std::all_of(cards.begin(), cards.end(), [](VLMCard* c) { return c->isFront(); });
  // A mismatch is reported too, with the pairs matched so far and false as the second argument.
  p->userInputs(answer.dump(), complete && matchedNow, complete);

  if (matchedNow) {
    // matchIdx is the pair's place in the correct list, so skipped entries still count and each
    // pair keeps its own action.
    const std::string unic = StrUtil::trim(VLActivity::getChoiceAction(*a, static_cast<std::int32_t>(matchIdx)));
    ActionPageManager* m = p->actionManager();
    if (Action* act = m && !unic.empty() ? m->getActionByUnic(unic) : nullptr) act->mouseEventHandler(ActionEvent::TGR_EVENT);
    sendToViewBox(VelaEvent::PART_INPUT_CORRECT);
  }
}

}  // namespace vela
