/*
 * Turns compressed audio packets into interleaved float samples at one output rate and channel
 * count, through FFmpeg. open() must succeed first; decode() then sends a packet, drain() takes
 * out the frames that are ready, and convert() resamples them onto the end of the caller's vector.
 * finish() empties the decoder and the resampler once the input ends. The total is held to a frame
 * cap taken from the duration limit, which a size limit can lower. A failing step stores its text
 * in m_error and returns false.
 */
#include "rt/sound/AudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "rt/sound/FFmpeg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace rt {

namespace {

// Whole minutes are written as such and the rest in seconds: 120000 gives "2 min", 90000 gives "90
// s".
std::string durationText(double ms) {
  if (ms >= 60000 && std::fmod(ms, 60000) == 0) return std::to_string(static_cast<long long>(ms / 60000)) + " min";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g s", ms / 1000);
  return buf;
}

// Counts in units of 1048576 bytes, so 1572864 gives "1.5 MB".
std::string sizeText(std::int64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g MB", static_cast<double>(bytes) / (1 << 20));
  return buf;
}

constexpr int kMaxDecodeErrors = 64;  // damaged packets tolerated before the sound is given up

}  // namespace

std::string AudioDecoder::errorText(int err) {
  const FFmpeg* ff = FFmpeg::load();
  // Without the library there is no text to look up, so the bare number is given.
  if (!ff) return "error " + std::to_string(err);
  char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
  ff->av_strerror(err, buf, sizeof buf);
  return buf;
}

// Both layouts start zeroed, so uninit is valid even if they were never filled. It is needed
// because a custom channel layout can own heap memory.
struct AudioDecoder::Layouts {
  AVChannelLayout out{};
  AVChannelLayout in{};
  ~Layouts() {
    ffmpeg().av_channel_layout_uninit(&out);
    ffmpeg().av_channel_layout_uninit(&in);
  }
};

// Returns the reason for a refusal, or an empty string when the source is acceptable. A rate or
// channel count of 0 passes, as it means the value is not declared; callers then put a default in
// its place.
std::string AudioDecoder::refusedSource(const AudioDecodeLimits& l, int rate, int channels) {
  if (rate < 0 || (rate > 0 && (rate < l.minSampleRate || rate > l.maxSampleRate)))
    return "unsupported sample rate " + std::to_string(rate) + " Hz (" + std::to_string(l.minSampleRate) + " to " +
           std::to_string(l.maxSampleRate) + " Hz)";
  if (channels < 0 || channels > l.maxChannels)
    return "too many channels: " + std::to_string(channels) + " (at most " + std::to_string(l.maxChannels) + ")";
  return {};
}

AudioDecoder::AudioDecoder(int rate, int channels, const AudioDecodeLimits& limits)
    : m_rate(rate), m_channels(channels), m_limits(limits), m_layouts(std::make_unique<Layouts>()) {
  const double cap = limits.maxDurationMs > 0 ? limits.maxDurationMs * rate / 1000.0 : 0;
  // A limit of 10000 ms at 44100 Hz gives a cap of 441000 frames. The 9e18 bound keeps the cast
  // within 64 bits; with no limit, or a larger one, the cap is the biggest integer.
  m_maxFrames = cap > 0 && cap < 9e18 ? static_cast<std::int64_t>(cap) : std::numeric_limits<std::int64_t>::max();
  ffmpeg().av_channel_layout_default(&m_layouts->out, std::max(1, channels));
}

// Lowers the frame cap to what fits in the byte limit and never raises it. For stereo a frame
// takes 8 bytes, so 8388608 bytes allow 1048576 frames. m_sizeBound records that size is the
// tighter limit, which selects the error text and the careful growth of the buffer in convert().
void AudioDecoder::boundDecodedSize() {
  if (m_limits.maxDecodedBytes <= 0) return;
  const std::int64_t frameBytes = static_cast<std::int64_t>(std::max(1, m_channels)) * sizeof(float);
  const std::int64_t frames = m_limits.maxDecodedBytes / frameBytes;
  if (frames < m_maxFrames) {
    m_maxFrames = frames;
    m_sizeBound = true;
  }
}

AudioDecoder::~AudioDecoder() {
  // These calls accept pointers that are still null, so a decoder that was never opened is
  // destroyed the same way.
  ffmpeg().avcodec_free_context(&m_ctx);
  ffmpeg().swr_free(&m_swr);
  ffmpeg().av_frame_free(&m_frame);
}

bool AudioDecoder::fail(const std::string& why) {
  m_error = why;
  return false;
}

