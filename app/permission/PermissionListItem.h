#pragma once
// PermissionListItem: one row of the permission notice: an optional top line, the icon of
// its type (a frame of the packaged icon sheet "perm_icons") and the description beside it
// (wrapped to the row), and an optional bottom line.
#include <string>

#include "app/components/Label.h"
#include "rt/clip/AnimationClip.h"
#include "rt/display/Shape.h"
#include "rt/core/Connection.h"

namespace app {

class PermissionListItem : public rt::Sprite {
public:
  static constexpr const char* TYPE_PHONE = "phone";
  static constexpr const char* TYPE_CAMERA = "camera";
  static constexpr const char* TYPE_CALENDAR = "calendar";
  static constexpr const char* TYPE_SENSOR = "sensor";
  static constexpr const char* TYPE_CONTACT = "contact";
  static constexpr const char* TYPE_STORAGE = "storage";
  static constexpr const char* TYPE_LOCATION = "location";
  static constexpr const char* TYPE_TEXT = "text";
  static constexpr const char* TYPE_MIC = "microphone";
  static constexpr const char* TYPE_OFF = "off";
  static constexpr double ICON_SIZE = 30;
  static constexpr double GAP = 5;

  ~PermissionListItem() override;

  void setup(const std::string& type, const std::string& desc, bool topLine = false, bool bottomLine = false,
             double width = 300);
  static bool knownType(const std::string& type);

  const std::string& type() const { return m_type; }
  const std::string& desc() const { return m_desc; }
  bool hasIcon() const { return m_icon; }
  bool topLine() const { return m_top; }
  bool bottomLine() const { return m_bottom; }
  double rowHeight() const { return m_height; }
  // The description label (its text field shows the text).
  const LabelPtr& lb_desc() const { return m_lbDesc; }
  // The type's icon ("img_" and the type), none for an unknown type.
  std::shared_ptr<rt::AnimationClip> icon() const { return m_icon ? m_img : nullptr; }

private:
  void onIconLoaded(rt::Event&);

  std::string m_type, m_desc;
  bool m_icon = false, m_top = false, m_bottom = false;
  double m_height = 0;
  LabelPtr m_lbDesc;
  std::shared_ptr<rt::AnimationClip> m_img;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace app
