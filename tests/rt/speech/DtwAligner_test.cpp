#include "rt/speech/DtwAligner.h"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
