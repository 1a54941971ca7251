#pragma once
// Skin: the look of a skinnable component. It makes its parts in createChildren and names
// them with setPart; the host finds them by name when the skin is attached.
#include <map>
#include <string>

#include "app/components/Group.h"

namespace app {

class SkinnableComponent;

class Skin : public Group {
public:
  SkinnableComponent* hostComponent() const { return m_host; }
  void setHostComponent(SkinnableComponent* h) { m_host = h; }
  UIComponentPtr part(const std::string& name) const {
    auto it = m_parts.find(name);
    return it == m_parts.end() ? nullptr : it->second;
  }

protected:
  void setPart(const std::string& name, UIComponentPtr p) { m_parts[name] = std::move(p); }

private:
  SkinnableComponent* m_host = nullptr;
  std::map<std::string, UIComponentPtr> m_parts;
};

using SkinPtr = std::shared_ptr<Skin>;

}  // namespace app
