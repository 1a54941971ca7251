/*
 * Checks how a context, its extension and its listeners work together, using a fake extension
 * registered as "test.echo". The fixture's factory builds the fake, keeps a raw pointer to it in
 * last and hands ownership over, so a test can reach the extension behind the context it created.
 * The disposal counter lives in the fixture and can still be read once the context is gone.
 * Registration has to come before a context is created, and TearDown replaces the factory because
 * that one captures the fixture.
 */
#include "rt/ext/ExtensionContext.h"

#include <gtest/gtest.h>

#include "rt/core/Event.h"

namespace {

// Echoes its arguments; "status" sends a notice, "fail" raises, "dispose" ends its own context.
class EchoExtension : public rt::Extension {
public:
  explicit EchoExtension(std::string type, int* disposals) : m_type(std::move(type)), m_disposals(disposals) {}
  rt::ExtensionValue call(const std::string& name, const std::vector<rt::ExtensionValue>& args) override {
    if (name == "type") return m_type;
    if (name == "echo") return args.empty() ? rt::ExtensionValue{} : args.front();
    if (name == "status") {
      // A caller must pass two text values, the code and then the level: at() throws when one is
      // missing, and each result is dereferenced straight away.
      status(*rt::extensionText(args.at(0)), *rt::extensionText(args.at(1)));
      return std::int64_t{0};
    }
    if (name == "dispose") {
      self->dispose();
      return std::string(m_type);  // the extension still lives until the call returns
    }
    throw rt::ExtensionError("no call " + name);
  }
  void dispose() override { ++*m_disposals; }
  rt::ExtensionContext* self = nullptr;

private:
  std::string m_type;
  int* m_disposals;
};

class ExtensionContextTest : public ::testing::Test {
protected:
  void SetUp() override {
    rt::ExtensionContext::registerExtension("test.echo", [this](const std::string& type) {
      auto e = std::make_unique<EchoExtension>(type, &disposals);
      last = e.get();
      return e;
    });
  }
  void TearDown() override { rt::ExtensionContext::registerExtension("test.echo", {}); }
  int disposals = 0;
  EchoExtension* last = nullptr;
};

TEST_F(ExtensionContextTest, ContextsCallTheirExtensionAndReportStatus) {
  EXPECT_EQ(rt::ExtensionContext::createExtensionContext("test.none"), nullptr);
  auto c = rt::ExtensionContext::createExtensionContext("test.echo", "kind");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(rt::extensionText(c->call("type")), "kind");
  EXPECT_EQ(rt::extensionInt(c->call("echo", {std::int64_t{42}})), 42);
  EXPECT_EQ(rt::extensionReal(c->call("echo", {std::int64_t{3}})), 3.0);
  // Another kind reads as its reader's zero or as absent.
  EXPECT_EQ(rt::extensionInt(c->call("echo", {std::string("7")})), 0);
  EXPECT_EQ(rt::extensionText(c->call("echo", {std::int64_t{7}})), std::nullopt);
  EXPECT_THROW(c->call("missing"), rt::ExtensionError);

  std::vector<std::pair<std::string, std::string>> seen;
  auto conn = c->addEventListener(rt::StatusEvent::STATUS, [&](rt::Event& e) {
    auto& s = static_cast<rt::StatusEvent&>(e);
    seen.emplace_back(s.code, s.level);
  });
  c->call("status", {std::string("record_data"), std::string("1,2,3")});
  // The list is compared right after call() with no event loop run in between, so the notice has
  // to reach the listener before call() returns.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"record_data", "1,2,3"}}));
}

TEST_F(ExtensionContextTest, ADisposedContextRefusesCallsAndDisposesItsExtensionOnce) {
  auto c = rt::ExtensionContext::createExtensionContext("test.echo");
  ASSERT_NE(c, nullptr);
  last->self = c.get();
  // Disposed from inside its own call: the call still answers, later calls raise.
  EXPECT_EQ(rt::extensionText(c->call("dispose")), "");
  EXPECT_TRUE(c->disposed());
  EXPECT_THROW(c->call("echo"), rt::ExtensionError);
  c->dispose();
  c.reset();
  // The context has been disposed from inside its call, then directly, then destroyed, and the
  // extension may have heard of it once.
  EXPECT_EQ(disposals, 1);
}

}  // namespace
