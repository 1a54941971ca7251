#pragma once
// PitchTracker: the fundamental frequency of one 10 ms frame by the YIN method (cumulative
// mean normalised difference, absolute threshold, parabolic refinement), 60..500 Hz at 16 kHz.
// The difference function comes from one cross-correlation done by FFT (FFTW). A frame without
// a clear period answers 0.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace rt::speech {

class PitchTracker {
public:
  static constexpr int kWindow = 320;                 // 20 ms integration window
  static constexpr int kMinLag = 16000 / 500;         // 500 Hz
  static constexpr int kMaxLag = 16000 / 60;          // 60 Hz
  static constexpr int kSpan = kWindow + kMaxLag + 1; // samples one estimate reads
  static constexpr int kFft = 1024;
  static constexpr double kThreshold = 0.15;

  PitchTracker();
  ~PitchTracker();
  PitchTracker(const PitchTracker&) = delete;
  PitchTracker& operator=(const PitchTracker&) = delete;

  // Pitch in Hz of the kSpan samples from `s`; 0 when unvoiced.
  double estimate(const std::int16_t* s);

private:
  struct Plans;
  std::unique_ptr<Plans> m_plans;
  std::vector<double> m_diff = std::vector<double>(kMaxLag + 2);
  std::vector<double> m_x = std::vector<double>(kSpan);
};

}  // namespace rt::speech
