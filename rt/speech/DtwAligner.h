#pragma once
// DtwAligner: dynamic time warping of the learner's feature frames onto the reference's, with
// the symmetric slope constraint P = 1 (a path never takes two steps in one direction without
// a diagonal step, so local slopes stay between 1/2 and 2). The path's weighted cost divided
// by n + m is the mean frame distance of the best alignment; sequences whose lengths differ by
// more than a factor of two cannot be aligned.
//
// Relative to the best match (the scorer's way): each learner frame's distances are taken less
// its distance to the closest reference frame anywhere in the sequence. What is left is how
// much worse the frame the path gives it matches than its best match: a voice further from
// the reference raises a frame's distances to every reference frame alike, and that cancels,
// while sounds in another order still pay.
#include <cstddef>
#include <vector>

#include "rt/speech/MfccExtractor.h"

namespace rt::speech {

class DtwAligner {
public:
  struct Cell {
    int learner;
    int reference;
    float distance;
  };
  struct Alignment {
    bool aligned = false;
    double normalisedCost = 0;
    std::vector<Cell> path;  // from (0, 0) to (n - 1, m - 1)
  };

  // The most cells (learner by reference frames) an alignment fills: about 50 s against 50 s of
  // speech. A longer pair is not aligned, so its cost stays bounded.
  static constexpr long long kMaxCells = 25'000'000;

  static double distance(const MfccExtractor::Vector& a, const MfccExtractor::Vector& b);
  // Not aligned when either side is under 2 frames, one is over twice the other, or the pair
  // is over kMaxCells.
  enum class Local { Absolute, RelativeToBestMatch };
  Alignment align(const std::vector<MfccExtractor::Vector>& learner,
                  const std::vector<MfccExtractor::Vector>& reference, Local local = Local::Absolute);

private:
  std::vector<unsigned char> m_steps;
  std::vector<float> m_rowBest;
  std::vector<float> m_byDimension;  // the reference, dimension by dimension
  // The distances of learner frame a to reference frames [from, to] into out[from..to].
  void rowDistances(const MfccExtractor::Vector& a, int m, int from, int to, float* out);
};

}  // namespace rt::speech
