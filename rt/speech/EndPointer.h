#pragma once
// EndPointer: follows a stream of 16-bit 16 kHz samples in 10 ms frames and finds the
// utterance in it. Each frame gets its level and its pitch; a frame is active when its level
// stands kActiveDb above a tracked noise floor (and above kAbsoluteMinDb). Speech starts with a
// run of active frames that holds enough pitched ones (noise has no pitch, so a noise burst
// never starts speech), and ends after the trailing silence that the settings give, in 10 ms
// frames. Results of feed():
//   0 go on, 1 end of speech, 2 clipped input, 3 speech too quiet, 4 over the sample limit.
// Once a final code (1 to 4) was answered, later samples are ignored and the code stays.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rt/speech/PitchTracker.h"

namespace rt::speech {

class EndPointer {
public:
  enum Code { CONTINUE = 0, END = 1, CLIPPED = 2, TOO_QUIET = 3, TOO_LONG = 4 };

  static constexpr double kActiveDb = 10;        // above the noise floor
  static constexpr double kAbsoluteMinDb = -60;  // below this nothing is speech
  static constexpr double kQuietDb = -45;        // loudest speech frame below this: too quiet
  static constexpr int kMinSpeechFrames = 15;    // 150 ms of activity...
  static constexpr int kMinPitchedFrames = 8;    // ...of which 80 ms pitched
  static constexpr int kCandidateGapFrames = 20; // a gap that drops an unconfirmed start
  static constexpr int kClipSample = 32767;
  static constexpr int kClipFrames = 5;          // frames with clipped samples that fail a try

  struct Settings {
    int trailingSilenceFrames = 50;
    bool signalEnd = true;              // false: end-pointing only when the stream is closed
    std::size_t maxSamples = 16000 * 30;
  };

  void reset(const Settings& settings);
  int feed(const std::int16_t* samples, std::size_t count);
  // The stream is over: the frames still waiting for look-ahead are analysed.
  void close();

  int code() const { return m_code; }
  bool hasSpeech() const { return m_speechStart >= 0; }
  int speechStartFrame() const { return m_speechStart; }
  // The last active frame of the speech (the last analysed frame while it still runs).
  int speechEndFrame() const { return m_speechEnd; }
  int frameCount() const { return static_cast<int>(m_levels.size()); }
  const std::vector<std::int16_t>& samples() const { return m_samples; }
  const std::vector<double>& levels() const { return m_levels; }   // dBFS per frame
  const std::vector<double>& pitch() const { return m_pitch; }     // Hz per frame, 0 unvoiced
  const std::vector<bool>& active() const { return m_active; }
  double noiseFloorDb() const { return m_floor; }
  double lastLevelDb() const { return m_levels.empty() ? -100 : m_levels.back(); }

private:
  void analyse(int frame);
  int m_code = CONTINUE;
  Settings m_settings;
  std::vector<std::int16_t> m_samples;
  std::vector<double> m_levels, m_pitch;
  std::vector<bool> m_active;
  std::vector<std::int16_t> m_pad;
  PitchTracker m_tracker;
  double m_floor = 0;
  int m_candidate = -1, m_candidatePitched = 0;
  int m_speechStart = -1, m_speechEnd = -1;
  int m_silenceRun = 0, m_clippedFrames = 0;
  double m_speechPeak = -100;
  bool m_closed = false;
};

}  // namespace rt::speech
