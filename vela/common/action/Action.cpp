/*
 * Drives page actions through a state machine and turns clock readings into a position within a
 * run or its return. Actions are built from JSON, initialised, and then set off by a trigger name,
 * a player time or another action's end. Each sync call takes the page time and the system time,
 * moves m_state on and answers with a SyncTime. When a run ends, _finish offers the names in
 * nextAction to other actions and remembers those that reacted, so that a rewind can undo them.
 * Many checks compare states by order, so the numeric order of LoadState matters here.
 */
#include "vela/common/action/Action.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "rt/core/Trace.h"
#include "rt/display/DisplayObject.h"
#include "vela/common/action/ActionCommon.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/action/EffectSound.h"
#include "vela/common/action/IActionTarget.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/engine/LoadState.h"

namespace vela {

// Where children stand in their parents' lists: each parent's list is numbered in one pass
// when first asked and again when a child is no longer where it was numbered, so that asking
// for many children of one long list costs one pass, not one search each.
class Action::ChildPlaces {
public:
  int indexOf(const rt::DisplayObject* obj) {
    const rt::DisplayObjectContainer* parent = obj ? obj->parent() : nullptr;
    if (!parent) return -1;
    auto found = m_places.find(parent);
    // The stored number is checked against the live list because callers move children while they
    // use the table. With A, B and C numbered 0, 1 and 2, moving A to the end gives B, C, A; place
    // 1 now holds C, so a question about B numbers the list again and answers 0.
    if (found != m_places.end() && holds(parent, found->second, obj)) return found->second.at(obj);
    auto& table = number(parent);
    auto it = table.find(obj);
    return it == table.end() ? -1 : it->second;
  }

private:
  using Table = std::unordered_map<const rt::DisplayObject*, int>;
  static bool holds(const rt::DisplayObjectContainer* parent, const Table& table, const rt::DisplayObject* obj) {
    auto it = table.find(obj);
    const auto& kids = parent->children();
    // The list may have shrunk since it was numbered, so the bound is tested before the element is
    // read. The table's pointers are compared but not followed.
    return it != table.end() && it->second < static_cast<int>(kids.size()) &&
           kids[static_cast<std::size_t>(it->second)].get() == obj;
  }
  Table& number(const rt::DisplayObjectContainer* parent) {
    Table& table = m_places[parent];
    table.clear();
    const auto& kids = parent->children();
    table.reserve(kids.size());
    for (std::size_t i = 0; i < kids.size(); ++i) table.emplace(kids[i].get(), static_cast<int>(i));
    return table;
  }
  std::unordered_map<const rt::DisplayObjectContainer*, Table> m_places;
};

using LS = LoadState;
using AC = ActionCommon;
using AE = ActionEvent;

// Shared by all actions, because a chain nests from one action into the next and a count per
// action would not see its full depth.
int Action::s_chainDepth = 0;

namespace {
std::map<std::string, Action::KindMaker>& kinds() {
  // Built on first use, so a kind can be registered during static initialisation whatever the
  // order of the source files.
  static std::map<std::string, Action::KindMaker> m;
  return m;
}
std::int64_t clampNonNegative(std::int64_t v) { return v < 0 ? 0 : v; }
}  // namespace

Action::Action(IActionTarget* target, std::unique_ptr<ActionInfo> info)
    : m_state(LS::UNINITED), m_target(target), m_info(std::move(info)) {
  // Other methods use m_info without a check, so a null one must stop construction. A null target
  // is accepted, and the methods test for it.
  if (!m_info) throw std::invalid_argument("");
  m_trigger = std::make_unique<TriggerHandler>(*this);
}

Action::~Action() = default;

// --- factory

bool Action::durationKindOf(const std::string& t, std::uint32_t& kind) {
  // The kind decides how a finished run is reported: REPEAT and MOMENT kinds end in
  // TIME_AFTER_END, while the others usually hold their last position. A type must be listed here
  // even if it has a registered maker, because getInstanceByInfo rejects unlisted types before it
  // looks for one.
  static const std::map<std::string, std::uint32_t> table = {
      {AC::ACT_BLINK, AC::DURATION_REPEAT},     {AC::ACT_FADE, AC::DURATION_TIME},
      {AC::ACT_FLIP, AC::DURATION_TIME},        {AC::ACT_FLOAT, AC::DURATION_INFINITY},
      {AC::ACT_JUMP, AC::DURATION_REPEAT},      {AC::ACT_MOVE, AC::DURATION_TIME},
      {AC::ACT_ROTATE, AC::DURATION_TIME},      {AC::ACT_SCALE, AC::DURATION_TIME},
      {AC::ACT_BEAT, AC::DURATION_REPEAT},      {AC::ACT_SHEAR, AC::DURATION_TIME},
      {AC::ACT_SWING, AC::DURATION_INFINITY},   {AC::ACT_WADDLE, AC::DURATION_REPEAT},
      {AC::ACT_PUZZLE, AC::DURATION_INFINITY},  {AC::ACT_DRAG, AC::DURATION_INFINITY},
      {AC::ACT_PLAY, AC::DURATION_MOMENT},      {AC::ACT_PAUSE, AC::DURATION_MOMENT},
      {AC::ACT_NEXTPAGE, AC::DURATION_MOMENT},  {AC::ACT_PREVPAGE, AC::DURATION_MOMENT},
      {AC::ACT_LINK, AC::DURATION_MOMENT},      {AC::ACT_WAIT, AC::DURATION_TIME},
      {AC::ACT_TOGGLE, AC::DURATION_MOMENT},    {AC::ACT_HELPER, AC::DURATION_MOMENT},
      {AC::ACT_COMPLETE, AC::DURATION_MOMENT},
  };
  auto it = table.find(t);
  if (it == table.end()) return false;
  kind = it->second;
  return true;
}

void Action::registerKind(const std::string& type, KindMaker maker) {
  // An empty maker removes the entry, after which the type is built as a plain Action again.
  if (maker) kinds()[type] = std::move(maker);
  else kinds().erase(type);
}

Action::Ptr Action::getInstance(IActionTarget* target, const Json& object, ActionPageManager* pageManager) {
  if (!object.is_object()) {
    rt::trace("data-action: an entry that is not an object is skipped: ", object.dump());
    return nullptr;
  }
  return getInstanceByInfo(target, std::make_unique<ActionInfo>(object), pageManager);
}

Action::Ptr Action::getInstanceByInfo(IActionTarget* target, std::unique_ptr<ActionInfo> info,
                                      ActionPageManager* pageManager) {
  if (!info) return nullptr;
  info->setDurationType(AC::DURATION_TIME);
  std::uint32_t kind = 0;
  // Kept as a copy because info is moved into the new action, while the type is still needed for
  // the trace in the catch block.
  const std::string type = info->type();
  if (!durationKindOf(type, kind)) {
    rt::trace("data-action: unknown action type \"", type, "\"; the entry is skipped: ", info->properties().dump());
    return nullptr;
  }
  info->setDurationType(kind);
  Ptr action;
  auto it = kinds().find(type);
  try {
    if (it != kinds().end()) action = it->second(target, std::move(info));
    else action = std::make_shared<Action>(target, std::move(info));
  } catch (const std::exception& e) {
    rt::trace("data-action: the ", type, " action could not be made (", e.what(), "); the entry is skipped");
    return nullptr;
  }
  if (!action) return nullptr;
  // Set after construction, so a maker or a derived constructor cannot use the page manager yet.
  // The info is initialised last, when the action it is given is complete.
  action->m_pageManager = pageManager;
  action->info()->init(action.get());
  return action;
}

void Action::initCenterPt(IActionTarget* target, ActionInfo& info) {
  rt::Rectangle b = target ? target->actionBound() : rt::Rectangle{};
  // A centre already given in the properties is kept; otherwise half the bound is used, rounded. A
  // width of 75 gives 37.5 and so 38.
  info.setProperty(ActionInfo::CENTERX, info.getInt(ActionInfo::CENTERX, static_cast<std::int32_t>(std::round(b.width / 2))));
  info.setProperty(ActionInfo::CENTERY, info.getInt(ActionInfo::CENTERY, static_cast<std::int32_t>(std::round(b.height / 2))));
}

void Action::initChildIndex(const std::vector<Ptr>& actions) {
  std::vector<Action*> raised;
  for (const auto& a : actions)
    if (a && a->m_childIdx >= 0) raised.push_back(a.get());
  // Working from the lowest wanted place upwards settles the list from the bottom. If A, B and C
  // want 0, 1 and 2 and stand as C, A, B, then A moves to 0, giving A, C, B, and B moves to 1,
  // which also leaves C where it belongs. Equal places keep the order of the actions.
  std::stable_sort(raised.begin(), raised.end(), [](Action* a, Action* b) { return a->m_childIdx < b->m_childIdx; });
  ChildPlaces places;
  for (Action* a : raised) a->_initChildIdx(&places);
}

void Action::initActions(const std::vector<Ptr>& actions) {
  ChildPlaces places;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    Action* a = actions[i].get();
    if (!a || a->m_state >= LS::INITED) continue;
    // Looking the place up here through the shared table spares initAction its own search of the
    // parent's list for each action.
    if (a->m_childIdx == -1 && a->m_target) {
      rt::DisplayObject* obj = a->m_target->actionEventTarget();
      if (obj && obj->parent()) a->m_childIdx = places.indexOf(obj);
    }
    a->initAction();
  }
}

