#pragma once
// Skin: the look of a skinnable component. It makes its parts in createChildren and names
// them with setPart; the host finds them by name when the skin is attached. The host tells
// it its current state, which the skin shows.
#include <map>
#include <string>

#include "app/components/Group.h"

namespace app {

class SkinnableComponent;

class Skin : public Group {
public:
  SkinnableComponent* hostComponent() const { return m_host; }
  void setHostComponent(SkinnableComponent* h) { m_host = h; }
  // The host's state ("up", "down", ...), set by the host; the look follows it.
  const std::string& currentState() const { return m_state; }
  void setCurrentState(const std::string& s) { m_state = s; }
  UIComponentPtr part(const std::string& name) const {
    auto it = m_parts.find(name);
    return it == m_parts.end() ? nullptr : it->second;
  }

protected:
  void setPart(const std::string& name, UIComponentPtr p) { m_parts[name] = std::move(p); }

private:
  SkinnableComponent* m_host = nullptr;
  std::string m_state;
  std::map<std::string, UIComponentPtr> m_parts;
};

using SkinPtr = std::shared_ptr<Skin>;

}  // namespace app
