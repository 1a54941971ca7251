#pragma once
// The baseline blur of the benchmarks: one box blur pass of radius r along the rows, then the
// columns, of an A8 plane, written plainly with the library out of the way.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace bench {

inline void boxBlurA8(std::uint8_t* p, int w, int h, int stride, int r, std::vector<std::uint8_t>& tmp) {
  const int win = 2 * r + 1;
  tmp.resize(static_cast<size_t>(std::max(w, h)));
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = p + static_cast<size_t>(y) * stride;
    std::copy(row, row + w, tmp.begin());
    int sum = 0;
    for (int i = 0; i <= r && i < w; ++i) sum += tmp[i];
    for (int x = 0; x < w; ++x) {
      row[x] = static_cast<std::uint8_t>((sum + win / 2) / win);
      if (x + r + 1 < w) sum += tmp[x + r + 1];
      if (x - r >= 0) sum -= tmp[x - r];
    }
  }
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) tmp[y] = p[static_cast<size_t>(y) * stride + x];
    int sum = 0;
    for (int i = 0; i <= r && i < h; ++i) sum += tmp[i];
    for (int y = 0; y < h; ++y) {
      p[static_cast<size_t>(y) * stride + x] = static_cast<std::uint8_t>((sum + win / 2) / win);
      if (y + r + 1 < h) sum += tmp[y + r + 1];
      if (y - r >= 0) sum -= tmp[y - r];
    }
  }
}

}  // namespace bench
