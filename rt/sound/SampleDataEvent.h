#pragma once
// SampleDataEvent: a generated sound asks its listener for more sound. The listener appends
// interleaved stereo float frames (44,100 per second) to `data`: at most MAX_FRAMES, and at
// least MIN_FRAMES to keep the sound going; fewer ends the sound once what came has played.
#include <cstddef>
#include <vector>

#include "rt/core/Event.h"

namespace rt {

class SampleDataEvent : public Event {
public:
  static constexpr const char* SAMPLE_DATA = "sampleData";
  static constexpr std::size_t MAX_FRAMES = 8192;
  static constexpr std::size_t MIN_FRAMES = 2048;

  explicit SampleDataEvent(double position = 0) : Event(SAMPLE_DATA), position(position) {}
  RT_EVENT_CLONE(SampleDataEvent)

  double position;           // frame position in the sound of the first frame asked for
  std::vector<float> data;   // the listener appends left, right, left, right ...

  std::size_t frames() const { return data.size() / 2; }
  void writeFrame(float left, float right) { data.push_back(left); data.push_back(right); }
};

}  // namespace rt
