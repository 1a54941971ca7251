#pragma once
// AlertUtil: the shell's alerts, confirmations and toasts, over the runtime's dialogs. Button
// labels default to the messages "msg_confirm" and "msg_cancel". A confirmation closed
// without a button counts as cancelled.
#include <functional>
#include <string>

namespace app {

class AlertUtil {
public:
  using Fn = std::function<void()>;
  static void _alert(const std::string& message, Fn ok = {}, const std::string& title = {},
                     const std::string& okLabel = {});
  static void _confirm(const std::string& message, Fn ok = {}, Fn cancel = {}, const std::string& title = {},
                       const std::string& okLabel = {}, const std::string& cancelLabel = {});
  static void _toast(const std::string& text, int durationCode = 1);
};

}  // namespace app
