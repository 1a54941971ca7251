#pragma once
// SoundMixer: the runtime's audio mixer (a runtime service). It holds the playing voices,
// mixes them into 44,100 Hz float stereo clamped to [-1, 1], and hands the frames to its
// output: the null sink by default, paced by the runtime's clock, or an audio device.
// Generated sounds are fed on the loop thread into per-voice rings that the mixer reads.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "rt/core/Runtime.h"
#include "rt/sound/AudioOutput.h"
#include "rt/sound/SampleRing.h"

namespace rt {

class Sound;
class SoundChannel;

// One playing sound, shared between the loop thread and the output.
struct SoundVoice {
  // Decoded sound (interleaved stereo); null for a generated or fed sound.
  std::shared_ptr<const std::vector<float>> pcm;
  std::unique_ptr<SampleRing> ring;  // generated or fed sound: frames delivered by its listener or feeder
  std::int64_t startFrame = 0;       // where each loop begins
  std::int64_t loopsLeft = 1;        // plays still to begin, counting the current one
  std::atomic<std::int64_t> pos{0};  // decoded: read frame in the sound; generated: frames played
  std::atomic<float> gainL{1}, gainR{1};
  std::atomic<bool> primed{false};   // generated: first request answered
  std::atomic<bool> feedEnded{false};
  std::atomic<bool> finished{false};
  // Loop thread only.
  std::weak_ptr<Sound> generator;
  std::shared_ptr<SoundChannel> channel;  // kept while playing, so completion reaches it
  double feedPosition = 0;                // frame position of the next request
  // A fed sound (one that grows as it is decoded): called before mixing to fill the ring
  // until it holds `ahead` frames where it can; it sets primed once frames are there and
  // feedEnded when no more will come. Without one, a sound without pcm is generated.
  std::function<void(SoundVoice&, std::size_t ahead)> feeder;
  bool generated() const { return !pcm; }
};

class SoundMixer {
public:
  static constexpr int RATE = 44100;
  static constexpr double FRAMES_PER_MS = RATE / 1000.0;

  explicit SoundMixer(Runtime& runtime);
  ~SoundMixer();
  SoundMixer(const SoundMixer&) = delete;
  SoundMixer& operator=(const SoundMixer&) = delete;

  // The mixer of a runtime, made on first use with the null sink.
  static SoundMixer& of(Runtime& runtime);

  // Replaces the output (null: no audio output; sounds then do not play). False when the
  // new output cannot be opened (the mixer is then without output).
  bool setOutput(std::unique_ptr<AudioOutput> output);
  AudioOutput* output() const { return m_output.get(); }
  bool hasAudioOutput() const { return m_output != nullptr; }

  // Loop thread: starts a voice and returns its channel; null without output.
  std::shared_ptr<SoundChannel> start(const std::shared_ptr<SoundVoice>& voice);
  // Loop thread: ends a voice without a completion.
  void stopVoice(const std::shared_ptr<SoundVoice>& voice);
  void stopAll();
  std::size_t activeVoices() const;

  // Output side: mixes `frames` frames into out (interleaved stereo), clamped to [-1, 1].
  void render(float* out, std::size_t frames);
  // Loop thread: a paced output takes the frames due up to the runtime's clock.
  void pump();
  // Frames handed to a paced output so far (its clock, in frames).
  std::int64_t mixedFrames() const { return m_mixed; }

private:
  void tick();
  void scheduleTick();
  // Fills the rings of generated and fed voices (fedOnly: fed voices only, no listener runs).
  void feed(std::size_t ahead, bool fedOnly = false);
  void feedVoice(SoundVoice& v, std::size_t ahead);
  void reportFinished();
  void pumpTo(std::int64_t target, bool feedFirst);
  std::int64_t targetFrame() const;

  Runtime& m_runtime;
  std::unique_ptr<AudioOutput> m_output;
  mutable std::mutex m_mutex;  // guards m_voices between the loop and a device thread
  std::vector<std::shared_ptr<SoundVoice>> m_voices;
  std::vector<float> m_mix, m_tmp;
  std::int64_t m_mixed = 0;
  Runtime::TaskId m_tick = 0;
  bool m_inTick = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace rt
