/*
 * Turns 16-bit samples into normalised cepstral vectors with deltas, in stages that the caller
 * chains. spectra() gives a power spectrum per frame, bands() sums it through a mel filter bank,
 * and cepstra() takes noise off the bands and computes the vectors for a range of frames. meanOf()
 * averages chosen frames into a band vector of the kind cepstra() takes as noise. The FFT buffers
 * and the filter cache belong to the object, so calls to spectra() or bands() on one extractor
 * must not overlap.
 */
#include "rt/speech/MfccExtractor.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "rt/speech/FftwPlanner.h"
#include "rt/speech/SpeechAudio.h"

namespace rt::speech {

namespace {
// The mel scale is near linear at low frequencies and logarithmic above: 1000 Hz is about 1000
// mel. melToHz() is the exact inverse.
double hzToMel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double melToHz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }
}  // namespace

// An FFTW plan is tied to the arrays it was made with, so the three are kept and released
// together.
struct MfccExtractor::Plan {
  float* in = nullptr;
  fftwf_complex* out = nullptr;
  fftwf_plan plan = nullptr;
};

MfccExtractor::MfccExtractor() : m_plan(std::make_unique<Plan>()) {
  {
    std::lock_guard lock(fftwPlannerMutex());
    m_plan->in = fftwf_alloc_real(kFft);
    m_plan->out = fftwf_alloc_complex(kFft / 2 + 1);
    // FFTW_ESTIMATE chooses a plan without timing trial transforms. A real input of kFft values
    // yields kFft / 2 + 1 bins, the rest being mirror images.
    m_plan->plan = fftwf_plan_dft_r2c_1d(kFft, m_plan->in, m_plan->out, FFTW_ESTIMATE);
  }
  m_window.resize(kWindow);
  // A Hamming window: 0.08 at both ends, rising to about 1 in the middle, which softens the cut at
  // the frame's borders.
  for (int i = 0; i < kWindow; ++i)
    m_window[std::size_t(i)] = float(0.54 - 0.46 * std::cos(2 * M_PI * i / (kWindow - 1)));
  // The order starts at 1, so the constant term is left out. Each row sums to zero over the bands,
  // so an equal offset on all log bands, as from a change in loudness, drops out.
  for (int c = 0; c < kCepstra; ++c)
    for (int b = 0; b < kBands; ++b)
      m_dct[std::size_t(c)][std::size_t(b)] = float(std::cos(M_PI * (c + 1) * (b + 0.5) / kBands));
}

MfccExtractor::~MfccExtractor() {
  // Destroying a plan needs the planner lock as much as making one does.
  std::lock_guard lock(fftwPlannerMutex());
  fftwf_destroy_plan(m_plan->plan);
  fftwf_free(m_plan->in);
  fftwf_free(m_plan->out);
}

// Returns the filter bank for a warp, built on first use and then found again by exact comparison
// of the factor.
const std::vector<MfccExtractor::Filter>& MfccExtractor::filters(double warp) {
  for (const auto& [w, f] : m_filters)
    if (w == warp) return f;
  // Triangular filters evenly spaced on the mel scale, their frequencies scaled by the warp.
  const double lo = hzToMel(100), hi = hzToMel(7600);
  // Filter b spans edges b to b + 2 and peaks at b + 1, so each filter's peak lies where its
  // neighbours reach zero. A warp above 1 can push edges past half the sample rate; they are
  // capped there.
  std::array<double, kBands + 2> edges{};
  for (int b = 0; b < kBands + 2; ++b)
    edges[std::size_t(b)] = std::min(melToHz(lo + (hi - lo) * b / (kBands + 1)) * warp, kSampleRate / 2.0);
  std::vector<Filter> bank(kBands);
  for (int b = 0; b < kBands; ++b) {
    const double l = edges[std::size_t(b)], c = edges[std::size_t(b) + 1], r = edges[std::size_t(b) + 2];
    Filter& filter = bank[std::size_t(b)];
    // Marks that no bin has been found yet; weights then start at the first bin inside the
    // triangle.
    filter.first = -1;
    for (int k = 0; k <= kFft / 2; ++k) {
      const double f = double(k) * kSampleRate / kFft;
      double w = 0;
      // The lower bound on the width avoids dividing by zero where capped edges coincide.
      if (f > l && f <= c) w = (f - l) / std::max(c - l, 1e-9);
      else if (f > c && f < r) w = (r - f) / std::max(r - c, 1e-9);
      if (w <= 0) continue;
      if (filter.first < 0) filter.first = k;
      filter.weights.resize(std::size_t(k - filter.first + 1), 0.0f);
      filter.weights.back() = float(w);
    }
    // A filter too narrow to hold a bin keeps no weights, and its band energy is then 0.
    if (filter.first < 0) filter.first = 0;
  }
  m_filters.emplace_back(warp, std::move(bank));
  return m_filters.back().second;
}

