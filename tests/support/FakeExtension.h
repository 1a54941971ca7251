#pragma once
// A scripted native extension for tests: registered under an identifier while a
// FakeExtensionScope lives, it records every call as one line ("Init(\"/d\", 480000)") and
// answers from a table of handlers by call name (0 for a call without one). A handler may
// raise rt::ExtensionError. send() delivers a status notice on the context.
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rt/ext/ExtensionContext.h"

namespace parlo::test {

struct FakeExtensionScript {
  using Handler = std::function<rt::ExtensionValue(const std::vector<rt::ExtensionValue>&)>;
  std::vector<std::string> calls;
  std::map<std::string, Handler> answers;
  std::vector<std::string> contextTypes;  // of each context made
  class FakeExtension* live = nullptr;    // the last context's extension, null once disposed

  void answer(const std::string& name, rt::ExtensionValue v) {
    answers[name] = [v](const std::vector<rt::ExtensionValue>&) { return v; };
  }
  void fail(const std::string& name) {
    answers[name] = [name](const std::vector<rt::ExtensionValue>&) -> rt::ExtensionValue {
      throw rt::ExtensionError(name + " failed");
    };
  }
  // The calls since the last take, and forgets them.
  std::vector<std::string> take() {
    auto out = std::move(calls);
    calls.clear();
    return out;
  }
  void send(const std::string& code, const std::string& level);
};

inline std::string describeValue(const rt::ExtensionValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return "null";
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", *d);
    return buf;
  }
  if (const auto* s = std::get_if<std::string>(&v)) return "\"" + *s + "\"";
  return "<" + std::to_string(std::get<rt::ExtensionBytes>(v).size()) + " bytes>";
}

class FakeExtension : public rt::Extension {
public:
  explicit FakeExtension(FakeExtensionScript* script) : m_script(script) {}
  ~FakeExtension() override {
    if (m_script->live == this) m_script->live = nullptr;
  }
  rt::ExtensionValue call(const std::string& name, const std::vector<rt::ExtensionValue>& args) override {
    std::string line = name + "(";
    for (std::size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + describeValue(args[i]);
    m_script->calls.push_back(line + ")");
    auto it = m_script->answers.find(name);
    if (it == m_script->answers.end()) return std::int64_t{0};
    auto handler = it->second;  // a handler may replace itself
    return handler(args);
  }
  void dispose() override {
    if (m_script->live == this) m_script->live = nullptr;
  }
  void send(const std::string& code, const std::string& level) { status(code, level); }

private:
  FakeExtensionScript* m_script;
};

inline void FakeExtensionScript::send(const std::string& code, const std::string& level) {
  if (live) live->send(code, level);
}

class FakeExtensionScope {
public:
  FakeExtensionScope(std::string id, FakeExtensionScript& script) : m_id(std::move(id)) {
    rt::ExtensionContext::registerExtension(m_id, [&script](const std::string& type) {
      script.contextTypes.push_back(type);
      auto e = std::make_unique<FakeExtension>(&script);
      script.live = e.get();
      return e;
    });
  }
  ~FakeExtensionScope() { rt::ExtensionContext::registerExtension(m_id, {}); }
  FakeExtensionScope(const FakeExtensionScope&) = delete;
  FakeExtensionScope& operator=(const FakeExtensionScope&) = delete;

private:
  std::string m_id;
};

}  // namespace parlo::test
