#pragma once
// The engine's event vocabulary: the plain notice VelaEvent and the alert, option and focus
// notices. None of them bubbles.
#include <string>
#include <string_view>
#include <utility>

#include "rt/core/Event.h"

namespace vela {

// An engine notice carrying only its type name; cancelable only for the start of a page turn
// and the opening and closing of a popup.
class VelaEvent : public rt::Event {
public:
  static constexpr const char* FLIP_STARTED = "flip_started";  // cancelable
  static constexpr const char* FLIP_RUNNING = "flip_running";
  static constexpr const char* FLIP_ENDED = "flip_ended";
  static constexpr const char* GOTO_HOME = "goto_home";
  static constexpr const char* GOTO_RESULT = "goto_result";
  static constexpr const char* SUBMIT_RESULT = "send_result";
  static constexpr const char* USER_INPUT_START = "user_input_start";
  static constexpr const char* USER_INPUT = "user_input";
  static constexpr const char* CLOSE_PAGE = "close_page";
  static constexpr const char* PAGE_COMPLETE = "page_complete";
  static constexpr const char* PLAY_COMPLETE = "play_complete";
  static constexpr const char* POPUP_OPENING = "popup_opening";  // cancelable
  static constexpr const char* POPUP_OPENED = "popup_opened";
  static constexpr const char* POPUP_CLOSING = "popup_closing";  // cancelable
  static constexpr const char* POPUP_CLOSED = "popup_closed";
  static constexpr const char* ACTIVITY_ENDED = "activity_ended";
  static constexpr const char* RECG_COMPLETED = "recg_completed";
  static constexpr const char* TOGGLE_ON = "toggle_on";
  static constexpr const char* TOGGLE_OFF = "toggle_off";
  static constexpr const char* TOGGLE = "toggle_on_off";
  static constexpr const char* CLICK_TOGGLE = "click_toggle";
  static constexpr const char* CHANGED_LANG = "changed_lang";
  static constexpr const char* CHANGED_SCROLL = "changed_scroll_property";
  static constexpr const char* CHANGED_STATE = "changed_cur_state";
  static constexpr const char* PRINT_PAGE = "print_page";
  static constexpr const char* PART_INPUT_CORRECT = "part_input_correct";
  static constexpr const char* PART_INPUT_WRONG = "part_input_wrong";

  static bool isCancelableType(std::string_view type) {
    return type == FLIP_STARTED || type == POPUP_OPENING || type == POPUP_CLOSING;
  }

  explicit VelaEvent(std::string type) : VelaEvent(isCancelableType(type), std::move(type)) {}

private:
  VelaEvent(bool cancelable, std::string&& type) : rt::Event(std::move(type), false, cancelable) {}
};

// The recorder's notice to the shell: always cancelable.
class VLAlertEvent : public rt::Event {
public:
  static constexpr const char* VELA_ALERT = "vela_alert";
  enum : unsigned {
    PORTFOLIO_TITLE = 1,
    PORTFOLIO_CONTENTS,
    RECORD_DATA,
    UPLOAD_COMPLETE,
    UPLOAD_ERROR,
    UPLOAD_START,
    RECORD_START,
    RECORD_STOP,
    RECORD_PLAY,
    RECORD_PLAY_STOP,
    MIC_PERMISSION_ERROR = 12
  };

  VLAlertEvent(unsigned code, std::string activity_type, double duration = 0)
      : rt::Event(VELA_ALERT, false, true), code(code), activity_type(std::move(activity_type)),
        duration(duration) {}

  unsigned code;
  std::string activity_type;
  double duration;
};

// The option texts of the part being studied.
class VLOptionEvent : public rt::Event {
public:
  static constexpr const char* OPTION_CHANGE = "option_change";

  VLOptionEvent(std::string div, std::string option_1, std::string option_2)
      : rt::Event(OPTION_CHANGE), div(std::move(div)), option_1(std::move(option_1)),
        option_2(std::move(option_2)) {}

  std::string div;
  std::string option_1;
  std::string option_2;
};

// Focus notices offered to hosts; neither bubbling nor cancelable.
class VLFocusEvent : public rt::Event {
public:
  static constexpr const char* FOCUS_CHANGED = "vl_focus_changed";
  static constexpr const char* FOCUS_IN = "vl_focus_in";
  static constexpr const char* FOCUS_OUT = "vl_focus_out";

  explicit VLFocusEvent(std::string type) : rt::Event(std::move(type)) {}
};

}  // namespace vela
