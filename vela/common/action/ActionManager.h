#pragma once
// ActionManager: the single action clock. Its 20 ms timer exists from initInstance() on and
// runs only while the state is "playing".
#include <memory>
#include <string>

#include "rt/core/Timer.h"

namespace rt {
class Stage;
}

namespace vela {

class ActionManager {
public:
  static constexpr const char* STATE_PLAYING = "playing";
  static constexpr const char* STATE_STOPPED = "stopped";
  static constexpr double TICK_MS = 20;

  // Makes the single instance for the stage (later calls keep it).
  static void initInstance(rt::Stage* stage, bool editor = false);
  // Null before initInstance.
  static ActionManager* instance() { return s_instance.get(); }
  // Lets the engine's root object start the action system in its init.
  static void attachToEngine();

  const std::string& state() const { return m_state; }
  const rt::Timer& timer() const { return *m_timer; }
  bool isEditor() const { return m_editor; }

private:
  ActionManager(rt::Stage* stage, bool editor);
  static inline std::unique_ptr<ActionManager> s_instance;
  rt::Stage* m_stage;
  bool m_editor;
  std::string m_state = STATE_STOPPED;
  std::shared_ptr<rt::Timer> m_timer;
};

}  // namespace vela
