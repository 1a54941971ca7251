#pragma once
// UtteranceScorer: compares the learner's end-pointed utterance with the synthetic reference
// and measures its fluency and intonation.
//
// Scores: both signals are trimmed to their speech (frames within kTrimDb of their loudest)
// and turned into cepstra normalised in mean and variance (the learner's less the noise
// measured on its non-speech frames). The learner's are made with the mel filters warped by each
// of kWarps (vocal tract length normalisation: a child's, a woman's and a man's voice meet the
// one reference voice) and aligned by DTW, each learner frame's distances taken relative to
// its best match anywhere in the reference (DtwAligner::Local::RelativeToBestMatch: a voice
// far from the reference's moves a frame away from every reference frame alike, and that
// cancels); the closest alignment counts. Its mean frame distance is divided by that of
// aligning the same frames with the reference played backwards (the same sounds out of order):
// the cost. That cancels what a voice or a room adds to the whole utterance alike. The cost
// maps to 0..100 piecewise linearly: 0 scores 100, the calibrated `cost80` scores 80 and
// `cost60` scores 60, and the same slope goes on down to 0. A word's score maps the mean
// distance of the path cells inside that reference word, over the same baseline, the same way.
// The utterance score is the path's; the holistic score weighs the path (0.6) and the mean of
// the word scores (0.4), so the two share one scale and agree, and a badly said word counts
// more in the holistic one.
// Lengths that differ by more than twice cannot be aligned: score 0.
//
// Measures: the learner's pitch per 10 ms frame (Hz, 0 unvoiced); per word the pitch tilt (a
// regression slope in semitones per second over its pitched frames) and the stress (100 for the
// loudest word, 5 less for each dB below it); pauses of at least 200 ms inside the utterance
// (count, and rate as their share of its frames); the speaking rate in syllables per second of
// speech outside pauses; the intonation range in semitones (10th to 90th percentile).
#include <cstdint>
#include <string>
#include <vector>

#include "rt/speech/DtwAligner.h"
#include "rt/speech/EndPointer.h"
#include "rt/speech/MfccExtractor.h"
#include "rt/speech/ReferenceSynthesiser.h"

namespace rt::speech {

class UtteranceScorer {
public:
  struct Calibration {
    double cost80;
    double cost60;
  };
  // The constants measured by the calibration test (tests/rt/speech/UtteranceScorer_test.cpp,
  // which says how): cost80 three quarters of the way from the 95th percentile of same-sentence
  // costs to cost60, the 5th percentile of different-sentence costs.
  static constexpr Calibration kCalibration{0.62, 0.76};
  static constexpr double kTrimDb = 35;
  static constexpr int kMarginFrames = 3;
  static constexpr int kPauseFrames = 20;
  static constexpr double kWarps[] = {0.82, 0.88, 0.94, 1.0, 1.06, 1.12, 1.18};

  struct Evaluation {
    bool aligned = false;
    double cost = 0;  // the path's cost relative to the backwards baseline
    double warp = 1;  // the learner's filter warp that aligned best
    int uttScore = 0;
    int holisticScore = 0;
    int startMs = 0, endMs = 0;
    std::vector<std::string> words;
    std::vector<int> wordScores, wordStress, tilts;
    std::vector<int> intonation;
    int silenceCount = 0;
    double silenceRate = 0;
    double speakingRate = 0;
    double intonationRange = 0;
    std::vector<std::int16_t> epd;  // the learner's utterance
  };

  // The reference's cepstra, computed once per sentence.
  struct PreparedReference {
    const ReferenceSynthesiser::Reference* reference = nullptr;
    int firstFrame = 0, lastFrame = -1;
    std::vector<MfccExtractor::Vector> features;
    std::vector<MfccExtractor::Vector> reversed;  // played backwards: the same sounds out of order
  };
  PreparedReference prepare(const ReferenceSynthesiser::Reference& reference);

  // The learner's utterance as the end-pointer found it; false when it holds no speech.
  bool score(const EndPointer& input, const PreparedReference& reference, Evaluation& out);

  static int scoreOf(double cost, const Calibration& c = kCalibration);
  void setCalibration(const Calibration& c) { m_calibration = c; }

private:
  MfccExtractor m_mfcc;
  DtwAligner m_dtw;
  Calibration m_calibration = kCalibration;
};

}  // namespace rt::speech
