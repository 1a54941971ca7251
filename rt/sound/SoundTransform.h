#pragma once
// Volume and left-right balance of a playing sound.
#include <algorithm>

namespace rt {

struct SoundTransform {
  double volume = 1;  // 0 (silent) .. 1 (full)
  double pan = 0;     // -1 (left only) .. 0 (centre) .. 1 (right only)
  SoundTransform() = default;
  SoundTransform(double volume, double pan) : volume(volume), pan(pan) {}

  // Gains of the left and right outputs.
  double leftGain() const {
    double v = std::max(0.0, volume), p = std::clamp(pan, -1.0, 1.0);
    return v * (p > 0 ? 1 - p : 1);
  }
  double rightGain() const {
    double v = std::max(0.0, volume), p = std::clamp(pan, -1.0, 1.0);
    return v * (p < 0 ? 1 + p : 1);
  }
};

}  // namespace rt
