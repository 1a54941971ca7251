#pragma once
// The player state strings; content elements use the same strings for their play states.
namespace vela {

struct MPRState {
  static constexpr const char* UNINITIALIZED = "uninitialized";
  static constexpr const char* LOADING = "loading";
  static constexpr const char* READY = "ready";
  static constexpr const char* PLAYING = "playing";
  static constexpr const char* PAUSED = "paused";
  static constexpr const char* STANDBY = "standby";
  static constexpr const char* BUFFERING = "buffering";
  static constexpr const char* PLAYBACK_ERROR = "playbackError";
};

// How a video fills the player's area.
struct MPRScaleMode {
  static constexpr const char* STRETCH = "stretch";
  static constexpr const char* LETTERBOX = "letterbox";
};

}  // namespace vela
