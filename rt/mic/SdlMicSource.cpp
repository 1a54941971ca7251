/*
 * Captures through two threads that share m_queue under a mutex: SDL's audio thread appends to it,
 * and drain, a self-renewing task on the loop thread, empties it into the sink. start opens the
 * device paused and lets it run last, once the sink and the task are in place. stop reverses every
 * step and copes with a half-done start, so start also uses it to clean up.
 */
#include "rt/mic/SdlMicSource.h"

#include <SDL.h>

#include "rt/core/Trace.h"

namespace rt {

SdlMicSource::~SdlMicSource() { stop(); }

bool SdlMicSource::deviceAvailable() {
  bool wasInit = SDL_WasInit(SDL_INIT_AUDIO) != 0;
  if (!wasInit && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  const bool any = SDL_GetNumAudioDevices(1) > 0;
  if (!wasInit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return any;
}

bool SdlMicSource::start(int rate, Sink sink) {
  stop();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    trace("SdlMicSource: ", SDL_GetError());
    return false;
  }
  m_sdlInit = true;
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = &SdlMicSource::callback;
  want.userdata = this;
  m_device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);  // SDL converts to the rate asked for
  if (!m_device) {
    trace("SdlMicSource: ", SDL_GetError());
    stop();
    return false;
  }
  m_sink = std::move(sink);
  m_runtime = &Runtime::current();
  m_task = m_runtime->schedule(20, [this] { drain(); });
  SDL_PauseAudioDevice(m_device, 0);
  return true;
}

void SdlMicSource::stop() {
  // Closing first ends the callbacks, which hold a raw pointer to this object.
  if (m_device) SDL_CloseAudioDevice(m_device);
  m_device = 0;
  if (m_runtime && m_task) m_runtime->cancel(m_task);
  m_task = 0;
  m_sink = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
  }
  if (m_sdlInit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  m_sdlInit = false;
}

void SdlMicSource::callback(void* user, std::uint8_t* stream, int len) {
  auto* self = static_cast<SdlMicSource*>(user);
  const auto* in = reinterpret_cast<const float*>(stream);
  std::lock_guard<std::mutex> lock(self->m_mutex);
  // len counts bytes: 2048 bytes are 512 floats.
  self->m_queue.insert(self->m_queue.end(), in, in + static_cast<std::size_t>(len) / sizeof(float));
}

void SdlMicSource::drain() {
  // Booked before the sink runs, so a stop() from inside the sink cancels it.
  m_task = m_runtime->schedule(20, [this] { drain(); });
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_out.swap(m_queue);
    m_queue.clear();
  }
  if (!m_out.empty() && m_sink) {
    // A copy, because stop() inside the sink clears m_sink.
    Sink sink = m_sink;
    sink(m_out.data(), m_out.size());
  }
  m_out.clear();
}

}  // namespace rt
