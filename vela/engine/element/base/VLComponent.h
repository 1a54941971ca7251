#pragma once
// VLComponent: an element that hosts a ready-made component (an image button for
// "data-icon-type" "iconTypeButton") and sizes it into its content box.
#include <functional>
#include <memory>
#include <string>

#include "vela/engine/element/base/IComponentInfo.h"
#include "vela/engine/element/base/VLElement.h"

namespace vela {

class VLComponent : public VLElement {
public:
  static constexpr const char* ICON_TYPE_BUTTON = "iconTypeButton";
  // Makes the image button bound to an element; loaded is called each time one of its state
  // pictures has arrived, failed or turned out to have no address. The engine's components
  // install it.
  using ButtonMaker = std::function<std::shared_ptr<IComponentInfo>(VLComponent& element, const pugi::xml_node& node,
                                                                    std::function<void()> loaded)>;
  static void setButtonMaker(ButtonMaker maker);

  using VLElement::VLElement;
  IComponentInfo* comp() const { return m_comp.get(); }
  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  bool load() override;
  std::string getDataSrc() const override;
  const std::string& componentType() const { return m_componentType; }
  virtual void setComponentType(const std::string& type);

protected:
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;
  // Without a component, image or fill the box is an invisible area that still takes touches.
  void myDrawBG() override;
  void componentLoaded();
  void releaseComponent();
  std::shared_ptr<IComponentInfo> m_comp;
  std::string m_componentType;

private:
  pugi::xml_node m_node;  // the node during set-up, for a button's pictures
};

}  // namespace vela
