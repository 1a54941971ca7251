#pragma once
// ActionPageManager: the actions of one page and its time source. On each tick of the action
// clock it works out the page time (its player's time) and system time (its own playing
// time), synchronises every action in start-time order and has every distinct target compose
// its records once.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vela/common/action/utils/ActionTime.h"
#include "rt/core/Connection.h"

namespace rt {
class DisplayObject;
}

namespace vela {

class Action;
class IActionPlayer;
class IActionTarget;

class ActionPageManager {
public:
  using ActionPtr = std::shared_ptr<Action>;

  explicit ActionPageManager(std::string puzzleUnic = {});
  ~ActionPageManager();
  ActionPageManager(const ActionPageManager&) = delete;
  ActionPageManager& operator=(const ActionPageManager&) = delete;

  // Takes the page's actions (sorted by "stime", equal times in document order) and its time
  // source. A page clock gets the end of the time extent as its maximum.
  void loadMe(std::vector<ActionPtr> actions, std::shared_ptr<IActionPlayer> player,
              std::optional<ActionTime> extent = std::nullopt);
  void unloadMe();
  void start();
  void stop();
  void gotoBeginAndStop() { stop(); }
  void play();
  void pause();
  void timeHandler(std::uint32_t elapsed);
  void mouseEventHandler(const std::string& trigger);
  void transMouseEvent(const rt::DisplayObject* target, const std::string& trigger);
  Action* getActionByUnic(const std::string& unic) const;
  void startPuzzleEndAction();
  void sortActions();

  IActionPlayer* player() const { return m_player.get(); }
  std::int32_t sysTime_last() const { return m_sysTime_last; }
  bool isPlay() const { return m_isPlay; }
  bool finished() const { return m_finished; }
  const std::vector<ActionPtr>& actions() const { return m_actions; }

  // A chained start put off to the next tick (chains nested too deep in one call).
  void deferTrigger(const ActionPtr& origin, const ActionPtr& target, const std::string& id, std::int32_t gap,
                    std::int32_t playerTime);
  std::size_t deferredCount() const { return m_deferred.size(); }

  // Tells whether an action of a kind is placed right (puzzle pieces) or takes part in the
  // collisions of floating elements; the kinds install these.
  using ActionTest = bool (*)(const Action&);
  static inline ActionTest isPuzzleAction = nullptr;
  static inline ActionTest isPuzzleCorrect = nullptr;
  using HitTreat = void (*)(Action&, Action&);
  static inline ActionTest isProtectedFloat = nullptr;
  static inline HitTreat treatHit = nullptr;

private:
  void listenPlayer();
  void unlistenPlayer();
  void runDeferred();
  // Indexes the actions by "unic" and "returnunic" (the first action in order for each).
  void indexActions();

  std::shared_ptr<IActionPlayer> m_player;
  std::vector<ActionPtr> m_actions;
  std::unordered_map<std::string, Action*> m_byUnic;
  bool m_loaded = false;
  bool m_finished = false;
  std::int32_t m_sysTime_last = 0;
  std::int32_t m_sysTime_save = 0;
  bool m_isPlay = false;
  std::string m_puzzleUnic;
  struct Deferred {
    std::weak_ptr<Action> origin, target;
    std::string id;
    std::int32_t gap, playerTime;
  };
  std::vector<Deferred> m_deferred;
  // Scratch lists of one tick, kept to avoid allocating.
  std::vector<IActionTarget*> m_targets;
  std::unordered_set<IActionTarget*> m_targetSeen;
  std::vector<Action*> m_colliding;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
