/*
 * Keeps a process-wide, mutex-guarded table of extension factories by identifier and makes
 * contexts from it. A context holds the extension its factory made, forwards named calls to it and
 * turns its status notices into StatusEvents. Disposal, explicit or by destruction, cuts the
 * notices off first and then stops the extension.
 */
#include "rt/ext/ExtensionContext.h"

#include <map>
#include <mutex>

#include "rt/core/Event.h"

namespace rt {

namespace {
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, ExtensionContext::Factory>& registry() {
  static std::map<std::string, ExtensionContext::Factory> r;
  return r;
}
}  // namespace

void ExtensionContext::registerExtension(const std::string& id, Factory factory) {
  std::lock_guard lock(registryMutex());
  if (factory) registry()[id] = std::move(factory);
  else registry().erase(id);
}

bool ExtensionContext::isRegistered(const std::string& id) {
  std::lock_guard lock(registryMutex());
  return registry().count(id) > 0;
}

std::shared_ptr<ExtensionContext> ExtensionContext::createExtensionContext(const std::string& id,
                                                                           const std::string& contextType) {
  // The factory is copied out and run after the lock is released, so one that itself registers or
  // looks up an extension does not deadlock on the non-recursive mutex.
  Factory factory;
  {
    std::lock_guard lock(registryMutex());
    auto it = registry().find(id);
    if (it == registry().end()) return nullptr;
    factory = it->second;
  }
  std::unique_ptr<Extension> extension = factory(contextType);
  if (!extension) return nullptr;
  std::shared_ptr<ExtensionContext> context(new ExtensionContext(id, std::move(extension)));
  // The sink holds the context weakly: a notice after the context is gone is dropped.
  std::weak_ptr<ExtensionContext> weak = context;
  context->m_extension->setStatusSink([weak](const std::string& code, const std::string& level) {
    if (auto c = weak.lock()) {
      StatusEvent e(StatusEvent::STATUS, code, level);
      c->dispatchEvent(e);
    }
  });
  return context;
}

ExtensionContext::ExtensionContext(std::string id, std::unique_ptr<Extension> extension)
    : m_id(std::move(id)), m_extension(std::move(extension)) {}

ExtensionContext::~ExtensionContext() { dispose(); }

ExtensionValue ExtensionContext::call(const std::string& name, const std::vector<ExtensionValue>& args) {
  if (!m_extension) throw ExtensionError("extension context " + m_id + " is disposed");
  std::shared_ptr<Extension> extension = m_extension;
  return extension->call(name, args);
}

void ExtensionContext::dispose() {
  if (!m_extension) return;
  // Emptying the member first makes disposed() true before the extension's own dispose runs, so a
  // nested dispose() returns at once. The sink is cleared next, so notices sent while stopping are
  // dropped.
  auto extension = std::move(m_extension);
  extension->setStatusSink({});
  extension->dispose();
}

}  // namespace rt