std::vector<MfccExtractor::Spectrum> MfccExtractor::spectra(const std::int16_t* samples, std::size_t count) {
  // Samples after the last whole frame get no spectrum of their own, though the last windows may
  // reach into them.
  const std::size_t frames = count / kFrameSamples;
  std::vector<Spectrum> out(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    // The window is centred on the frame: it starts 120 samples before it.
    const long start = long(f * kFrameSamples) - (kWindow - kFrameSamples) / 2;
    float prev = 0;
    for (int i = 0; i < kWindow; ++i) {
      const long at = start + i;
      // Positions before the first or after the last sample read as silence, so frames at the
      // edges need no special case.
      const float x = (at >= 0 && std::size_t(at) < count) ? float(samples[at]) / 32768.0f : 0.0f;
      // Pre-emphasis weakens slow changes in favour of high frequencies: a steady 0.5 becomes 0.5
      // - 0.485 = 0.015. prev starts at 0 in each window, so frames do not depend on each other.
      m_plan->in[i] = (x - 0.97f * prev) * m_window[std::size_t(i)];
      prev = x;
    }
    std::fill(m_plan->in + kWindow, m_plan->in + kFft, 0.0f);
    fftwf_execute(m_plan->plan);
    for (int k = 0; k <= kFft / 2; ++k)
      out[f][std::size_t(k)] = m_plan->out[k][0] * m_plan->out[k][0] + m_plan->out[k][1] * m_plan->out[k][1];
  }
  return out;
}

std::vector<MfccExtractor::Bands> MfccExtractor::bands(const std::vector<Spectrum>& spectra, double warp) {
  const auto& bank = filters(warp);
  std::vector<Bands> out(spectra.size());
  for (std::size_t f = 0; f < spectra.size(); ++f) {
    for (int b = 0; b < kBands; ++b) {
      const Filter& filter = bank[std::size_t(b)];
      float e = 0;
      for (std::size_t k = 0; k < filter.weights.size(); ++k)
        e += filter.weights[k] * spectra[f][std::size_t(filter.first) + k];
      out[f][std::size_t(b)] = e;
    }
  }
  return out;
}

MfccExtractor::Bands MfccExtractor::meanOf(const std::vector<Bands>& bands, const std::vector<int>& frames) {
  Bands mean{};
  int n = 0;
  for (int f : frames) {
    // Indices outside the bands are skipped and not counted in the mean. If none remains the
    // result is all zeros, which takes nothing off when used as noise.
    if (f < 0 || std::size_t(f) >= bands.size()) continue;
    for (int b = 0; b < kBands; ++b) mean[std::size_t(b)] += bands[std::size_t(f)][std::size_t(b)];
    ++n;
  }
  if (n) for (float& v : mean) v /= float(n);
  return mean;
}

