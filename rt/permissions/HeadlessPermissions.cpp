/*
 * Plays the user's part in permission requests from a script. request() picks an outcome and marks
 * the facility's slot as waiting; the answer then comes from the script or from a later answer(),
 * and both go through deliverLater(), which posts it to the runtime and frees the slot.
 */
#include "rt/permissions/HeadlessPermissions.h"

#include "rt/core/Trace.h"

namespace rt {

std::shared_ptr<HeadlessPermissions> HeadlessPermissions::install(Runtime& runtime) {
  auto p = std::make_shared<HeadlessPermissions>();
  runtime.setService<Permissions>(p);
  runtime.setService<HeadlessPermissions>(p);
  return p;
}

bool HeadlessPermissions::request(PermissionType t, AnswerFn onAnswer) {
  Slot& s = slot(t);
  // Counted before the checks, so refused requests are included.
  ++s.requests;
  if (s.waiting) {
    trace("permissions: ", toString(t), " request refused: another one is pending");
    return false;
  }
  Outcome o;
  if (s.status == PermissionStatus::Granted) {
    o = Outcome::Grant;
  } else if (!s.script.empty()) {
    o = s.script.front();
    s.script.pop_front();
  } else {
    o = m_default;
  }
  // Returns before the slot is marked, so a refused request does not block the next one.
  if (o == Outcome::Refuse) return false;
  s.waiting = true;
  s.onAnswer = std::move(onAnswer);
  if (o == Outcome::Pending) {
    s.userPending = true;
    return true;
  }
  deliverLater(t, o == Outcome::Grant ? PermissionStatus::Granted : PermissionStatus::Denied);
  return true;
}

bool HeadlessPermissions::answer(PermissionType t, PermissionStatus status) {
  Slot& s = slot(t);
  if (!s.userPending) return false;
  // Cleared at once, so a second answer() before delivery returns false, while waiting stays set
  // until the posted task runs.
  s.userPending = false;
  deliverLater(t, status);
  return true;
}

void HeadlessPermissions::deliverLater(PermissionType t, PermissionStatus status) {
  Runtime* rt = Runtime::currentOrNull();
  if (!rt) return;
  std::weak_ptr<EventDispatcher> weak = weak_from_this();
  rt->post([weak, t, status] {
    auto self = std::static_pointer_cast<HeadlessPermissions>(weak.lock());
    if (!self) return;
    Slot& s = self->slot(t);
    if (!s.waiting) return;
    // The slot is freed and the callback moved out before report(), so a listener or the callback
    // can make a new request for the same facility without being refused or having its callback
    // overwritten.
    s.waiting = false;
    s.status = status;
    AnswerFn fn = std::move(s.onAnswer);
    s.onAnswer = nullptr;
    self->report(t, status, fn);
  });
}

}  // namespace rt
