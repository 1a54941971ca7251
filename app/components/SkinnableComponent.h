#pragma once
// SkinnableComponent: a component whose look is a skin made from its "skinClass" style when
// its children are created. The skin's parts named in skinParts() are handed to partAdded.
#include <string>
#include <vector>

#include "app/components/Skin.h"

namespace app {

struct SkinPart {
  std::string name;
  bool required = false;
};

class SkinnableComponent : public UIComponent {
public:
  const SkinPtr& skin() const { return m_skin; }
  virtual std::vector<SkinPart> skinParts() const { return {}; }
  // The state the skin shows (empty: the skin has no states).
  virtual std::string getCurrentSkinState() const { return {}; }

  // The state changed: the skin takes it and lays out again.
  void invalidateSkinState();

protected:
  void createChildren() override { attachSkin(); }
  // Makes the skin from the "skinClass" style and finds its parts.
  virtual void attachSkin();
  virtual void partAdded(const std::string& name, const UIComponentPtr& part) {
    (void)name;
    (void)part;
  }
  void measure(double& w, double& h) override;
  void updateDisplayList(double w, double h) override;

private:
  SkinPtr m_skin;
};

}  // namespace app