// --- stacking

void Action::raiseToTop() {
  rt::DisplayObject* obj = m_target ? m_target->actionEventTarget() : nullptr;
  rt::DisplayObjectContainer* parent = obj ? obj->parent() : nullptr;
  if (!parent) return;
  int idx = parent->getChildIndex(obj);
  int last = parent->numChildren() - 1;
  if (idx < 0 || idx == last) return;
  // A place already remembered is kept. Overwriting it on a later raise could store a raised
  // position and lose the one to go back to.
  if (m_childIdx < 0) m_childIdx = idx;
  parent->setChildIndex(obj, last);
}

void Action::_initChildIdx(ChildPlaces* places) {
  if (m_childIdx < 0) return;
  rt::DisplayObject* obj = m_target ? m_target->actionEventTarget() : nullptr;
  rt::DisplayObjectContainer* parent = obj ? obj->parent() : nullptr;
  if (!parent) return;
  int idx = places ? places->indexOf(obj) : parent->getChildIndex(obj);
  // The parent may have lost children since the place was noted: a remembered 5 among four
  // children becomes 3, the last valid index. The remembered place itself stays, so the element
  // can be put back again later.
  int want = parent->numChildren() <= m_childIdx ? parent->numChildren() - 1 : m_childIdx;
  if (idx >= 0 && idx != want) parent->setChildIndex(obj, want);
}

