#pragma once
// Resampler: turns mono float samples at one rate into interleaved stereo float frames at
// another (the mixer's 44,100 Hz by default), through libswresample, as the decoder does. It
// keeps its filter state between calls, so a recording handed over in blocks plays as one
// stream; flush() gives what the filter still holds at the end.
#include <cstddef>
#include <vector>

struct SwrContext;

namespace rt {

class Resampler {
public:
  explicit Resampler(int inRate, int outRate = 44100);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  bool ok() const { return m_swr != nullptr; }
  int inRate() const { return m_in; }
  int outRate() const { return m_out; }
  // Appends the stereo frames made from `count` mono samples; returns the frames appended.
  std::size_t push(const float* mono, std::size_t count, std::vector<float>& stereo);
  // Appends the frames still held by the filter and starts afresh.
  std::size_t flush(std::vector<float>& stereo);

private:
  std::size_t convert(const float* mono, std::size_t count, std::vector<float>& stereo);
  SwrContext* m_swr = nullptr;
  int m_in, m_out;
};

}  // namespace rt