bool AudioDecoder::open(const AVStream* stream) {
  const AVCodecParameters* par = stream->codecpar;
  if (m_rate < 1 || m_channels < 1) return fail("unsupported output format");
  // What the header declares is checked before a decoder or resampler is made for it.
  if (std::string why = refusedSource(m_limits, par->sample_rate, par->ch_layout.nb_channels); !why.empty())
    return fail(why);
  const AVCodec* codec = ffmpeg().avcodec_find_decoder(par->codec_id);
  if (!codec) return fail("no decoder for the audio");
  m_ctx = ffmpeg().avcodec_alloc_context3(codec);
  m_frame = ffmpeg().av_frame_alloc();
  if (!m_ctx || !m_frame) return fail("out of memory");
  int err = ffmpeg().avcodec_parameters_to_context(m_ctx, par);
  if (err >= 0) err = ffmpeg().avcodec_open2(m_ctx, codec, nullptr);
  if (err < 0) {
    // Freeing also sets m_ctx to null, so a later decode() reports "not open" instead of using a
    // half-opened decoder.
    ffmpeg().avcodec_free_context(&m_ctx);
    return fail("cannot open the audio decoder: " + AudioDecoder::errorText(err));
  }
  // Opening the codec can fill in or change the rate and channels the header gave, so they are
  // checked again.
  if (std::string why = refusedSource(m_limits, m_ctx->sample_rate, m_ctx->ch_layout.nb_channels); !why.empty()) {
    ffmpeg().avcodec_free_context(&m_ctx);
    return fail(why);
  }
  if (m_ctx->ch_layout.nb_channels <= 0) ffmpeg().av_channel_layout_default(&m_ctx->ch_layout, 1);
  m_ctx->pkt_timebase = stream->time_base;
  // Milliseconds per timestamp tick: a time base of 1/1000 gives 1. An invalid time base gives 0,
  // which turns off the first-frame time in drain().
  m_timeBaseMs = stream->time_base.num > 0 && stream->time_base.den > 0 ? av_q2d(stream->time_base) * 1000.0 : 0;
  return true;
}

// Makes the decoder ready for input from another position. Samples held by the resampler are
// discarded, the frame cap starts counting anew, and the next frame builds a new resampler.
void AudioDecoder::flush() {
  if (m_ctx) ffmpeg().avcodec_flush_buffers(m_ctx);
  ffmpeg().swr_free(&m_swr);
  ffmpeg().av_channel_layout_uninit(&m_layouts->in);
  m_inRate = 0;
  m_inFmt = -1;
  m_framesOut = 0;
  m_firstMs = -1;
}

bool AudioDecoder::decode(const AVPacket* packet, std::vector<float>& out) {
  if (!m_ctx) return fail("not open");
  int s = ffmpeg().avcodec_send_packet(m_ctx, packet);
  // A rejected packet adds to the error count shared with drain() and does not end decoding by
  // itself.
  if (s < 0 && s != AVERROR(EAGAIN)) ++m_decodeErrors;
  return drain(out);
}

bool AudioDecoder::finish(std::vector<float>& out) {
  if (!m_ctx) return fail("not open");
  // A null packet tells the decoder that the input is over, so it gives up its delayed frames. The
  // resampler's own tail has to come after them. More packets are accepted only after flush().
  ffmpeg().avcodec_send_packet(m_ctx, nullptr);
  return drain(out) && convert(nullptr, out);
}

bool AudioDecoder::drain(std::vector<float>& out) {
  for (;;) {
    int r = ffmpeg().avcodec_receive_frame(m_ctx, m_frame);
    // EAGAIN means the decoder wants another packet and EOF that it is empty; neither is an error.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      if (++m_decodeErrors >= kMaxDecodeErrors) return fail("the audio is damaged");
      return true;
    }
    m_decodedAny = true;
    if (m_firstMs < 0 && m_frame->pts != AV_NOPTS_VALUE && m_timeBaseMs > 0)
      m_firstMs = static_cast<double>(m_frame->pts) * m_timeBaseMs;
    bool ok = convert(m_frame, out);
    // Released before the result is looked at, so a failed conversion does not keep the frame's
    // buffers.
    ffmpeg().av_frame_unref(m_frame);
    if (!ok) return false;
  }
}