// --- life cycle

void Action::initValue() {
  m_startTime = m_endTime = 0;
  m_returnStartTime = m_returnEndTime = -1;
  // start tests this flag before it calls initValue and sets it afterwards. gotoBegin also comes
  // through here, so rewinding an action lets one marked playOneTime run again.
  m_startOneTime = false;
}

void Action::gotoBegin(bool /*clearing*/) {
  // Hides the element only if this action's own start had shown it, and must run before the flag
  // is cleared below. The state is left alone; each caller sets the one it needs afterwards.
  if (m_isComponentLoaded && m_target) m_target->actionHide();
  initValue();
  m_playerTimeGap = m_playerTime = m_playerReturnTimeGap = -1;
  m_isComponentLoaded = false;
}

void Action::initAction() {
  if (m_state >= LS::INITED) return;
  if (m_childIdx == -1 && m_target) {
    rt::DisplayObject* obj = m_target->actionEventTarget();
    if (obj && obj->parent()) m_childIdx = obj->parent()->getChildIndex(obj);
  }
  setState(LS::INITED);
  m_trigger->addTriggerEvent();
  // The sound is made once and survives clearAction, which merely stops it, so refresh uses it
  // again. unloadAction is what drops it.
  if (!m_sound && !m_info->effectSound().empty()) m_sound = std::make_unique<EffectSound>(*this);
  if (m_sound) m_sound->load(false);
}

void Action::clearAction() {
  // Triggers come off first, so that none of them can start the action while it is being taken
  // down. Chained actions are undone next, while the lists still name them.
  m_trigger->removeTriggerEvent();
  _clearNextAction();
  gotoBegin(true);
  setState(LS::UNINITED);
  if (m_target) {
    m_target->aniClear();
    m_target->actionClear();
  }
  if (m_sound) m_sound->stop();
}

void Action::refresh() {
  clearAction();
  initAction();
}

void Action::unloadAction() {
  clearAction();
  m_conns.clear();  // an unloaded action is called by nothing
  if (m_sound) m_sound->unload();
  m_sound.reset();
  // Forgetting the place makes the next initAction note it afresh, as the element may stand
  // elsewhere by then. clearAction keeps it.
  m_childIdx = -1;
}

void Action::rewind(std::uint32_t toState) {
  gotoBegin(false);
  // A sequential chain keeps its position and its started actions, so that the next finish goes on
  // to the next name. _clearNextAction would set the position back to the first.
  if (!m_info->nextActionIsSeq()) _clearNextAction();
  setState(toState);
}

bool Action::restartsOnFinish() const {
  const std::string t = m_info->type();
  std::uint32_t dk = m_info->durationType();
  if (t == AC::ACT_WAIT || dk == AC::DURATION_REPEAT || dk == AC::DURATION_MOMENT) return true;
  // A full turn ends where it began, so it can simply run again: 360 and 720 qualify, 90 does not.
  // With a return trigger it has to stay finished, because returnstart accepts STARTED to FINISH.
  return t == AC::ACT_ROTATE && m_info->returntrigger().empty() && m_info->angle() % 360 == 0;
}

// --- start and return

