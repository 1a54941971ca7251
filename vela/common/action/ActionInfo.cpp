/*
 * Reads, normalises and compares the declaration of one action, kept as an ordered JSON object.
 * Getters convert the stored value on each call until init() attaches the info to an action; from
 * then on changed() keeps a typed copy of the values needed most often. init() rewrites the object
 * in numbered steps whose order matters, because later steps read what earlier ones stored. On an
 * attached info, setProperty() and copy() also tell the owning action, so that its trigger events
 * follow the new values.
 */
#include "vela/common/action/ActionInfo.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "rt/core/Trace.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/ActionCommon.h"
#include "vela/common/action/IActionTarget.h"
#include "vela/common/action/TriggerHandler.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/common/draw/PathGroup.h"
#include "vela/common/util/StrUtil.h"

namespace vela {

namespace {
// One shared null lets getProperty() return a reference even when the key is absent.
const ActionInfo::Json& nullJson() {
  static const ActionInfo::Json n;
  return n;
}
// A value the integer converters read as written (a number, a boolean or numeric text).
bool readsAsNumber(const ActionInfo::Json& v) {
  if (v.is_number() || v.is_boolean()) return true;
  return v.is_string() && StrUtil::isNumber(v.get_ref<const std::string&>());
}
}  // namespace

// The check keeps m_prop an object from the start, which the lookups by key rely on.
ActionInfo::ActionInfo(Json object) : m_prop(std::move(object)) {
  if (!m_prop.is_object()) throw std::invalid_argument("");
}

const ActionInfo::Json& ActionInfo::getProperty(const char* key) const {
  auto it = m_prop.find(key);
  return it == m_prop.end() ? nullJson() : *it;
}

std::string ActionInfo::getText(const char* key, const std::string& def) const {
  return StrUtil::nteString(getProperty(key), def);
}
std::int32_t ActionInfo::getInt(const char* key, std::int32_t def) const {
  return StrUtil::nteInt(getProperty(key), def);
}
std::uint32_t ActionInfo::getUInt(const char* key, std::uint32_t def) const {
  return StrUtil::nteUInt(getProperty(key), def);
}
double ActionInfo::getReal(const char* key) const {
  // NaN marks a missing or unreadable number, so a caller has to test for it: comparing with NaN
  // gives false even against itself.
  return StrUtil::nteFloat(getProperty(key), std::numeric_limits<double>::quiet_NaN());
}
bool ActionInfo::getBool(const char* key, bool def) const { return StrUtil::nteBool(getProperty(key), def); }

std::vector<std::string> ActionInfo::getList(const char* key) const {
  std::vector<std::string> out;
  const Json& v = getProperty(key);
  if (!v.is_array()) return out;
  // Each entry gives one text, so the list has the length and order of the array.
  for (const auto& e : v) out.push_back(StrUtil::nteString(e, ""));
  return out;
}

// A repeating action lasts repeat times cycletime: 4 times 400 gives 1600 ms, and a repeat of 0
// means endless. The product is formed in 64 bits because it can exceed 32: 3000000 times 2000 is
// 6000000000, which is cut to INFINITY_MS instead of wrapping to a small number.
std::uint32_t ActionInfo::computeDuration() const {
  switch (m_durationType) {
    case ActionCommon::DURATION_INFINITY: return ActionCommon::INFINITY_MS;
    case ActionCommon::DURATION_MOMENT: return 0;
    case ActionCommon::DURATION_REPEAT: {
      std::uint32_t r = repeat();
      if (r == 0) return ActionCommon::INFINITY_MS;
      std::uint64_t d = static_cast<std::uint64_t>(r) * cycletime();
      return d >= ActionCommon::INFINITY_MS ? ActionCommon::INFINITY_MS : static_cast<std::uint32_t>(d);
    }
    default: return getUInt(DURATION);
  }
}

// init() uses this to decide whether the return keys are kept or erased. A puzzle can return
// whatever its duration kind; other types need DURATION_TIME, and "wait" is excluded.
bool ActionInfo::canReturn() const {
  std::string t = type();
  if (t == ActionCommon::ACT_PUZZLE) return true;
  return m_durationType == ActionCommon::DURATION_TIME && t != ActionCommon::ACT_WAIT;
}

void ActionInfo::changed() {
  // Must come first: computeDuration() below calls cycletime(), which would otherwise hand back
  // the old cached value.
  m_hotValid = false;
  if (!m_owner) return;  // read from the properties until attached
  m_hot.type = getText(TYPE);
  m_hot.trigger = getText(TRIGGER);
  m_hot.returntrigger = getText(RETURNTRIGGER);
  m_hot.stime = getUInt(STIME);
  m_hot.duration = computeDuration();
  m_hot.returnduration = getUInt(RETURNDURATION);
  m_hot.return_stime = getUInt(RETURN_STIME);
  m_hot.cycletime = getUInt(CYCLETIME);
  m_hot.seq = getBool(NEXTACTION_IS_SEQ);
  m_hot.dragfront = getBool(DRAGFRONT);
  m_hotValid = true;
}

// The value is stored and the cache refilled before the action is told, so the handlers see the
// new value. removeTriggerEvent() therefore also runs when the info no longer holds the old
// trigger. A new "trigger" goes through refresh(), while "draggable" and "returntrigger" only have
// the events registered again.
const ActionInfo::Json& ActionInfo::setProperty(const char* key, Json value) {
  m_prop[key] = std::move(value);
  changed();
  if (m_owner) {
    std::string k = key;
    if (k == DRAGGABLE || k == TRIGGER || k == RETURNTRIGGER) {
      m_owner->trigger().removeTriggerEvent();
      if (k == TRIGGER) m_owner->refresh();
      else m_owner->trigger().addTriggerEvent();
    } else if (k == CENTERX || k == CENTERY) {
      m_owner->pivotChanged();
    }
  }
  // Looked up afresh, since ordered_json keeps its members in a vector and an earlier reference
  // would dangle if a key was added meanwhile.
  return m_prop[key];
}

void ActionInfo::traceBadValue(const char* key, const Json& v) const {
  rt::trace("action ", getText(UNIC), " (", type(), "): \"", key, "\" has the unreadable value ", v.dump(),
            "; the default is used");
}

void ActionInfo::normText(const char* key, const std::string& def) { m_prop[key] = getText(key, def); }

// The result is stored in either case; the trace only reports a present value of the wrong form.
// Text such as "abc" is traced, while -5 counts as a number and takes the default without a trace.
void ActionInfo::normUInt(const char* key, std::uint32_t def) {
  const Json& v = getProperty(key);
  if (!v.is_null() && !readsAsNumber(v)) traceBadValue(key, v);
  m_prop[key] = getUInt(key, def);
}

void ActionInfo::normBool(const char* key, bool def) {
  const Json& v = getProperty(key);
  // Only a boolean or the exact texts "true" and "false" pass without a trace; a number such as 1
  // is reported.
  if (!v.is_null() && !v.is_boolean() && !(v.is_string() && (v == "true" || v == "false"))) traceBadValue(key, v);
  m_prop[key] = getBool(key, def);
}

// The duration kind must be set before this call, because steps 8 to 10 branch on it. The start
// time and duration are settled in steps 7 and 8 so that step 10 can derive the return times from
// etime().
void ActionInfo::init(Action* action) {
  using AE = ActionEvent;
  using AC = ActionCommon;
  // 1, 2
  m_owner = nullptr;  // normalisation stores without side effects; attached at the end
  // With the cache off, the getters used below read what the previous steps have just stored.
  m_hotValid = false;
  m_prop.erase(PATHDATA);
  m_prop.erase(HREF);
  const std::string t = type();
  // 3
  normText(NAME, "");
  normText(UNIC, "");
  if (unic().empty()) m_prop[UNIC] = StrUtil::getUnic();
  normText(RETURNUNIC, "");
  if (returnunic().empty()) m_prop[RETURNUNIC] = StrUtil::getUnic();
  // 4: any value that counts as false gives "time"
  {
    // Absent, null, false, 0 and empty text all count as no trigger; the text "false" does not and
    // is kept as a trigger name.
    const Json& v = getProperty(TRIGGER);
    bool falsy = v.is_null() || (v.is_boolean() && !v.get<bool>()) || (v.is_number() && v.get<double>() == 0) ||
                 (v.is_string() && v.get_ref<const std::string&>().empty());
    if (falsy) m_prop[TRIGGER] = AE::TGR_TIME;
    else m_prop[TRIGGER] = trigger();
  }
  IActionTarget* target = action ? action->target() : nullptr;
  const bool hasPlayer = target && target->player();
  const bool isStroke = target && target->isStroke();
  const bool isTimer = target && target->isTimer();
  // 5
  if (AE::isPlayerTrigger(trigger())) {
    // A player trigger needs a target with a player, a stroke or a timer, otherwise it becomes the
    // event trigger. For the return trigger in step 6 a timer is not enough.
    if (!hasPlayer && !isStroke && !isTimer) m_prop[TRIGGER] = AE::TGR_EVENT;
    else if (trigger() == AE::TGR_PLAY_TIME) normUInt(PLAYER_TIME, 0);
  }
  if (!AE::isPlayerTrigger(trigger())) m_prop.erase(PLAYER_TIME);
  // 6
  if (has(RETURNTRIGGER)) m_prop[RETURNTRIGGER] = returntrigger();
  if (AE::isPlayerTrigger(returntrigger())) {
    if (!hasPlayer && !isStroke) m_prop[RETURNTRIGGER] = AE::TGR_EVENT;
    else if (returntrigger() == AE::TGR_PLAY_TIME) normUInt(PLAYER_RETURN_TIME, 0);
  }
  if (!AE::isPlayerTrigger(returntrigger())) m_prop.erase(PLAYER_RETURN_TIME);
  // 7
  if (trigger() == AE::TGR_TIME) normUInt(STIME, 0);
  else m_prop[STIME] = 0u;
  // 8
  switch (m_durationType) {
    case AC::DURATION_REPEAT:
      m_prop.erase(DURATION);
      m_prop.erase(SPEED);
      // The defaults give 4 cycles of 400 ms, a duration of 1600 ms.
      normUInt(REPEAT, 4);
      normUInt(CYCLETIME, 400);
      break;
    case AC::DURATION_TIME:
      m_prop.erase(REPEAT);
      m_prop.erase(CYCLETIME);
      normUInt(DURATION, 0);
      if (t == AC::ACT_WAIT) m_prop.erase(SPEED);
      else {
        std::string sp = speed();
        m_prop[SPEED] = (sp == AC::SPEED_SLOW || sp == AC::SPEED_PAST) ? sp : std::string(AC::SPEED_NORMAL);
      }
      break;
    default:
      m_prop.erase(DURATION);
      m_prop.erase(CYCLETIME);
      m_prop.erase(SPEED);
      // Page turns are the only types here that keep a repeat, although their duration does not
      // depend on it.
      if (t == AC::ACT_NEXTPAGE || t == AC::ACT_PREVPAGE) normUInt(REPEAT, 1);
      else m_prop.erase(REPEAT);
  }
  // 9
  if (m_durationType == AC::DURATION_INFINITY || m_durationType == AC::DURATION_MOMENT) {
    m_prop.erase(NEXTACTION);
    m_prop.erase(NEXTACTION_IS_SEQ);
  } else {
    normText(NEXTACTION, "");
    normBool(NEXTACTION_IS_SEQ, false);
  }
  // 10
  if (canReturn()) {
    normText(RETURNTRIGGER, "");
    if (t == AC::ACT_PUZZLE) {
      normUInt(RETURNDURATION, 19);
      std::uint32_t d = returnduration();
      // Values from 5 to 100 are kept; 3 or 250 becomes 19.
      if (d < 5 || d > 100) m_prop[RETURNDURATION] = 19u;
    } else {
      // The difference is the duration itself, so by default the way back takes as long as the way
      // out.
      normUInt(RETURNDURATION, etime() - stime());
    }
    if (returntrigger() == AE::TGR_TIME) {
      if (trigger() == AE::TGR_TIME) {
        std::uint32_t e = etime();
        normUInt(RETURN_STIME, e + 1);
        // The return may not start before the action has ended. With stime 1000 and duration 500
        // the end is 1500: a stored 1200 becomes 1501, while 1500 is kept.
        if (return_stime() < e) m_prop[RETURN_STIME] = e + 1;
      } else {
        // A return by page time needs a start by page time, so for any other start trigger the
        // whole return is dropped.
        m_prop.erase(RETURNTRIGGER);
        m_prop.erase(RETURNDURATION);
        m_prop.erase(RETURN_STIME);
      }
    } else {
      m_prop.erase(RETURN_STIME);
    }
  } else {
    m_prop.erase(RETURNTRIGGER);
    m_prop.erase(RETURNDURATION);
    m_prop.erase(RETURN_STIME);
  }
  // 11
  if (t == AC::ACT_DRAG || t == AC::ACT_PUZZLE) m_prop[DRAGGABLE] = true;
  else if (t == AC::ACT_FLOAT || t == AC::ACT_SWING) normBool(DRAGGABLE, false);
  else m_prop.erase(DRAGGABLE);
  // 12
  bool physical = t == AC::ACT_FLOAT || t == AC::ACT_SWING || t == AC::ACT_DRAG || t == AC::ACT_PUZZLE;
  normBool(DRAGFRONT, physical);
  // 13
  if (t == AC::ACT_FADE || t == AC::ACT_BLINK) {
    normBool(IS_ONLY_BG, false);
    normBool(IS_ONLY_ICON, false);
    // When both flags are set, the background one wins.
    if (isOnlyBG()) m_prop[IS_ONLY_ICON] = false;
  } else {
    m_prop.erase(IS_ONLY_BG);
    m_prop.erase(IS_ONLY_ICON);
  }
  // Attached only now, so that changed() fills the cache from the finished properties. With a null
  // action the cache stays off.
  m_owner = action;
  changed();
}

std::unique_ptr<ActionInfo> ActionInfo::clone() const {
  // The copy has no owner and no cached values, but it carries the same unic and returnunic as
  // this info.
  auto c = std::make_unique<ActionInfo>(m_prop);
  if (m_path) c->m_path = m_path->clone();
  c->m_linkData = m_linkData;
  c->m_durationType = m_durationType;
  return c;
}

// Replaces the properties, while an own path or link stays when the other info has none. The
// duration kind has to be taken over before changed(), which computes the duration from it.
void ActionInfo::copy(const ActionInfo& other) {
  m_prop = other.m_prop;
  if (other.m_path) m_path = other.m_path->clone();
  if (other.m_linkData) m_linkData = other.m_linkData;
  m_durationType = other.m_durationType;
  changed();
  if (m_owner) {
    m_owner->trigger().removeTriggerEvent();
    m_owner->refresh();
  }
}

namespace {
// Numbers and texts compare by value (a number equals its numeric text).
bool sameValue(const ActionInfo::Json& a, const ActionInfo::Json& b) {
  // Handles mixed kinds, such as 5 against "5.0": they differ as text but agree as numbers. Text
  // that is no number reads as NaN, which equals nothing, so it cannot match by accident.
  if ((a.is_number() || a.is_string()) && (b.is_number() || b.is_string()) && a.type() != b.type()) {
    return StrUtil::nteString(a, "") == StrUtil::nteString(b, "") ||
           StrUtil::nteFloat(a, NAN) == StrUtil::nteFloat(b, NAN);
  }
  return a == b;
}
}  // namespace

bool ActionInfo::isSame(const ActionInfo* a, const ActionInfo* b) {
  if (!a || !b) return !a && !b;
  // Walked key by key so that the order of the keys does not matter, whereas ordered_json's own
  // comparison goes by position. The second loop finds keys that only b has.
  for (auto it = a->m_prop.begin(); it != a->m_prop.end(); ++it) {
    auto o = b->m_prop.find(it.key());
    if (o == b->m_prop.end() || !sameValue(*it, *o)) return false;
  }
  for (auto it = b->m_prop.begin(); it != b->m_prop.end(); ++it)
    if (!a->m_prop.contains(it.key())) return false;
  if (!PathGroup::isSame(a->m_path.get(), b->m_path.get())) return false;
  // Links are compared by pointer, so they match when both infos share one LinkData, as a clone
  // does with its source.
  return a->m_linkData == b->m_linkData;
}

// The owner stays set, so changed() refills the cache from the empty object. A repeating info then
// reports an endless duration, because its missing repeat reads as 0.
void ActionInfo::unload() {
  m_prop = Json::object();
  changed();
  if (m_path) m_path->unload();
  m_path.reset();
}

}  // namespace vela
