#include "vela/common/action/ActionManager.h"

#include "vela/engine/Vela.h"

namespace vela {

ActionManager::ActionManager(rt::Stage* stage, bool editor)
    : m_stage(stage), m_editor(editor), m_timer(std::make_shared<rt::Timer>(TICK_MS, 0)) {}

void ActionManager::initInstance(rt::Stage* stage, bool editor) {
  if (!s_instance) s_instance.reset(new ActionManager(stage, editor));
}

void ActionManager::attachToEngine() {
  Vela::setActionSystemStarter([](rt::Stage& stage) { initInstance(&stage, false); });
}

}  // namespace vela