bool Action::start(const std::string& name, std::uint32_t t, std::uint32_t s) {
  // The result says whether the name was accepted, not whether a run began: a call on an action
  // that is already running changes nothing and still gives true.
  if (name != m_info->trigger()) return false;
  if (m_info->playOneTime() && m_startOneTime) return false;
  if (m_state < LS::LOADING) {
    setState(LS::LOADING);
    m_isComponentLoaded = m_target && m_target->actionView();
    if (m_isComponentLoaded && m_info->type() == AC::ACT_FADE && m_info->direction() == "fade-in" &&
        !m_info->isOnlyBG() && !m_info->isOnlyIcon())
      m_target->setCurrentAlpha(0);
  }
  if (m_state < LS::STARTED) {
    initValue();
    const std::string type = m_info->type();
    if (m_info->dragfront() && type != AC::ACT_FLOAT && type != AC::ACT_SWING && type != AC::ACT_DRAG &&
        type != AC::ACT_PUZZLE)
      raiseToTop();
    if (m_info->trigger() == AE::TGR_TIME) {
      m_startTime = m_info->stime();
      m_endTime = m_info->etime();
      if (m_info->returntrigger() == AE::TGR_TIME) {
        m_returnStartTime = static_cast<std::int32_t>(m_info->return_stime());
        m_returnEndTime = static_cast<std::int32_t>(m_info->return_stime() + m_info->returnduration());
      } else {
        m_returnStartTime = m_returnEndTime = -1;
      }
    } else {
      // A positive gap tells how late the trigger is noticed, and the start is moved back by it.
      // At s = 5000 with a gap of 200 the run starts at 4800, and with a duration of 1000 it ends
      // at 5800. The clamp keeps an early s from going below zero and wrapping in the unsigned
      // field.
      std::int64_t st = m_playerTimeGap > 0 ? static_cast<std::int64_t>(s) - m_playerTimeGap : s;
      m_startTime = static_cast<std::uint32_t>(clampNonNegative(st));
      m_endTime = m_startTime + m_info->duration();
      // The distance from system time to page time, which currentPoseTime adds to the end time to
      // express it as page time.
      m_startTimeGap = t > s ? t - s : 0;
      m_returnStartTime = m_returnEndTime = -1;
    }
    // Drag and puzzle pieces sound when a drag begins instead.
    if (m_sound && type != AC::ACT_DRAG && type != AC::ACT_PUZZLE) m_sound->play();
    setState(LS::STARTED);
    // A wait without length ends inside start, so its successors are offered in this same call and
    // not at a later sync.
    if (type == AC::ACT_WAIT && m_info->duration() == 0) _finish();
    m_startOneTime = true;
  }
  return true;
}

bool Action::returnstart(const std::string& name, std::uint32_t t, std::uint32_t s) {
  if (name != m_info->returntrigger() || !m_info->canReturn()) return false;
  if (m_state >= LS::STARTED && m_state <= LS::FINISH) {
    const std::int64_t rd = m_info->returnduration();
    if (m_info->returntrigger() == AE::TGR_TIME) {
      m_returnStartTime = static_cast<std::int32_t>(m_info->return_stime());
      m_returnEndTime = static_cast<std::int32_t>(m_info->return_stime() + rd);
    } else {
      std::int64_t r = m_playerReturnTimeGap > 0 ? static_cast<std::int64_t>(s) - m_playerReturnTimeGap : s;
      r = clampNonNegative(r);
      const std::int64_t d = m_info->duration();
      // A completed run returns over the full length. The tests for zero also protect the division
      // below and avoid scaling by an empty return.
      if (r - m_startTime >= d || rd == 0 || d == 0) {
        m_returnStartTime = static_cast<std::int32_t>(r);
      } else {
        // A return that interrupts a run is moved back so that it begins at the present position.
        // With duration 1000, return 500, start 0 and r = 400, the unplayed 600 scale to 300, so
        // the return starts at 100. At time 400 it has 200 of 500 left, which is the same 40
        // percent the run had reached.
        m_returnStartTime = static_cast<std::int32_t>(r - (d - (r - m_startTime)) * rd / d);
      }
      m_returnEndTime = static_cast<std::int32_t>(m_returnStartTime + rd);
      m_returnStartTimeGap = t > s ? t - s : 0;
    }
    setState(LS::RETURNSTARTED);
  }
  return true;
}

// --- synchronisation

SyncTime Action::sync(std::uint32_t t, std::uint32_t s) {
  // Must come before m_time is overwritten, since it needs the previous page time. Actions on
  // system time pass through it too, because their return may still be tied to page time.
  if (t < m_time) syncBack(t);
  m_time = t;
  m_sysTime = s;
  return m_info->trigger() == AE::TGR_TIME ? syncOnPageTime(t, s) : syncOnSystemTime(t, s);
}

// The page time moved back to t: a timed run or return goes back to the state it has at t.
void Action::syncBack(std::uint32_t t) {
  if (m_info->trigger() == AE::TGR_TIME) {
    if (m_state >= LS::STARTED && t <= m_info->stime()) {
      rewind(LS::INITED);
    } else if (m_state > LS::STARTED && t <= m_info->etime()) {
      if (!m_info->nextActionIsSeq()) _clearNextAction();
      setState(LS::STARTED);
    }
  }
  if (m_info->returntrigger() == AE::TGR_TIME && m_state >= LS::STARTED) {
    // The comparison is made in 64 bits so that the unset value -1 stays below every t; as an
    // unsigned number it would be the largest. FINISH may be set here for a t still inside a
    // page-time run, and syncOnPageTime then puts it back to STARTED in the same sync.
    if (t <= std::int64_t{m_returnStartTime}) setState(LS::FINISH);
    else if (t <= std::int64_t{m_returnEndTime}) setState(LS::RETURNSTARTED);
  }
}

