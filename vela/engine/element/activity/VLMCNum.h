#pragma once
// VLMCNum ("zeto:mcnum"): the number or letter badge of a multiple-choice option, a direct
// child of the option. It shows the option's number in an off look while the option is
// unselected and an on look while it is selected. All badges of a page take their looks out
// of one icon-set clip that the page holds, made by the first badge from its option's set:
// numbers ("MC_1"), letters ("MC_A", also for any other value) or numbers with a red, green
// or blue check as the on look ("MC_R", "MC_G", "MC_B").
#include <memory>
#include <string>

#include "rt/display/Sprite.h"
#include "vela/engine/element/base/VLComponent.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLVectorIconOnOff;

class VLMCNum : public VLPooled<VLMCNum, VLComponent> {
public:
  static constexpr const char* TAG = "zeto:mcnum";
  static constexpr const char* TYPE_MC_1 = "MC_1";
  static constexpr const char* TYPE_MC_A = "MC_A";
  static constexpr const char* TYPE_MC_R = "MC_R";
  static constexpr const char* TYPE_MC_G = "MC_G";
  static constexpr const char* TYPE_MC_B = "MC_B";
  // Why a badge cannot be built: it is not an option's child, or its number has no parts.
  static constexpr const char* LOOK_ERROR = "VLMCNum look error";

  VLMCNum();
  ~VLMCNum() override;

  // A new icon-set clip for an option's set (letters when the set's artwork is missing).
  static std::shared_ptr<rt::Sprite> getIcon(const std::string& type);

  // Builds the look again from the option; with add it is shown at once. False when the
  // look cannot be built.
  bool changeType(bool add);
  bool isOn() const;

  void setFocused(bool v) override;
  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  bool load() override;

private:
  void releaseLook();

  std::shared_ptr<VLVectorIconOnOff> m_look;
  rt::DisplayObjectPtr m_check;
};

}  // namespace vela
