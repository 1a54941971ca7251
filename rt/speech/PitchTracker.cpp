#include "rt/speech/PitchTracker.h"

#include <cmath>

namespace rt::speech {

double PitchTracker::estimate(const std::int16_t* s) {
  double* x = m_x.data();
  double mean = 0;
  for (int i = 0; i < kSpan; ++i) mean += s[i];
  mean /= kSpan;
  for (int i = 0; i < kSpan; ++i) x[i] = s[i] - mean;

  // Difference function d(tau) and its cumulative mean normalised form d'(tau).
  double* d = m_diff.data();
  d[0] = 1;
  double running = 0;
  for (int tau = 1; tau <= kMaxLag + 1; ++tau) {
    double sum = 0;
    for (int j = 0; j < kWindow; ++j) {
      const double diff = x[j] - x[j + tau];
      sum += diff * diff;
    }
    running += sum;
    d[tau] = running > 0 ? sum * tau / running : 1;
  }
  int best = -1;
  for (int tau = kMinLag; tau <= kMaxLag; ++tau) {
    if (d[tau] < kThreshold) {
      while (tau + 1 <= kMaxLag && d[tau + 1] < d[tau]) ++tau;
      best = tau;
      break;
    }
  }
  if (best < 0) return 0;
  // Parabolic interpolation around the minimum.
  double lag = best;
  const double a = d[best - 1], b = d[best], c = d[best + 1];
  const double den = a - 2 * b + c;
  if (den > 1e-12) lag += 0.5 * (a - c) / den;
  return lag > 0 ? 16000.0 / lag : 0;
}

}  // namespace rt::speech
