/*
 * Drives one page's actions from two times: page time, read from the player, and system time,
 * counted while the page plays. loadMe sorts and indexes the actions and attaches the player;
 * start or play then sets m_isPlay, without which timeHandler ignores its ticks. A tick runs the
 * deferred starts, syncs the actions in order, lets their targets compose and last treats
 * colliding pairs. Player events change nothing but m_finished, which pins page time to the
 * player's duration. unloadMe undoes loadMe, and the destructor calls it too.
 */
#include "vela/common/action/ActionPageManager.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Trace.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/ActionCommon.h"
#include "vela/common/action/IActionPlayer.h"
#include "vela/common/action/IActionTarget.h"
#include "vela/common/action/TimePlayer.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/engine/LoadState.h"

namespace vela {

namespace {
// Two listeners share this object as owner, so the tags tell them apart and let unlistenPlayer
// name the ones to remove.
enum Tag : std::uint64_t { T_COMPLETE = 1, T_STATE };
}

ActionPageManager::ActionPageManager(std::string puzzleUnic) : m_puzzleUnic(std::move(puzzleUnic)) {}

ActionPageManager::~ActionPageManager() { unloadMe(); }

void ActionPageManager::listenPlayer() {
  if (!m_player) return;
  m_conns += m_player->addEventListener(ActionPlayerEvent::COMPLETED_ONE, rt::ListenerKey{this, T_COMPLETE},
                             [this](rt::Event&) { m_finished = true; });
  m_conns += m_player->addEventListener(ActionPlayerEvent::STATE_CHANGE, rt::ListenerKey{this, T_STATE}, [this](rt::Event& e) {
    auto* pe = dynamic_cast<ActionPlayerEvent*>(&e);
    std::string state = pe ? pe->state : m_player->state();
    if (state == IActionPlayer::STATE_PLAYING) m_finished = false;
  });
}

void ActionPageManager::unlistenPlayer() {
  if (!m_player) return;
  m_player->removeEventListener(ActionPlayerEvent::COMPLETED_ONE, rt::ListenerKey{this, T_COMPLETE});
  m_player->removeEventListener(ActionPlayerEvent::STATE_CHANGE, rt::ListenerKey{this, T_STATE});
}

void ActionPageManager::sortActions() {
  std::stable_sort(m_actions.begin(), m_actions.end(),
                   [](const ActionPtr& a, const ActionPtr& b) { return a->info()->stime() < b->info()->stime(); });
  // The index keeps the first action for a key, so it has to be rebuilt whenever the order
  // changes.
  indexActions();
}

void ActionPageManager::indexActions() {
  m_byUnic.clear();
  m_byUnic.reserve(m_actions.size() * 2);
  for (const auto& a : m_actions) {
    // try_emplace leaves an existing entry alone. The pointers are not owned; m_actions keeps the
    // actions alive, so unloadMe clears both together.
    m_byUnic.try_emplace(a->info()->unic(), a.get());
    m_byUnic.try_emplace(a->info()->returnunic(), a.get());
  }
}

void ActionPageManager::loadMe(std::vector<ActionPtr> actions, std::shared_ptr<IActionPlayer> player,
                               std::optional<ActionTime> extent) {
  unloadMe();
  m_loaded = true;
  // The loops over m_actions use the pointers without a test, so null entries must go now.
  std::erase(actions, nullptr);
  m_actions = std::move(actions);
  sortActions();
  m_player = std::move(player);
  if (m_player) {
    // The player is stopped before listenPlayer, so this stop does not reach the handlers.
    m_player->stop();
    if (auto* clock = dynamic_cast<TimePlayer*>(m_player.get())) {
      ActionTime e = extent ? *extent : ActionCommon::getActionsTime(m_actions);
      clock->setMaxTime(static_cast<std::int32_t>(e.etime));
    }
    listenPlayer();
  }
  m_sysTime_save = m_sysTime_last = 0;
  m_isPlay = false;
}

void ActionPageManager::unloadMe() {
  m_sysTime_save = m_sysTime_last = 0;
  m_isPlay = false;
  if (m_player) {
    unlistenPlayer();
    m_player->stop();
    m_player.reset();
  }
  Action::initChildIndex(m_actions);
  // All are unloaded before any goes: an action's rewind reaches the actions it set off.
  for (auto it = m_actions.rbegin(); it != m_actions.rend(); ++it) (*it)->unloadAction();
  m_actions.clear();
  m_byUnic.clear();
  m_deferred.clear();
  m_loaded = false;
}

void ActionPageManager::start() {
  m_finished = false;
  m_isPlay = true;
  m_sysTime_save = m_sysTime_last = 0;
  m_deferred.clear();
  for (std::size_t i = 0; i < m_actions.size(); ++i) m_actions[i]->refresh();
  Action::initChildIndex(m_actions);
  if (m_player) m_player->start();
}

void ActionPageManager::stop() {
  m_finished = false;
  m_isPlay = false;
  m_sysTime_save = m_sysTime_last = 0;
  m_deferred.clear();
  for (std::size_t i = 0; i < m_actions.size(); ++i) m_actions[i]->refresh();
  Action::initChildIndex(m_actions);
  if (m_player) m_player->stop();
}

void ActionPageManager::play() {
  if (!m_player) {
    // A page whose synchronising media element is missing: its actions wait for start.
    if (m_loaded && !m_actions.empty()) rt::trace("action page: no time source; play leaves the actions idle");
    return;
  }
  Action::initActions(m_actions);
  // A completed player is not set going again, but m_isPlay is still set, so ticks go on with page
  // time held at the duration.
  if (!m_finished) m_player->play();
  m_isPlay = true;
}

void ActionPageManager::pause() {
  // timeHandler adds the saved time to elapsed: after a pause at 1200, a tick with elapsed 300
  // gives system time 1500.
  m_sysTime_save = m_sysTime_last;
  if (m_player) m_player->pause();
  m_isPlay = false;
}

void ActionPageManager::deferTrigger(const ActionPtr& origin, const ActionPtr& target, const std::string& id,
                                     std::int32_t gap, std::int32_t playerTime) {
  m_deferred.push_back(Deferred{origin, target, id, gap, playerTime});
}

void ActionPageManager::runDeferred() {
  if (m_deferred.empty()) return;
  std::vector<Deferred> due;
  // Swapping first means a trigger deferred during this loop joins the next tick's list instead of
  // growing the vector being walked.
  due.swap(m_deferred);
  for (const Deferred& d : due) {
    // Entries hold their actions weakly: a target that is gone drops the start, while a missing
    // origin just goes untold.
    ActionPtr target = d.target.lock();
    if (!target) continue;
    int res = target->runDeferredTrigger(d.id, d.gap, d.playerTime);
    if (ActionPtr origin = d.origin.lock()) origin->rememberChained(target.get(), res);
  }
}

void ActionPageManager::timeHandler(std::uint32_t elapsed) {
  if (!m_isPlay) return;
  const std::int64_t s64 = static_cast<std::int64_t>(elapsed) + m_sysTime_save;
  const std::uint32_t s = static_cast<std::uint32_t>(s64 < 0 ? 0 : s64);
  std::uint32_t t = s;
  if (m_player) {
    double pt = m_finished ? m_player->duration() : m_player->currentTime();
    // NaN and negative times become 0, since casting them to unsigned is not defined; 1234.9
    // becomes 1234.
    t = (std::isnan(pt) || pt < 0) ? 0 : static_cast<std::uint32_t>(pt);
    if (auto* clock = dynamic_cast<TimePlayer*>(m_player.get())) clock->signal();
  }
  if (!m_actions.empty()) {
    runDeferred();
    m_targets.clear();
    m_targetSeen.clear();
    m_colliding.clear();
    for (std::size_t i = 0; i < m_actions.size(); ++i) {
      Action* a = m_actions[i].get();
      SyncTime r = a->sync(t, s);
      if (r.diff >= 0 && isProtectedFloat && isProtectedFloat(*a)) m_colliding.push_back(a);
      IActionTarget* target = a->target();
      // Two actions on one target add it once, so it composes once, after both have synced.
      if (target && m_targetSeen.insert(target).second) m_targets.push_back(target);
    }
    for (auto it = m_targets.rbegin(); it != m_targets.rend(); ++it) (*it)->aniApply();
    // Pairs are taken once each, after the targets have composed: three elements give (0,1), (0,2)
    // and (1,2).
    if (m_colliding.size() >= 2 && treatHit)
      for (std::size_t i = 0; i + 1 < m_colliding.size(); ++i)
        for (std::size_t j = i + 1; j < m_colliding.size(); ++j) treatHit(*m_colliding[i], *m_colliding[j]);
  }
  m_sysTime_last = static_cast<std::int32_t>(s);
}

void ActionPageManager::mouseEventHandler(const std::string& trigger) {
  for (std::size_t i = 0; i < m_actions.size(); ++i) m_actions[i]->mouseEventHandler(trigger);
}

void ActionPageManager::transMouseEvent(const rt::DisplayObject* target, const std::string& trigger) {
  if (!target) return;
  for (std::size_t i = 0; i < m_actions.size(); ++i) {
    Action* a = m_actions[i].get();
    if (a->target() && a->target()->actionEventTarget() == target) a->mouseEventHandler(trigger);
  }
}

Action* ActionPageManager::getActionByUnic(const std::string& unic) const {
  auto it = m_byUnic.find(unic);
  return it == m_byUnic.end() ? nullptr : it->second;
}

void ActionPageManager::startPuzzleEndAction() {
  if (m_actions.empty() || m_puzzleUnic.empty()) return;
  Action* found = nullptr;
  // The loop goes on after a match, because one puzzle piece not in place, wherever it sits in the
  // order, must cancel the end action.
  for (const auto& a : m_actions) {
    if (!found && a->info()->trigger() == ActionEvent::TGR_EVENT &&
        (a->info()->unic() == m_puzzleUnic || a->info()->returnunic() == m_puzzleUnic))
      found = a.get();
    if (isPuzzleAction && isPuzzleAction(*a) && !(isPuzzleCorrect && isPuzzleCorrect(*a))) return;
  }
  if (found) found->mouseEventHandler(ActionEvent::TGR_EVENT);
}

}  // namespace vela