// Appends one frame to out, or with a null frame the samples the resampler still holds. The
// resampler is made on the first frame and again when the rate, sample format or layout changes.
bool AudioDecoder::convert(const AVFrame* f, std::vector<float>& out) {
  Layouts& l = *m_layouts;
  if (f && (!m_swr || m_inRate != f->sample_rate || m_inFmt != f->format ||
            ffmpeg().av_channel_layout_compare(&l.in, &f->ch_layout) != 0)) {
    if (m_swr) {  // a mid-stream format change: flush what the old resampler holds
      // This must run while m_swr and m_upmix still describe the old format. It recurses just
      // once, because a null frame skips this block.
      if (!convert(nullptr, out)) return false;
    }
    // Each frame's own format, as the header's, is checked before a resampler is made.
    if (std::string why = refusedSource(m_limits, f->sample_rate, f->ch_layout.nb_channels); !why.empty())
      return fail(why);
    SwrContext* s = nullptr;
    ffmpeg().av_channel_layout_uninit(&l.in);
    ffmpeg().av_channel_layout_copy(&l.in, &f->ch_layout);
    if (l.in.nb_channels <= 0) ffmpeg().av_channel_layout_default(&l.in, 1);
    m_inRate = f->sample_rate > 0 ? f->sample_rate : m_rate;
    m_inFmt = f->format;
    // A mono source goes to every output channel at full level.
    m_upmix = l.in.nb_channels == 1 && m_channels > 1;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    int e = ffmpeg().swr_alloc_set_opts2(&s, m_upmix ? &mono : &l.out, AV_SAMPLE_FMT_FLT, m_rate, &l.in,
                                static_cast<AVSampleFormat>(m_inFmt), m_inRate, 0, nullptr);
    if (e < 0 || ffmpeg().swr_init(s) < 0) {
      ffmpeg().swr_free(&s);
      return fail(e < 0 ? "cannot convert the audio: " + AudioDecoder::errorText(e) : "cannot convert the audio");
    }
    // The old resampler is replaced after the new one has been initialised.
    ffmpeg().swr_free(&m_swr);
    m_swr = s;
  }
  // No frame ever arrived, so there is no tail to flush.
  if (!m_swr) return true;
  const int inSamples = f ? f->nb_samples : 0;
  // An upper bound that includes samples held back from earlier calls; the real count comes from
  // swr_convert.
  int maxOut = ffmpeg().swr_get_out_samples(m_swr, inSamples);
  if (maxOut <= 0) return true;
  // The resampler writes straight into the end of out; a mono source is then spread over
  // the channels in place, from the last frame back.
  const std::size_t at = out.size();
  const auto ch = static_cast<std::size_t>(m_channels);
  if (m_sizeBound) {
    // One frame past the cap is room enough to tell that the sound goes beyond it (the
    // resampler keeps the rest); out grows geometrically, but never past the cap.
    const std::int64_t room = std::max<std::int64_t>(0, m_maxFrames - m_framesOut) + 1;
    // With a cap of 1000 frames and 990 already written, room is 11, and an 11th frame proves the
    // excess.
    maxOut = static_cast<int>(std::min<std::int64_t>(maxOut, room));
    const std::size_t need = at + static_cast<std::size_t>(maxOut) * ch;
    if (need > out.capacity()) {
      const std::size_t most = at + static_cast<std::size_t>(room) * ch;
      out.reserve(std::min(std::max(out.capacity() * 2, need), most));
    }
  }
  // Sized for all channels even when the resampler writes mono, which leaves the space for
  // spreading it below.
  out.resize(at + static_cast<std::size_t>(maxOut) * ch);
  float* base = out.data() + at;
  auto* dst = reinterpret_cast<std::uint8_t*>(base);
  const int n = ffmpeg().swr_convert(m_swr, &dst, maxOut, f ? const_cast<const std::uint8_t**>(f->extended_data) : nullptr,
                            inSamples);
  // On failure or past the cap, this call's samples are cut off again, while those appended
  // earlier stay in out.
  if (n < 0 || n > m_maxFrames - m_framesOut) {
    out.resize(at);
    if (n < 0) return fail("cannot convert the audio: " + AudioDecoder::errorText(n));
    return fail(m_sizeBound ? "the decoded audio is larger than " + sizeText(m_limits.maxDecodedBytes)
                            : "the audio is longer than " + durationText(m_limits.maxDurationMs));
  }
  m_framesOut += n;
  if (m_upmix) {
    // For two stereo frames a, b the samples start at 0 and 1. Going backwards, b fills 2 and 3,
    // then a fills 0 and 1; going forwards, a would overwrite b before it was read.
    for (std::size_t i = static_cast<std::size_t>(n); i-- > 0;) {
      const float v = base[i];
      std::fill_n(base + i * ch, ch, v);
    }
  }
  // Drops the part of the estimate that was not filled, so out ends at the last real sample.
  out.resize(at + static_cast<std::size_t>(n) * ch);
  return true;
}

}  // namespace rt
