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
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) dCur[std::size_t(j)] = float(distance(learner[std::size_t(i)], reference[std::size_t(j)]));
    if (local == Local::RelativeToBestMatch) {
      const float best = *std::min_element(dCur.begin(), dCur.end());
      m_rowBest[std::size_t(i)] = best;
      for (float& d : dCur) d -= best;
    }
    for (int j = 0; j < m; ++j) {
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
    return float(distance(learner[std::size_t(i)], reference[std::size_t(j)])) - m_rowBest[std::size_t(i)];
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
