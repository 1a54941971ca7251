#pragma once
// A small action target and action kinds of the tests' own, and a page on the manual clock.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rt/display/Sprite.h"
#include "rt/display/Stage.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/action/IActionPlayer.h"
#include "vela/common/action/IActionTarget.h"
#include "vela/common/action/utils/AniData.h"
#include "vela/engine/LoadState.h"

namespace parlo::test {

// A target that keeps what it was asked to do: the records of its last composition (in
// record order), the alpha they give, and counts of the other calls.
class TestTarget : public vela::IActionTarget {
public:
  // A copy by value of one AniData, so a test can still read it after the original has been given
  // back.
  struct Rec {
    std::uint32_t type;
    double number;
    rt::Point pt;
    std::uint32_t stime, ctime;
    std::int32_t ptime;
  };
  // The filled square gives the sprite a real 100 by 100 area. actionBound reports its own fixed
  // 100 by 50 and does not follow the drawing.
  explicit TestTarget(bool shown = true) : sprite(rt::make<rt::Sprite>()), shown(shown) {
    sprite->graphics().beginFill(0xFF0000);
    sprite->graphics().drawRect(0, 0, 100, 100);
    sprite->graphics().endFill();
  }
  std::shared_ptr<rt::Sprite> sprite;
  bool shown;
  double alpha = 1;
  // Raw pointers to the records pushed since the last composition. They must not be kept elsewhere
  // past aniApply, which gives them back.
  std::vector<vela::AniData*> queue;
  std::vector<Rec> lastApplied;
  // applyCount also rises for compositions with an empty queue, so its difference from
  // nonEmptyApplies is the number of idle ones.
  int applyCount = 0, nonEmptyApplies = 0, clearCount = 0, actionClearCount = 0;
  std::uint32_t load = vela::LoadState::LOADED;
  // Set these before building an action that depends on them. viewStage alone is not enough for
  // isViewStage, which also needs shown.
  bool viewStage = true, timer = false, stroke = false;
  vela::IActionPlayer* mediaPlayer = nullptr;
  // Keyed by a rising id, so disconnecting one listener leaves the others in place. A test can
  // call the entries itself to announce a completion.
  std::map<int, PlayCompleteListener> playComplete;
  std::shared_ptr<int> playCompleteLife = std::make_shared<int>(0);
  // Counts additions and is not lowered on disconnect, so an id is not handed out twice.
  int playCompleteAdded = 0;
  // Called at each composition (the order of compositions in a tick).
  std::function<void(TestTarget&)> onApply;