std::vector<MfccExtractor::Vector> MfccExtractor::cepstra(const std::vector<Bands>& bands, int first, int last,
                                                          const Bands& noise) const {
  // The range is inclusive and is cut to the frames there are; if nothing is left the result is
  // empty.
  first = std::max(first, 0);
  last = std::min(last, int(bands.size()) - 1);
  if (last < first) return {};
  const int n = last - first + 1;
  // The floor: kFloorDb below the loudest frame's mean band energy.
  float loudest = 0;
  for (int f = first; f <= last; ++f) {
    float sum = 0;
    for (int b = 0; b < kBands; ++b)
      sum += std::max(0.0f, bands[std::size_t(f)][std::size_t(b)] - noise[std::size_t(b)]);
    loudest = std::max(loudest, sum / kBands);
  }
  // The floor follows the loudest frame, so scaling the recording and its noise alike shifts the
  // logs equally, and the transform cancels that. The 1e-12 keeps the logarithm finite when the
  // whole range is silent.
  const float floor = std::max(loudest * float(std::pow(10.0, kFloorDb / 10.0)), 1e-12f);
  std::vector<std::array<float, kCepstra>> cep(static_cast<std::size_t>(n));
  std::array<float, kBands> logs{};
  for (int f = 0; f < n; ++f) {
    const Bands& e = bands[std::size_t(first + f)];
    for (int b = 0; b < kBands; ++b)
      logs[std::size_t(b)] = std::log(std::max(0.0f, e[std::size_t(b)] - noise[std::size_t(b)]) + floor);
    for (int c = 0; c < kCepstra; ++c) {
      float v = 0;
      for (int b = 0; b < kBands; ++b) v += m_dct[std::size_t(c)][std::size_t(b)] * logs[std::size_t(b)];
      cep[std::size_t(f)][std::size_t(c)] = v;
    }
  }
  // Cepstral mean normalisation.
  std::array<double, kCepstra> mean{};
  // Means and variances cover just the chosen range, so the same frame gets other values in
  // another range.
  for (const auto& v : cep)
    for (int c = 0; c < kCepstra; ++c) mean[std::size_t(c)] += v[std::size_t(c)];
  for (int c = 0; c < kCepstra; ++c) mean[std::size_t(c)] /= n;
  std::array<double, kCepstra> var{};
  for (auto& v : cep)
    for (int c = 0; c < kCepstra; ++c) {
      v[std::size_t(c)] -= float(mean[std::size_t(c)]);
      var[std::size_t(c)] += double(v[std::size_t(c)]) * v[std::size_t(c)];
    }
  // Variance normalisation.
  for (int c = 0; c < kCepstra; ++c) {
    // The 1e-6 covers a coefficient that does not vary, as in a range of one frame: its values are
    // 0 after the mean is taken off and stay 0.
    const float scale = float(1.0 / std::sqrt(var[std::size_t(c)] / n + 1e-6));
    for (auto& v : cep) v[std::size_t(c)] *= scale;
  }
  // Deltas by regression over two frames each side.
  std::vector<Vector> out(static_cast<std::size_t>(n));
  for (int f = 0; f < n; ++f) {
    for (int c = 0; c < kCepstra; ++c) {
      out[std::size_t(f)][std::size_t(c)] = cep[std::size_t(f)][std::size_t(c)];
      float d = 0;
      for (int k = 1; k <= 2; ++k) {
        // Past either end the edge frame is repeated.
        const int a = std::min(f + k, n - 1), b = std::max(f - k, 0);
        d += float(k) * (cep[std::size_t(a)][std::size_t(c)] - cep[std::size_t(b)][std::size_t(c)]);
      }
      // The divisor is 2 * (1 + 4), which makes the delta a slope per frame: a value rising by 1
      // each frame gives 1 * 2 + 2 * 4 = 10, hence 1. Deltas follow the kCepstra plain values in
      // the vector.
      out[std::size_t(f)][std::size_t(kCepstra + c)] = d / 10.0f;
    }
  }
  return out;
}

}  // namespace rt::speech
