#pragma once
// PermissionCheckManager: tests one runtime permission by type and asks for it when it is not
// granted; exactly one of the two functions is called once, now or when the answer arrives.
// A type outside the table calls the failure function. Also the permission texts of
// "permissiom_msg.xml" per device language.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "rt/permissions/Permissions.h"

namespace app {

class PermissionCheckManager {
public:
  static constexpr const char* LANG_EN = "en";
  static constexpr const char* LANG_KR = "kr";
  static constexpr const char* LANG_JP = "jp";
  static constexpr const char* LANG_CN = "cn";
  static constexpr const char* LANG_IT = "it";

  static constexpr const char* TYPE_MIC = "mic";
  static constexpr const char* TYPE_CAMERA = "camera";
  static constexpr const char* TYPE_CAMERAROLL = "cameraroll";
  static constexpr const char* TYPE_CAMERAUI = "cameraui";
  static constexpr const char* TYPE_FILE = "file";
  static constexpr const char* TYPE_FILERE = "fileRe";
  static constexpr const char* TYPE_GEOLOCATION = "geolocation";

  static constexpr const char* MSG_FILE = "permissiom_msg.xml";

  static PermissionCheckManager& instance();
  // A checker of its own for a device language and a texts file (tests).
  static std::unique_ptr<PermissionCheckManager> create(const std::string& deviceLang, const std::string& msgFile);

  // The runtime facility of a type, or none for a type outside the table.
  static std::optional<rt::PermissionType> facilityOf(const std::string& type);
  // The texts' language code for a device language.
  static std::string langOfDevice(const std::string& deviceLang);

  void checkPermission(const std::string& type, std::function<void()> success, std::function<void()> failure);

  void setLang(const std::string& code) { m_lang = code; }
  const std::string& lang() const { return m_lang; }
  std::string getMsg(const std::string& key) const;

private:
  PermissionCheckManager() = default;
  void loadTexts(const std::string& path);
  std::shared_ptr<pugi::xml_document> m_msgs;
  std::string m_lang = LANG_EN;
};

}  // namespace app
