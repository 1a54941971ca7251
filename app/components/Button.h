#pragma once
// Button: a skinnable button with a label and an optional icon (the "icon" style, a bitmap).
// Skin parts: "labelDisplay" (a Label) and "iconDisplay" (a BitmapImage), both optional.
// A tap dispatches the runtime's click event from the button. ButtonSkin is its default look.
#include <string>

#include "app/components/BitmapImage.h"
#include "app/components/Label.h"
#include "app/components/SkinnableComponent.h"

namespace app {

class Button : public SkinnableComponent {
public:
  Button();
  const std::string& label() const { return m_label; }
  void setLabel(const std::string& t);
  std::vector<SkinPart> skinParts() const override {
    return {{"labelDisplay", false}, {"iconDisplay", false}};
  }
  const LabelPtr& labelDisplay() const { return m_labelDisplay; }
  const BitmapImagePtr& iconDisplay() const { return m_iconDisplay; }

protected:
  void partAdded(const std::string& name, const UIComponentPtr& part) override;

private:
  std::string m_label;
  LabelPtr m_labelDisplay;
  BitmapImagePtr m_iconDisplay;
};

// The default look: a rounded fill, the icon and the label in a row, centred.
class ButtonSkin : public Skin {
public:
  static constexpr double PADDING = 10;
  static SkinFactory factory();

protected:
  void createChildren() override;
  void updateDisplayList(double w, double h) override;
};

using ButtonPtr = std::shared_ptr<Button>;

}  // namespace app
