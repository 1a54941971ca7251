// Decoding a 60 s stereo MP3 to 44,100 Hz float stereo, three ways side by side:
//  - BM_DecodeMp3_60s: into a loaded sound (the decoded cache), from bytes to COMPLETE;
//  - BM_MediaDecoder_Mp3_60s: MediaDecoder::decodeAudio alone, on this thread;
//  - BM_RawFfmpeg_Mp3_60s: a bare libavformat/libavcodec/libswresample loop writing into a
//    buffer sized from the duration, the limit for the other two.
// peak_MB is the growth of the resident set over the run (its high-water mark is reset
// first); large buffers are kept out of the heap's reuse (a fixed mmap threshold), so that
// every iteration pays for its memory as a first decode does.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}
#include <malloc.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "bench/PeakMemory.h"
#include "rt/core/Runtime.h"
#include "rt/sound/MediaDecoder.h"
#include "rt/sound/Sound.h"
#include "tests/support/MediaFixtures.h"

namespace {

constexpr int kRate = 44100;

const std::vector<std::uint8_t>& mp3Of60s() {
  static const std::vector<std::uint8_t> bytes = [] {
    auto pcm = parlo::test::sineTone(440, 60000, kRate, 2, 0.4f);
    for (std::size_t i = 0; i < pcm.size(); i += 2) pcm[i + 1] *= 0.5f;  // different channels
    return parlo::test::encodeAudio("mp3", pcm, kRate, 2);
  }();
  return bytes;
}

using parlo::bench::PeakMemory;

void report(benchmark::State& state, double frames, const PeakMemory& peak) {
  state.counters["sound_s"] = frames / kRate;
  state.counters["peak_MB"] = peak.peakMB();
  state.counters["samples_MB"] = frames * 2 * sizeof(float) / (1024.0 * 1024.0);
}

void BM_DecodeMp3_60s(benchmark::State& state) {
  const auto& mp3 = mp3Of60s();
  if (mp3.empty()) {
    state.SkipWithError("no MP3 encoder");
    return;
  }
  rt::Runtime runtime;
  double frames = 0;
  PeakMemory peak;
  for (auto _ : state) {
    auto sound = std::make_shared<rt::Sound>();
    bool done = false;
    auto completed = sound->addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { done = true; });
    auto failed = sound->addEventListener(rt::ErrorEvent::IO_ERROR, [&](rt::Event&) { done = true; });
    sound->loadBytes(mp3);
    runtime.waitFor([&] { return done; }, 60000);
    frames = static_cast<double>(sound->frameCount());
    benchmark::DoNotOptimize(sound->pcm());
  }
  report(state, frames, peak);
}
BENCHMARK(BM_DecodeMp3_60s)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MediaDecoder_Mp3_60s(benchmark::State& state) {
  auto mp3 = std::make_shared<const std::vector<std::uint8_t>>(mp3Of60s());
  if (mp3->empty()) {
    state.SkipWithError("no MP3 encoder");
    return;
  }
  double frames = 0;
  PeakMemory peak;
  for (auto _ : state) {
    rt::MediaDecoder dec;
    std::vector<float> pcm;
    if (!dec.openBytes(mp3) || !dec.decodeAudio(kRate, 2, pcm)) {
      state.SkipWithError(dec.error().c_str());
      return;
    }
    frames = static_cast<double>(pcm.size() / 2);
    benchmark::DoNotOptimize(pcm.data());
  }
  report(state, frames, peak);
}
BENCHMARK(BM_MediaDecoder_Mp3_60s)->Unit(benchmark::kMillisecond);

// The bare loop: the same file through an in-memory reader, decoded and converted frame by
// frame straight into one buffer of the container's duration.
struct MemoryReader {
  const std::vector<std::uint8_t>* bytes;
  std::int64_t pos = 0;
  static int read(void* opaque, std::uint8_t* buf, int size) {
    auto* r = static_cast<MemoryReader*>(opaque);
    const std::int64_t left = static_cast<std::int64_t>(r->bytes->size()) - r->pos;
    if (left <= 0) return AVERROR_EOF;
    const int n = static_cast<int>(std::min<std::int64_t>(left, size));
    std::memcpy(buf, r->bytes->data() + r->pos, static_cast<std::size_t>(n));
    r->pos += n;
    return n;
  }
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* r = static_cast<MemoryReader*>(opaque);
    const auto size = static_cast<std::int64_t>(r->bytes->size());
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return size;
    const std::int64_t to = whence == SEEK_CUR ? r->pos + offset : whence == SEEK_END ? size + offset : offset;
    if (to < 0 || to > size) return -1;
    return r->pos = to;
  }
};

std::int64_t rawDecode(const std::vector<std::uint8_t>& bytes, std::unique_ptr<float[]>& out) {
  MemoryReader reader{&bytes};
  constexpr int kBuf = 32768;
  AVIOContext* io = avio_alloc_context(static_cast<std::uint8_t*>(av_malloc(kBuf)), kBuf, 0, &reader,
                                       &MemoryReader::read, nullptr, &MemoryReader::seek);
  AVFormatContext* fmt = avformat_alloc_context();
  fmt->pb = io;
  fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  std::int64_t frames = -1;
  if (avformat_open_input(&fmt, nullptr, nullptr, nullptr) >= 0 && avformat_find_stream_info(fmt, nullptr) >= 0) {
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVStream* st = fmt->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, st->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, kRate, &ctx->ch_layout, ctx->sample_fmt, ctx->sample_rate,
                        0, nullptr);
    swr_init(swr);
    const auto capacity = static_cast<std::int64_t>(static_cast<double>(fmt->duration) * kRate / AV_TIME_BASE) + kRate;
    out.reset(new float[static_cast<std::size_t>(capacity) * 2]);
    frames = 0;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto convert = [&](const AVFrame* f) {
      auto* dst = reinterpret_cast<std::uint8_t*>(out.get() + frames * 2);
      const int n = swr_convert(swr, &dst, static_cast<int>(capacity - frames),
                                f ? const_cast<const std::uint8_t**>(f->extended_data) : nullptr, f ? f->nb_samples : 0);
      if (n > 0) frames += n;
    };
    auto drain = [&] {
      while (avcodec_receive_frame(ctx, frame) >= 0) {
        convert(frame);
        av_frame_unref(frame);
      }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == index) avcodec_send_packet(ctx, pkt);
      av_packet_unref(pkt);
      drain();
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    convert(nullptr);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    swr_free(&swr);
    avcodec_free_context(&ctx);
  }
  avformat_close_input(&fmt);
  av_freep(&io->buffer);
  avio_context_free(&io);
  return frames;
}

void BM_RawFfmpeg_Mp3_60s(benchmark::State& state) {
  const auto& mp3 = mp3Of60s();
  if (mp3.empty()) {
    state.SkipWithError("no MP3 encoder");
    return;
  }
  double frames = 0;
  PeakMemory peak;
  for (auto _ : state) {
    std::unique_ptr<float[]> pcm;
    frames = static_cast<double>(rawDecode(mp3, pcm));
    benchmark::DoNotOptimize(pcm.get());
  }
  report(state, frames, peak);
}
BENCHMARK(BM_RawFfmpeg_Mp3_60s)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 1 << 20);  // buffers of a MB and more: fresh pages, returned on free
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  mp3Of60s();  // made before any run, outside the peaks
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
