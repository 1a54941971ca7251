/*
 * Checks push registration, where init() reports through events rather than a return value. The
 * headless service queues tokens and failures, and the result reaches listeners only when the
 * runtime runs its posted work. The plain base service accepts the same calls but reports nothing.
 */
#include <optional>

#include "rt/push/HeadlessPush.h"
#include "tests/support/TestSupport.h"

namespace {

using parlo::test::RuntimeTest;

class PushTest : public RuntimeTest {
protected:
  // Every push event seen, as "type:token" or "type:error".
  std::vector<std::string> listen(rt::PushService& p) {
    // Clearing first lets the case loop call this once per service without carrying over earlier
    // events.
    events.clear();
    for (const char* type : {rt::PushEvent::TOKEN_REGISTERED, rt::PushEvent::REGISTRATION_FAILED})
      p.addEventListener(type, [this](rt::Event& e) {
        auto& pe = static_cast<rt::PushEvent&>(e);
        // Only a registration event is recorded with its token; the failure event is recorded with
        // its error text.
        events.push_back(pe.type() + ":" + (pe.type() == rt::PushEvent::TOKEN_REGISTERED ? pe.token : pe.errorText));
      }).release();
    return events;
  }
  std::vector<std::string> events;
};

TEST_F(PushTest, DefaultServiceIsUnsupportedAndNeverReports) {
  auto p = std::make_shared<rt::PushService>();
  listen(*p);
  EXPECT_FALSE(p->isSupported());
  EXPECT_FALSE(p->notificationsEnabled());
  p->init("123456789012");
  rt().runPosted();
  EXPECT_TRUE(events.empty());
}

TEST_F(PushTest, HeadlessFollowsItsScript) {
  struct Case {
    bool supported;
    bool enabled;
    std::optional<std::string> token;    // scripted token
    std::optional<std::string> failure;  // scripted failure
    std::vector<std::string> expected;
  } cases[] = {
      {true, true, "<ab12 cd34>", std::nullopt, {"tokenRegistered:<ab12 cd34>"}},
      {true, true, std::nullopt, "SERVICE_NOT_AVAILABLE", {"registrationFailed:SERVICE_NOT_AVAILABLE"}},
      {true, true, std::nullopt, std::nullopt, {}},  // a service that never answers
      {false, true, "t", std::nullopt, {}},
      {true, false, "t", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    auto p = rt::HeadlessPush::install(rt());
    EXPECT_EQ(rt().service<rt::PushService>(), p.get());
    p->setSupported(c.supported);
    p->setNotificationsEnabled(c.enabled);
    if (c.token) p->queueToken(*c.token);
    if (c.failure) p->queueFailure(*c.failure, 7);
    listen(*p);
    p->init("123456789012");
    EXPECT_TRUE(events.empty()) << "answered later on the loop";
    rt().runPosted();
    EXPECT_EQ(events, c.expected);
    // The call is recorded even in the rows where push is unsupported or notifications are off,
    // although their queued token is not delivered.
    EXPECT_EQ(p->initCalls(), std::vector<std::string>{"123456789012"});
  }
}

TEST_F(PushTest, EachInitTakesTheNextOutcome) {
  auto p = rt::HeadlessPush::install(rt());
  // Failures and tokens share one order: the first init() takes the failure and the second the
  // token, even though both pass the same argument.
  p->queueFailure("timeout");
  p->queueToken("tok");
  listen(*p);
  p->init("1");
  p->init("1");
  rt().runPosted();
  EXPECT_EQ(events, (std::vector<std::string>{"registrationFailed:timeout", "tokenRegistered:tok"}));
}

}  // namespace
