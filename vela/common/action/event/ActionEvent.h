/*
 * Fixes the spelling of the trigger names and provides an event that carries a JSON payload under
 * a type given as a string. Names are matched as plain text, as TriggerHandler does with the
 * triggers in an action's info, so changing a value here breaks the match with data that uses the
 * old text.
 */
#pragma once
// ActionEvent: the action system's event (does not bubble, cannot be cancelled) and the
// trigger names that start and return actions.
#include <nlohmann/json.hpp>

#include <string>

#include "rt/core/Event.h"

namespace vela {

class ActionEvent : public rt::Event {
public:
  static constexpr const char* TGR_EVENT = "event";
  static constexpr const char* TGR_TIME = "time";
  static constexpr const char* TGR_DRAG = "drag";
  static constexpr const char* TGR_DRAG_END = "drag_end";
  static constexpr const char* TGR_DOWN = "down";
  static constexpr const char* TGR_UP = "up";
  static constexpr const char* TGR_CLICK = "click";
  static constexpr const char* TGR_SHAKE = "shake";
  static constexpr const char* TGR_SWIPE = "swipe";
  static constexpr const char* TGR_SWIPE_LEFT = "swipe_l";
  static constexpr const char* TGR_SWIPE_RIGHT = "swipe_r";
  static constexpr const char* TGR_SWIPE_UP = "swipe_u";
  static constexpr const char* TGR_SWIPE_DOWN = "swipe_d";
  static constexpr const char* TGR_ELEMENT_LOADED = "element_loaded";
  static constexpr const char* TGR_PLAY_END = "play_end";
  static constexpr const char* TGR_PLAY_TIME = "play_time";
  static constexpr const char* TGR_PLAY_PLAY = "play_play";
  static constexpr const char* TGR_PLAY_PAUSE = "play_pause";
  static constexpr const char* TGR_PLAY_COMPLETE = "play_complete";
  static constexpr const char* TGR_CARD_FRONT = "card_front";
  static constexpr const char* TGR_CARD_BACK = "card_back";
  static constexpr const char* TGR_RECORD_READY = "record_ready";
  static constexpr const char* TGR_RECORDING = "record_recording";
  static constexpr const char* TGR_RECORD_SUCCESS = "record_success";
  static constexpr const char* TGR_RECORD_ERROR = "record_error";
  static constexpr const char* TGR_RECORD_COMPLETE = "record_complete";
  static constexpr const char* TGR_RECORD_START = "record_start";
  static constexpr const char* TGR_RECORD_STOP = "record_stop";
  static constexpr const char* TGR_RECORD_UPLOADED = "record_uploaded";
  static constexpr const char* TGR_USER_INPUT_START = "user_input_start";
  static constexpr const char* TGR_TOGGLE_OFF = "toggle_off";
  static constexpr const char* TGR_TOGGLE_ON = "toggle_on";
  // The text differs from the constant's name, and it is neither of the two toggle names above, so
  // a listener for it has to be armed separately.
  static constexpr const char* TGR_TOGGLE = "toggle_on_off";

  // The four triggers that follow a player.
  static bool isPlayerTrigger(const std::string& name) {
    // play_complete is left out because TriggerHandler gets it from the action target's completion
    // listener, not from the player.
    return name == TGR_PLAY_TIME || name == TGR_PLAY_END || name == TGR_PLAY_PLAY || name == TGR_PLAY_PAUSE;
  }

  // Without data the payload is JSON null, so receivers should test for null before reading
  // members.
  ActionEvent(std::string type, nlohmann::ordered_json data = nullptr)
      : rt::Event(std::move(type), false, false), m_data(std::move(data)) {}
  RT_EVENT_CLONE(ActionEvent)
  const nlohmann::ordered_json& data() const { return m_data; }

private:
  // Owned by the event; the reference from data() is valid only as long as the event lives.
  nlohmann::ordered_json m_data;
};

}  // namespace vela
