#pragma once
// PermissionAlertWin: the full-screen list of the permissions the application uses, read from
// "permissionInfo/info.xml" (its android section) each time it is put on the stage: the
// essential rows, the optional rows and the row that tells how to turn permissions off.
// Reports "open" when filled and "close" when it closes (its close icon, or no list file).
#include <memory>
#include <string>
#include <vector>

#include "app/permission/PermissionListItem.h"
#include "rt/display/Shape.h"
#include "rt/core/Connection.h"

namespace app {

class PermissionAlertWin : public rt::Sprite {
public:
  static constexpr const char* INFO_FILE = "permissionInfo/info.xml";
  static constexpr double ICON_SIZE = 30;
  static constexpr const char* TITLE_TEXT = "Permissions this app uses";
  static constexpr const char* NECESSARY_TEXT = "Required";
  static constexpr const char* OPTIONAL_TEXT = "Optional";

  PermissionAlertWin();
  void init();  // listens for the stage; call once after making

  // The list file (the application directory's by default).
  void setInfoFile(const std::string& path) { m_infoFile = path; }
  void setSize(double w, double h) { m_w = w; m_h = h; }

  const std::vector<std::shared_ptr<PermissionListItem>>& essentialRows() const { return m_nec; }
  const std::vector<std::shared_ptr<PermissionListItem>>& optionalRows() const { return m_opt; }
  const std::shared_ptr<PermissionListItem>& offRow() const { return m_off; }
  bool necessaryVisible() const { return m_necessaryVisible; }
  bool optionalVisible() const { return m_optionalVisible; }
  // The title and the section headings shown.
  const std::vector<LabelPtr>& headings() const { return m_headings; }
  // The close icon's rectangle in stage coordinates.
  rt::Rectangle closeIconBounds() const;

  void close();

private:
  void fill();
  std::string m_infoFile;
  double m_w = 0, m_h = 0;
  std::vector<std::shared_ptr<PermissionListItem>> m_nec, m_opt;
  std::shared_ptr<PermissionListItem> m_off;
  std::shared_ptr<rt::Sprite> m_closeIcon;
  std::vector<LabelPtr> m_headings;
  bool m_necessaryVisible = false, m_optionalVisible = false;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace app
