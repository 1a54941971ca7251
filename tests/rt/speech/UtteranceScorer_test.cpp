// The scorer on recordings made here (SpeechCorpus.h): the calibration half gives the two
// constants of UtteranceScorer::kCalibration, the held-out half (other sentences, other voice
// variants, and flite's voices, which the calibration half never hears) gives the rates the
// README reports. Both print their tables.
//
// How the constants are measured: on the calibration half, the cost (path distance over the
// backwards baseline) of every espeak-ng voice saying the sentence clean, at 30 dB and at 20 dB
// SNR (same), and of each of those voices, clean and at 20 dB, scored against three other
// sentences of its language (different). cost60 is the 5th percentile of the different costs,
// so that at least 95 % of them score below 60; cost80 lies three quarters of the way from the
// 95th percentile of the same costs to cost60, leaving room above espeak-ng's own voices for
// voices further from the reference (flite's; a person's).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>

#include "rt/speech/EndPointer.h"
#include "rt/speech/UtteranceScorer.h"
#include "tests/rt/speech/SpeechExtensionFixture.h"

namespace {

using namespace parlo::test::speech;
using rt::speech::UtteranceScorer;

constexpr double kSnrs[] = {1000, 30, 20, 10};  // 1000: clean

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// Up to three other sentences of the same language.
std::vector<std::size_t> othersOf(const std::vector<Sentence>& s, std::size_t i) {
  std::vector<std::size_t> out;
  for (std::size_t k = 1; k < s.size() && out.size() < 3; ++k) {
    const std::size_t j = (i + k) % s.size();
    if (s[j].korean == s[i].korean) out.push_back(j);
  }
  return out;
}

TEST(UtteranceScorerCalibration, TheCalibrationHalfGivesTheScorersConstants) {
  ASSERT_TRUE(haveTools());
  const std::string dir = parlo::test::tempDir("speechcal");
  const auto& sentences = calibrationSentences();
  std::vector<rt::speech::ReferenceSynthesiser::Reference> refs;
  for (const auto& s : sentences) refs.push_back(*rt::speech::ReferenceSynthesiser::synthesise(s.text, 16000 * 60));
  UtteranceScorer scorer;
  std::vector<UtteranceScorer::PreparedReference> prepared;
  for (const auto& r : refs) prepared.push_back(scorer.prepare(r));
  auto cost = [&](const std::vector<std::int16_t>& audio, std::size_t ref) -> std::optional<double> {
    rt::speech::EndPointer pointer;
    pointer.reset({});
    pointer.feed(audio.data(), audio.size());
    pointer.close();
    UtteranceScorer::Evaluation ev;
    if (pointer.code() != rt::speech::EndPointer::END || !scorer.score(pointer, prepared[ref], ev)) return std::nullopt;
    return ev.aligned ? ev.cost : 10.0;
  };
  std::vector<double> same, different;
  int index = 0, missed = 0;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    for (const Voice& v : voicesFor(sentences[i].korean, false)) {
      const auto audio = speak(sentences[i].text, v, dir, index++);
      ASSERT_FALSE(audio.empty()) << v.label();
      for (double snr : {1000.0, 30.0, 20.0}) {
        const auto noisy = snr > 999 ? audio : withNoise(audio, snr);
        const auto c = cost(noisy, i);
        if (!c) { ++missed; continue; }
        ASSERT_NE(v.engine, "flite") << "flite is held out";
        same.push_back(*c);
        if (snr == 30) continue;
        for (std::size_t j : othersOf(sentences, i))
          if (const auto d = cost(noisy, j)) different.push_back(*d);
      }
    }
  }
  const double p95 = percentile(same, 0.95);
  const double cost60 = percentile(different, 0.05);
  const double cost80 = p95 + 0.75 * (cost60 - p95);
  std::printf("calibration: %zu same (espeak-ng), %zu different, %d not end-pointed\n", same.size(),
              different.size(), missed);
  std::printf("  same: median %.3f, 95th %.3f; different: 5th %.3f, median %.3f\n", percentile(same, 0.5), p95,
              cost60, percentile(different, 0.5));
  std::printf("  measured cost80 %.3f cost60 %.3f (in the scorer: %.3f %.3f)\n", cost80, cost60,
              UtteranceScorer::kCalibration.cost80, UtteranceScorer::kCalibration.cost60);
  EXPECT_LT(p95, cost60) << "same and different must part";
  EXPECT_NEAR(UtteranceScorer::kCalibration.cost80, cost80, 0.02);
  EXPECT_NEAR(UtteranceScorer::kCalibration.cost60, cost60, 0.02);
  EXPECT_LE(missed, 2);
}

