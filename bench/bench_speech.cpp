// The speech scorer through its extension, on one thread:
//  - BM_ScoreUtterance_5s: a 5 s Korean utterance (espeak-ng, another voice than the
//    reference's, with 300 ms of silence before and 1 s after) streamed in 100 ms chunks and
//    evaluated against its sentence, whose reference is already made (as on every try after
//    the first);
//  - BM_MakeReference: synthesising and analysing a sentence's reference (the first try).
// peak_MB is the growth of the resident set over the run (its high-water mark reset first);
// process_peak_MB the whole process's high-water mark (espeak-ng's data included).
#include <benchmark/benchmark.h>

#include "bench/PeakMemory.h"
#include "rt/ext/ExtensionContext.h"
#include "rt/speech/UtteranceEvaluationExtension.h"
#include "tests/rt/speech/SpeechCorpus.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace parlo::test::speech;

const std::string kSentence = "저는 주말마다 친구들과 함께 공원에서 산책을 하고 맛있는 음식을 먹어요";

struct Setup {
  std::string dir = parlo::test::tempDir("benchspeech");
  std::shared_ptr<rt::ExtensionContext> ctx;
  std::vector<std::uint8_t> bytes;
  double speechSeconds = 0;
  Setup() {
    rt::registerSpeechEvaluation();
    ctx = rt::ExtensionContext::createExtensionContext(rt::speech::UtteranceEvaluationExtension::ID);
    ctx->call("Init", {dir, std::int64_t{480000}});
    const auto samples = speak(kSentence, {"espeak", "ko+m3", 207, 45}, dir, 0);
    speechSeconds = double(samples.size()) / 16000.0 - 1.3;
    bytes = bytesOf(samples);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_ScoreUtterance_5s(benchmark::State& state) {
  Setup& s = setup();
  if (s.bytes.empty() || rt::extensionInt(s.ctx->call("SetScriptText", {kSentence})) != 0) {
    state.SkipWithError("no speech tools or no reference");
    return;
  }
  parlo::bench::PeakMemory peak;
  std::int64_t score = -1;
  for (auto _ : state) {
    s.ctx->call("SetScriptText", {kSentence});
    for (std::size_t at = 0; at < s.bytes.size(); at += 3200) {
      const std::size_t n = std::min<std::size_t>(3200, s.bytes.size() - at);
      rt::ExtensionBytes chunk(s.bytes.begin() + long(at), s.bytes.begin() + long(at + n));
      if (rt::extensionInt(s.ctx->call("ProcessInputBuffer", {std::move(chunk), std::int64_t(n)})) != 0) break;
    }
    benchmark::DoNotOptimize(rt::extensionInt(s.ctx->call("StopProcess")));
    score = rt::extensionInt(s.ctx->call("GetUttScore"));
  }
  state.counters["speech_s"] = s.speechSeconds;
  state.counters["score"] = double(score);
  state.counters["peak_MB"] = peak.peakMB();
  state.counters["process_peak_MB"] = parlo::bench::PeakMemory::statusKb("VmHWM") / 1024.0;
}
BENCHMARK(BM_ScoreUtterance_5s)->Unit(benchmark::kMillisecond);

void BM_MakeReference(benchmark::State& state) {
  Setup& s = setup();
  parlo::bench::PeakMemory peak;
  int i = 0;
  for (auto _ : state) {
    // Alternating sentences: each call makes its reference anew.
    const std::string sentence = (i++ % 2) ? kSentence : "오늘 날씨가 정말 좋네요";
    benchmark::DoNotOptimize(rt::extensionInt(s.ctx->call("SetScriptText", {sentence})));
  }
  state.counters["peak_MB"] = peak.peakMB();
}
BENCHMARK(BM_MakeReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
