#include "rt/speech/DtwAligner.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rt::speech {

double DtwAligner::distance(const MfccExtractor::Vector& a, const MfccExtractor::Vector& b) {
  // Four running sums, so that the compiler can use vector registers.
  static_assert(MfccExtractor::kDims % 4 == 0);
  float s[4] = {0, 0, 0, 0};
  for (int k = 0; k < MfccExtractor::kDims; k += 4)
    for (int l = 0; l < 4; ++l) {
      const float d = a[std::size_t(k + l)] - b[std::size_t(k + l)];
      s[l] += d * d;
    }
  return std::sqrt(double((s[0] + s[1]) + (s[2] + s[3])));
}

void DtwAligner::rowDistances(const MfccExtractor::Vector& a, int m, int from, int to, float* out) {
  std::fill(out + from, out + to + 1, 0.0f);
  for (int k = 0; k < MfccExtractor::kDims; ++k) {
    const float x = a[std::size_t(k)];
    const float* r = m_byDimension.data() + std::size_t(k) * std::size_t(m);
    for (int j = from; j <= to; ++j) {
      const float d = x - r[j];
      out[j] += d * d;
    }
  }
  for (int j = from; j <= to; ++j) out[j] = std::sqrt(out[j]);
}

DtwAligner::Alignment DtwAligner::align(const std::vector<MfccExtractor::Vector>& learner,
                                        const std::vector<MfccExtractor::Vector>& reference, Local local) {
  Alignment result;
  const int n = int(learner.size()), m = int(reference.size());
  if (n < 2 || m < 2 || n > 2 * m || m > 2 * n || static_cast<long long>(n) * m > kMaxCells) return result;
  constexpr float inf = std::numeric_limits<float>::infinity();
  // Rows i-2, i-1 and i of the accumulated cost, and of the local distance i-1 and i.
  std::vector<float> acc0(std::size_t(m), inf), acc1(std::size_t(m), inf), acc2(std::size_t(m), inf);
  std::vector<float> dPrev(static_cast<std::size_t>(m)), dCur(static_cast<std::size_t>(m));
  m_steps.assign(std::size_t(n) * std::size_t(m), 0);
  m_rowBest.assign(std::size_t(n), 0.0f);
  // The reference by dimension, so that one learner frame's distances to a run of reference
  // frames are computed a dimension at a time over contiguous values (vector registers).
  m_byDimension.resize(std::size_t(MfccExtractor::kDims) * std::size_t(m));
  for (int j = 0; j < m; ++j)
    for (int k = 0; k < MfccExtractor::kDims; ++k)
      m_byDimension[std::size_t(k) * std::size_t(m) + std::size_t(j)] = reference[std::size_t(j)][std::size_t(k)];
  for (int i = 0; i < n; ++i) {
    // The slope constraint keeps the path within a band: a cell is reachable only when it can
    // be reached from (0, 0) and can reach (n - 1, m - 1) with slopes between 1/2 and 2 (the
    // band is taken a frame wider each side). Distances are computed two frames further out,
    // for the steps that pass through a neighbour.
    const int lo = std::max({0, (i - 1) / 2 - 1, m - 2 - 2 * (n - 1 - i)});
    const int hi = std::min({m - 1, 2 * i + 1, m - (n - 1 - i - 1) / 2});
    // The best match is sought in the whole reference.
    const bool relative = local == Local::RelativeToBestMatch;
    const int dLo = relative ? 0 : std::max(0, lo - 2), dHi = relative ? m - 1 : std::min(m - 1, hi + 2);
    rowDistances(learner[std::size_t(i)], m, dLo, dHi, dCur.data());
    if (relative) {
      const float best = *std::min_element(dCur.begin(), dCur.end());
      m_rowBest[std::size_t(i)] = best;
      for (int j = dLo; j <= dHi; ++j) dCur[std::size_t(j)] = std::max(0.0f, dCur[std::size_t(j)] - best);
    }
    std::fill(acc2.begin(), acc2.end(), inf);
    for (int j = lo; j <= hi; ++j) {
      const float d = dCur[std::size_t(j)];
      float best = inf;
      unsigned char step = 0;
      if (i == 0 && j == 0) {
        best = 2 * d;
        step = 0;
      } else {
        // 1: diagonal; 2: from (i-1, j-2) through (i, j-1); 3: from (i-2, j-1) through (i-1, j).
        if (i >= 1 && j >= 1 && acc1[std::size_t(j - 1)] < inf) {
          best = acc1[std::size_t(j - 1)] + 2 * d;
          step = 1;
        }
        if (i >= 1 && j >= 2 && acc1[std::size_t(j - 2)] < inf) {
          const float c = acc1[std::size_t(j - 2)] + 2 * dCur[std::size_t(j - 1)] + d;
          if (c < best) { best = c; step = 2; }
        }
        if (i >= 2 && j >= 1 && acc0[std::size_t(j - 1)] < inf) {
          const float c = acc0[std::size_t(j - 1)] + 2 * dPrev[std::size_t(j)] + d;
          if (c < best) { best = c; step = 3; }
        }
      }
      acc2[std::size_t(j)] = best;
      m_steps[std::size_t(i) * std::size_t(m) + std::size_t(j)] = step;
    }
    std::swap(acc0, acc1);
    std::swap(acc1, acc2);
    std::swap(dPrev, dCur);
  }
  const float total = acc1[std::size_t(m - 1)];
  if (!(total < inf)) return result;
  result.aligned = true;
  result.normalisedCost = double(total) / double(n + m);
  // Back along the steps.
  auto cellDistance = [&](int i, int j) {
    return std::max(0.0f, float(distance(learner[std::size_t(i)], reference[std::size_t(j)])) - m_rowBest[std::size_t(i)]);
  };
  int i = n - 1, j = m - 1;
  std::vector<Cell> path;
  for (;;) {
    path.push_back({i, j, cellDistance(i, j)});
    const unsigned char step = m_steps[std::size_t(i) * std::size_t(m) + std::size_t(j)];
    if (step == 0) break;
    if (step == 1) { --i; --j; }
    else if (step == 2) {
      path.push_back({i, j - 1, cellDistance(i, j - 1)});
      --i; j -= 2;
    } else {
      path.push_back({i - 1, j, cellDistance(i - 1, j)});
      i -= 2; --j;
    }
  }
  std::reverse(path.begin(), path.end());
  result.path = std::move(path);
  return result;
}

}  // namespace rt::speech
