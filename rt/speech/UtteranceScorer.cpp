/*
 * Turns a sentence's synthetic reference into features once, then rates end-pointed learner speech
 * against them. prepare() yields the features forwards and reversed, and score() needs both: the
 * forward path gives the distances, the reversed one the baseline they are divided by. The
 * alignment path is then mapped back to words through the reference frames, which yields word
 * scores and the learner frames used for stress and tilt. Pauses, speaking rate and intonation
 * come from the end-pointer's frames, so they are filled in even when alignment fails. Frame
 * indices are relative to the trimmed start on both sides, and mixing them with absolute ones
 * would shift the words.
 */
#include "rt/speech/UtteranceScorer.h"

#include <algorithm>
#include <cmath>

#include "rt/speech/SpeechAudio.h"

namespace rt::speech {

namespace {

// Frames [from, to] trimmed to those within kTrimDb of the loudest (and above the floor).
std::pair<int, int> trimmed(const std::vector<double>& levels, int from, int to, double floorDb) {
  // The range is clamped first, so callers may widen it past either end. An empty range comes back
  // as {0, -1}, whose length last - first + 1 is 0.
  from = std::max(from, 0);
  to = std::min(to, int(levels.size()) - 1);
  if (to < from) return {0, -1};
  double loudest = -100;
  for (int f = from; f <= to; ++f) loudest = std::max(loudest, levels[std::size_t(f)]);
  const double threshold = std::max(floorDb, loudest - UtteranceScorer::kTrimDb);
  int a = from, b = to;
  while (a < b && levels[std::size_t(a)] <= threshold) ++a;
  while (b > a && levels[std::size_t(b)] <= threshold) --b;
  // The margin keeps soft onsets and endings that fall under the threshold, but does not reach
  // outside the searched range.
  return {std::max(from, a - UtteranceScorer::kMarginFrames), std::min(to, b + UtteranceScorer::kMarginFrames)};
}

// Semitones above 100 Hz: 200 Hz gives 12. hz must be positive, so unvoiced frames are filtered
// out before the call. The choice of 100 Hz cancels in slopes and ranges.
double semitones(double hz) { return 12.0 * std::log2(hz / 100.0); }

}  // namespace

// With cost80 0.62 and cost60 0.76, a cost of 0.31 scores 90, 0.69 scores 70, and 1.18 or more
// scores 0. cost80 must be above 0 and differ from cost60, as both are divided by.
int UtteranceScorer::scoreOf(double cost, const Calibration& c) {
  const double s = cost <= c.cost80 ? 100.0 - 20.0 * cost / c.cost80
                                    : 80.0 - 20.0 * (cost - c.cost80) / (c.cost60 - c.cost80);
  return int(std::lround(std::clamp(s, 0.0, 100.0)));
}

UtteranceScorer::PreparedReference UtteranceScorer::prepare(const ReferenceSynthesiser::Reference& reference) {
  PreparedReference p;
  // Only the address is kept, so the reference must stay alive and in place for as long as the
  // prepared result is used.
  p.reference = &reference;
  const auto bands = m_mfcc.bands(reference.samples.data(), reference.samples.size());
  std::vector<double> levels(bands.size());
  for (std::size_t f = 0; f < levels.size(); ++f)
    levels[f] = levelDb(reference.samples.data() + f * kFrameSamples, kFrameSamples);
  std::tie(p.firstFrame, p.lastFrame) = trimmed(levels, 0, int(levels.size()) - 1, EndPointer::kAbsoluteMinDb);
  p.features = m_mfcc.cepstra(bands, p.firstFrame, p.lastFrame, MfccExtractor::Bands{});
  // Reversing the frame order is not enough: the dimensions from kCepstra on describe change over
  // time and so swap sign when time runs backwards.
  p.reversed.assign(p.features.rbegin(), p.features.rend());
  for (auto& v : p.reversed)
    for (int k = MfccExtractor::kCepstra; k < MfccExtractor::kDims; ++k) v[std::size_t(k)] = -v[std::size_t(k)];
  return p;
}

// The result is reset first, so a false return leaves default values. True means that speech was
// measured, not that it aligned: with aligned false the scores are 0 but the timing and pitch
// measures hold.
bool UtteranceScorer::score(const EndPointer& input, const PreparedReference& ref, Evaluation& out) {
  out = Evaluation{};
  if (!input.hasSpeech() || !ref.reference) return false;
  const auto& levels = input.levels();
  const auto& pitch = input.pitch();
  const auto& active = input.active();
  // The end-pointer's bounds are widened by 10 frames on each side before trimming, so that speech
  // it cut off can be regained.
  const auto [first, last] = trimmed(levels, input.speechStartFrame() - 10, input.speechEndFrame() + 10,
                                     input.noiseFloorDb() + EndPointer::kActiveDb);
  if (last - first + 1 < EndPointer::kMinSpeechFrames) return false;
  const auto& samples = input.samples();
  out.startMs = int(first * kFrameMs);
  out.endMs = int((last + 1) * kFrameMs);
  // The last frame may be incomplete, hence the limit at the end of the samples.
  out.epd.assign(samples.begin() + long(first) * kFrameSamples,
                 samples.begin() + std::min(long(samples.size()), long(last + 1) * kFrameSamples));

  // Features: the noise is measured on the quiet frames outside the utterance. The learner's
  // filters are warped by each of kWarps in turn; the closest alignment counts.
  const auto spectra = m_mfcc.spectra(samples.data(), samples.size());
  // Inactive frames inside the utterance are left out, since a pause or a weak sound there may
  // still carry speech.
  std::vector<int> quiet;
  for (int f = 0; f < int(spectra.size()) && f < int(active.size()); ++f)
    if (!active[std::size_t(f)] && (f < first || f > last)) quiet.push_back(f);
  DtwAligner::Alignment alignment;
  std::vector<MfccExtractor::Vector> best;
  int n = 0;
  for (double warp : kWarps) {
    const auto bands = m_mfcc.bands(spectra, warp);
    const auto learner = m_mfcc.cepstra(bands, first, last, MfccExtractor::meanOf(bands, quiet));
    auto a = m_dtw.align(learner, ref.features, DtwAligner::Local::RelativeToBestMatch);
    // The strict comparison keeps the earlier warp on a tie. The winning features are kept too,
    // because the baseline must be computed from the same warped frames as the path.
    if (a.aligned && (!alignment.aligned || a.normalisedCost < alignment.normalisedCost)) {
      alignment = std::move(a);
      out.warp = warp;
      best = learner;
    }
    n = int(learner.size());
  }
  const auto& words = ref.reference->words;
  // The path's cost is taken relative to the cost of aligning the same learner frames with
  // the reference played backwards: the same sounds out of order. That cancels what a voice or
  // a room adds to every frame alike, and leaves how well the order of sounds matches.
  double baseline = 0;
  if (alignment.aligned) {
    const auto reversed = m_dtw.align(best, ref.reversed, DtwAligner::Local::RelativeToBestMatch);
    baseline = reversed.aligned ? reversed.normalisedCost : 0;
  }
  // A baseline of 0 counts as not aligned, which guards the divisions here and in the word scores.
  out.aligned = alignment.aligned && baseline > 0;
  out.cost = out.aligned ? alignment.normalisedCost / baseline : 0;
  // Per word: the reference frames, the path's distances in them, the learner frames they took.
  std::vector<double> wordCost(words.size(), 0);
  // Starting at n and -1 gives a word without path cells an empty frame range, so its loop below
  // does not run.
  std::vector<int> wordCells(words.size(), 0), wordFrom(words.size(), n), wordTo(words.size(), -1);
  std::vector<int> wordOfRef(ref.features.size(), -1);
  for (std::size_t w = 0; w < words.size() && !ref.features.empty(); ++w) {
    // The start rounds down and the end rounds up, so partly covered frames belong to the word.
    // With 160-sample frames and firstFrame 4, samples 1600 to 3250 give a = 10 - 4 = 6 and b = 21
    // - 4 - 1 = 16.
    int a = int(words[w].startSample / kFrameSamples) - ref.firstFrame;
    int b = int((words[w].endSample + kFrameSamples - 1) / kFrameSamples) - ref.firstFrame - 1;
    a = std::clamp(a, 0, int(ref.features.size()) - 1);
    b = std::clamp(b, a, int(ref.features.size()) - 1);
    // A frame shared by two neighbouring words stays with the earlier one.
    for (int j = a; j <= b; ++j)
      if (wordOfRef[std::size_t(j)] < 0) wordOfRef[std::size_t(j)] = int(w);
  }
  for (const auto& cell : alignment.path) {
    const int w = wordOfRef[std::size_t(cell.reference)];
    // Cells in reference frames between words count towards the utterance cost but towards no
    // word.
    if (w < 0) continue;
    wordCost[std::size_t(w)] += cell.distance;
    ++wordCells[std::size_t(w)];
    wordFrom[std::size_t(w)] = std::min(wordFrom[std::size_t(w)], cell.learner);
    wordTo[std::size_t(w)] = std::max(wordTo[std::size_t(w)], cell.learner);
  }
  out.uttScore = out.aligned ? scoreOf(out.cost, m_calibration) : 0;
  double wordMean = 0;
  std::vector<double> wordDb(words.size(), -100);
  for (std::size_t w = 0; w < words.size(); ++w) {
    out.words.push_back(words[w].text);
    // Distances summing to 12.4 over 10 cells with a baseline of 2 give a cost of 0.62, which
    // scores 80. A word without cells takes the utterance score, so it does not distort the mean.
    const int s = out.aligned && wordCells[w] ? scoreOf(wordCost[w] / wordCells[w] / baseline, m_calibration)
                                              : out.uttScore;
    out.wordScores.push_back(s);
    wordMean += s;
    // Level and pitch tilt over the learner frames the word took.
    double sumLevel = 0;
    int levelCount = 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int pitched = 0;
    for (int i = wordFrom[w]; i <= wordTo[w]; ++i) {
      const std::size_t f = std::size_t(first + i);
      if (f >= levels.size()) break;
      if (active[f]) { sumLevel += levels[f]; ++levelCount; }
      if (pitch[f] > 0) {
        const double x = i * kFrameMs / 1000.0, y = semitones(pitch[f]);
        sx += x; sy += y; sxx += x * x; sxy += x * y;
        ++pitched;
      }
    }
    if (levelCount) wordDb[w] = sumLevel / levelCount;
    // Denominator of the least-squares slope. Fewer than three pitched frames, or no spread in
    // time, give a tilt of 0.
    const double den = pitched * sxx - sx * sx;
    out.tilts.push_back(pitched >= 3 && den > 1e-12 ? int(std::lround((pitched * sxy - sx * sy) / den)) : 0);
  }
  if (!words.empty()) wordMean /= double(words.size());
  // An utterance score of 80 and a word mean of 70 give 48 + 28 = 76.
  out.holisticScore = out.aligned ? int(std::lround(0.6 * out.uttScore + 0.4 * wordMean)) : 0;
  // A level of -100 marks a word without active frames and gives stress 0. A word 4 dB below the
  // loudest gets 80.
  const double loudestWord = words.empty() ? -100 : *std::max_element(wordDb.begin(), wordDb.end());
  for (double db : wordDb)
    out.wordStress.push_back(db <= -100 ? 0 : int(std::lround(std::clamp(100.0 + 5.0 * (db - loudestWord), 0.0, 100.0))));

  // Intonation and fluency over the utterance.
  std::vector<double> voiced;
  int silent = 0, run = 0;
  // The loop runs one step past the last frame so that a pause reaching the end is closed and
  // counted. That extra step reads no frame data.
  for (int f = first; f <= last + 1; ++f) {
    const bool quietFrame = f <= last && !active[std::size_t(f)];
    if (f <= last) {
      const double hz = pitch[std::size_t(f)];
      out.intonation.push_back(int(std::lround(hz)));
      if (hz > 0) voiced.push_back(semitones(hz));
    }
    if (quietFrame) { ++run; continue; }
    // Shorter gaps are not added to silent, so they count as speaking time in the rate below.
    if (run >= kPauseFrames) { ++out.silenceCount; silent += run; }
    run = 0;
  }
  const int frames = last - first + 1;
  out.silenceRate = double(silent) / frames;
  int syllables = 0;
  for (const auto& w : words) syllables += w.syllables;
  const double speakingSeconds = (frames - silent) * kFrameMs / 1000.0;
  out.speakingRate = speakingSeconds > 0 ? syllables / speakingSeconds : 0;
  if (voiced.size() >= 3) {
    std::sort(voiced.begin(), voiced.end());
    // With 20 voiced frames these are the sorted values at indices 18 and 2, which keeps single
    // pitch errors at the extremes out of the range.
    out.intonationRange = voiced[voiced.size() * 9 / 10] - voiced[voiced.size() / 10];
  }
  return true;
}

}  // namespace rt::speech
