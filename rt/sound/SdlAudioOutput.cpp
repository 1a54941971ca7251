/*
 * Opens an SDL device whose callback has the mixer fill float stereo blocks on SDL's audio thread.
 * open() first closes what was open, and a failure leaves the object closed. m_sdlInit records
 * this object's hold on the audio subsystem, so repeated calls to close() release it once.
 */
#include "rt/sound/SdlAudioOutput.h"

#include <SDL.h>

#include <string>

#include "rt/core/Trace.h"
#include "rt/sound/SoundMixer.h"

namespace rt {

SdlAudioOutput::~SdlAudioOutput() { close(); }

bool SdlAudioOutput::deviceAvailable() {
  bool wasInit = SDL_WasInit(SDL_INIT_AUDIO) != 0;
  if (!wasInit && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // The device count can be -1 when SDL cannot list devices, so a current driver counts too. The
  // dummy and disk drivers play nothing audible and are ruled out.
  const bool any = SDL_GetNumAudioDevices(0) > 0 || SDL_GetCurrentAudioDriver() != nullptr;
  const bool real = any && SDL_GetCurrentAudioDriver() && std::string(SDL_GetCurrentAudioDriver()) != "dummy" &&
                    std::string(SDL_GetCurrentAudioDriver()) != "disk";
  if (!wasInit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return real;
}

bool SdlAudioOutput::open(SoundMixer& mixer) {
  close();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    trace("SdlAudioOutput: ", SDL_GetError());
    return false;
  }
  m_sdlInit = true;
  // Set before the device exists, since the callback reads it from another thread.
  m_mixer = &mixer;
  SDL_AudioSpec want{}, have{};
  want.freq = SoundMixer::RATE;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SdlAudioOutput::callback;
  want.userdata = this;
  // The last 0 allows no change of format: SDL converts if the hardware differs, and the callback
  // can rely on float stereo.
  m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!m_device) {
    trace("SdlAudioOutput: ", SDL_GetError());
    close();
    return false;
  }
  SDL_PauseAudioDevice(m_device, 0);
  return true;
}

void SdlAudioOutput::close() {
  if (m_device) SDL_CloseAudioDevice(m_device);  // waits for the callback to finish
  m_device = 0;
  m_mixer = nullptr;
  if (m_sdlInit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  m_sdlInit = false;
}

void SdlAudioOutput::callback(void* user, std::uint8_t* stream, int len) {
  auto* self = static_cast<SdlAudioOutput*>(user);
  auto* out = reinterpret_cast<float*>(stream);
  // A frame is two 4-byte floats, so 8,192 bytes are 1,024 frames.
  const std::size_t frames = static_cast<std::size_t>(len) / (2 * sizeof(float));
  if (self->m_mixer) self->m_mixer->render(out, frames);
  else SDL_memset(stream, 0, static_cast<std::size_t>(len));
}

}  // namespace rt