// The progress at s of a return that runs on system time; over once it has run its course.
SyncTime Action::returnOnSystemTime(std::uint32_t s, bool& over) const {
  const std::int64_t rd = m_info->returnduration();
  // Progress counts down, so the pose runs backwards: with a return of 500, 200 ms after its start
  // give 300. At exactly 500 the answer is 0 and the return is not over yet; 501 ends it.
  const std::int64_t gone = static_cast<std::int64_t>(s) - m_returnStartTime;
  SyncTime r;
  over = gone > rd;
  if (over) {
    r.diff = 0;
  } else {
    r.diff = static_cast<std::int32_t>(rd - gone);
    r.duration = static_cast<std::int32_t>(rd);
  }
  return r;
}

// A run on page time: before its start, inside [stime, etime], or past its end. A return set
// off by something else (a drag) runs on system time meanwhile.
SyncTime Action::syncOnPageTime(std::uint32_t t, std::uint32_t s) {
  const bool timedReturn = m_info->returntrigger() == AE::TGR_TIME;
  const std::int64_t stime = m_info->stime();
  if (t <= stime) {
    if (m_state >= LS::STARTED) rewind(LS::LOADED);
    return {};
  }
  // Tested before the range of the run, because the branch for t up to etime would set STARTED
  // again and cut off a return that is under way.
  if (!timedReturn && m_state == LS::RETURNSTARTED) {
    bool over = false;
    SyncTime r = returnOnSystemTime(s, over);
    if (over) {
      if (m_info->dragfront()) _initChildIdx();
      setState(LS::RETURNFINISH);
    }
    return r;
  }
  if (!timedReturn && m_state == LS::RETURNFINISH) {
    SyncTime r;
    r.diff = AC::TIME_AFTER_END;
    return r;
  }
  if (t <= m_info->etime()) {
    if (m_state < LS::STARTED) start(AE::TGR_TIME, t, s);
    else if (m_state > LS::STARTED) setState(LS::STARTED);
    return {static_cast<std::int32_t>(t - stime), static_cast<std::int32_t>(m_info->duration())};
  }
  return syncPastEnd(t, s);
}

// Page time past etime: the run is finished (started first when the page jumped over it);
// a repeating or momentary kind reports its cycle once, a timed return runs on.
SyncTime Action::syncPastEnd(std::uint32_t t, std::uint32_t s) {
  if (m_state < LS::STARTED) start(AE::TGR_TIME, t, s);
  bool endedNow = false;
  if (m_state < LS::FINISH) {
    // Noted before _finish changes the state, so that a repeating kind reports its cycletime in
    // this one sync and TIME_AFTER_END from then on.
    endedNow = m_state == LS::STARTED;
    _finish();
  }
  const auto duration = static_cast<std::int32_t>(m_info->duration());
  const std::uint32_t dk = m_info->durationType();
  if (dk == AC::DURATION_REPEAT || dk == AC::DURATION_MOMENT) {
    SyncTime r;
    r.diff = (endedNow && dk == AC::DURATION_REPEAT) ? static_cast<std::int32_t>(m_info->cycletime()) : AC::TIME_AFTER_END;
    return r;
  }
  if (m_info->returntrigger() == AE::TGR_TIME) return syncTimedReturn(t, s);
  return {duration, duration};
}

// A return on page time: held at the run's end until return_stime, then running back.
SyncTime Action::syncTimedReturn(std::uint32_t t, std::uint32_t s) {
  const std::int64_t rs = m_info->return_stime();
  const std::int64_t rd = m_info->returnduration();
  if (t < rs) {
    const auto duration = static_cast<std::int32_t>(m_info->duration());
    return {duration, duration};
  }
  if (m_state < LS::RETURNSTARTED) returnstart(AE::TGR_TIME, t, s);
  SyncTime r;
  // With return_stime 4000 and a return of 500, t = 4200 gives 300 of 500. The first sync past
  // 4500 reports 0, so that the start pose is applied once, and later ones report TIME_AFTER_END.
  if (t - rs > rd) {
    if (m_state != LS::RETURNFINISH) {
      if (m_info->dragfront()) _initChildIdx();
      setState(LS::RETURNFINISH);
      r.diff = 0;
    } else {
      r.diff = AC::TIME_AFTER_END;
    }
  } else {
    if (m_state != LS::RETURNSTARTED) setState(LS::RETURNSTARTED);
    r.diff = static_cast<std::int32_t>(rd - (t - rs));
    r.duration = static_cast<std::int32_t>(rd);
  }
  return r;
}

