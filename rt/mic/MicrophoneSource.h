#pragma once
// MicrophoneSource: where a microphone's samples come from. A source delivers mono float
// samples at the rate asked for, on the loop thread, through the sink it was started with.
#include <cstddef>
#include <functional>
#include <string>

namespace rt {

class MicrophoneSource {
public:
  using Sink = std::function<void(const float* samples, std::size_t count)>;
  virtual ~MicrophoneSource() = default;
  // Starts delivering at `rate` Hz; false when the source cannot capture.
  virtual bool start(int rate, Sink sink) = 0;
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
  virtual std::string name() const = 0;
};

}  // namespace rt
