#pragma once
// The audio shape the speech scorer works in: 16-bit mono at 16 kHz, analysed in 10 ms frames.
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace rt::speech {

constexpr int kSampleRate = 16000;
constexpr int kFrameSamples = 160;  // 10 ms
constexpr double kFrameMs = 10.0;

// The level of n samples in dB below full scale (-100 for digital silence).
inline double levelDb(const std::int16_t* s, std::size_t n) {
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += double(s[i]) * double(s[i]);
  const double ms = n ? sum / double(n) / (32768.0 * 32768.0) : 0;
  return ms > 1e-10 ? 10.0 * std::log10(ms) : -100.0;
}

}  // namespace rt::speech
