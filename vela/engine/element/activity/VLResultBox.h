#pragma once
// VLResultBox ("zeto:resultbox"): the result popup at the end of a study item, one of three
// drawn styles chosen by "data-icon-type". Its buttons hand the end of the item to the
// engine's host with events on the view box: home ("goto_home"), submit ("send_result") and
// result ("goto_result"). Style 02 starts with its submit panel and, once submitted, shows its
// result panel with the result and home buttons for the rest of its life; the panel that is
// not shown takes no taps.
#include <memory>
#include <string>

#include "rt/core/Connection.h"
#include "rt/display/Sprite.h"
#include "vela/engine/element/base/VLComponent.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLVectorBtn;
class VLVectorIconOnOff;

class VLResultBox : public VLPooled<VLResultBox, VLComponent> {
public:
  static constexpr const char* TAG = "zeto:resultbox";
  static constexpr const char* ICON_TYPE_01 = "iconType01";
  static constexpr const char* ICON_TYPE_02 = "iconType02";
  static constexpr const char* ICON_TYPE_03 = "iconType03";

  VLResultBox();
  ~VLResultBox() override;

  void setComponentType(const std::string& type) override;
  void returnMe() override;

  // The drawn popup of the style shown now.
  const std::shared_ptr<rt::Sprite>& mov() const { return m_mov; }
  bool submitted() const;
  bool hasHome() const { return m_btn_home != nullptr; }
  bool hasSubmit() const { return m_btn_submit != nullptr; }
  bool hasResult() const { return m_btn_result != nullptr; }

private:
  void tearDown();
  std::shared_ptr<VLVectorBtn> makeButton(rt::DisplayObjectContainer& in, const std::string& name);
  void _clickHome();
  void _clickSubmit();
  void _clickResult();
  void send(const char* type);

  std::shared_ptr<rt::Sprite> m_mov;
  std::shared_ptr<VLVectorIconOnOff> m_pair;
  rt::DisplayObjectPtr m_popup1, m_popup2;
  std::shared_ptr<VLVectorBtn> m_btn_home, m_btn_submit, m_btn_result;
  rt::Connections m_btnConns;
};

}  // namespace vela
