#include "rt/sound/MediaDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>
#include <new>

namespace rt {

namespace {

std::string averrText(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

struct CodecCtxDeleter { void operator()(AVCodecContext* c) const { avcodec_free_context(&c); } };
struct SwrDeleter { void operator()(SwrContext* s) const { swr_free(&s); } };
struct FrameDeleter { void operator()(AVFrame* f) const { av_frame_free(&f); } };
struct PacketDeleter { void operator()(AVPacket* p) const { av_packet_free(&p); } };

// The lowest input rate (bytes a second) of the formats read, 4 kbit/s: reserving for a
// sound never assumes the input lasts longer than it would at this rate.
constexpr double kMinBytesPerSecond = 500;

std::mutex g_limitsMutex;
AudioDecodeLimits g_defaultLimits;

// Why a source's rate or channel count is refused; "" when the limits allow it. A rate or
// count of 0 is unknown (the decoder or the first frame tells).
std::string refusedSource(const AudioDecodeLimits& l, int rate, int channels) {
  if (rate < 0 || (rate > 0 && (rate < l.minSampleRate || rate > l.maxSampleRate)))
    return "unsupported sample rate " + std::to_string(rate) + " Hz (" + std::to_string(l.minSampleRate) + " to " +
           std::to_string(l.maxSampleRate) + " Hz)";
  if (channels < 0 || channels > l.maxChannels)
    return "too many channels: " + std::to_string(channels) + " (at most " + std::to_string(l.maxChannels) + ")";
  return {};
}

std::string durationText(double ms) {
  if (ms >= 60000 && std::fmod(ms, 60000) == 0) return std::to_string(static_cast<long long>(ms / 60000)) + " min";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g s", ms / 1000);
  return buf;
}

}  // namespace

MediaDecoder::MediaDecoder() : m_limits(defaultAudioLimits()) { av_log_set_level(AV_LOG_QUIET); }

AudioDecodeLimits MediaDecoder::defaultAudioLimits() {
  std::lock_guard<std::mutex> lock(g_limitsMutex);
  return g_defaultLimits;
}

void MediaDecoder::setDefaultAudioLimits(const AudioDecodeLimits& limits) {
  std::lock_guard<std::mutex> lock(g_limitsMutex);
  g_defaultLimits = limits;
}

MediaDecoder::~MediaDecoder() { close(); }

const char* MediaDecoder::formatWhitelist() {
  return "mp3,aac,mov,mp4,m4a,3gp,3g2,mj2,wav,ogg,flac,flv,matroska,webm";
}

void MediaDecoder::fail(const std::string& what, int averr) {
  m_error = averr ? what + ": " + averrText(averr) : what;
  m_errorCode = averr;
}

int MediaDecoder::readPacket(void* opaque, std::uint8_t* buf, int size) {
  auto* self = static_cast<MediaDecoder*>(opaque);
  const auto& data = *self->m_bytes;
  std::int64_t left = static_cast<std::int64_t>(data.size()) - self->m_readPos;
  if (left <= 0) return AVERROR_EOF;
  int n = static_cast<int>(std::min<std::int64_t>(left, size));
  std::memcpy(buf, data.data() + self->m_readPos, static_cast<size_t>(n));
  self->m_readPos += n;
  return n;
}

std::int64_t MediaDecoder::seek(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<MediaDecoder*>(opaque);
  const auto size = static_cast<std::int64_t>(self->m_bytes->size());
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return size;
  std::int64_t target = offset;
  if (whence == SEEK_CUR) target = self->m_readPos + offset;
  else if (whence == SEEK_END) target = size + offset;
  else if (whence != SEEK_SET) return -1;
  if (target < 0 || target > size) return -1;
  self->m_readPos = target;
  return target;
}

bool MediaDecoder::openBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  close();
  if (!bytes || bytes->empty()) { fail("no data", 0); return false; }
  m_bytes = std::move(bytes);
  m_readPos = 0;
  return openCustom(&MediaDecoder::readPacket, &MediaDecoder::seek);
}

int MediaDecoder::readFromReader(void* opaque, std::uint8_t* buf, int size) {
  auto* self = static_cast<MediaDecoder*>(opaque);
  int n = self->m_reader.read(buf, size);
  if (n == 0) return AVERROR_EOF;
  return n < 0 ? AVERROR(EIO) : n;
}

std::int64_t MediaDecoder::seekInReader(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<MediaDecoder*>(opaque);
  whence &= ~AVSEEK_FORCE;
  return self->m_reader.seek ? self->m_reader.seek(offset, whence) : -1;
}

bool MediaDecoder::openReader(MediaReader reader) {
  close();
  if (!reader.read) { fail("no data", 0); return false; }
  m_reader = std::move(reader);
  return openCustom(&MediaDecoder::readFromReader, &MediaDecoder::seekInReader);
}

bool MediaDecoder::openCustom(int (*read)(void*, std::uint8_t*, int),
                              std::int64_t (*seekFn)(void*, std::int64_t, int)) {
  constexpr int kBuf = 32768;
  auto* buf = static_cast<std::uint8_t*>(av_malloc(kBuf));
  m_io = avio_alloc_context(buf, kBuf, 0, this, read, nullptr, seekFn);
  if (!m_io) { av_free(buf); fail("out of memory", 0); return false; }
  m_fmt = avformat_alloc_context();
  m_fmt->pb = m_io;
  m_fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  m_fmt->format_whitelist = av_strdup(formatWhitelist());
  int err = avformat_open_input(&m_fmt, nullptr, nullptr, nullptr);
  if (err < 0) {  // avformat_open_input frees the context on failure
    m_fmt = nullptr;
    fail("unknown or damaged media", err);
    close();
    return false;
  }
  return finishOpen();
}

bool MediaDecoder::openFile(const std::string& path) {
  close();
  m_fmt = avformat_alloc_context();
  m_fmt->format_whitelist = av_strdup(formatWhitelist());
  m_fmt->protocol_whitelist = av_strdup("file");
  int err = avformat_open_input(&m_fmt, path.c_str(), nullptr, nullptr);
  if (err < 0) {
    m_fmt = nullptr;
    fail("cannot open media", err);
    return false;
  }
  return finishOpen();
}

bool MediaDecoder::isStreamAddress(const std::string& connection) {
  std::string head = connection.substr(0, 7);
  for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head == "rtmp://" && connection.size() > 7 && connection[7] != '/';
}

int MediaDecoder::interruptCallback(void* opaque) {
  auto* self = static_cast<MediaDecoder*>(opaque);
  return self->m_interrupted && self->m_interrupted() ? 1 : 0;
}

bool MediaDecoder::openStream(const std::string& connection, const std::string& application,
                              const std::string& playPath, std::function<bool()> interrupted) {
  close();
  if (!isStreamAddress(connection)) { fail("not a streaming address", AVERROR(EINVAL)); return false; }
  m_interrupted = std::move(interrupted);
  m_fmt = avformat_alloc_context();
  m_fmt->format_whitelist = av_strdup("flv");
  // Only the streaming protocol and its transport: the address cannot reach files or other protocols.
  m_fmt->protocol_whitelist = av_strdup("rtmp,tcp");
  m_fmt->interrupt_callback = AVIOInterruptCB{&MediaDecoder::interruptCallback, this};
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "rtmp_app", application.c_str(), 0);
  av_dict_set(&opts, "rtmp_playpath", playPath.c_str(), 0);
  av_dict_set(&opts, "rtmp_tcurl", connection.c_str(), 0);
  // A live source: open with what its first packets give rather than seconds of probing.
  av_dict_set(&opts, "analyzeduration", "500000", 0);
  const AVInputFormat* flv = av_find_input_format("flv");
  int err = avformat_open_input(&m_fmt, connection.c_str(), flv, &opts);
  av_dict_free(&opts);
  if (err < 0) {
    m_fmt = nullptr;
    fail("cannot connect", err);
    return false;
  }
  return finishOpen();
}

