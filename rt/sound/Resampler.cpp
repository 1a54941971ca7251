#include "rt/sound/Resampler.h"

#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace rt {

namespace {
SwrContext* makeContext(int in, int out) {
  if (in <= 0 || out <= 0) return nullptr;
  SwrContext* s = nullptr;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO, stereo = AV_CHANNEL_LAYOUT_STEREO;
  if (swr_alloc_set_opts2(&s, &stereo, AV_SAMPLE_FMT_FLT, out, &mono, AV_SAMPLE_FMT_FLT, in, 0, nullptr) < 0 ||
      swr_init(s) < 0) {
    swr_free(&s);
    return nullptr;
  }
  return s;
}
}  // namespace

Resampler::Resampler(int inRate, int outRate) : m_swr(makeContext(inRate, outRate)), m_in(inRate), m_out(outRate) {}

Resampler::~Resampler() { swr_free(&m_swr); }

std::size_t Resampler::convert(const float* mono, std::size_t count, std::vector<float>& stereo) {
  if (!m_swr) return 0;
  const int room = swr_get_out_samples(m_swr, static_cast<int>(count));
  if (room <= 0) return 0;
  const std::size_t at = stereo.size();
  stereo.resize(at + static_cast<std::size_t>(room) * 2);
  auto* dst = reinterpret_cast<std::uint8_t*>(stereo.data() + at);
  const auto* src = reinterpret_cast<const std::uint8_t*>(mono);
  const int n = swr_convert(m_swr, &dst, room, mono ? &src : nullptr, static_cast<int>(count));
  stereo.resize(at + static_cast<std::size_t>(n > 0 ? n : 0) * 2);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t Resampler::push(const float* mono, std::size_t count, std::vector<float>& stereo) {
  if (!count) return 0;
  return convert(mono, count, stereo);
}

std::size_t Resampler::flush(std::vector<float>& stereo) {
  std::size_t n = convert(nullptr, 0, stereo);
  swr_free(&m_swr);
  m_swr = makeContext(m_in, m_out);
  return n;
}

}  // namespace rt
