/*
 * Installs the speech data folder from the application package into storage. checkNeedCopyFile
 * compares versions and clears the error count, then copyFile starts a folder copy. A failed
 * attempt is repeated through the run loop until MAX_ATTEMPTS is reached; listeners hear a
 * COMPLETE or an ERROR event at the end. Call the check before copyFile, because copyFile does not
 * clear the count itself.
 */
#include "app/data/VocuDataManager.h"

#include <cmath>
#include <cstdlib>

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/files/FileSystem.h"

namespace app {

VocuDataManager& VocuDataManager::instance() {
  static std::shared_ptr<VocuDataManager> s = create();
  return *s;
}

std::shared_ptr<VocuDataManager> VocuDataManager::create() {
  return std::shared_ptr<VocuDataManager>(new VocuDataManager());
}

long long VocuDataManager::versionOfText(const std::string& raw) {
  std::string t = raw;
  if (t.compare(0, 3, "\xEF\xBB\xBF") == 0) t.erase(0, 3);
  const char* ws = " \t\r\n\f\v";
  std::size_t b = t.find_first_not_of(ws);
  if (b == std::string::npos) return 0;
  t = t.substr(b, t.find_last_not_of(ws) - b + 1);
  // strtod alone would also accept forms such as 1e5, 0x10 or inf.
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) return 0;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // The whole text must be one number: 1.2.3 stops strtod after 1.2 and gives 0, as -1 does, while
  // 3.9 gives 3.
  if (end != t.c_str() + t.size() || !std::isfinite(v) || v < 0) return 0;
  return static_cast<long long>(std::trunc(v));
}

long long VocuDataManager::versionOfFolder(const std::string& folder) {
  auto text = rt::FileSystem::readFile(folder + "/" + VERSION_FILE);
  return text ? versionOfText(*text) : 0;
}

std::string VocuDataManager::packageFolder() const {
  return rt::FileSystem::applicationDirectory() + "/" + FOLDER;
}

std::string VocuDataManager::storageFolder() const {
  return rt::FileSystem::applicationStorageDirectory() + "/" + FOLDER;
}

bool VocuDataManager::checkNeedCopyFile() {
  m_errCnt = 0;
  if (!rt::FileSystem::isDirectory(packageFolder())) return false;
  if (!rt::FileSystem::isDirectory(storageFolder())) return true;
  // A stored folder with no readable version counts as 0, so a package of version 1 or higher
  // replaces it; equal versions are left alone.
  return versionOfFolder(packageFolder()) > versionOfFolder(storageFolder());
}

void VocuDataManager::copyFile() {
  if (!rt::FileSystem::isDirectory(packageFolder())) {
    fail("the speech data package is missing");  // an end is always reported
    return;
  }
  startAttempt();
}

void VocuDataManager::startAttempt() {
  m_copy = std::make_shared<rt::FolderCopy>();
  if (m_inject) m_copy->setFailureInjection(m_inject);
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  auto onEnd = [this, self](rt::Event& e) {
    // Holds the manager through the dispatch, as a listener may drop the last other reference.
    auto keep = self.lock();
    if (!keep) return;
    if (e.type() == rt::Event::COMPLETE) {
      rt::Event done(rt::Event::COMPLETE);
      dispatchEvent(done);
      return;
    }
    auto* ee = dynamic_cast<rt::ErrorEvent*>(&e);
    ++m_errCnt;
    rt::trace("VocuDataManager: copy attempt ", m_errCnt, " failed: ", ee ? ee->text : e.type());
    if (m_errCnt >= MAX_ATTEMPTS) {
      fail("the speech data could not be installed after " + std::to_string(m_errCnt) + " attempts");
      return;
    }
    // The worker has reported; start the next attempt from the loop, not inside its report.
    rt::Runtime::current().post([this, self] {
      // startAttempt replaces m_copy, whose event handler would still be running if this were
      // called directly.
      if (self.lock()) startAttempt();
    });
  };
  m_conns += m_copy->addEventListener(rt::Event::COMPLETE, onEnd);
  m_conns += m_copy->addEventListener(rt::ErrorEvent::IO_ERROR, onEnd);
  m_conns += m_copy->addEventListener(rt::ErrorEvent::SECURITY_ERROR, onEnd);
  if (!m_copy->start(packageFolder(), storageFolder())) {
    // The next start must copy again.
    std::string stored = storageFolder() + "/" + VERSION_FILE;
    // Without its version file the stored folder counts as version 0, so the next check finds a
    // package of version 1 or higher newer.
    if (rt::FileSystem::exists(stored)) rt::FileSystem::deleteFile(stored);
    fail("the speech data copy could not start");
  }
}

void VocuDataManager::fail(const std::string& text) {
  rt::trace("VocuDataManager: ", text);
  rt::ErrorEvent err(rt::ErrorEvent::ERROR, text, -1);
  dispatchEvent(err);
}

}  // namespace app
