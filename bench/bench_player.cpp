// 1,000 audio players on one cached sound (a 10 s MP3): the time of one start, one seek and
// one stop, each measured over all 1,000 players per iteration (items = operations).
// Runs on the manual clock with the null sink, so only the players' own work is measured.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "rt/core/Runtime.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestSupport.h"
#include "vela/common/loader/SoundCache.h"
#include "vela/common/player/MediaPlayer.h"
#include "vela/common/pool/DelayPool.h"

namespace {

constexpr int kPlayers = 1000;

struct Bench {
  std::unique_ptr<rt::Runtime> runtime = std::make_unique<rt::Runtime>();
  std::vector<std::shared_ptr<vela::MediaPlayer>> players;
  Bench() {
    const std::string path = parlo::test::tempDir("benchplayer") + "/tone.mp3";
    parlo::test::writeFileBytes(
        path, parlo::test::encodeAudio("mp3", parlo::test::sineTone(440, 10000, 44100, 2), 44100, 2));
    vela::PlayerConfig cfg;
    cfg.autoPlay = false;
    cfg.controlBox = false;
    for (int i = 0; i < kPlayers; ++i) {
      auto p = rt::make<vela::MediaPlayer>();
      p->setup(false);
      p->setConfig(cfg);
      p->loadByURL(path);
      players.push_back(p);
    }
    players[0]->load();
    runtime->waitFor([&] { return players[0]->isReady(); }, 20000);
    for (auto& p : players) p->load();  // the cached sound answers at once
  }
  ~Bench() {
    for (auto& p : players) p->unload();
    players.clear();
    vela::SoundCache::clearChahe();
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

void BM_Start(benchmark::State& state) {
  Bench& b = bench();
  for (auto _ : state) {
    for (auto& p : b.players) p->start();
    state.PauseTiming();
    for (auto& p : b.players) p->stop();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPlayers);
}
BENCHMARK(BM_Start)->Unit(benchmark::kMicrosecond);

void BM_Seek(benchmark::State& state) {
  Bench& b = bench();
  for (auto& p : b.players) p->start();
  double t = 0;
  for (auto _ : state) {
    t = t > 9000 ? 0 : t + 777;
    for (auto& p : b.players) p->seekMilliSecond(t);
  }
  for (auto& p : b.players) p->stop();
  state.SetItemsProcessed(state.iterations() * kPlayers);
}
BENCHMARK(BM_Seek)->Unit(benchmark::kMicrosecond);

void BM_Stop(benchmark::State& state) {
  Bench& b = bench();
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& p : b.players) p->start();
    state.ResumeTiming();
    for (auto& p : b.players) p->stop();
  }
  state.SetItemsProcessed(state.iterations() * kPlayers);
}
BENCHMARK(BM_Stop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
