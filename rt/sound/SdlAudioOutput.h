#pragma once
// SdlAudioOutput: the desktop's audio device through SDL2. The device thread pulls mixed
// frames from the mixer; opening fails (and the mixer stays without output) when the machine
// has no audio device.
#include <cstdint>

#include "rt/sound/AudioOutput.h"

namespace rt {

class SdlAudioOutput : public AudioOutput {
public:
  SdlAudioOutput() = default;
  ~SdlAudioOutput() override;
  bool paced() const override { return false; }
  bool open(SoundMixer& mixer) override;
  void close() override;

  // Whether SDL finds an audio output device here (opens nothing).
  static bool deviceAvailable();

private:
  static void callback(void* user, std::uint8_t* stream, int len);
  SoundMixer* m_mixer = nullptr;
  std::uint32_t m_device = 0;
  bool m_sdlInit = false;
};

}  // namespace rt
