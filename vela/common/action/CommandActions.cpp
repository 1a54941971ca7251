/*
 * Gives the command kinds their effect at the moment they start. The overrides call Action::start
 * first and act when it returned true and the state is STARTED; all but the toggle also need a
 * target. Play, pause and helper actions save what they are about to replace, and gotoBegin puts
 * it back unless the action is being cleared. ToggleAction instead keeps two sets of elements,
 * listens on them itself from initAction until clearAction or destruction, and flips the shown set
 * on a start.
 */
#include "vela/common/action/CommandActions.h"

#include <algorithm>

#include "rt/display/DisplayObject.h"
#include "vela/common/action/event/ActionEvent.h"

#include "vela/common/action/ActionCommon.h"
#include "vela/common/action/IActionPlayer.h"
#include "vela/common/action/LinkData.h"
#include "vela/engine/LoadState.h"

namespace vela {

using AC = ActionCommon;
using AI = ActionInfo;
using LS = LoadState;

void registerCommandKinds() {
  Action::registerKindOf<LinkAction>(AC::ACT_LINK);
  Action::registerKindOf<LinkAction>(AC::ACT_NEXTPAGE);
  Action::registerKindOf<LinkAction>(AC::ACT_PREVPAGE);
  Action::registerKindOf<PlayCompleteAction>(AC::ACT_COMPLETE);
  Action::registerKindOf<PlayPauseAction>(AC::ACT_PLAY);
  Action::registerKindOf<PlayPauseAction>(AC::ACT_PAUSE);
  Action::registerKindOf<HelperAction>(AC::ACT_HELPER);
  Action::registerKindOf<ToggleAction>(AC::ACT_TOGGLE);
}

LinkAction::LinkAction(IActionTarget* target, std::unique_ptr<ActionInfo> in) : Action(target, std::move(in)) {
  auto link = LinkData::parse(info()->href());
  if (link->type() == LinkData::TYPE_ACTIVITY) link->setTargetID(info()->getText(AI::UNIC));
  info()->setLinkData(std::move(link));
}

bool LinkAction::start(const std::string& name, std::uint32_t t, std::uint32_t s) {
  if (!Action::start(name, t, s)) return false;
  // A start that leaves the state at something other than STARTED is still reported as accepted,
  // but follows no link.
  if (state() != LS::STARTED || !target()) return true;
  const std::string type = info()->type();
  if (type == AC::ACT_LINK) {
    if (info()->linkData()) target()->doLink(*info()->linkData());
  } else {
    const char* word = type == AC::ACT_PREVPAGE ? LinkData::PAGE_PREV : LinkData::PAGE_NEXT;
    // The page count travels as text: "prevpage" with repeat 2 sends PAGE_PREV and "2".
    target()->doLink(LinkData(LinkData::TYPE_PAGE, LinkData::LINK_PAGE, word, std::to_string(info()->repeat())));
  }
  return true;
}

bool PlayCompleteAction::start(const std::string& name, std::uint32_t t, std::uint32_t s) {
  if (!Action::start(name, t, s)) return false;
  if (state() == LS::STARTED && target()) target()->doLink(LinkData(LinkData::TYPE_COMPLETE, "complete", "", ""));
  return true;
}

PlayPauseAction::PlayPauseAction(IActionTarget* target, std::unique_ptr<ActionInfo> in)
    : Action(target, std::move(in)) {
  if (info()->type() == AC::ACT_PLAY) {
    // Defaults are written back so start can rely on them; -1 means no start time was given, while
    // a pause without one reads 0 in start.
    info()->setProperty(AI::TIMESTART, info()->getInt(AI::TIMESTART, -1));
    info()->setProperty(AI::PLAYER_LOOP, info()->getInt(AI::PLAYER_LOOP, 1));
  }
  info()->setProperty(AI::TIMEEND, info()->getInt(AI::TIMEEND, -1));
}

void PlayPauseAction::initAction() {
  Action::initAction();
  m_before.reset();
  m_tempStart = -1;
}

void PlayPauseAction::clearAction() {
  Action::clearAction();
  m_before.reset();
  m_tempStart = -1;
}

bool PlayPauseAction::start(const std::string& name, std::uint32_t t, std::uint32_t s) {
  if (!Action::start(name, t, s)) return false;
  if (state() != LS::STARTED || !target()) return true;
  const bool play = info()->type() == AC::ACT_PLAY;
  std::int32_t from = info()->getInt(AI::TIMESTART, 0);
  const std::int32_t end = info()->timeEnd();
  // With no "timeStart" the first start passes -1 on and later ones pass 0, until initAction or
  // clearAction resets m_tempStart.
  if (play && from < 0) {
    if (m_tempStart < 0) m_tempStart = 0;  // the first start plays on from where the media is
    else from = m_tempStart;
  }
  // An empty range is refused: 5000 to 3000 returns false. An end of 0 or less skips the test, as
  // does a stroke target.
  if (play && !target()->isStroke() && end > 0 && from >= end) return false;
  PlayStopState st = target()->doPlayStop(play, from, end, info()->playerLoop());
  // Just the first start since a reset is recorded, so repeated starts do not replace the state to
  // go back to.
  if (!m_before) m_before = st;
  return true;
}

void PlayPauseAction::gotoBegin(bool clearing) {
  if (!clearing && m_before && m_before->currentTime >= 0 && target()) {
    const double at = m_before->currentTime;
    // Media that was playing resumes at the saved time with no end; otherwise the saved time goes
    // in as the end, since a pause stops there.
    if (m_before->state == IActionPlayer::STATE_PLAYING) target()->doPlayStop(true, at, -1, 1);
    else target()->doPlayStop(false, -1, at, 1);
  }
  m_before.reset();
  Action::gotoBegin(clearing);
}

bool HelperAction::start(const std::string& name, std::uint32_t t, std::uint32_t s) {
  if (!Action::start(name, t, s)) return false;
  if (state() != LS::STARTED || !target()) return true;
  m_before = target()->getEtcData();
  target()->setEtcData(info()->etcData());
  return true;
}

void HelperAction::gotoBegin(bool clearing) {
  if (!clearing && m_before && target()) target()->setEtcData(*m_before);
  Action::gotoBegin(clearing);
}

ToggleAction::~ToggleAction() { unlisten(); }

void ToggleAction::fill(std::vector<IActionTarget*>& set, const std::vector<std::string>& ids) {
  for (const auto& id : ids)
    if (IActionTarget* m = target()->getTargetById(id))
      if (std::find(set.begin(), set.end(), m) == set.end()) set.push_back(m);
}

void ToggleAction::listen(IActionTarget* member, bool front) {
  rt::DisplayObject* obj = member->actionEventTarget();
  const std::string trig = info()->trigger();
  const char* type = trig == ActionEvent::TGR_DOWN ? rt::MouseEvent::MOUSE_DOWN
                     : trig == ActionEvent::TGR_UP  ? rt::MouseEvent::MOUSE_UP
                     : trig == ActionEvent::TGR_CLICK ? rt::MouseEvent::CLICK
                                                      : nullptr;
  if (!obj || !type) return;
  m_conns += obj->addEventListener(type, rt::ListenerKey{this, front ? 1u : 2u}, [this, front, trig](rt::Event&) {
    // A listener for the hidden side does nothing: with the front shown, the back listeners ignore
    // a click.
    if (front == m_frontShown) mouseEventHandler(trig);
  });
}

void ToggleAction::unlisten() {
  auto drop = [this](std::vector<IActionTarget*>& set, bool front) {
    for (IActionTarget* m : set)
      if (rt::DisplayObject* obj = m->actionEventTarget())
        for (const char* type : {rt::MouseEvent::MOUSE_DOWN, rt::MouseEvent::MOUSE_UP, rt::MouseEvent::CLICK})
          obj->removeEventListener(type, rt::ListenerKey{this, front ? 1u : 2u});
  };
  drop(m_front, true);
  drop(m_back, false);
}

void ToggleAction::initAction() {
  Action::initAction();
  // m_front holds at least the target once filled, so a non-empty set means the listeners are in
  // place and a repeated call must not add them again.
  if (!target() || !m_front.empty()) return;
  fill(m_front, info()->toggle_front());
  if (std::find(m_front.begin(), m_front.end(), target()) == m_front.end()) m_front.push_back(target());
  fill(m_back, info()->toggle_back());
  for (IActionTarget* m : m_front) listen(m, true);
  for (IActionTarget* m : m_back) listen(m, false);
  m_frontShown = true;
}

void ToggleAction::clearAction() {
  Action::clearAction();
  m_frontShown = true;
  // unlisten walks the two sets, so it must run before they are emptied.
  unlisten();
  for (auto* set : {&m_front, &m_back})
    for (IActionTarget* m : *set) m->aniClear();
  m_front.clear();
  m_back.clear();
}

void ToggleAction::show(bool front) {
  // Hiding comes first, so an element listed in both sets ends up shown.
  for (IActionTarget* m : front ? m_back : m_front) m->actionHide();
  for (IActionTarget* m : front ? m_front : m_back) m->actionView();
  m_frontShown = front;
}

bool ToggleAction::start(const std::string& name, std::uint32_t t, std::uint32_t s) {
  if (!Action::start(name, t, s)) return false;
  if (state() == LS::STARTED) show(!m_frontShown);
  return true;
}

void ToggleAction::gotoBegin(bool clearing) {
  Action::gotoBegin(clearing);
  if (!clearing) show(true);
}

}  // namespace vela
