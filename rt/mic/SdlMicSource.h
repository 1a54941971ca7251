#pragma once
// SdlMicSource: the desktop's default capture device through SDL2. The device thread queues
// mono float samples; the loop thread takes them every 20 ms and hands them to the sink.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "rt/core/Runtime.h"
#include "rt/mic/MicrophoneSource.h"

namespace rt {

class SdlMicSource : public MicrophoneSource {
public:
  SdlMicSource() = default;
  ~SdlMicSource() override;
  bool start(int rate, Sink sink) override;
  void stop() override;
  bool isRunning() const override { return m_device != 0; }
  std::string name() const override { return "sdl-capture"; }

  static bool deviceAvailable();

private:
  static void callback(void* user, std::uint8_t* stream, int len);
  void drain();
  std::uint32_t m_device = 0;
  bool m_sdlInit = false;
  Sink m_sink;
  std::mutex m_mutex;
  std::vector<float> m_queue, m_out;
  Runtime* m_runtime = nullptr;
  Runtime::TaskId m_task = 0;
};

}  // namespace rt
