// Decoding and showing 10 s of 640x360 H.264 at 25 fps from a file: each iteration plays the
// video on the manual clock, frame by frame, rendering a stage snapshot at every frame.
// fps is frames shown per second of run time; realtime_x how many times faster than playing.
#include <benchmark/benchmark.h>

#include <chrono>

#include "rt/core/Runtime.h"
#include "rt/display/BitmapData.h"
#include "rt/display/Stage.h"
#include "rt/video/Video.h"
#include "rt/video/VideoStream.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kFps = 25, kFrames = 250;

void BM_VideoDecodeAndShow_10s_640x360(benchmark::State& state) {
  static const std::string path = [] {
    const auto bytes = parlo::test::encodeVideo("mp4", 640, 360, kFps, kFrames, 50);
    const std::string p = parlo::test::tempDir("benchvideo") + "/v.mp4";
    return !bytes.empty() && parlo::test::writeFileBytes(p, bytes) ? p : std::string();
  }();
  if (path.empty()) {
    state.SkipWithError("no video encoder");
    return;
  }
  double shown = 0, seconds = 0;
  for (auto _ : state) {
    rt::Runtime runtime;
    auto video = std::make_shared<rt::Video>(640, 360);
    runtime.stage().addChild(video);
    auto stream = rt::VideoStream::create(runtime);
    stream->attach(video);
    bool started = false, stopped = false;
    stream->onStatus = [&](rt::VideoNotice n, const std::string&) {
      started |= n == rt::VideoNotice::Started;
      stopped |= n == rt::VideoNotice::Stopped;
    };
    const auto t0 = std::chrono::steady_clock::now();
    stream->play(rt::URLRequest(path));
    runtime.waitFor([&] { return started; }, 30000);
    rt::VideoFramePtr last;
    while (!stopped && started) {
      runtime.advance(1000.0 / kFps);
      benchmark::DoNotOptimize(runtime.stage().snapshot());
      if (video->frame() != last) {
        last = video->frame();
        ++shown;
      }
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["fps"] = seconds > 0 ? shown / seconds : 0;
  state.counters["realtime_x"] = seconds > 0 ? shown / seconds / kFps : 0;
}
BENCHMARK(BM_VideoDecodeAndShow_10s_640x360)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
