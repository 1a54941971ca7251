#pragma once
// FFT2: an in-place radix-2 decimation-in-frequency transform of 2^e complex points. The points
// live in a chain of FFTElement made once by init; each stage walks the chain in pairs and takes
// its twiddles from a rotation recurrence. run() writes the result back in natural order:
//   forward: X[f] = sum x[n] e^(-2 pi i n f / N)
//   inverse: x[n] = (1/N) sum X[f] e^(+2 pi i n f / N)
#include <cstdint>
#include <vector>

namespace vela {

class FFTElement {
public:
  double re = 0;
  double im = 0;
  FFTElement* next = nullptr;
  std::uint32_t revTgt = 0;  // the element's index with its low m_logN bits reversed
};

class FFT2 {
public:
  static constexpr bool FORWARD = false;
  static constexpr bool INVERSE = true;

  FFT2() = default;
  explicit FFT2(std::uint32_t logN) { init(logN); }
  FFT2(const FFT2&) = delete;
  FFT2& operator=(const FFT2&) = delete;

  // Builds the chain for 2^logN points (logN at most 30).
  void init(std::uint32_t logN);
  // Transforms re and im (each of size() values) in place.
  void run(double* re, double* im, bool inverse = FORWARD);
  void run(std::vector<double>& re, std::vector<double>& im, bool inverse = FORWARD);

  std::uint32_t logN() const { return m_logN; }
  std::uint32_t size() const { return m_N; }

private:
  std::uint32_t m_logN = 0;
  std::uint32_t m_N = 0;
  double m_invN = 0;
  std::vector<FFTElement> m_X;  // m_X[k].next is m_X[k + 1]; the first element heads the chain
};

}  // namespace vela
