#pragma once
// MediaSigning: the two words the media-URL service's signed requests are made with. They are
// the service's own, so the application takes them from its settings (the programs read them
// from the environment, never from the command line, where a process list would show them);
// by default the engine's. Never traced or printed.
#include <string>

#include "vela/engine/VLConfig.h"

namespace app {

struct MediaSigning {
  static constexpr const char* ENV_HEAD = "PARLO_MEDIA_SIGN_HEAD";
  static constexpr const char* ENV_TAIL = "PARLO_MEDIA_SIGN_TAIL";

  std::string head = vela::VLConfig::DEFAULT_MEDIA_SIGN_HEAD;
  std::string tail = vela::VLConfig::DEFAULT_MEDIA_SIGN_TAIL;
};

}  // namespace app
