// The pitch recorder's analysis, on one thread and the manual clock:
//  - BM_PitchAnalysis_5s: a try of 5 s of voice (a 150 Hz voice with its harmonics, rising and
//    falling in loudness) recorded through the microphone, then timed from the end of the
//    recording to recordCompleted: every batch of at most 16 windowed 2048-point transforms,
//    one a frame, with the frames that carry them;
//  - BM_BandEnergy: one analysis step alone (window, transform, band sum).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "rt/core/Runtime.h"
#include "rt/mic/Microphone.h"
#include "rt/mic/MicrophoneSource.h"
#include "vela/codexinterface/RecorderUtil.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/recorder/VLZETORecorder.h"

namespace {

using vela::RecorderUtil;
using vela::VLZETORecorder;

class PushSource : public rt::MicrophoneSource {
public:
  bool start(int, Sink sink) override {
    m_sink = std::move(sink);
    return true;
  }
  void stop() override { m_sink = nullptr; }
  bool isRunning() const override { return static_cast<bool>(m_sink); }
  std::string name() const override { return "push"; }
  void push(const std::vector<float>& s) {
    if (m_sink) m_sink(s.data(), s.size());
  }

private:
  Sink m_sink;
};

class Owner : public vela::IRecorderUI {
public:
  void recordCompleted() override { completed = true; }
  void recordError(int) override {}
  void recordStoped() override {}
  void recordActivated() override {}
  bool completed = false;
};

std::vector<float> voice(std::size_t from, std::size_t n) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(from + i) / VLZETORecorder::SAMPLE_RATE;
    double v = 0;
    for (int h = 1; h <= 12; ++h) v += std::sin(2 * std::numbers::pi * 150.0 * h * t) / h;
    s[i] = static_cast<float>(0.25 * v * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 1.5 * t)));
  }
  return s;
}

void BM_PitchAnalysis_5s(benchmark::State& state) {
  rt::Runtime runtime;
  vela::DelayPool::allocateDelay(nullptr, 30, 10);
  auto src = std::make_unique<PushSource>();
  PushSource* source = src.get();
  rt::Microphone::setDefault(runtime, std::make_shared<rt::Microphone>(std::move(src)));
  auto recorder = VLZETORecorder::getInstance();
  auto owner = std::make_shared<Owner>();
  recorder->setUi(owner);
  // 50 ms chunks of the voice, made once.
  std::vector<std::vector<float>> chunks;
  for (std::size_t at = 0; at < VLZETORecorder::SAMPLE_RATE * 6; at += 1102) chunks.push_back(voice(at, 1102));
  int frames = 0;
  std::size_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    recorder->init(RecorderUtil::TYPE_RECOGNIZE, RecorderUtil::MODEL_KOR_ALL, 500, 100, 0, 60, 22);
    recorder->startMicRecording(RecorderUtil::INIT_START);
    owner->completed = false;
    for (std::size_t i = 0; i < chunks.size() && !recorder->isStoped(); ++i) {
      runtime.advance(50);
      source->push(chunks[i]);
    }
    state.ResumeTiming();
    frames = 0;
    while (!owner->completed && frames < 1000) {
      runtime.stepFrame();
      ++frames;
    }
    steps = recorder->energies() ? recorder->energies()->size() : 0;
  }
  state.counters["recorded_s"] = double(recorder->pcmData()->size() / 4) / VLZETORecorder::SAMPLE_RATE;
  state.counters["steps"] = double(steps);
  state.counters["frames"] = frames;
  recorder.reset();
  VLZETORecorder::destroyInstance();
  vela::DelayPool::deallocateDelay();
}
BENCHMARK(BM_PitchAnalysis_5s)->Unit(benchmark::kMillisecond);

void BM_BandEnergy(benchmark::State& state) {
  rt::Runtime runtime;
  auto recorder = VLZETORecorder::getInstance();
  const std::vector<float> v = voice(0, VLZETORecorder::BUF_LEN);
  const std::vector<double> x(v.begin(), v.end());
  for (auto _ : state) benchmark::DoNotOptimize(recorder->bandEnergy(x.data()));
  recorder.reset();
  VLZETORecorder::destroyInstance();
}
BENCHMARK(BM_BandEnergy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
