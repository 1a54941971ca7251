/*
 * Passes alerts, confirmations and toasts to the current runtime's dialog service, which is looked
 * up on each call. Without a service the text goes to the trace instead, and a confirmation also
 * runs its cancel callback, so its caller still gets an outcome.
 */
#include "app/mobile/AlertUtil.h"

#include "app/AppMessage.h"
#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/dialogs/Dialogs.h"

namespace app {
namespace {

rt::Dialogs* dialogs() {
  auto* rtm = rt::Runtime::currentOrNull();
  return rtm ? rtm->service<rt::Dialogs>() : nullptr;
}

// The caller's label wins, then the message stored under key, then the built-in fallback, so a
// button has text even when the message is empty.
std::string label(const std::string& given, const char* key, const char* fallback) {
  if (!given.empty()) return given;
  std::string m = AppMessage::instance().getMsg(key);
  return m.empty() ? fallback : m;
}

}  // namespace

void AlertUtil::_alert(const std::string& message, Fn ok, const std::string& title, const std::string& okLabel) {
  rt::Dialogs* d = dialogs();
  if (!d) {
    rt::trace("AlertUtil: no dialog service; alert \"", message, "\" not shown");
    return;
  }
  // The answer is ignored: whichever way the alert is closed, ok runs if given.
  d->alert(title, message, {label(okLabel, "msg_confirm", "OK")}, [ok](const std::string&) {
    if (ok) ok();
  });
}

void AlertUtil::_confirm(const std::string& message, Fn ok, Fn cancel, const std::string& title,
                         const std::string& okLabel, const std::string& cancelLabel) {
  rt::Dialogs* d = dialogs();
  if (!d) {
    rt::trace("AlertUtil: no dialog service; confirmation \"", message, "\" counts as cancelled");
    if (cancel) cancel();
    return;
  }
  d->alert(title, message, {label(okLabel, "msg_confirm", "OK"), label(cancelLabel, "msg_cancel", "Cancel")},
           [ok, cancel](const std::string& index) {
             // The answer is the button's position in the label list, as text: "0" is the confirm
             // button. Any other answer counts as cancel.
             if (index == "0") {
               if (ok) ok();
             } else if (cancel) {
               cancel();
             }
           });
}

void AlertUtil::_toast(const std::string& text, int durationCode) {
  if (rt::Dialogs* d = dialogs()) d->toast(text, durationCode);
  else rt::trace("AlertUtil: no dialog service; toast \"", text, "\" not shown");
}

}  // namespace app
