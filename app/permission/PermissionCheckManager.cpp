/*
 * Maps permission names to runtime facilities and runs the check, then the request, for one of
 * them. A permission already granted is answered within the call; otherwise the callbacks are
 * copied into the request and wait for its answer. Separately, it holds a document of message
 * texts, looked up by the current language code and a key.
 */
#include "app/permission/PermissionCheckManager.h"

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/data/XmlNode.h"
#include "rt/device/Device.h"
#include "rt/files/FileSystem.h"

namespace app {

PermissionCheckManager& PermissionCheckManager::instance() {
  // Runs on the first call only, so the device language is read once; a later change needs
  // setLang().
  static std::unique_ptr<PermissionCheckManager> s = [] {
    std::string lang = "en";
    if (auto* rtm = rt::Runtime::currentOrNull())
      if (auto* dev = rtm->service<rt::Device>()) lang = dev->language();
    return create(lang, rt::FileSystem::applicationDirectory() + "/" + MSG_FILE);
  }();
  return *s;
}

std::unique_ptr<PermissionCheckManager> PermissionCheckManager::create(const std::string& deviceLang,
                                                                       const std::string& msgFile) {
  std::unique_ptr<PermissionCheckManager> m(new PermissionCheckManager());
  m->m_lang = langOfDevice(deviceLang);
  m->loadTexts(msgFile);
  return m;
}

// Matches the whole string: "ja" gives "jp", but "ja-JP" and "zh-TW" both give "en". The results
// are the codes compared with the "lang" attribute in getMsg().
std::string PermissionCheckManager::langOfDevice(const std::string& d) {
  if (d == "ja") return LANG_JP;
  if (d == "ko") return LANG_KR;
  if (d == "it") return LANG_IT;
  if (d == "zh-CN") return LANG_CN;
  return LANG_EN;
}

void PermissionCheckManager::loadTexts(const std::string& path) {
  auto text = rt::FileSystem::readFile(path);
  // A missing file is passed over without a trace. Here, as after a failed parse, m_msgs stays
  // null and getMsg() returns empty strings.
  if (!text) return;
  rt::XmlError error;
  if (auto doc = rt::parseXmlDocument(*text, &error)) m_msgs = std::move(doc);
  else rt::trace("PermissionCheckManager: ", path, " is not read: ", error.message);
}

std::string PermissionCheckManager::getMsg(const std::string& key) const {
  if (!m_msgs || key.empty()) return {};
  // The first Msg of the language decides. If it lacks the key the result is empty; no other
  // language is tried.
  for (pugi::xml_node m : m_msgs->document_element().children("Msg"))
    if (m.attribute("lang").value() == m_lang) return m.child(key.c_str()).child_value();
  return {};
}

// Names are compared exactly, including case, as in "fileRe". An empty result keeps an unknown
// name apart from a real facility.
std::optional<rt::PermissionType> PermissionCheckManager::facilityOf(const std::string& type) {
  if (type == TYPE_MIC) return rt::PermissionType::Microphone;
  if (type == TYPE_CAMERA) return rt::PermissionType::Camera;
  if (type == TYPE_CAMERAROLL) return rt::PermissionType::PhotoLibrary;
  if (type == TYPE_CAMERAUI) return rt::PermissionType::CameraApp;
  if (type == TYPE_FILE) return rt::PermissionType::File;
  if (type == TYPE_FILERE) return rt::PermissionType::FilePicker;
  if (type == TYPE_GEOLOCATION) return rt::PermissionType::Location;
  return std::nullopt;
}

void PermissionCheckManager::checkPermission(const std::string& type, std::function<void()> success,
                                             std::function<void()> failure) {
  // Holds the failure function by reference, which is enough because it is called only before this
  // method returns.
  auto fail = [&failure] {
    if (failure) failure();
  };
  auto facility = facilityOf(type);
  if (!facility) {
    rt::trace("PermissionCheckManager: unknown permission type \"", type, "\"");
    fail();
    return;
  }
  rt::Permissions* perms = nullptr;
  if (auto* rtm = rt::Runtime::currentOrNull()) perms = rtm->service<rt::Permissions>();
  if (!perms) {
    fail();
    return;
  }
  if (perms->isGranted(*facility)) {
    if (success) success();
    return;
  }
  // Both functions are captured by value since the answer may come after this method has returned.
  // Any status other than Granted counts as failure.
  bool asked = perms->request(*facility, [success, failure](rt::PermissionStatus s) {
    if (s == rt::PermissionStatus::Granted) {
      if (success) success();
    } else if (failure) {
      failure();
    }
  });
  // A request that was not accepted is reported here as a failure.
  if (!asked) fail();
}

}  // namespace app
