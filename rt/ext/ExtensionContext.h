#pragma once
// Native extensions: device-level services (speech evaluation, microphone capture...) that the
// engine reaches through a context made by identifier, one named call at a time. The native
// side is an `Extension` registered under its identifier; `ExtensionContext` is what callers
// hold. A call that fails raises ExtensionError (also on a disposed context); the extension's
// status notices arrive as StatusEvent::STATUS events of the context, on the loop thread.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "rt/core/EventDispatcher.h"
#include "rt/ext/ExtensionValue.h"

namespace rt {

class ExtensionError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The native side of one context. Calls come on the loop thread; status() must be called on
// the loop thread too (an extension working on another thread posts to the runtime first).
class Extension {
public:
  virtual ~Extension() = default;
  // Answers one call by name; raises ExtensionError for an unknown call or bad arguments.
  virtual ExtensionValue call(const std::string& name, const std::vector<ExtensionValue>& args) = 0;
  // The context is going away: stop work and drop anything held.
  virtual void dispose() {}

  using StatusSink = std::function<void(const std::string& code, const std::string& level)>;
  void setStatusSink(StatusSink sink) { m_sink = std::move(sink); }

protected:
  // Dispatches a status notice on the owning context (dropped when it has none).
  void status(const std::string& code, const std::string& level) {
    if (m_sink) m_sink(code, level);
  }

private:
  StatusSink m_sink;
};

class ExtensionContext : public EventDispatcher, public std::enable_shared_from_this<ExtensionContext> {
public:
  // Makes the native side of a context; `contextType` is the caller's text ("" or absent).
  using Factory = std::function<std::unique_ptr<Extension>(const std::string& contextType)>;

  // Registers (or replaces, or with an empty factory removes) the extension of an identifier.
  static void registerExtension(const std::string& id, Factory factory);
  static bool isRegistered(const std::string& id);
  // A new context of the extension registered under `id`; null when none is (or its factory
  // made nothing).
  static std::shared_ptr<ExtensionContext> createExtensionContext(const std::string& id,
                                                                  const std::string& contextType = {});

  ~ExtensionContext() override;
  const std::string& id() const { return m_id; }
  // One call; raises ExtensionError when the extension does, or once the context is disposed.
  ExtensionValue call(const std::string& name, const std::vector<ExtensionValue>& args = {});
  // Ends the context: the extension is disposed and freed; later calls raise ExtensionError.
  void dispose();
  bool disposed() const { return !m_extension; }

private:
  ExtensionContext(std::string id, std::unique_ptr<Extension> extension);
  std::string m_id;
  // Shared so that a context disposed from inside one of its calls keeps the extension alive
  // until that call returns.
  std::shared_ptr<Extension> m_extension;
};

}  // namespace rt
