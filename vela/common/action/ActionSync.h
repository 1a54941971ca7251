#pragma once
// ActionSync: a page's time-source descriptor: "player" (a media element's player, by
// element id) or "time" (the page clock); any other type counts as "time".
#include <string>

#include "vela/common/action/ActionCommon.h"

namespace vela {

class ActionSync {
public:
  ActionSync(const std::string& type = ActionCommon::SYNC_TIME, std::string id = {})
      : m_type(type == ActionCommon::SYNC_PLAYER ? ActionCommon::SYNC_PLAYER : ActionCommon::SYNC_TIME),
        m_id(std::move(id)) {}
  const std::string& type() const { return m_type; }
  const std::string& id() const { return m_id; }
  ActionSync clone() const { return *this; }
  void copy(const ActionSync& other) { *this = other; }

private:
  std::string m_type;
  std::string m_id;
};

}  // namespace vela
