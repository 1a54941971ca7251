/*
 * Defines event classes that carry playback changes from whoever dispatches them to listeners. A
 * listener picks the event by its type string, then reads the payload through getters; there are
 * no setters, so values are fixed at construction. Apart from the state event, constructors accept
 * whatever type string they are given and do not check it against the class constants.
 */
#pragma once
// The player events. Plain events: they do not bubble, cannot be cancelled, and keep their
// type and payload when a host re-dispatches them.
#include <cmath>
#include <string>

#include "rt/core/Event.h"

namespace vela {

// Carries no payload: the type string is the whole message, so an on/off pair needs two types
// instead of a flag.
class MPRUIEvent : public rt::Event {
public:
  static constexpr const char* SHOW_CURSOR = "show_cursor";
  static constexpr const char* HIDE_CURSOR = "hide_cursor";
  static constexpr const char* POPUP_ON = "popup_on";
  static constexpr const char* POPUP_OFF = "popup_off";
  static constexpr const char* CLOSEME = "closeme";
  static constexpr const char* FULLSCREEN_ON = "fullscreen_on";
  static constexpr const char* FULLSCREEN_OFF = "fullscreen_off";
  static constexpr const char* FULLSCREEN_CHANGED = "fullscreen_changed";
  static constexpr const char* SCRIPT_TOGGLE = "script_toggle";
  static constexpr const char* SCRIPT_POPUP_ON = "script_popup_on";
  static constexpr const char* SCRIPT_POPUP_OFF = "script_popup_off";
  static constexpr const char* SCRIPT_LANGUAGE = "script_language";
  static constexpr const char* IS_PLAYEND_FLIP = "is_playend_flip";
  explicit MPRUIEvent(std::string type) : rt::Event(std::move(type), false, false) {}
  RT_EVENT_CLONE(MPRUIEvent)
};

// One number serves all seven types, so a listener must look at the type to know what the time
// refers to. The value is stored as given, with no range check and no unit fixed here.
class MPRTimeEvent : public rt::Event {
public:
  static constexpr const char* MPR_CURRENT_TIME_CHANGE = "mprCurrentTimeChange";
  static constexpr const char* MPR_DURATION_CHANGE = "mprDurationChange";
  static constexpr const char* MPR_COMPLETED_ONE = "mprCompleted_one";
  static constexpr const char* MPR_COMPLETED_TEMP = "mprCompleted_temp";
  static constexpr const char* MPR_COMPLETED = "mprCompleted";
  static constexpr const char* MPR_SEEK_TIME_CHANGING = "mprSeekTimeChanging";
  static constexpr const char* MPR_SEEK_TIME_CHANGE = "mprSeekTimeChange";
  MPRTimeEvent(std::string type, double time) : rt::Event(std::move(type), false, false), m_time(time) {}
  RT_EVENT_CLONE(MPRTimeEvent)
  double time() const { return m_time; }

private:
  double m_time;
};

// Its type is always "mprStateChange", whatever type it is made with.
class MPRStageChangeEvent : public rt::Event {
public:
  static constexpr const char* MPR_STATE_CHANGE = "mprStateChange";
  // The first argument is ignored, so listeners registered for any other type string won't match
  // this event.
  MPRStageChangeEvent(const std::string& /*type*/, std::string state)
      : rt::Event(MPR_STATE_CHANGE, false, false), m_state(std::move(state)) {}
  RT_EVENT_CLONE(MPRStageChangeEvent)
  const std::string& state() const { return m_state; }

private:
  // The event owns this text. state() returns a reference into it, so copy the string if it must
  // outlive the event.
  std::string m_state;
};

class MPRSizeChangeEvent : public rt::Event {
public:
  static constexpr const char* MPR_SIZE_CHANGE = "mprSizeChange";
  // Sizes left out become NaN, meaning not given. NaN never equals anything, itself included, so
  // test with std::isnan and not with ==. Arguments fill from the left: passing two numbers sets
  // the old size and leaves the new one NaN.
  explicit MPRSizeChangeEvent(std::string type, double oldWidth = NAN, double oldHeight = NAN,
                              double newWidth = NAN, double newHeight = NAN)
      : rt::Event(std::move(type), false, false), m_oldWidth(oldWidth), m_oldHeight(oldHeight),
        m_newWidth(newWidth), m_newHeight(newHeight) {}
  RT_EVENT_CLONE(MPRSizeChangeEvent)
  double oldWidth() const { return m_oldWidth; }
  double oldHeight() const { return m_oldHeight; }
  double newWidth() const { return m_newWidth; }
  double newHeight() const { return m_newHeight; }

private:
  double m_oldWidth, m_oldHeight, m_newWidth, m_newHeight;
};

class MPRAudioEvent : public rt::Event {
public:
  static constexpr const char* MPR_VOLUME_CHANGE = "mprVolumeChange";
  static constexpr const char* MPR_MUTED_CHANGE = "mprMutedChange";
  static constexpr const char* MPR_PAN_CHANGE = "mprPanChange";
  static constexpr const char* MPR_SPEED_CHANGE = "mprSpeedChange";
  // Muted and volume are required, while pan and speed are NaN when omitted; to give a speed
  // without a pan, pass NAN for the pan. Mind the order, because bool and double convert silently:
  // (type, 0.5, true) compiles and yields muted with volume 1.
  MPRAudioEvent(std::string type, bool muted, double volume, double pan = NAN, double speed = NAN)
      : rt::Event(std::move(type), false, false), m_muted(muted), m_volume(volume), m_pan(pan), m_speed(speed) {}
  RT_EVENT_CLONE(MPRAudioEvent)
  bool muted() const { return m_muted; }
  double volume() const { return m_volume; }
  double pan() const { return m_pan; }
  double speed() const { return m_speed; }

private:
  bool m_muted;
  double m_volume, m_pan, m_speed;
};

}  // namespace vela
