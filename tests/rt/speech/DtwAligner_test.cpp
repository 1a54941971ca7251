#include "rt/speech/DtwAligner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using rt::speech::DtwAligner;
using rt::speech::MfccExtractor;

std::vector<MfccExtractor::Vector> frames(int n) {
  std::vector<MfccExtractor::Vector> out(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < MfccExtractor::kDims; ++k) out[std::size_t(i)][std::size_t(k)] = float(std::sin(0.1 * i + k));
  return out;
}

// A pair within the bound aligns along the diagonal at no cost; a pair past it is refused at
// once, before a table of its size is made.
TEST(DtwAlignerTest, AlignsWithinTheCellBoundAndRefusesLargerPairs) {
  DtwAligner dtw;
  const auto a = frames(200);
  const auto same = dtw.align(a, a);
  ASSERT_TRUE(same.aligned);
  EXPECT_NEAR(same.normalisedCost, 0, 1e-6);
  EXPECT_EQ(same.path.size(), a.size());
  const int side = int(std::sqrt(double(DtwAligner::kMaxCells))) + 1;
  const auto big = frames(side);
  EXPECT_FALSE(dtw.align(big, big).aligned);
}

// Relative to the best match: a learner whose every frame sits the same distance away from the
// reference's (a voice further off) costs nothing in the right order, while the same frames in
// the reverse order still pay; no cell is below zero.
TEST(DtwAlignerTest, RelativeToTheBestMatchCancelsADistanceEveryFrameShares) {
  DtwAligner dtw;
  auto reference = frames(120);
  for (auto& v : reference) v[0] = 0;
  auto learner = reference;
  for (auto& v : learner) v[0] = 1;
  const auto absolute = dtw.align(learner, reference);
  ASSERT_TRUE(absolute.aligned);
  EXPECT_NEAR(absolute.normalisedCost, 1.0, 1e-4);
  const auto relative = dtw.align(learner, reference, DtwAligner::Local::RelativeToBestMatch);
  ASSERT_TRUE(relative.aligned);
  EXPECT_NEAR(relative.normalisedCost, 0.0, 1e-4);
  const std::vector<MfccExtractor::Vector> backwards(learner.rbegin(), learner.rend());
  const auto reversed = dtw.align(backwards, reference, DtwAligner::Local::RelativeToBestMatch);
  ASSERT_TRUE(reversed.aligned);
  EXPECT_GT(reversed.normalisedCost, 0.5);
  for (const auto& cell : reversed.path) EXPECT_GE(cell.distance, -1e-4f);
}

// The aligner only fills the band of cells the slope constraint lets a path through; its costs
// are those of the whole table, for lengths from equal to twice, either way round, and a pair
// no path joins within the slopes is not aligned.
TEST(DtwAlignerTest, TheBandGivesTheCostsOfTheWholeTable) {
  auto whole = [](const std::vector<MfccExtractor::Vector>& a, const std::vector<MfccExtractor::Vector>& b) {
    const int n = int(a.size()), m = int(b.size());
    const double inf = 1e300;
    std::vector<std::vector<double>> acc(std::size_t(n), std::vector<double>(std::size_t(m), inf));
    auto d = [&](int i, int j) { return DtwAligner::distance(a[std::size_t(i)], b[std::size_t(j)]); };
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < m; ++j) {
        double best = i == 0 && j == 0 ? 2 * d(0, 0) : inf;
        if (i >= 1 && j >= 1) best = std::min(best, acc[std::size_t(i - 1)][std::size_t(j - 1)] + 2 * d(i, j));
        if (i >= 1 && j >= 2) best = std::min(best, acc[std::size_t(i - 1)][std::size_t(j - 2)] + 2 * d(i, j - 1) + d(i, j));
        if (i >= 2 && j >= 1) best = std::min(best, acc[std::size_t(i - 2)][std::size_t(j - 1)] + 2 * d(i - 1, j) + d(i, j));
        acc[std::size_t(i)][std::size_t(j)] = best;
      }
    const double total = acc[std::size_t(n - 1)][std::size_t(m - 1)];
    return total >= 1e299 ? inf : total / (n + m);
  };
  auto noisy = [](int n, unsigned seed) {
    std::vector<MfccExtractor::Vector> out(static_cast<std::size_t>(n));
    unsigned x = seed;
    for (auto& v : out)
      for (auto& c : v) {
        x = x * 1664525u + 1013904223u;
        c = float(x >> 8) / float(1u << 24);
      }
    return out;
  };
  DtwAligner dtw;
  for (auto [n, m] : {std::pair{40, 40}, {40, 57}, {57, 40}, {31, 60}, {60, 31}, {45, 70}, {2, 3}, {3, 2}, {30, 60}, {2, 4}}) {
    SCOPED_TRACE(::testing::Message() << n << " by " << m);
    const auto a = noisy(n, unsigned(n)), b = noisy(m, unsigned(m) + 100);
    const auto got = dtw.align(a, b);
    const double expected = whole(a, b);
    if (expected > 1e299) {  // no path within the slopes
      EXPECT_FALSE(got.aligned);
      continue;
    }
    ASSERT_TRUE(got.aligned);
    EXPECT_NEAR(got.normalisedCost, expected, 1e-4);
    EXPECT_EQ(got.path.front().learner, 0);
    EXPECT_EQ(got.path.back().learner, n - 1);
    EXPECT_EQ(got.path.back().reference, m - 1);
  }
}

}  // namespace
