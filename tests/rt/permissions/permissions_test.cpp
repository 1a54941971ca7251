/*
 * Checks how permission requests are accepted, answered and reported. A request returns at once
 * whether it was accepted; its answer arrives when the runtime runs its posted work, first as an
 * event and then through the callback. The headless service takes answers from a per-type script,
 * a default outcome or an explicit answer() call, while the desktop service reports everything as
 * granted.
 */
#include <optional>

#include "rt/permissions/DesktopPermissions.h"
#include "rt/permissions/HeadlessPermissions.h"
#include "tests/support/TestSupport.h"

namespace {

using parlo::test::RuntimeTest;
using rt::HeadlessPermissions;
using rt::PermissionStatus;
using rt::PermissionType;
using Outcome = HeadlessPermissions::Outcome;

// ask() and listen() write to the same list, so the tests can check the order of event and
// callback as well as their content. Both lambdas capture the fixture and must not run after it is
// gone.
class PermissionsTest : public RuntimeTest {
protected:
  // Requests and records what arrives: from the callback "cb:<status>", from the event "ev:<type>:<status>".
  bool ask(rt::Permissions& p, PermissionType t) {
    return p.request(t, [this](PermissionStatus s) { seen.push_back(std::string("cb:") + rt::toString(s)); });
  }
  void listen(rt::Permissions& p) {
    p.addEventListener(rt::PermissionEvent::PERMISSION_STATUS, [this](rt::Event& e) {
      auto& pe = static_cast<rt::PermissionEvent&>(e);
      seen.push_back(std::string("ev:") + rt::toString(pe.permission) + ":" + rt::toString(pe.status));
    }).release();
  }
  std::vector<std::string> seen;
};

TEST_F(PermissionsTest, HeadlessRequestsFollowTheScript) {
  struct Case {
    PermissionType type;
    PermissionStatus initial;
    // An empty optional queues nothing, which leaves the request pending instead of answering it.
    std::optional<Outcome> scripted;
    bool accepted;
    std::vector<std::string> expected;
    PermissionStatus after;
  } cases[] = {
      {PermissionType::PhotoLibrary, PermissionStatus::Unknown, Outcome::Grant, true,
       {"ev:photoLibrary:granted", "cb:granted"}, PermissionStatus::Granted},
      {PermissionType::CameraApp, PermissionStatus::Unknown, Outcome::Deny, true,
       {"ev:cameraApp:denied", "cb:denied"}, PermissionStatus::Denied},
      {PermissionType::Microphone, PermissionStatus::Denied, Outcome::Refuse, false, {}, PermissionStatus::Denied},
      // Already granted: answered "granted" without using the script.
      {PermissionType::Location, PermissionStatus::Granted, Outcome::Deny, true,
       {"ev:location:granted", "cb:granted"}, PermissionStatus::Granted},
      // Nothing scripted: the user has not answered yet.
      {PermissionType::File, PermissionStatus::Unknown, std::nullopt, true, {}, PermissionStatus::Unknown},
  };
  for (const auto& c : cases) {
    // A new service for each row resets statuses, script and counters, which is why the request
    // count below is 1 every time.
    auto p = HeadlessPermissions::install(rt());
    EXPECT_EQ(rt().service<rt::Permissions>(), p.get());
    listen(*p);
    seen.clear();
    p->setStatus(c.type, c.initial);
    if (c.scripted) p->queueOutcome(c.type, *c.scripted);
    EXPECT_EQ(ask(*p, c.type), c.accepted) << rt::toString(c.type);
    EXPECT_TRUE(seen.empty()) << "never answered inside request()";
    rt().runPosted();
    EXPECT_EQ(seen, c.expected) << rt::toString(c.type);
    EXPECT_EQ(p->status(c.type), c.after) << rt::toString(c.type);
    // The count includes refused requests: the Microphone row returns false and still counts 1.
    EXPECT_EQ(p->requests(c.type), 1);
  }
}

TEST_F(PermissionsTest, APendingRequestIsAnsweredLaterAndBlocksASecondOne) {
  auto p = HeadlessPermissions::install(rt());
  listen(*p);
  EXPECT_TRUE(ask(*p, PermissionType::Camera));
  EXPECT_TRUE(p->isPending(PermissionType::Camera));
  // Pending state is kept per type, so this Camera request is refused while FilePicker, next, is
  // accepted.
  EXPECT_FALSE(ask(*p, PermissionType::Camera)) << "refused at once while one is pending";
  EXPECT_TRUE(ask(*p, PermissionType::FilePicker)) << "other facilities are independent";
  rt().runPosted();
  EXPECT_TRUE(seen.empty());

  EXPECT_TRUE(p->answer(PermissionType::Camera, PermissionStatus::Granted));
  // The first answer is fixed as soon as it is given, though the status changes only on delivery.
  // A second answer in between is turned down and cannot replace it.
  EXPECT_FALSE(p->answer(PermissionType::Camera, PermissionStatus::Denied)) << "answered once";
  EXPECT_TRUE(p->isPending(PermissionType::Camera)) << "until the answer is delivered";
  rt().runPosted();
  EXPECT_EQ(seen, (std::vector<std::string>{"ev:camera:granted", "cb:granted"}));
  EXPECT_TRUE(p->isGranted(PermissionType::Camera));
  EXPECT_FALSE(p->isPending(PermissionType::Camera));
  EXPECT_TRUE(p->isPending(PermissionType::FilePicker));
  EXPECT_EQ(p->status(PermissionType::FilePicker), PermissionStatus::Unknown);
}

TEST_F(PermissionsTest, DefaultOutcomeAndScriptOrder) {
  auto p = HeadlessPermissions::install(rt());
  p->setDefaultOutcome(Outcome::Deny);
  // A queued outcome goes before the default and is used up by one request. The first request is
  // therefore refused, and the second falls back to Deny. No listener is attached, so only the
  // callback entry appears.
  p->queueOutcome(PermissionType::Microphone, Outcome::Refuse);
  EXPECT_FALSE(ask(*p, PermissionType::Microphone));
  EXPECT_TRUE(ask(*p, PermissionType::Microphone));
  rt().runPosted();
  EXPECT_EQ(seen, std::vector<std::string>{"cb:denied"});
}

TEST_F(PermissionsTest, AnswerForAGoneServiceIsNotDelivered) {
  auto p = HeadlessPermissions::install(rt());
  p->queueOutcome(PermissionType::Camera, Outcome::Grant);
  ask(*p, PermissionType::Camera);
  // Both service entries and the local pointer are cleared, so none of them keeps the object alive
  // when the already posted answer runs.
  rt().setService<rt::Permissions>(std::shared_ptr<rt::Permissions>());
  rt().setService<HeadlessPermissions>(std::shared_ptr<HeadlessPermissions>());
  p.reset();
  rt().runPosted();
  EXPECT_TRUE(seen.empty());
}

TEST_F(PermissionsTest, DesktopGrantsEverything) {
  auto p = rt::DesktopPermissions::install(rt());
  listen(*p);
  // The cast relies on the enum values running from 0 to kPermissionTypeCount - 1 without gaps.
  for (int i = 0; i < rt::kPermissionTypeCount; ++i) EXPECT_TRUE(p->isGranted(static_cast<PermissionType>(i)));
  EXPECT_TRUE(ask(*p, PermissionType::Microphone));
  rt().runPosted();
  EXPECT_EQ(seen, (std::vector<std::string>{"ev:microphone:granted", "cb:granted"}));
}

}  // namespace
