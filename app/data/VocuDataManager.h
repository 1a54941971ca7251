#pragma once
// VocuDataManager: installs the speech-evaluation data ("vocuData" in the application
// directory) into application storage when it is missing there or the package's
// "version.txt" is larger. The copy goes beside the installed folder and takes its place by
// rename, so a failure leaves the installed data whole. Up to three attempts; COMPLETE when
// installed, an ErrorEvent (ERROR) when every attempt failed or the copy could not start.
#include <memory>
#include <string>

#include "rt/core/EventDispatcher.h"
#include "rt/files/FolderCopy.h"
#include "rt/core/Connection.h"

namespace app {

class VocuDataManager : public rt::EventDispatcher {
public:
  static constexpr const char* FOLDER = "vocuData";
  static constexpr const char* VERSION_FILE = "version.txt";
  static constexpr unsigned MAX_ATTEMPTS = 3;

  static VocuDataManager& instance();
  static std::shared_ptr<VocuDataManager> create();  // a manager of its own (tests)

  // The version number a "version.txt" text spells (0 when it spells none).
  static long long versionOfText(const std::string& text);
  // The version of a folder (0 when its file is missing or unreadable).
  static long long versionOfFolder(const std::string& folder);

  std::string packageFolder() const;
  std::string storageFolder() const;

  // True when the package's data must be installed; resets the failure count.
  bool checkNeedCopyFile();
  // Starts the asynchronous copy.
  void copyFile();
  bool copying() const { return m_copy && m_copy->running(); }
  unsigned failures() const { return m_errCnt; }

  // Tests: fails the copy at a file (see rt::FolderCopy::setFailureInjection).
  void setFailureInjection(std::function<bool(const std::string&)> hook) { m_inject = std::move(hook); }

private:
  VocuDataManager() = default;
  void startAttempt();
  void fail(const std::string& text);

  unsigned m_errCnt = 0;
  std::shared_ptr<rt::FolderCopy> m_copy;
  std::function<bool(const std::string&)> m_inject;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace app
