#pragma once
// IStateButton: what other elements use of a push button: its state index (VLConstant::BTN_*),
// its disabled look, and the "changed_cur_state" event it dispatches on itself whenever the
// state changes. Scrolling texts use two such buttons as up and down buttons.
#include "vela/engine/events/VelaEvent.h"

namespace vela {

class IStateButton {
public:
  static constexpr const char* CHANGED_STATE = VelaEvent::CHANGED_STATE;

  virtual ~IStateButton() = default;
  virtual unsigned state() const = 0;
  virtual bool disable() const = 0;
  virtual void setDisable(bool v) = 0;
};

}  // namespace vela