TEST(UtteranceScorerCalibration, TheHeldOutHalfMeetsTheRates) {
  ASSERT_TRUE(haveTools());
  rt::registerSpeechEvaluation();
  const std::string dir = parlo::test::tempDir("speechheld");
  const auto& sentences = heldOutSentences();
  // One context a sentence, as a page with one speaking element would have.
  std::vector<std::shared_ptr<rt::ExtensionContext>> contexts;
  for (const auto& s : sentences) {
    contexts.push_back(rt::ExtensionContext::createExtensionContext(rt::speech::UtteranceEvaluationExtension::ID));
    ASSERT_TRUE(rt::extensionText(contexts.back()->call("Init", {dir, std::int64_t{480000}})).has_value());
    ASSERT_EQ(rt::extensionInt(contexts.back()->call("SetScriptText", {s.text})), 0);
  }
  // One try: the utterance score, or -1 when it was not evaluated.
  auto evaluate = [&](const std::vector<std::int16_t>& audio, std::size_t ref) -> std::int64_t {
    auto& c = *contexts[ref];
    EXPECT_EQ(rt::extensionInt(c.call("SetScriptText", {sentences[ref].text})), 0);
    const auto bytes = bytesOf(audio);
    for (std::size_t at = 0; at < bytes.size(); at += 3200) {
      const std::size_t n = std::min<std::size_t>(3200, bytes.size() - at);
      const auto code = rt::extensionInt(c.call("ProcessInputBuffer", {rt::ExtensionBytes(bytes.begin() + long(at),
                                                                       bytes.begin() + long(at + n)), std::int64_t(n)}));
      if (code != 0) break;
    }
    if (rt::extensionInt(c.call("StopProcess")) < 0) return -1;
    const auto utt = rt::extensionInt(c.call("GetUttScore"));
    EXPECT_LE(std::abs(utt - rt::extensionInt(c.call("GetHolisticScore"))), 15) << "the two scores agree";
    return utt;
  };
  struct Tally {
    int n = 0, high = 0, low = 0, notEvaluated = 0;
    double sum = 0;
    void add(std::int64_t s) {
      ++n;
      if (s < 0) { ++notEvaluated; return; }
      high += s >= 80;
      low += s < 60;
      sum += double(s);
    }
    double rate(int k) const { return n ? double(k) / n : 0; }
    double mean() const { return n > notEvaluated ? sum / (n - notEvaluated) : 0; }
  };
  std::map<std::string, Tally> same;     // by voice kind
  std::map<double, Tally> bySnr;         // espeak-ng, same sentence
  Tally different;
  int index = 0;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    for (const Voice& v : voicesFor(sentences[i].korean, true)) {
      const auto audio = speak(sentences[i].text, v, dir, index++);
      ASSERT_FALSE(audio.empty()) << v.label();
      const std::string kind = v.engine == "flite" ? "flite (English)" : sentences[i].korean ? "espeak-ng Korean"
                                                                                               : "espeak-ng English";
      for (double snr : kSnrs) {
        const auto noisy = snr > 999 ? audio : withNoise(audio, snr);
        const auto s = evaluate(noisy, i);
        if (v.engine != "flite") bySnr[snr].add(s);
        if (snr >= 20) same[kind].add(s);
        if (snr == 30 || snr == 10) continue;
        for (std::size_t j : othersOf(sentences, i)) different.add(evaluate(noisy, j));
      }
    }
  }
  std::printf("held out: same sentence, clean to 20 dB SNR\n");
  Tally espeak, all;
  auto addTo = [](Tally& to, const Tally& t) {
    to.n += t.n; to.high += t.high; to.low += t.low; to.notEvaluated += t.notEvaluated; to.sum += t.sum;
  };
  auto print = [](const char* kind, const Tally& t) {
    std::printf("  %-18s %3d tries: %5.1f %% >= 80, %5.1f %% < 60, %d not evaluated, mean %.1f\n", kind, t.n,
                100 * t.rate(t.high), 100 * t.rate(t.low), t.notEvaluated, t.mean());
  };
  for (const auto& [kind, t] : same) {
    print(kind.c_str(), t);
    if (kind.rfind("espeak", 0) == 0) addTo(espeak, t);
    addTo(all, t);
  }
  print("all voices", all);
  std::printf("  different sentence %3d tries: %5.1f %% < 60, %5.1f %% >= 80, %d not evaluated\n", different.n,
              100 * different.rate(different.low), 100 * different.rate(different.high), different.notEvaluated);
  std::printf("  mean score of the same sentence (espeak-ng) by SNR:");
  for (const auto& [snr, t] : bySnr) std::printf("  %s %.1f (%d not evaluated)", snr > 999 ? "clean" : (std::to_string(int(snr)) + " dB").c_str(), t.mean(), t.notEvaluated);
  std::printf("\n");

  EXPECT_GE(espeak.rate(espeak.high), 0.9);
  EXPECT_GE(all.rate(all.high), 0.9) << "espeak-ng's and flite's voices together";
  EXPECT_GE(different.rate(different.low + different.notEvaluated), 0.9);
  // Scores fall as noise rises.
  EXPECT_GE(bySnr[1000].mean(), bySnr[30].mean() - 0.5);
  EXPECT_GE(bySnr[30].mean(), bySnr[20].mean() - 0.5);
  EXPECT_GT(bySnr[20].mean(), bySnr[10].mean());
  // A voice of another synthesiser still sits well above a different sentence.
  EXPECT_GT(same["flite (English)"].mean(), different.mean() + 15);

  // Silence and noise: never a score.
  for (double rms : {0.0, 30.0, 300.0, 3000.0, 12000.0}) {
    SCOPED_TRACE(rms);
    EXPECT_EQ(evaluate(noiseOnly(rms, 3000, unsigned(rms) + 1), 0), -1);
  }
  // Reversed speech: the same sounds, out of order, scores low.
  Tally reversed;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    auto audio = speak(sentences[i].text, voicesFor(sentences[i].korean, true)[0], dir, index++);
    std::reverse(audio.begin(), audio.end());
    reversed.add(evaluate(audio, i));
  }
  std::printf("  reversed audio %3d tries: %5.1f %% < 60\n", reversed.n, 100 * reversed.rate(reversed.low + reversed.notEvaluated));
  EXPECT_GE(reversed.rate(reversed.low + reversed.notEvaluated), 0.9);
}

}  // namespace
