#pragma once
// MicSampleEvent: a chunk of microphone samples, mono floats in [-1, 1] at the microphone's
// rate, delivered on the loop thread. pcm16() gives the same chunk as 16-bit samples.
#include <cmath>
#include <cstdint>
#include <vector>

#include "rt/core/Event.h"

namespace rt {

class MicSampleEvent : public Event {
public:
  static constexpr const char* SAMPLE_DATA = "sampleData";
  MicSampleEvent(int rate, double position) : Event(SAMPLE_DATA), rate(rate), position(position) {}
  RT_EVENT_CLONE(MicSampleEvent)

  int rate;                    // samples per second
  double position;             // index of the first sample since capture started
  std::vector<float> samples;

  std::vector<std::int16_t> pcm16() const {
    std::vector<std::int16_t> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      float s = samples[i] > 1 ? 1 : samples[i] < -1 ? -1 : samples[i];
      out[i] = static_cast<std::int16_t>(std::lrint(s * 32767.0f));
    }
    return out;
  }
};

}  // namespace rt
