/*
 * Feeds mono blocks through one libswresample context and doubles each output sample into a
 * left-right pair. push() and flush() share convert(), where a null input means draining. The
 * context lasts until flush() replaces it; if none could be made, m_swr is null and convert()
 * appends nothing.
 */
#include "rt/sound/Resampler.h"

#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "rt/sound/FFmpeg.h"

namespace rt {

namespace {
SwrContext* makeContext(int in, int out) {
  // Rates of zero or below give no context, and load() must succeed before the ffmpeg() calls
  // below.
  if (in <= 0 || out <= 0 || !FFmpeg::load()) return nullptr;
  SwrContext* s = nullptr;
  // Mono to mono: the filter changes the rate only; both channels then carry the same sample
  // (a mono-to-stereo mix would lower the level by 3 dB).
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  if (ffmpeg().swr_alloc_set_opts2(&s, &mono, AV_SAMPLE_FMT_FLT, out, &mono, AV_SAMPLE_FMT_FLT, in, 0, nullptr) < 0 ||
      ffmpeg().swr_init(s) < 0) {
    ffmpeg().swr_free(&s);
    return nullptr;
  }
  return s;
}
}  // namespace

Resampler::Resampler(int inRate, int outRate) : m_swr(makeContext(inRate, outRate)), m_in(inRate), m_out(outRate) {}

Resampler::~Resampler() {
  if (m_swr) ffmpeg().swr_free(&m_swr);
}

std::size_t Resampler::convert(const float* mono, std::size_t count, std::vector<float>& stereo) {
  if (!m_swr) return 0;
  // An upper bound that includes input still buffered, so n may be smaller: 441 samples from
  // 22,050 to 44,100 Hz make about 882 frames, fewer while the filter fills.
  const int room = ffmpeg().swr_get_out_samples(m_swr, static_cast<int>(count));
  if (room <= 0) return 0;
  std::vector<float> out(static_cast<std::size_t>(room));
  auto* dst = reinterpret_cast<std::uint8_t*>(out.data());
  const auto* src = reinterpret_cast<const std::uint8_t*>(mono);
  // A negative n is an error; the loop then appends nothing and the result is 0.
  const int n = ffmpeg().swr_convert(m_swr, &dst, room, mono ? &src : nullptr, static_cast<int>(count));
  for (int i = 0; i < n; ++i) {
    stereo.push_back(out[static_cast<std::size_t>(i)]);
    stereo.push_back(out[static_cast<std::size_t>(i)]);
  }
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t Resampler::push(const float* mono, std::size_t count, std::vector<float>& stereo) {
  // An empty block stops here, so a null pointer without samples cannot drain the filter in
  // mid-stream.
  if (!count) return 0;
  return convert(mono, count, stereo);
}

std::size_t Resampler::flush(std::vector<float>& stereo) {
  std::size_t n = convert(nullptr, 0, stereo);
  // A drained context is not fed again; the new one starts without the old stream's filter
  // history.
  if (m_swr) ffmpeg().swr_free(&m_swr);
  m_swr = makeContext(m_in, m_out);
  return n;
}

}  // namespace rt
