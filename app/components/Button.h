#pragma once
// Button: a skinnable button with a label and an optional icon (the "icon" style, a bitmap).
// Skin parts: "labelDisplay" (a Label) and "iconDisplay" (a BitmapImage), both optional.
// A tap dispatches the runtime's click event from the button. ButtonSkin is its default look.
// Skin states: "disabled", "down" (pressed with the pointer on it), "over" (a hovering
// pointer on it; touch screens have none) and "up". A disabled button takes no input.
#include <string>

#include "app/components/BitmapImage.h"
#include "app/components/Label.h"
#include "app/components/SkinnableComponent.h"
#include "rt/core/Connection.h"

namespace app {

class Button : public SkinnableComponent {
public:
  Button();
  static constexpr const char* STATE_UP = "up";
  static constexpr const char* STATE_OVER = "over";
  static constexpr const char* STATE_DOWN = "down";
  static constexpr const char* STATE_DISABLED = "disabled";

  const std::string& label() const { return m_label; }
  bool enabled() const { return m_enabled; }
  void setEnabled(bool e);
  std::string getCurrentSkinState() const override;
  void setLabel(const std::string& t);
  std::vector<SkinPart> skinParts() const override {
    return {{"labelDisplay", false}, {"iconDisplay", false}};
  }
  const LabelPtr& labelDisplay() const { return m_labelDisplay; }
  const BitmapImagePtr& iconDisplay() const { return m_iconDisplay; }

protected:
  void partAdded(const std::string& name, const UIComponentPtr& part) override;

private:
  void pointerChanged(bool over, bool down);
  std::string m_label;
  bool m_enabled = true, m_over = false, m_down = false;
  LabelPtr m_labelDisplay;
  BitmapImagePtr m_iconDisplay;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

// The default look: a rounded fill, the icon and the label in a row, centred. Pressed, the
// fill darkens (a 16 % dark layer) and the content sinks by a pixel; hovered, a lighter 8 %
// layer; disabled, the whole button is faded to 38 %.
class ButtonSkin : public Skin {
public:
  static constexpr double PADDING = 10;
  static constexpr double OVER_SHADE = 0.08, DOWN_SHADE = 0.16, DISABLED_ALPHA = 0.38;
  // The fill colour of a state over a chrome colour.
  static std::uint32_t fillFor(std::uint32_t chrome, const std::string& state);
  static SkinFactory factory();

protected:
  void createChildren() override;
  void updateDisplayList(double w, double h) override;
  // The face's fill in a state, over the chrome colour (a look may give its own).
  virtual std::uint32_t faceColor(std::uint32_t chrome, const std::string& state) const { return fillFor(chrome, state); }
};

using ButtonPtr = std::shared_ptr<Button>;

}  // namespace app
