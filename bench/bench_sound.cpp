// Decoding a 60 s MP3 into a loaded sound (the decoded cache), from bytes to COMPLETE.
#include <benchmark/benchmark.h>

#include <memory>

#include "rt/core/Runtime.h"
#include "rt/sound/Sound.h"
#include "tests/support/MediaFixtures.h"

namespace {

const std::vector<std::uint8_t>& mp3Of60s() {
  static const std::vector<std::uint8_t> bytes = [] {
    auto pcm = parlo::test::sineTone(440, 60000, 44100, 2, 0.4f);
    for (std::size_t i = 0; i < pcm.size(); i += 2) pcm[i + 1] *= 0.5f;  // different channels
    return parlo::test::encodeAudio("mp3", pcm, 44100, 2);
  }();
  return bytes;
}

void BM_DecodeMp3_60s(benchmark::State& state) {
  const auto& mp3 = mp3Of60s();
  if (mp3.empty()) {
    state.SkipWithError("no MP3 encoder");
    return;
  }
  rt::Runtime runtime;
  double lengthMs = 0;
  for (auto _ : state) {
    auto sound = std::make_shared<rt::Sound>();
    bool done = false;
    sound->addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { done = true; });
    sound->addEventListener(rt::ErrorEvent::IO_ERROR, [&](rt::Event&) { done = true; });
    sound->loadBytes(mp3);
    runtime.waitFor([&] { return done; }, 60000);
    lengthMs = sound->length();
    benchmark::DoNotOptimize(sound->pcm());
  }
  state.counters["sound_ms"] = lengthMs;
  state.counters["mp3_bytes"] = static_cast<double>(mp3.size());
  // Seconds of sound decoded per second of wall time.
  state.counters["x_realtime"] =
      benchmark::Counter(lengthMs / 1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeMp3_60s)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
