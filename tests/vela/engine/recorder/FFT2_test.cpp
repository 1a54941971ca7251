// The transform against FFTW (double precision) and its identities.
#include "vela/engine/recorder/FFT2.h"

#include <gtest/gtest.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

using vela::FFT2;
using Complex = std::complex<double>;

// One complex signal as two parallel arrays of equal length, the layout that FFT2::run transforms
// in place. Tests that need the input afterwards therefore run on a copy.
struct Signal {
  std::vector<double> re, im;
  explicit Signal(std::size_t n) : re(n), im(n) {}
  double norm2() const {
    double s = 0;
    for (std::size_t i = 0; i < re.size(); ++i) s += re[i] * re[i] + im[i] * im[i];
    return std::sqrt(s);
  }
};

Signal randomSignal(std::size_t n, std::mt19937_64& rng) {
  std::normal_distribution<double> d(0, 1);
  Signal s(n);
  for (std::size_t i = 0; i < n; ++i) {
    s.re[i] = d(rng);
    s.im[i] = d(rng);
  }
  return s;
}

// FFTW's transform of x; the inverse divided by n, as FFT2's is.
Signal fftw(const Signal& x, bool inverse) {
  const int n = static_cast<int>(x.re.size());
  std::vector<fftw_complex> in(x.re.size()), out(x.re.size());
  // The plan is made before the input is filled, because FFTW planning may overwrite its arrays
  // unless FFTW_ESTIMATE is given; keep this order if the flag changes.
  fftw_plan plan = fftw_plan_dft_1d(n, in.data(), out.data(), inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_ESTIMATE);
  for (int i = 0; i < n; ++i) {
    in[i][0] = x.re[i];
    in[i][1] = x.im[i];
  }
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  Signal y(x.re.size());
  for (int i = 0; i < n; ++i) {
    y.re[i] = out[i][0] / (inverse ? n : 1);
    y.im[i] = out[i][1] / (inverse ? n : 1);
  }
  return y;
}

// Largest distance between matching bins, taken as a complex magnitude so that an error split over
// both parts counts in full. Both signals must have the same length.
double maxDiff(const Signal& a, const Signal& b) {
  double m = 0;
  for (std::size_t i = 0; i < a.re.size(); ++i) m = std::max(m, std::abs(Complex(a.re[i] - b.re[i], a.im[i] - b.im[i])));
  return m;
}

// Covers the sizes 1 to 8192, four random inputs each in both directions. The fixed seed repeats
// the same sequence on every run, so a failure can be reproduced.
TEST(FFT2Test, AgreesWithFftwOnRandomInputsOfEverySize) {
  std::mt19937_64 rng(20160112);
  for (std::uint32_t logN = 0; logN <= 13; ++logN) {
    FFT2 fft(logN);
    ASSERT_EQ(fft.size(), 1u << logN);
    for (int trial = 0; trial < 4; ++trial) {
      for (bool inverse : {FFT2::FORWARD, FFT2::INVERSE}) {
        Signal x = randomSignal(fft.size(), rng);
        Signal expected = fftw(x, inverse);
        Signal y = x;
        fft.run(y.re, y.im, inverse);
        // The bound grows with the input, as rounding errors do. At 2^13 the norm is about sqrt(2
        // x 8192) = 128, which allows about 1.3e-7.
        EXPECT_LE(maxDiff(y, expected), 1e-9 * x.norm2()) << "2^" << logN << (inverse ? " inverse" : " forward");
      }
    }
  }
}

TEST(FFT2Test, ImpulsesGiveTheirPhaseRamp) {
  FFT2 fft(11);
  const std::size_t n = fft.size();
  for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{5}, n / 2, n - 1}) {
    Signal x(n);
    x.re[at] = 1;
    fft.run(x.re, x.im);
    double worst = 0;
    for (std::size_t f = 0; f < n; ++f) {
      // Reducing at * f modulo n first keeps the angle within one turn, where its rounding error
      // is small. For at = f = 2047 the product 4190209 reduces to 1, so the angle is -2 pi /
      // 2048.
      const Complex want = std::polar(1.0, -2.0 * std::numbers::pi * double(at * f % n) / double(n));
      worst = std::max(worst, std::abs(Complex(x.re[f], x.im[f]) - want));
    }
    EXPECT_LT(worst, 1e-12) << "impulse at " << at;
  }
  // At index 0: exactly 1 in every bin.
  Signal x(n);
  x.re[0] = 1;
  fft.run(x.re, x.im);
  for (std::size_t f = 0; f < n; ++f) {
    ASSERT_EQ(x.re[f], 1.0) << f;
    ASSERT_EQ(x.im[f], 0.0) << f;
  }
}

TEST(FFT2Test, InverseOfForwardRestoresTheInputAndEnergyIsKept) {
  std::mt19937_64 rng(7);
  for (std::uint32_t logN : {1u, 4u, 11u, 12u}) {
    FFT2 fft(logN);
    const Signal x = randomSignal(fft.size(), rng);
    Signal y = x;
    fft.run(y.re, y.im, FFT2::FORWARD);
    // Parseval: sum |x|^2 = (1/N) sum |X|^2.
    const double n = fft.size();
    EXPECT_NEAR(y.norm2() * y.norm2() / n, x.norm2() * x.norm2(), 1e-10 * x.norm2() * x.norm2()) << "2^" << logN;
    fft.run(y.re, y.im, FFT2::INVERSE);
    EXPECT_LE(maxDiff(y, x), 1e-12 * x.norm2()) << "2^" << logN;
  }
}

TEST(FFT2Test, ARealCosineAtABinLandsInThatBinAndItsMirror) {
  FFT2 fft(11);
  const std::size_t n = fft.size();
  Signal x(n);
  for (std::size_t i = 0; i < n; ++i) x.re[i] = std::cos(2 * std::numbers::pi * 100.0 * double(i) / double(n));
  fft.run(x.re, x.im);
  for (std::size_t f = 0; f < n; ++f) {
    // A real cosine is half the sum of two opposite exponentials, so each half puts n / 2 = 1024
    // into its own bin: 100 and 2048 - 100 = 1948.
    const double want = (f == 100 || f == n - 100) ? n / 2.0 : 0.0;
    ASSERT_NEAR(std::abs(Complex(x.re[f], x.im[f])), want, 1e-9) << f;
  }
}

TEST(FFT2Test, ShortArraysAndOversizedTransformsAreRefused) {
  FFT2 fft(3);
  // One array too short is enough for a refusal: the size is 2^3 = 8 and only the real part has 7
  // values.
  std::vector<double> re(7), im(8);
  EXPECT_THROW(fft.run(re, im), std::invalid_argument);
  EXPECT_THROW(FFT2(31), std::invalid_argument);
  // With one point the transform is the identity and the inverse divides by 1, so both values must
  // come back exactly.
  FFT2 one(0);
  std::vector<double> a{2.5}, b{-1};
  one.run(a, b, FFT2::INVERSE);
  EXPECT_EQ(a[0], 2.5);
  EXPECT_EQ(b[0], -1);
}

}  // namespace
