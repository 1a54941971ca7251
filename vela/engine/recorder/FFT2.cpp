/*
 * Transforms complex points in three passes: the input is copied into the chain made by init, one
 * butterfly stage runs per bit of the size, and the result is copied out through each element's
 * bit-reversed index. The chain is working storage that each run overwrites, so one object cannot
 * serve two runs at the same time.
 */
#include "vela/engine/recorder/FFT2.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace vela {

void FFT2::init(std::uint32_t logN) {
  if (logN > 30) throw std::invalid_argument("FFT2: size exponent over 30");
  m_logN = logN;
  m_N = 1u << logN;
  m_invN = 1.0 / m_N;
  m_X.assign(m_N, FFTElement());
  for (std::uint32_t k = 0; k < m_N; ++k) {
    FFTElement& x = m_X[k];
    x.next = k + 1 < m_N ? &m_X[k + 1] : nullptr;
    std::uint32_t r = 0;
    // Mirrors the low logN bits of k: with logN 3, k = 1 (001) gives 4 (100) and k = 3 (011) gives
    // 6 (110).
    for (std::uint32_t b = 0; b < logN; ++b) r |= ((k >> b) & 1u) << (logN - 1 - b);
    x.revTgt = r;
  }
}

void FFT2::run(std::vector<double>& re, std::vector<double>& im, bool inverse) {
  if (re.size() < m_N || im.size() < m_N) throw std::invalid_argument("FFT2: arrays shorter than the transform");
  run(re.data(), im.data(), inverse);
}

void FFT2::run(double* re, double* im, bool inverse) {
  if (m_N == 0) return;
  const double scale = inverse ? m_invN : 1.0;
  FFTElement* x = &m_X[0];
  for (std::uint32_t k = 0; x; x = x->next, ++k) {
    x->re = re[k] * scale;
    x->im = im[k] * scale;
  }

  std::uint32_t h = m_N;
  for (std::uint32_t s = 0; s < m_logN; ++s) {
    h >>= 1;
    // The angle doubles per stage while the half group h halves: for 8 points h is 4, 2, 1 and the
    // angle 45, 90, 180 degrees.
    double a = 2.0 * std::numbers::pi * static_cast<double>(1u << s) / m_N;
    if (!inverse) a = -a;
    const double stepRe = std::cos(a);
    const double stepIm = std::sin(a);
    // top walks the first half of each group, bottom the second half; once a group is done,
    // bottom stands at the start of the next group.
    FFTElement* top = &m_X[0];
    while (top) {
      FFTElement* bottom = top;
      for (std::uint32_t j = 0; j < h; ++j) bottom = bottom->next;
      double wRe = 1.0;
      double wIm = 0.0;
      for (std::uint32_t j = 0; j < h; ++j) {
        const double tRe = top->re, tIm = top->im;
        const double bRe = bottom->re, bIm = bottom->im;
        top->re = tRe + bRe;
        top->im = tIm + bIm;
        const double dRe = tRe - bRe, dIm = tIm - bIm;
        bottom->re = dRe * wRe - dIm * wIm;
        bottom->im = dRe * wIm + dIm * wRe;
        const double nRe = wRe * stepRe - wIm * stepIm;
        wIm = wRe * stepIm + wIm * stepRe;
        wRe = nRe;
        top = top->next;
        bottom = bottom->next;
      }
      top = bottom;
    }
  }

  // The stages leave the values in bit-reversed order, so each one is stored at its mirrored
  // index.
  for (x = &m_X[0]; x; x = x->next) {
    re[x->revTgt] = x->re;
    im[x->revTgt] = x->im;
  }
}

}  // namespace vela