  void aniPush(vela::AniData* r, bool) override { queue.push_back(r); }
  // The hook runs before the test for an empty queue, so it sees idle compositions too, and at
  // that moment alpha and lastApplied still hold the previous result. An idle composition leaves
  // both unchanged.
  void aniApply() override {
    ++applyCount;
    if (onApply) onApply(*this);
    if (queue.empty()) return;
    ++nonEmptyApplies;
    // Sorting comes first because the last ALPHA record wins: after sorted values of 0.2 and 0.8,
    // alpha is 0.8.
    vela::AniData::sortRecords(queue);
    lastApplied.clear();
    for (auto* r : queue) {
      lastApplied.push_back({r->type(), r->number(), r->pt(), r->stime(), r->ctime(), r->ptime()});
      if (r->type() == vela::AniData::ALPHA) alpha = r->number();
      // Comes last in the loop, since the record must not be read once it is given back.
      vela::AniData::returnInstance(r);
    }
    queue.clear();
  }
  // Resets the alpha but leaves queued records for the next composition.
  void aniClear() override { ++clearCount; alpha = 1; }
  // Returns whether the call changed anything: true on a hidden target, false on one already
  // shown. actionHide mirrors this.
  bool actionView() override { bool was = shown; shown = true; return !was; }
  bool actionHide() override { bool was = shown; shown = false; return was; }
  void actionClear() override { ++actionClearCount; queue.clear(); }
  void doLink(const vela::LinkData&) override {}
  vela::PlayStopState doPlayStop(bool, double, double, int) override { return {}; }
  std::string getABSUrl(const std::string& url) const override { return url; }
  std::int32_t lengthOfZPK(const std::string&) const override { return 0; }
  std::vector<std::uint8_t> loadZPK(const std::string&) const override { return {}; }
  IActionTarget* getTargetById(const std::string&) override { return nullptr; }
  void setEtcData(const std::string&) override {}
  std::string getEtcData() const override { return ""; }
  rt::Connection addPlayCompleteListener(PlayCompleteListener fn) override {
    const int id = ++playCompleteAdded;
    playComplete[id] = std::move(fn);
    // The disconnect function captures this and the id, and erases just that listener.
    return rt::Connection(playCompleteLife, [this, id] { playComplete.erase(id); });
  }
  rt::Matrix aniMatrix() const override { return {}; }
  rt::Matrix aniMatrixNonRouteMove() const override { return {}; }
  rt::BitmapDataPtr aniBitmapData() override { return nullptr; }
  rt::Point moveRoute() const override { return {}; }
  double currentAlpha() const override { return alpha; }
  void setCurrentAlpha(double a) override { alpha = a; }
  double currentRotateRoute() const override { return 0; }
  double currentRotate() const override { return 0; }
  rt::Point currentScale() const override { return {1, 1}; }
  rt::Point currentSkew() const override { return {}; }
  rt::Point currentPos() const override { return {}; }
  double originRotate() const override { return 0; }
  rt::Point originPos() const override { return {}; }
  bool isView() const override { return shown; }
  bool isViewStage() const override { return viewStage && shown; }
  std::uint32_t loadState() const override { return load; }
  // The target keeps ownership of the sprite; callers get a plain pointer that is valid while the
  // target holds it.
  rt::DisplayObject* actionEventTarget() const override { return sprite.get(); }
  rt::Rectangle actionBound() const override { return {0, 0, 100, 50}; }
  rt::Rectangle limitBound() const override { return {0, 0, 1024, 768}; }
  std::vector<vela::Action*> otherActions() const override { return {}; }
  vela::IActionPlayer* player() const override { return mediaPlayer; }
  bool isRecorder() const override { return false; }
  bool isCard() const override { return false; }
  bool isStroke() const override { return stroke; }
  bool isTimer() const override { return timer; }
  bool isQustionGroup() const override { return false; }
  void setLastFadeAlpha(double, bool, bool) override {}
};

// A kind that shows its progress: on every synchronisation with something to show it pushes
// an ALPHA record of diff / duration, stamped as the kinds stamp theirs, and it notes the
// times and results it was given.
class ProgressAction : public vela::Action {
public:
  using vela::Action::Action;
  // The two times passed to sync and the result that the base class worked out from them.
  struct Step { std::uint32_t t, s; vela::SyncTime r; };
  std::vector<Step> steps;
  // The base class computes the timing first. The step is noted before the check below, so steps
  // also lists calls that pushed nothing.
  vela::SyncTime sync(std::uint32_t t, std::uint32_t s) override {
    vela::SyncTime r = vela::Action::sync(t, s);
    steps.push_back({t, s, r});
    // The duration check prevents a division by zero. The cast to double keeps the fraction: a
    // diff of 250 in a duration of 1000 gives 0.25, where integer division would give 0.
    if (r.diff >= 0 && r.duration > 0)
      target()->aniPush(vela::AniData::getInstance(vela::AniData::ALPHA, double(r.diff) / r.duration, std::nullopt,
                                                   startTime(), currentPoseTime(), m_playerTime));
    return r;
  }
  static void registerFor(const std::vector<std::string>& types) {
    for (const auto& t : types)
      vela::Action::registerKind(t, [](vela::IActionTarget* target, std::unique_ptr<vela::ActionInfo> info) {
        // Ownership of the declaration moves into the new action. The lambda captures nothing, so
        // the same creator serves each listed type.
        return std::make_shared<ProgressAction>(target, std::move(info));
      });
  }
  static void unregister(const std::vector<std::string>& types) {
    // Passing a null creator is how a type's registration is withdrawn.
    for (const auto& t : types) vela::Action::registerKind(t, nullptr);
  }
};

// A media player stand-in: its time and state are set by the test, and it announces them as
// a media player does.
class StandInPlayer : public vela::IActionPlayer {
public:
  double time = 0, length = 10000;
  std::string st = STATE_READY;
  int playCalls = 0;
  double currentTime() const override { return time; }
  double duration() const override { return length; }
  std::string state() const override { return st; }
  // The time is reset before setState, so the event already carries 0. This does not raise
  // playCalls, which counts calls to play alone.
  void start() override { time = 0; setState(STATE_PLAYING); }
  // There is no separate stopped state here: stopping is a pause at time 0.
  void stop() override { time = 0; setState(STATE_PAUSED); }
  void play() override { ++playCalls; setState(STATE_PLAYING); }
  void pause() override { setState(STATE_PAUSED); }
  // The state is stored before the event goes out, so a listener that asks state() gets the new
  // one. Setting the same state again still dispatches an event.
  void setState(const std::string& s) {
    st = s;
    vela::ActionPlayerEvent e(vela::ActionPlayerEvent::STATE_CHANGE, s, time);
    dispatchEvent(e);
  }
  // Moves the clock without touching the state, so a test can report times while the player is
  // paused.
  void reportTime(double t) {
    time = t;
    vela::ActionPlayerEvent e(vela::ActionPlayerEvent::CURRENT_TIME_CHANGE, st, t);
    dispatchEvent(e);
  }
  // Announces the end but leaves time and state as they were; a test that needs the player paused
  // afterwards sets that itself.
  void complete() {
    vela::ActionPlayerEvent e(vela::ActionPlayerEvent::COMPLETED_ONE, st, time);
    dispatchEvent(e);
  }
};

}  // namespace parlo::test
