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

}  // namespace
