#pragma once
// Action: one declared action of one content element. It binds the element's action target,
// the normalised declaration and the trigger wiring, and runs the state machine that starts,
// runs, finishes, returns and rewinds the action against two clocks: the page time t (the
// page's time source, which can move back) and the system time s (the page's own playing
// time on the action clock). Kinds override the virtual operations.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "rt/core/Geom.h"
#include "vela/common/action/ActionInfo.h"
#include "vela/common/action/TriggerHandler.h"
#include "vela/common/action/utils/SyncTime.h"
#include "rt/core/Connection.h"

namespace rt {
class MouseEvent;
}

namespace vela {

class ActionPageManager;
class EffectSound;
class IActionTarget;
class SwipeResult;

class Action : public std::enable_shared_from_this<Action> {
public:
  using Json = nlohmann::ordered_json;
  using Ptr = std::shared_ptr<Action>;
  // Makes the kind of a type from its target and declaration (the kind normalises its own
  // keys in its constructor).
  using KindMaker = std::function<Ptr(IActionTarget*, std::unique_ptr<ActionInfo>)>;

  // Chained starts nested deeper than this within one call wait for the next tick, so that
  // a cycle of zero-length actions cannot restart itself without end.
  static constexpr int MAX_CHAIN_DEPTH = 16;

  Action(IActionTarget* target, std::unique_ptr<ActionInfo> info);
  virtual ~Action();
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;

  // --- factory
  // An entry that is not an object gives none (traced).
  static Ptr getInstance(IActionTarget* target, const Json& object, ActionPageManager* pageManager);
  // A type that names no kind gives none (traced).
  static Ptr getInstanceByInfo(IActionTarget* target, std::unique_ptr<ActionInfo> info,
                               ActionPageManager* pageManager);
  // The duration kind of a type word; false for a word that names no kind.
  static bool durationKindOf(const std::string& type, std::uint32_t& kind);
  // Installs the kind of a type (or, with an empty maker, puts back the plain action).
  static void registerKind(const std::string& type, KindMaker maker);
  // Installs T, made from its target and entry, as the kind of a type.
  template <class T>
  static void registerKindOf(const std::string& type) {
    registerKind(type, [](IActionTarget* target, std::unique_ptr<ActionInfo> info) -> Ptr {
      return std::make_shared<T>(target, std::move(info));
    });
  }
  static void initCenterPt(IActionTarget* target, ActionInfo& info);
  static void initChildIndex(const std::vector<Ptr>& actions);
  // Sets up every action of the list not set up yet, in order; each target's place among
  // its siblings is read from one pass over their list, not one search per action.
  static void initActions(const std::vector<Ptr>& actions);

  // --- getters
  std::uint32_t state() const { return m_state; }
  TriggerHandler& trigger() { return *m_trigger; }
  IActionTarget* target() const { return m_target; }
  ActionInfo* info() const { return m_info.get(); }
  std::uint32_t startTime() const { return m_startTime; }
  std::uint32_t endTime() const { return m_endTime; }
  std::int32_t returnStartTime() const { return m_returnStartTime; }
  std::int32_t returnEndTime() const { return m_returnEndTime; }
  const rt::Point& velocity() const { return m_velocity; }
  void setVelocity(const rt::Point& v) { m_velocity = v; }
  std::string name() const { return m_info->name(); }
  ActionPageManager* pageManager() const { return m_pageManager; }
  std::int32_t playerTime() const { return m_playerTime; }
  std::int32_t playerTimeGap() const { return m_playerTimeGap; }
  EffectSound* effectSound() const { return m_sound.get(); }

  // --- operations
  virtual SyncTime sync(std::uint32_t t, std::uint32_t s);
  virtual void initAction();
  virtual void clearAction();
  void refresh();
  void unloadAction();
  int mouseEventHandler(const std::string& name);
  int startByUnic(const std::string& id, const std::string& name);
  void playerTimeHandler(double time);
  virtual void dragStart(rt::MouseEvent& e);
  virtual void dragMoveHandler(const SwipeResult& r);
  virtual void dragEnd(rt::MouseEvent& e, const SwipeResult& r);
  // Runs a chained start that was put off to this tick (page manager).
  int runDeferredTrigger(const std::string& id, std::int32_t gap, std::int32_t playerTime);
  // Notes an action this one set off, so that a rewind of this one rewinds it.
  void rememberChained(Action* a, int result);
  // The declaration's pivot changed (kinds that keep angles about it recompute them).
  virtual void pivotChanged() {}

protected:
  std::uint32_t startTimeGap() const { return m_startTimeGap; }
  std::uint32_t returnStartTimeGap() const { return m_returnStartTimeGap; }
  std::uint32_t syncTime() const;
  // The time at which the pose of this tick holds (records' ctime).
  std::uint32_t currentPoseTime() const;

  virtual void initValue();
  virtual void gotoBegin(bool clearing);
  virtual bool start(const std::string& name, std::uint32_t t, std::uint32_t s);
  virtual bool returnstart(const std::string& name, std::uint32_t t, std::uint32_t s);
  virtual void setState(std::uint32_t state) { m_state = state; }

  ActionPageManager* m_pageManager = nullptr;
  std::int32_t m_playerTime = -1;

private:
  // The steps of sync: the page time moving back, a run on page time or on system time.
  void syncBack(std::uint32_t t);
  SyncTime returnOnSystemTime(std::uint32_t s, bool& over) const;
  SyncTime syncOnPageTime(std::uint32_t t, std::uint32_t s);
  SyncTime syncPastEnd(std::uint32_t t, std::uint32_t s);
  SyncTime syncTimedReturn(std::uint32_t t, std::uint32_t s);
  SyncTime syncOnSystemTime(std::uint32_t t, std::uint32_t s);
  SyncTime syncWaiting(std::uint32_t t, std::uint32_t s);
  SyncTime syncRunning(std::uint32_t t, std::uint32_t s);
  SyncTime syncFinished(std::uint32_t t, std::uint32_t s);
  SyncTime syncReturning(std::uint32_t t, std::uint32_t s);
  SyncTime syncReturned(std::uint32_t t, std::uint32_t s);
  void _finish();
  int _eventTrigger(const std::string& id, std::int32_t gap, std::int32_t playerTime);
  void _clearNextAction(Action* origin = nullptr);
  class ChildPlaces;
  // Puts the target back at its first place; places (when given) finds where it stands.
  void _initChildIdx(ChildPlaces* places = nullptr);
  void raiseToTop();
  void rewind(std::uint32_t toState);
  bool restartsOnFinish() const;

  std::uint32_t m_state;
  std::unique_ptr<TriggerHandler> m_trigger;
  IActionTarget* m_target;
  std::unique_ptr<ActionInfo> m_info;
  bool m_isComponentLoaded = false;
  std::uint32_t m_startTime = 0;
  std::uint32_t m_endTime = 0;
  std::uint32_t m_startTimeGap = 0;
  std::int32_t m_returnStartTime = -1;
  std::int32_t m_returnEndTime = -1;
  std::uint32_t m_returnStartTimeGap = 0;
  std::uint32_t m_time = 0;
  std::uint32_t m_sysTime = 0;
  rt::Point m_velocity;
  int m_childIdx = -1;
  std::vector<Action*> m_nextActions_start;
  std::vector<Action*> m_nextActions_return;
  bool m_startOneTime = false;
  std::int32_t m_playerTimeGap = -1;
  std::int32_t m_playerReturnTimeGap = -1;
  std::uint32_t m_nextAction_idx = 0;
  std::unique_ptr<EffectSound> m_sound;
  static int s_chainDepth;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
