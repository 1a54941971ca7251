#pragma once
// Where the mixer's frames go. A paced output (the null sink) takes frames as the runtime's
// clock moves, on the loop thread, so positions and completions follow that clock exactly;
// a device output (SDL2) pulls frames on its own thread.
#include <cstddef>
#include <functional>

namespace rt {

class SoundMixer;

class AudioOutput {
public:
  virtual ~AudioOutput() = default;
  // True when the mixer must push frames at the pace of the runtime's clock.
  virtual bool paced() const = 0;
  // Starts taking frames from the mixer; false when the output cannot be opened.
  virtual bool open(SoundMixer& mixer) = 0;
  virtual void close() = 0;
  // Paced outputs: frames the mixer produced (interleaved stereo, already clamped).
  virtual void consume(const float* /*frames*/, std::size_t /*count*/) {}
};

// The null sink: consumes frames on the runtime's clock and drops them, or hands them to a tap.
class NullAudioOutput : public AudioOutput {
public:
  using Tap = std::function<void(const float* frames, std::size_t count)>;
  bool paced() const override { return true; }
  bool open(SoundMixer&) override { return true; }
  void close() override {}
  void consume(const float* frames, std::size_t count) override {
    m_consumed += count;
    if (m_tap) m_tap(frames, count);
  }
  void setTap(Tap tap) { m_tap = std::move(tap); }
  std::size_t consumedFrames() const { return m_consumed; }

private:
  Tap m_tap;
  std::size_t m_consumed = 0;
};

}  // namespace rt
