/*
 * Estimates one pitch from kSpan samples: it removes the mean, correlates the first kWindow
 * samples with the whole span by FFT, turns that into a normalised difference for each lag and
 * converts the chosen lag to Hz. The constructor allocates the buffers and plans that every
 * estimate overwrites, so one tracker must not run two estimates at once.
 */
#include "rt/speech/PitchTracker.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "rt/speech/FftwPlanner.h"

namespace rt::speech {

struct PitchTracker::Plans {
  float* signal = nullptr;  // the span
  float* window = nullptr;  // its first kWindow samples
  fftwf_complex* a = nullptr;
  fftwf_complex* b = nullptr;
  float* corr = nullptr;
  fftwf_plan forwardSignal = nullptr, forwardWindow = nullptr, inverse = nullptr;
};

PitchTracker::PitchTracker() : m_plans(std::make_unique<Plans>()) {
  // FFTW's planner is not thread-safe, so making and destroying plans takes the shared lock;
  // fftwf_execute needs none.
  std::lock_guard lock(fftwPlannerMutex());
  Plans& p = *m_plans;
  p.signal = fftwf_alloc_real(kFft);
  p.window = fftwf_alloc_real(kFft);
  p.corr = fftwf_alloc_real(kFft);
  p.a = fftwf_alloc_complex(kFft / 2 + 1);
  p.b = fftwf_alloc_complex(kFft / 2 + 1);
  p.forwardSignal = fftwf_plan_dft_r2c_1d(kFft, p.signal, p.a, FFTW_ESTIMATE);
  p.forwardWindow = fftwf_plan_dft_r2c_1d(kFft, p.window, p.b, FFTW_ESTIMATE);
  p.inverse = fftwf_plan_dft_c2r_1d(kFft, p.a, p.corr, FFTW_ESTIMATE);
}

PitchTracker::~PitchTracker() {
  std::lock_guard lock(fftwPlannerMutex());
  Plans& p = *m_plans;
  fftwf_destroy_plan(p.forwardSignal);
  fftwf_destroy_plan(p.forwardWindow);
  fftwf_destroy_plan(p.inverse);
  fftwf_free(p.signal);
  fftwf_free(p.window);
  fftwf_free(p.corr);
  fftwf_free(p.a);
  fftwf_free(p.b);
}

double PitchTracker::estimate(const std::int16_t* s) {
  Plans& p = *m_plans;
  double* x = m_x.data();
  double mean = 0;
  for (int i = 0; i < kSpan; ++i) mean += s[i];
  mean /= kSpan;
  for (int i = 0; i < kSpan; ++i) x[i] = (s[i] - mean) / 32768.0;

  // r(tau) = sum over j < W of x[j] x[j + tau], by FFT; the energies by running sums.
  std::fill(p.signal, p.signal + kFft, 0.0f);
  // The zeros after the samples keep the circular correlation from wrapping: the highest index
  // needed is 319 + 267 = 586, below 1024.
  std::fill(p.window, p.window + kFft, 0.0f);
  for (int i = 0; i < kSpan; ++i) p.signal[i] = float(x[i]);
  for (int i = 0; i < kWindow; ++i) p.window[i] = float(x[i]);
  fftwf_execute(p.forwardSignal);
  fftwf_execute(p.forwardWindow);
  for (int k = 0; k <= kFft / 2; ++k) {
    // a * conj(b)
    const float re = p.a[k][0] * p.b[k][0] + p.a[k][1] * p.b[k][1];
    const float im = p.a[k][1] * p.b[k][0] - p.a[k][0] * p.b[k][1];
    p.a[k][0] = re;
    p.a[k][1] = im;
  }
  fftwf_execute(p.inverse);
  double e0 = 0;
  for (int j = 0; j < kWindow; ++j) e0 += x[j] * x[j];
  double et = e0;  // energy of x[tau .. tau + W)

  // Difference function d(tau) and its cumulative mean normalised form d'(tau).
  double* d = m_diff.data();
  d[0] = 1;
  double running = 0;
  // Runs one lag past kMaxLag, because the interpolation reads d[best + 1] even when best is
  // kMaxLag.
  for (int tau = 1; tau <= kMaxLag + 1; ++tau) {
    et += x[tau + kWindow - 1] * x[tau + kWindow - 1] - x[tau - 1] * x[tau - 1];
    // FFTW's inverse transform is unnormalised, hence the division by kFft.
    const double r = double(p.corr[tau]) / kFft;
    const double sum = std::max(0.0, e0 + et - 2 * r);
    running += sum;
    // Constant input leaves running at 0; the value 1 lies above kThreshold, so such a frame
    // answers 0.
    d[tau] = running > 0 ? sum * tau / running : 1;
  }
  int best = -1;
  for (int tau = kMinLag; tau <= kMaxLag; ++tau) {
    // Takes the first dip below the threshold rather than the deepest, since multiples of the
    // period dip too, then walks down to its bottom.
    if (d[tau] < kThreshold) {
      while (tau + 1 <= kMaxLag && d[tau + 1] < d[tau]) ++tau;
      best = tau;
      break;
    }
  }
  if (best < 0) return 0;
  // Parabolic interpolation around the minimum.
  double lag = best;
  // With 0.20, 0.10 and 0.14 around lag 100, den is 0.14 and the lag becomes 100.21, about 159.7
  // Hz.
  const double a = d[best - 1], b = d[best], c = d[best + 1];
  const double den = a - 2 * b + c;
  if (den > 1e-12) lag += 0.5 * (a - c) / den;
  return lag > 0 ? 16000.0 / lag : 0;
}

}  // namespace rt::speech
