/*
 * Cuts incoming samples into frames and decides frame by frame where speech starts and ends.
 * feed() stores samples and calls analyse() for each frame whose look-ahead has arrived; close()
 * analyses the rest over padding. analyse() appends one entry to each per-frame vector, so the
 * size of m_levels is also the index of the next frame. A non-zero m_code stops the analysis until
 * reset().
 */
#include "rt/speech/EndPointer.h"

#include <algorithm>
#include <cstdlib>

#include "rt/speech/SpeechAudio.h"

namespace rt::speech {

void EndPointer::reset(const Settings& settings) {
  m_settings = settings;
  m_code = CONTINUE;
  m_samples.clear();
  m_levels.clear();
  m_pitch.clear();
  m_active.clear();
  m_floor = 0;
  m_candidate = -1;
  m_candidatePitched = 0;
  m_speechStart = m_speechEnd = -1;
  m_silenceRun = m_clippedFrames = 0;
  m_speechPeak = -100;
  m_closed = false;
}

int EndPointer::feed(const std::int16_t* samples, std::size_t count) {
  if (m_code != CONTINUE || m_closed) return m_code;
  // With room for 100 more samples and 300 given, 100 are stored and analysed before the limit is
  // reported.
  const std::size_t room = m_settings.maxSamples - std::min(m_settings.maxSamples, m_samples.size());
  const bool over = count > room;
  m_samples.insert(m_samples.end(), samples, samples + std::min(count, room));
  // A frame is analysed once the pitch tracker's look-ahead is there.
  while (m_code == CONTINUE) {
    const std::size_t next = m_levels.size();
    if (next * kFrameSamples + PitchTracker::kSpan > m_samples.size()) break;
    analyse(static_cast<int>(next));
  }
  if (m_code == CONTINUE && over) {
    // Closing first lets the waiting frames settle the result, so an end, clipping or quiet speech
    // found there wins over TOO_LONG.
    close();
    if (m_code == CONTINUE) m_code = TOO_LONG;
  }
  return m_code;
}

void EndPointer::close() {
  if (m_closed) return;
  // The last frames are analysed over zero padding.
  const std::size_t frames = m_samples.size() / kFrameSamples;
  m_samples.resize(m_samples.size() + PitchTracker::kSpan, 0);
  while (m_code == CONTINUE && m_levels.size() < frames) analyse(static_cast<int>(m_levels.size()));
  // The padding is taken off again, so samples() holds just what was fed.
  m_samples.resize(m_samples.size() - PitchTracker::kSpan);
  m_closed = true;
  if (m_code == CONTINUE && hasSpeech() && m_speechPeak < kQuietDb) m_code = TOO_QUIET;
}

void EndPointer::analyse(int frame) {
  const std::int16_t* s = m_samples.data() + std::size_t(frame) * kFrameSamples;
  const double level = levelDb(s, kFrameSamples);
  int clipped = 0;
  for (int i = 0; i < kFrameSamples; ++i) clipped += std::abs(int(s[i])) >= kClipSample;
  // Starting from its own level, frame 0 cannot be active.
  if (frame == 0) m_floor = level;

  // Judged against the floor before this frame changes it: at a floor of -50 dB, a level must
  // exceed -40.
  const bool active = level > m_floor + kActiveDb && level > kAbsoluteMinDb;
  const double pitch = active ? m_tracker.estimate(s) : 0.0;
  m_levels.push_back(level);
  m_pitch.push_back(pitch);
  m_active.push_back(active);

  // The floor falls fast, rises slowly through quiet frames and creeps up under unpitched
  // activity, so that a steady noise that began loud becomes the floor.
  if (level < m_floor) m_floor = 0.7 * m_floor + 0.3 * level;
  else if (!active) m_floor += 0.05 * (level - m_floor);
  else if (pitch <= 0) m_floor += 0.005 * (level - m_floor);

  if (active) {
    m_silenceRun = 0;
    if (m_speechStart < 0) {
      if (m_candidate < 0) {
        m_candidate = frame;
        m_candidatePitched = 0;
      }
      if (pitch > 0) ++m_candidatePitched;
      // The length is a span that includes short gaps: a candidate from frame 100 can be confirmed
      // at frame 114, given 8 pitched frames.
      if (frame - m_candidate + 1 >= kMinSpeechFrames && m_candidatePitched >= kMinPitchedFrames) {
        m_speechStart = m_candidate;
        for (int f = m_candidate; f <= frame; ++f)
          if (m_active[std::size_t(f)]) m_speechPeak = std::max(m_speechPeak, m_levels[std::size_t(f)]);
      }
    } else {
      m_speechPeak = std::max(m_speechPeak, level);
    }
    m_speechEnd = m_speechStart >= 0 ? frame : m_speechEnd;
    // Clipped frames need not be adjacent, and those before the start is confirmed count too.
    if (clipped >= 3 && ++m_clippedFrames >= kClipFrames) m_code = CLIPPED;
    return;
  }
  ++m_silenceRun;
  if (m_speechStart < 0) {
    // The 21st inactive frame in a row drops the candidate, along with the clipping counted so
    // far.
    if (m_candidate >= 0 && m_silenceRun > kCandidateGapFrames) {
      m_candidate = -1;
      m_candidatePitched = 0;
      m_clippedFrames = 0;
    }
    return;
  }
  if (m_settings.signalEnd && m_silenceRun >= m_settings.trailingSilenceFrames)
    m_code = m_speechPeak < kQuietDb ? TOO_QUIET : END;
}

}  // namespace rt::speech
