#pragma once
// Asynchronous copy of a folder over another, replacing it.
//
// The tree is copied on a worker thread into a fresh folder beside the destination, which
// then takes the destination's place by rename; so a failure at any point leaves the
// destination as it was, and a success replaces it whole. The outcome arrives on the loop
// thread (Runtime::post) as Event::COMPLETE, or as an ErrorEvent: IO_ERROR, or
// SECURITY_ERROR when access was refused (text and the system error number).
// Symbolic links in the source are copied as links, never followed.
//
// Destroying the object cancels a running copy (the destination is left as it was) and
// reports nothing.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "rt/core/EventDispatcher.h"

namespace rt {

class FolderCopy : public EventDispatcher {
public:
  FolderCopy() = default;
  ~FolderCopy() override;

  // Starts copying source over destination. False (and nothing reported later) when it
  // cannot start: no runtime, a copy already running, or source is not a folder.
  bool start(const std::string& source, const std::string& destination);
  bool running() const { return m_running; }
  void cancel();

  // For tests: called on the worker before each file with its path relative to the
  // source; returning true fails the copy there with an I/O error.
  void setFailureInjection(std::function<bool(const std::string& relativePath)> hook) { m_inject = std::move(hook); }

private:
  void join();
  std::thread m_worker;
  std::shared_ptr<std::atomic<bool>> m_cancel;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  bool m_running = false;
  std::function<bool(const std::string&)> m_inject;
};

}  // namespace rt
