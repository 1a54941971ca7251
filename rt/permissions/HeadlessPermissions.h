#pragma once
// HeadlessPermissions: scripted permissions for the headless host and the tests.
//
// Each facility has a status (Unknown at first) and a queue of outcomes for its next requests:
//   Grant / Deny  the request is answered on the loop thread and the status becomes the answer,
//   Refuse        request() returns false (refused at once), nothing follows,
//   Pending       the request waits until answer() (the user has not decided yet).
// With no outcome queued, the default outcome applies (Pending unless set). A facility already
// granted is answered "granted" without using the script. While a request for a facility is
// pending (asked and not yet answered), a second one for it is refused at once.
#include <deque>
#include <memory>
#include <vector>

#include "rt/core/Runtime.h"
#include "rt/permissions/Permissions.h"

namespace rt {

class HeadlessPermissions : public Permissions {
public:
  enum class Outcome { Grant, Deny, Refuse, Pending };

  static std::shared_ptr<HeadlessPermissions> install(Runtime& runtime);

  PermissionStatus status(PermissionType t) const override { return slot(t).status; }
  bool request(PermissionType t, AnswerFn onAnswer = {}) override;

  void setStatus(PermissionType t, PermissionStatus s) { slot(t).status = s; }
  void queueOutcome(PermissionType t, Outcome o) { slot(t).script.push_back(o); }
  void setDefaultOutcome(Outcome o) { m_default = o; }
  // Answers the pending request of a facility; false when none is pending.
  bool answer(PermissionType t, PermissionStatus s);
  bool isPending(PermissionType t) const { return slot(t).waiting; }
  // Requests made for a facility (refused ones included).
  int requests(PermissionType t) const { return slot(t).requests; }

private:
  struct Slot {
    PermissionStatus status = PermissionStatus::Unknown;
    std::deque<Outcome> script;
    bool waiting = false;   // asked, answer not delivered yet
    bool userPending = false;  // waiting for answer()
    AnswerFn onAnswer;
    int requests = 0;
  };
  Slot& slot(PermissionType t) { return m_slots[static_cast<int>(t)]; }
  const Slot& slot(PermissionType t) const { return m_slots[static_cast<int>(t)]; }
  void deliverLater(PermissionType t, PermissionStatus s);

  Slot m_slots[kPermissionTypeCount];
  Outcome m_default = Outcome::Pending;
};

}  // namespace rt