bool MediaDecoder::finishOpen() {
  int err = avformat_find_stream_info(m_fmt, nullptr);
  if (err < 0) { fail("unreadable media", err); close(); return false; }
  m_audioStream = av_find_best_stream(m_fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  m_videoStream = av_find_best_stream(m_fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (m_audioStream < 0) m_audioStream = -1;
  if (m_videoStream < 0) m_videoStream = -1;
  m_error.clear();
  m_errorCode = 0;
  return true;
}

void MediaDecoder::close() {
  if (m_fmt) avformat_close_input(&m_fmt);
  m_fmt = nullptr;
  if (m_io) {
    av_freep(&m_io->buffer);
    avio_context_free(&m_io);
  }
  m_io = nullptr;
  m_bytes.reset();
  m_reader = {};
  m_audioStream = m_videoStream = -1;
  m_interrupted = nullptr;
}

double MediaDecoder::durationMs() const {
  if (!m_fmt || m_fmt->duration == AV_NOPTS_VALUE || m_fmt->duration <= 0) return 0;
  return static_cast<double>(m_fmt->duration) / 1000.0;
}

void MediaDecoder::reserveFor(int rate, int channels, std::int64_t maxFrames, std::vector<float>& out) const {
  const AVStream* st = m_fmt->streams[m_audioStream];
  double ms = st->duration != AV_NOPTS_VALUE && st->duration > 0 && st->time_base.num > 0 && st->time_base.den > 0
                  ? static_cast<double>(st->duration) * av_q2d(st->time_base) * 1000.0
                  : durationMs();
  if (!(ms > 0)) return;  // unknown: the buffer grows as the sound decodes
  // The container's estimate, with a little room for its rounding and the codec's padding.
  double frames = ms * rate / 1000.0 * 1.01 + rate / 4.0;
  // A header may claim any duration: no more than the cap, nor than the input would last
  // at the lowest bitrate of the formats read.
  frames = std::min(frames, static_cast<double>(maxFrames));
  const std::int64_t inputBytes = m_bytes ? static_cast<std::int64_t>(m_bytes->size()) : avio_size(m_fmt->pb);
  if (inputBytes > 0) frames = std::min(frames, static_cast<double>(inputBytes) / kMinBytesPerSecond * rate);
  const double samples = frames * channels;
  if (samples < 1 || samples > static_cast<double>(out.max_size() - out.size())) return;
  try {
    out.reserve(out.size() + static_cast<std::size_t>(samples));
  } catch (const std::bad_alloc&) {  // the buffer grows as the sound decodes instead
  }
}

bool MediaDecoder::decodeAudio(int rate, int channels, std::vector<float>& out,
                               const std::atomic<bool>* cancel) {
  if (!m_fmt) { fail("not open", 0); return false; }
  if (m_audioStream < 0) { fail("no audio stream", 0); return false; }
  if (rate < 1 || channels < 1) {
    fail("unsupported output format", 0);
    return false;
  }
  AVStream* st = m_fmt->streams[m_audioStream];
  // What the header declares is checked before a decoder or resampler is made for it.
  if (std::string why = refusedSource(m_limits, st->codecpar->sample_rate, st->codecpar->ch_layout.nb_channels);
      !why.empty()) {
    fail(why, 0);
    return false;
  }
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) { fail("no decoder for the audio", 0); return false; }
  std::unique_ptr<AVCodecContext, CodecCtxDeleter> ctx(avcodec_alloc_context3(codec));
  int err = avcodec_parameters_to_context(ctx.get(), st->codecpar);
  if (err >= 0) err = avcodec_open2(ctx.get(), codec, nullptr);
  if (err < 0) { fail("cannot open the audio decoder", err); return false; }
  if (std::string why = refusedSource(m_limits, ctx->sample_rate, ctx->ch_layout.nb_channels); !why.empty()) {
    fail(why, 0);
    return false;
  }
  if (ctx->ch_layout.nb_channels <= 0) av_channel_layout_default(&ctx->ch_layout, 1);
  // The cap on the decoded length, in output frames.
  const double capFrames = m_limits.maxDurationMs > 0 ? m_limits.maxDurationMs * rate / 1000.0 : 0;
  const std::int64_t maxFrames = capFrames > 0 && capFrames < 9e18 ? static_cast<std::int64_t>(capFrames)
                                                                    : std::numeric_limits<std::int64_t>::max();
  std::int64_t framesOut = 0;
  reserveFor(rate, channels, maxFrames, out);

  AVChannelLayout outLayout;
  av_channel_layout_default(&outLayout, channels);
  std::unique_ptr<SwrContext, SwrDeleter> swr;
  AVChannelLayout inLayout{};  // layout and rate the resampler was made for
  int inRate = 0;
  AVSampleFormat inFmt = AV_SAMPLE_FMT_NONE;
  bool upmix = false;

  std::unique_ptr<AVPacket, PacketDeleter> pkt(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  bool decodedAny = false;
  int decodeErrors = 0;

  std::function<bool(const AVFrame*)> convert;
  convert = [&](const AVFrame* f) -> bool {
    if (f && (!swr || inRate != f->sample_rate || inFmt != f->format ||
              av_channel_layout_compare(&inLayout, &f->ch_layout) != 0)) {
      if (swr) {  // a mid-stream format change: flush what the old resampler holds
        if (!convert(nullptr)) return false;
      }
      // Each frame's own format, as the header's, is checked before a resampler is made.
      if (std::string why = refusedSource(m_limits, f->sample_rate, f->ch_layout.nb_channels); !why.empty()) {
        fail(why, 0);
        return false;
      }
      SwrContext* s = nullptr;
      av_channel_layout_uninit(&inLayout);
      av_channel_layout_copy(&inLayout, &f->ch_layout);
      if (inLayout.nb_channels <= 0) av_channel_layout_default(&inLayout, 1);
      inRate = f->sample_rate > 0 ? f->sample_rate : rate;
      inFmt = static_cast<AVSampleFormat>(f->format);
      // A mono source goes to every output channel at full level.
      upmix = inLayout.nb_channels == 1 && channels > 1;
      AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
      int e = swr_alloc_set_opts2(&s, upmix ? &mono : &outLayout, AV_SAMPLE_FMT_FLT, rate, &inLayout, inFmt, inRate,
                                  0, nullptr);
      if (e < 0 || swr_init(s) < 0) { swr_free(&s); fail("cannot convert the audio", e); return false; }
      swr.reset(s);
    }
    if (!swr) return true;
    int inSamples = f ? f->nb_samples : 0;
    int maxOut = swr_get_out_samples(swr.get(), inSamples);
    if (maxOut <= 0) return true;
    // The resampler writes straight into the end of out; a mono source is then spread over
    // the channels in place, from the last frame back.
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(maxOut) * static_cast<std::size_t>(channels));
    float* base = out.data() + at;
    auto* dst = reinterpret_cast<std::uint8_t*>(base);
    int n = swr_convert(swr.get(), &dst, maxOut, f ? const_cast<const std::uint8_t**>(f->extended_data) : nullptr,
                        inSamples);
    if (n < 0 || n > maxFrames - framesOut) {
      out.resize(at);
      if (n < 0) fail("cannot convert the audio", n);
      else fail("the audio is longer than " + durationText(m_limits.maxDurationMs), 0);
      return false;
    }
    framesOut += n;
    if (upmix) {
      for (std::size_t i = static_cast<std::size_t>(n); i-- > 0;) {
        const float v = base[i];
        std::fill_n(base + i * static_cast<std::size_t>(channels), channels, v);
      }
    }
    out.resize(at + static_cast<std::size_t>(n) * static_cast<std::size_t>(channels));
    return true;
  };

  auto drain = [&]() -> bool {
    for (;;) {
      if (cancel && cancel->load()) { fail("cancelled", 0); return false; }
      int r = avcodec_receive_frame(ctx.get(), frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) { ++decodeErrors; return decodeErrors < 64; }
      decodedAny = true;
      bool ok = convert(frame.get());
      av_frame_unref(frame.get());
      if (!ok) return false;
    }
  };

  bool ok = true;
  for (;;) {
    if (cancel && cancel->load()) { fail("cancelled", 0); ok = false; break; }
    int r = av_read_frame(m_fmt, pkt.get());
    if (r < 0) break;  // end of data (or a damaged tail): keep what was decoded
    if (pkt->stream_index == m_audioStream) {
      int s = avcodec_send_packet(ctx.get(), pkt.get());
      if (s < 0 && s != AVERROR(EAGAIN)) ++decodeErrors;
      av_packet_unref(pkt.get());
      if (!drain()) { ok = false; break; }
    } else {
      av_packet_unref(pkt.get());
    }
  }
  if (ok) {
    avcodec_send_packet(ctx.get(), nullptr);
    ok = drain() && convert(nullptr);
  }
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  if (ok && !decodedAny) { fail("no decodable audio", 0); ok = false; }
  // Room well beyond the sound (a duration longer than the data) is given back; a sound that
  // came as long as reserved keeps its one buffer.
  if (ok && out.capacity() - out.size() > out.capacity() / 4) out.shrink_to_fit();
  if (!ok && m_error.empty()) fail("audio decoding failed", 0);
  return ok;
}

}  // namespace rt
