#pragma once
// ActionManager: the single action clock of the run. Its 20 ms timer runs exactly while the
// state is "playing"; each tick hands the time elapsed since the clock's origin to every
// registered page manager (the first is the base page's). It also builds an element's actions
// from its "data-action" text, turns accelerometer jolts into the "shake" trigger and tells
// the direction of gravity.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/EventDispatcher.h"
#include "rt/core/Timer.h"
#include "rt/core/Connection.h"

namespace rt {
class Stage;
class Device;
}

namespace vela {

class Action;
class ActionPageManager;
class IActionTarget;

class ActionManager : public rt::EventDispatcher {
public:
  static constexpr const char* VERSION = "1.1.13";
  static constexpr const char* STATE_UNINITIALIZED = "uninitialized";
  static constexpr const char* STATE_READY = "ready";
  static constexpr const char* STATE_PLAYING = "playing";
  static constexpr const char* STATE_PAUSED = "paused";
  static constexpr double TICK_MS = 20;
  // A shake: a change above this on one axis (g), more than SHAKE_MS after the last shake.
  static constexpr double SHAKE_LIMIT = 1.2;
  static constexpr std::int32_t SHAKE_MS = 500;

  ~ActionManager() override;

  // Makes the single instance (later calls only keep the stage). Without a stage it throws
  // std::invalid_argument with an empty message. The editor hook is accepted and ignored.
  static void initInstance(rt::Stage* stage, bool editor = false);
  // Null before initInstance.
  static ActionManager* instance() { return s_instance.get(); }
  static rt::Stage* stage() { return s_stage; }
  // Registers the built-in action kinds (motions, commands, drags, floats, swings) with the
  // action factory; the shell calls it once before the engine starts.
  static void attachToEngine();
  // Drops the instance (tests: each runtime gets a fresh clock).
  static void releaseInstance();

  // The actions one element may have unless set otherwise.
  static constexpr std::size_t MAX_ACTIONS_PER_ELEMENT = 10000;
  static std::size_t maxActionsPerElement() { return s_maxActionsPerElement; }
  static void setMaxActionsPerElement(std::size_t n) { s_maxActionsPerElement = n; }

  // The actions of one element from its "data-action" text: an empty list for empty text or
  // text that is not a JSON array (traced); entries the factory cannot build are skipped.
  // Past maxActionsPerElement() actions the rest of the entries are dropped (traced).
  static std::vector<std::shared_ptr<Action>> getActions(IActionTarget* target, const std::string& text,
                                                         ActionPageManager* pageManager);

  static void setupManager(ActionPageManager* pageManager);
  static void addPageManager(ActionPageManager* pageManager);
  static void removePageManager(ActionPageManager* pageManager);
  static void clearManager(bool rewind);
  static void start();
  static void play();
  static void pause();
  static void stop();
  static void sync();
  // The direction of gravity on the screen from the last accelerometer sample, in [0, 2pi)
  // clockwise from straight down; 0 without an accelerometer. A sample that gives no
  // direction (x = y = 0, or values too large to compare) keeps the previous one.
  static double gravity();
  static bool hasAccelerometer() { return s_instance && s_instance->m_device; }

  const std::string& state() const { return m_state; }
  const rt::Timer& timer() const { return *m_timer; }
  bool isEditor() const { return m_editor; }
  const std::vector<ActionPageManager*>& pageManagers() const { return m_managers; }

private:
  ActionManager(rt::Stage* stage, bool editor);
  void setState(const std::string& s);
  void tick(bool fromTimer);
  void onSample(rt::Event& e);

  static inline std::unique_ptr<ActionManager> s_instance;
  static inline rt::Stage* s_stage = nullptr;
  static inline std::size_t s_maxActionsPerElement = MAX_ACTIONS_PER_ELEMENT;
  bool m_editor;
  std::string m_state = STATE_UNINITIALIZED;
  std::shared_ptr<rt::Timer> m_timer;
  std::vector<ActionPageManager*> m_managers;
  bool m_originFlag = true;
  std::uint32_t m_origin = 0;
  double m_lastX = 0, m_lastY = 0, m_lastZ = 0;
  std::int32_t m_lastTime = 0;
  double m_gravity = 0;
  rt::Device* m_device = nullptr;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
