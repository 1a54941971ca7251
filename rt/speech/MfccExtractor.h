#pragma once
// MfccExtractor: mel-frequency cepstra of 16 kHz speech, one vector per 10 ms frame: a 25 ms
// Hamming window after pre-emphasis, a 512-point FFT (FFTW), 26 mel bands from 100 to 7600 Hz,
// log energies over a floor kFloorDb below the loudest frame (so that quiet background and a
// clean recording read alike), cepstra 1..12 with cepstral mean normalisation over the
// utterance, and their deltas. A noise spectrum measured on non-speech frames can be taken
// off the band energies first (spectral subtraction).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace rt::speech {

class MfccExtractor {
public:
  static constexpr int kBands = 26;
  static constexpr int kCepstra = 12;
  static constexpr int kDims = 2 * kCepstra;
  static constexpr int kWindow = 400;
  static constexpr int kFft = 512;
  static constexpr double kFloorDb = -40;
  using Bands = std::array<float, kBands>;
  using Vector = std::array<float, kDims>;

  MfccExtractor();
  ~MfccExtractor();
  MfccExtractor(const MfccExtractor&) = delete;
  MfccExtractor& operator=(const MfccExtractor&) = delete;

  using Spectrum = std::array<float, kFft / 2 + 1>;
  // The power spectrum of every 10 ms frame of the samples.
  std::vector<Spectrum> spectra(const std::int16_t* samples, std::size_t count);
  // Mel band energies of the spectra; `warp` scales the filters' frequencies (vocal tract
  // length normalisation: above 1 reads a shorter tract's formants where a longer one has them).
  std::vector<Bands> bands(const std::vector<Spectrum>& spectra, double warp = 1.0);
  std::vector<Bands> bands(const std::int16_t* samples, std::size_t count) { return bands(spectra(samples, count)); }
  // The mean band energies of the given frames (a noise estimate); zeros without frames.
  static Bands meanOf(const std::vector<Bands>& bands, const std::vector<int>& frames);
  // Normalised cepstra with deltas of frames [first, last] of `bands`, less `noise`.
  std::vector<Vector> cepstra(const std::vector<Bands>& bands, int first, int last, const Bands& noise) const;

private:
  struct Plan;
  std::unique_ptr<Plan> m_plan;
  std::vector<float> m_window;
  struct Filter {
    int first = 0;
    std::vector<float> weights;
  };
  const std::vector<Filter>& filters(double warp);
  std::vector<std::pair<double, std::vector<Filter>>> m_filters;
  std::array<std::array<float, kBands>, kCepstra> m_dct;
};

}  // namespace rt::speech
