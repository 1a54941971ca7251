#pragma once
// WavFileMicSource: plays an audio file (normally a WAV) into the microphone as if it were
// spoken there, paced by the runtime's clock: after t ms of capture, t x rate / 1000 samples
// have been delivered, in chunks of chunkMs. After the file's end it delivers silence, as a
// quiet room would.
#include <cstdint>
#include <string>
#include <vector>

#include "rt/core/Runtime.h"
#include "rt/mic/MicrophoneSource.h"

namespace rt {

class WavFileMicSource : public MicrophoneSource {
public:
  explicit WavFileMicSource(std::string path, double chunkMs = 50);
  ~WavFileMicSource() override;

  bool start(int rate, Sink sink) override;
  void stop() override;
  bool isRunning() const override { return m_running; }
  std::string name() const override { return "file:" + m_path; }

  const std::string& error() const { return m_error; }
  // Samples of the file at the running rate (empty before start).
  const std::vector<float>& samples() const { return m_samples; }

private:
  void tick();
  std::string m_path;
  double m_chunkMs;
  std::string m_error;
  std::vector<float> m_samples;
  int m_rate = 0;
  Sink m_sink;
  bool m_running = false;
  double m_startMs = 0;
  std::int64_t m_delivered = 0;
  Runtime* m_runtime = nullptr;
  Runtime::TaskId m_task = 0;
  std::vector<float> m_chunk;
};

}  // namespace rt