// A run on system time from its start: one step per state, states not listed report nothing.
SyncTime Action::syncOnSystemTime(std::uint32_t t, std::uint32_t s) {
  struct StateStep {
    std::uint32_t state;
    SyncTime (Action::*step)(std::uint32_t t, std::uint32_t s);
  };
  static constexpr StateStep kSteps[] = {
      {LS::STARTED, &Action::syncRunning},
      {LS::FINISH, &Action::syncFinished},
      {LS::RETURNSTARTED, &Action::syncReturning},
      {LS::RETURNFINISH, &Action::syncReturned},
  };
  // Several states lie below STARTED, so they are caught by order here and the table can match
  // exact values.
  if (m_state < LS::STARTED) return syncWaiting(t, s);
  for (const StateStep& st : kSteps)
    if (st.state == m_state) return (this->*st.step)(t, s);
  return {};
}

// Not started: one set off by its element's loading starts once the element is loaded and shown.
SyncTime Action::syncWaiting(std::uint32_t t, std::uint32_t s) {
  if (m_info->trigger() == AE::TGR_ELEMENT_LOADED && m_target && m_target->loadState() >= LS::LOADED &&
      m_target->isViewStage()) {
    start(AE::TGR_ELEMENT_LOADED, t, s);
    // The run is reported at 0 in the sync that starts it; syncRunning measures from the next one
    // on.
    return {0, static_cast<std::int32_t>(m_info->duration())};
  }
  return {};
}

SyncTime Action::syncRunning(std::uint32_t, std::uint32_t s) {
  const std::int64_t duration = m_info->duration();
  std::int64_t diff = static_cast<std::int64_t>(s) - m_startTime;
  // The overshoot is cut off so that the last pose is exact: a run of 1000 noticed at 1100 reports
  // 1000. This matters because _finish may already have set the state to INITED, and then no later
  // sync would deliver that pose.
  if (diff > duration) {
    _finish();
    diff = duration;
  }
  return {static_cast<std::int32_t>(diff), static_cast<std::int32_t>(duration)};
}

SyncTime Action::syncFinished(std::uint32_t, std::uint32_t) {
  const auto duration = static_cast<std::int32_t>(m_info->duration());
  const std::uint32_t dk = m_info->durationType();
  const bool pastEnd = dk == AC::DURATION_REPEAT || dk == AC::DURATION_MOMENT || m_info->type() == AC::ACT_FADE;
  return {pastEnd ? AC::TIME_AFTER_END : duration, duration};
}

// A return on system time that has run its course leaves the action as initialised.
SyncTime Action::syncReturning(std::uint32_t, std::uint32_t s) {
  bool over = false;
  SyncTime r = returnOnSystemTime(s, over);
  if (over) setState(LS::INITED);
  return r;
}

SyncTime Action::syncReturned(std::uint32_t, std::uint32_t) {
  SyncTime r;
  r.duration = AC::TIME_AFTER_END;
  return r;
}

// --- finish and chaining

void Action::_finish() {
  // Lets one run finish once, so repeated calls do not offer the chain again.
  if (m_state != LS::STARTED) return;
  const std::string& trig = m_info->trigger();
  // These two must rest at FINISH. Back at INITED, the next sync would find the time passed or the
  // element loaded and start the run again.
  if (trig == AE::TGR_TIME || trig == AE::TGR_ELEMENT_LOADED) setState(LS::FINISH);
  else setState(restartsOnFinish() ? LS::INITED : LS::FINISH);

  const std::string next = m_info->nextAction();
  if (next.empty() || !m_pageManager) return;
  std::vector<std::pair<std::string, Action*>> found;
  std::size_t from = 0;
  while (from <= next.size()) {
    std::size_t comma = next.find(',', from);
    std::string entry = next.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    // Empty entries and names that match no action are dropped, so "a,,b" gives at most two.
    if (!entry.empty())
      if (Action* a = m_pageManager->getActionByUnic(entry)) found.emplace_back(entry, a);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  if (found.empty()) return;
  // Copied before anything is offered, because a chain can lead back to this action and change
  // both fields while the loop is still running.
  const std::int32_t gap = m_playerTimeGap;
  const std::int32_t ptime = m_playerTime + static_cast<std::int32_t>(m_info->duration());
  auto remember = [](std::vector<Action*>& list, Action* a) {
    if (std::find(list.begin(), list.end(), a) == list.end()) list.push_back(a);
  };
  // Offers one entry; a nested chain too deep waits for the next tick.
  auto offer = [&](const std::string& entry, Action* a) -> int {
    // Each offer can finish another action within the same call. Two zero-length waits that name
    // each other would recurse without end, so beyond the limit the offer goes to the page
    // manager. shared_from_this requires both actions to be held by a shared_ptr, as those from
    // getInstanceByInfo are.
    if (s_chainDepth >= MAX_CHAIN_DEPTH) {
      m_pageManager->deferTrigger(shared_from_this(), a->shared_from_this(), entry, gap, ptime);
      return -1;
    }
    ++s_chainDepth;
    int res = a->_eventTrigger(entry, gap, ptime);
    --s_chainDepth;
    if (res == AC::ACTION_STARTED) remember(m_nextActions_start, a);
    else if (res == AC::ACTION_RETURNED) remember(m_nextActions_return, a);
    return res;
  };
  if (!m_info->nextActionIsSeq()) {
    std::vector<Action*> done;
    for (auto& [entry, a] : found) {
      // An action may be listed under its start name and its return name. Once one of them has
      // worked, the other is skipped, or the run just started would be turned back at once.
      if (std::find(done.begin(), done.end(), a) != done.end()) continue;
      int res = offer(entry, a);
      if (res == AC::ACTION_STARTED || res == AC::ACTION_RETURNED) done.push_back(a);
    }
  } else {
    if (m_nextAction_idx >= found.size()) m_nextAction_idx = 0;
    while (m_nextAction_idx < found.size()) {
      // The position moves on before the offer, so a chain that comes back here continues with the
      // next name. Names that get no reaction are passed over in the same finish: for "a,b,c"
      // successive finishes start a, b and c and then a again.
      auto& [entry, a] = found[m_nextAction_idx++];
      int res = offer(entry, a);
      if (res != AC::ACTION_NONE) break;
    }
  }
}

int Action::runDeferredTrigger(const std::string& id, std::int32_t gap, std::int32_t playerTime) {
  return _eventTrigger(id, gap, playerTime);
}

void Action::rememberChained(Action* a, int result) {
  auto remember = [](std::vector<Action*>& list, Action* x) {
    if (std::find(list.begin(), list.end(), x) == list.end()) list.push_back(x);
  };
  // _clearNextAction undoes what these lists hold, so a chained action missing from them would be
  // left as it is when this one is rewound.
  if (result == AC::ACTION_STARTED) remember(m_nextActions_start, a);
  else if (result == AC::ACTION_RETURNED) remember(m_nextActions_return, a);
}

int Action::_eventTrigger(const std::string& id, std::int32_t gap, std::int32_t playerTime) {
  if (m_info->trigger() == AE::TGR_EVENT && m_info->unic() == id &&
      (m_state < LS::STARTED || m_state == LS::RETURNSTARTED || m_state == LS::RETURNFINISH)) {
    bool fromReturn = m_state == LS::RETURNSTARTED || m_state == LS::RETURNFINISH;
    if (fromReturn) {
      const std::int64_t rd = m_info->returnduration();
      const std::int64_t d = m_info->duration();
      // A return that is interrupted goes forward again from where it stands. With duration 1000
      // and return 500, 200 ms into the return, the gap is 1000 - 200 x 1000 / 500 = 600, and
      // start moves the beginning back by 600, matching the 300 of 500 still left.
      if (rd > 0 && d > 0 && m_state == LS::RETURNSTARTED)
        m_playerTimeGap = static_cast<std::int32_t>(d - (static_cast<std::int64_t>(m_sysTime) - m_returnStartTime) * d / rd);
      else
        m_playerTimeGap = gap;
      setState(LS::LOADED);
    } else {
      m_playerTimeGap = gap;
    }
    m_playerTime = playerTime;
    if (!start(AE::TGR_EVENT, m_time, m_sysTime)) return AC::ACTION_NONE;
    // If the gap already exceeds the duration, the run finishes within this call and offers its
    // own chain.
    if (!fromReturn) sync(m_time, m_sysTime);
    return AC::ACTION_STARTED;
  }
  if (m_info->returntrigger() == AE::TGR_EVENT && m_info->returnunic() == id && m_state >= LS::STARTED &&
      m_state <= LS::FINISH) {
    returnstart(AE::TGR_EVENT, m_time, m_sysTime);
    return AC::ACTION_RETURNED;
  }
  return AC::ACTION_NONE;
}

void Action::_clearNextAction(Action* origin) {
  // Stops a chain that loops back to where the clearing began. Entries are also taken off their
  // list before they are followed, so a loop among other actions runs out as well.
  if (origin == this) return;
  if (!origin) origin = this;
  m_nextAction_idx = 0;
  while (!m_nextActions_return.empty()) {
    Action* a = m_nextActions_return.back();
    m_nextActions_return.pop_back();
    // A chained return is undone by going back to the finished run, whereas a chained start below
    // goes back to INITED.
    if (a->m_state >= LS::RETURNSTARTED) a->setState(LS::FINISH);
  }
  while (!m_nextActions_start.empty()) {
    Action* a = m_nextActions_start.back();
    m_nextActions_start.pop_back();
    a->m_playerTimeGap = a->m_playerTime = a->m_playerReturnTimeGap = -1;
    a->gotoBegin(false);
    if (!a->m_info->nextActionIsSeq()) a->_clearNextAction(origin);
    a->setState(LS::INITED);
  }
}

// --- trigger names and player times

int Action::mouseEventHandler(const std::string& name) {
  if (name == m_info->trigger() && m_state < LS::STARTED) {
    // A start refused by "playOneTime" changes nothing and is answered as none.
    if (!start(name, m_time, m_sysTime)) return AC::ACTION_NONE;
    sync(m_time, m_sysTime);
    return AC::ACTION_STARTED;
  }
  // One name may serve as trigger and return trigger; the state then tells which is meant, so a
  // first click starts the run and a second turns it back.
  if (name == m_info->returntrigger() && m_state >= LS::STARTED && m_state <= LS::FINISH) {
    returnstart(name, m_time, m_sysTime);
    return AC::ACTION_RETURNED;
  }
  return AC::ACTION_NONE;
}

int Action::startByUnic(const std::string& id, const std::string& name) {
  // Works like mouseEventHandler but also needs the id to match: unic for a start, returnunic for
  // a return.
  if (name == m_info->trigger() && m_state < LS::STARTED && m_info->unic() == id) {
    if (!start(name, m_time, m_sysTime)) return AC::ACTION_NONE;
    sync(m_time, m_sysTime);
    return AC::ACTION_STARTED;
  }
  if (name == m_info->returntrigger() && m_state >= LS::STARTED && m_state <= LS::FINISH &&
      m_info->returnunic() == id) {
    returnstart(name, m_time, m_sysTime);
    return AC::ACTION_RETURNED;
  }
  return AC::ACTION_NONE;
}

void Action::playerTimeHandler(double time) {
  const bool onStart = m_info->trigger() == AE::TGR_PLAY_TIME;
  const bool onReturn = m_info->returntrigger() == AE::TGR_PLAY_TIME;
  if (!onStart && !onReturn) return;
  // Rounded up to whole tenths of a second: 1234 becomes 1300, and 1200 stays.
  const std::int64_t T = static_cast<std::int64_t>(std::ceil(time / 100.0)) * 100;
  const std::int64_t pt = m_info->playerTime();
  // A gap of 0 or more marks a start made by the player time. When the player goes back before
  // that point, or to zero for an action due at zero, the run is undone and the mark cleared so
  // that it can start again.
  if (m_playerTimeGap >= 0 && (T < pt || (T == 0 && pt == 0))) {
    m_playerTimeGap = -1;
    gotoBegin(false);
    if (!m_info->nextActionIsSeq()) _clearNextAction();
    setState(LS::INITED);
    return;
  }
  if (onReturn && T >= m_info->playerReturnTime() && m_state >= LS::STARTED && m_state <= LS::FINISH) {
    // The gap doubles as a mark that the return was set off, so later calls during the same pass
    // do not start it again.
    if (m_playerReturnTimeGap < 0) {
      m_playerReturnTimeGap = static_cast<std::int32_t>(T - m_info->playerReturnTime());
      returnstart(AE::TGR_PLAY_TIME, m_time, m_sysTime);
    }
    return;
  }
  if (onStart && m_playerTimeGap < 0 && m_state < LS::STARTED) {
    const bool hasPlayer = m_target && m_target->player();
    const bool timer = m_target && m_target->isTimer();
    // A player counts up to the due time, while a timer starts the action once T has come down to
    // it. With a player, a due time of 2000 and a reading of 2040, T is 2100, so the gap of 100
    // moves the start back.
    if ((hasPlayer && T >= pt) || (!hasPlayer && timer && T <= pt)) {
      m_playerTime = static_cast<std::int32_t>(pt);
      m_playerTimeGap = static_cast<std::int32_t>(T - pt);
      start(AE::TGR_PLAY_TIME, m_time, m_sysTime);
      sync(m_time, m_sysTime);
    }
  }
}

// --- drag hooks

void Action::dragStart(rt::MouseEvent&) {
  if (m_info->dragfront()) raiseToTop();
  else _initChildIdx();
  const std::string type = m_info->type();
  if (m_sound && (type == AC::ACT_DRAG || type == AC::ACT_PUZZLE)) m_sound->play();
}

void Action::dragMoveHandler(const SwipeResult&) {
  if (m_pageManager && m_target) m_pageManager->transMouseEvent(m_target->actionEventTarget(), AE::TGR_DRAG);
}

void Action::dragEnd(rt::MouseEvent&, const SwipeResult&) {
  if (m_pageManager && m_target) m_pageManager->transMouseEvent(m_target->actionEventTarget(), AE::TGR_DRAG_END);
}

// --- time stamps

std::uint32_t Action::syncTime() const { return m_info->trigger() == AE::TGR_TIME ? m_time : m_sysTime; }

std::uint32_t Action::currentPoseTime() const {
  // A finished action is posed at its end, however far the page has moved on. For a run on system
  // time ending at 5800 with a gap of 4000, that is page time 9800.
  if (m_state == LS::FINISH)
    return m_info->trigger() == AE::TGR_TIME ? m_endTime : m_endTime + m_startTimeGap;
  if (m_state == LS::RETURNFINISH)
    return static_cast<std::uint32_t>(m_info->returntrigger() == AE::TGR_TIME
                                          ? m_returnEndTime
                                          : m_returnEndTime + static_cast<std::int32_t>(m_returnStartTimeGap));
  return m_time;
}

}  // namespace vela
