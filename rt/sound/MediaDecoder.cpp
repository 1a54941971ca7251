/*
 * Opens media from memory, callbacks, a local path or a streaming server, and decodes its audio
 * into one float buffer. Each open call first closes what was open, sets up a libavformat context
 * for its source and, if that opens, ends in finishOpen, which picks the streams. decodeAudio then
 * reads packets and passes those of the audio stream to an AudioDecoder. A non-null m_fmt marks
 * the decoder as open; m_io is used only for memory and callback sources. Failures are recorded by
 * fail, and close leaves that record in place.
 */
#include "rt/sound/MediaDecoder.h"

#include "rt/core/Strings.h"
#include "rt/sound/AudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "rt/sound/FFmpeg.h"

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

// av_packet_free wants the address of a pointer and nulls it; here that is the deleter's own copy,
// which is enough as the owner is done with it.
struct PacketDeleter { void operator()(AVPacket* p) const { ffmpeg().av_packet_free(&p); } };

// The lowest input rate (bytes a second) of the formats read, 4 kbit/s: reserving for a
// sound never assumes the input lasts longer than it would at this rate.
constexpr double kMinBytesPerSecond = 500;

// Guards g_defaultLimits: the struct is copied whole under the lock, so no thread reads a
// half-written set of limits.
std::mutex g_limitsMutex;
AudioDecodeLimits g_defaultLimits;

}  // namespace

// Takes a copy of the defaults, so a later change to them reaches only decoders made afterwards.
MediaDecoder::MediaDecoder() : m_limits(defaultAudioLimits()) {}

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

// Called by the open paths before their first ffmpeg() call, which would end the process if the
// libraries were missing.
bool MediaDecoder::librariesOpen() {
  if (FFmpeg::load()) return true;
  fail("cannot decode media: " + FFmpeg::why(), 0);
  return false;
}

// With averr 0 the text stands alone and errorCode() reads 0; otherwise FFmpeg's own text for the
// code follows after a colon.
void MediaDecoder::fail(const std::string& what, int averr) {
  m_error = averr ? what + ": " + AudioDecoder::errorText(averr) : what;
  m_errorCode = averr;
}

int MediaDecoder::readPacket(void* opaque, std::uint8_t* buf, int size) {
  auto* self = static_cast<MediaDecoder*>(opaque);
  const auto& data = *self->m_bytes;
  std::int64_t left = static_cast<std::int64_t>(data.size()) - self->m_readPos;
  // libavio expects AVERROR_EOF at the end, not a count of 0.
  if (left <= 0) return AVERROR_EOF;
  int n = static_cast<int>(std::min<std::int64_t>(left, size));
  std::memcpy(buf, data.data() + self->m_readPos, static_cast<size_t>(n));
  self->m_readPos += n;
  return n;
}

std::int64_t MediaDecoder::seek(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<MediaDecoder*>(opaque);
  const auto size = static_cast<std::int64_t>(self->m_bytes->size());
  // AVSEEK_FORCE is a flag bit mixed into whence; it must go before the comparisons below can
  // match.
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return size;
  std::int64_t target = offset;
  if (whence == SEEK_CUR) target = self->m_readPos + offset;
  else if (whence == SEEK_END) target = size + offset;
  else if (whence != SEEK_SET) return -1;
  // The end itself is a valid position, where the next read gives the end of file. With 1000
  // bytes, SEEK_END and -100 give 900, while SEEK_SET and 1001 are refused and leave the position
  // as it was.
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
  // The reader's 0 becomes libav's end of file, and a negative result of whatever value becomes a
  // plain I/O error.
  int n = self->m_reader.read(buf, size);
  if (n == 0) return AVERROR_EOF;
  return n < 0 ? AVERROR(EIO) : n;
}

std::int64_t MediaDecoder::seekInReader(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<MediaDecoder*>(opaque);
  whence &= ~AVSEEK_FORCE;
  // A reader without a seek function still opens: -1 tells the demuxer that neither a position nor
  // the size can be had.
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
  if (!librariesOpen()) return false;
  constexpr int kBuf = 32768;
  auto* buf = static_cast<std::uint8_t*>(ffmpeg().av_malloc(kBuf));
  // The callbacks get this object back as their opaque pointer, so it must stay at one address
  // while open; copying is deleted for the class.
  m_io = ffmpeg().avio_alloc_context(buf, kBuf, 0, this, read, nullptr, seekFn);
  // Without a context nothing owns the buffer yet, so it is freed here; after this, close() frees
  // it through m_io.
  if (!m_io) { ffmpeg().av_free(buf); fail("out of memory", 0); return false; }
  m_fmt = ffmpeg().avformat_alloc_context();
  m_fmt->pb = m_io;
  // Marks the I/O context as the caller's own, so avformat_close_input leaves it for close() to
  // free.
  m_fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The format context frees this string itself, hence a copy from FFmpeg's allocator and not the
  // literal.
  m_fmt->format_whitelist = ffmpeg().av_strdup(formatWhitelist());
  int err = ffmpeg().avformat_open_input(&m_fmt, nullptr, nullptr, nullptr);
  if (err < 0) {  // avformat_open_input frees the context on failure
    m_fmt = nullptr;
    fail("unknown or damaged media", err);
    // The I/O context and its buffer survive the failed open, and close() releases them together
    // with the bytes or the reader.
    close();
    return false;
  }
  return finishOpen();
}

bool MediaDecoder::openFile(const std::string& path) {
  close();
  if (!librariesOpen()) return false;
  m_fmt = ffmpeg().avformat_alloc_context();
  m_fmt->format_whitelist = ffmpeg().av_strdup(formatWhitelist());
  m_fmt->protocol_whitelist = ffmpeg().av_strdup("file");
  int err = ffmpeg().avformat_open_input(&m_fmt, path.c_str(), nullptr, nullptr);
  if (err < 0) {
    m_fmt = nullptr;
    fail("cannot open media", err);
    return false;
  }
  return finishOpen();
}

std::size_t MediaDecoder::streamSchemeLength(const std::string& connection) {
  const std::size_t n = rt::startsWithNoCase(connection, "rtmp://")    ? 7
                        : rt::startsWithNoCase(connection, "rtmps://") ? 8
                                                                       : 0;
  return n && connection.size() > n && connection[n] != '/' ? n : 0;
}

bool MediaDecoder::isStreamAddress(const std::string& connection) { return streamSchemeLength(connection) != 0; }

int MediaDecoder::interruptCallback(void* opaque) {
  auto* self = static_cast<MediaDecoder*>(opaque);
  return self->m_interrupted && self->m_interrupted() ? 1 : 0;
}

bool MediaDecoder::openStream(const std::string& connection, const std::string& application,
                              const std::string& playPath, std::function<bool()> interrupted) {
  close();
  if (!isStreamAddress(connection)) { fail("not a streaming address", AVERROR(EINVAL)); return false; }
  if (!librariesOpen()) return false;
  // Set after close(), which clears it, and before the open below, which already polls it while
  // connecting.
  m_interrupted = std::move(interrupted);
  m_fmt = ffmpeg().avformat_alloc_context();
  m_fmt->format_whitelist = ffmpeg().av_strdup("flv");
  // Only the streaming protocol (plain or over TLS) and its transports: the address cannot
  // reach files or other protocols.
  m_fmt->protocol_whitelist = ffmpeg().av_strdup("rtmp,rtmps,tcp,tls");
  m_fmt->interrupt_callback = AVIOInterruptCB{&MediaDecoder::interruptCallback, this};
  AVDictionary* opts = nullptr;
  ffmpeg().av_dict_set(&opts, "rtmp_app", application.c_str(), 0);
  ffmpeg().av_dict_set(&opts, "rtmp_playpath", playPath.c_str(), 0);
  ffmpeg().av_dict_set(&opts, "rtmp_tcurl", connection.c_str(), 0);
  // Over TLS the server's certificate is checked against the system's trusted authorities.
  if (streamSchemeLength(connection) == 8) ffmpeg().av_dict_set(&opts, "tls_verify", "1", 0);
  // A live source: open with what its first packets give rather than seconds of probing.
  ffmpeg().av_dict_set(&opts, "analyzeduration", "500000", 0);
  const AVInputFormat* flv = ffmpeg().av_find_input_format("flv");
  int err = ffmpeg().avformat_open_input(&m_fmt, connection.c_str(), flv, &opts);
  // The open leaves in opts the entries it did not use, so they are freed whether or not it
  // succeeded.
  ffmpeg().av_dict_free(&opts);
  if (err < 0) {
    m_fmt = nullptr;
    fail("cannot connect", err);
    return false;
  }
  return finishOpen();
}

bool MediaDecoder::finishOpen() {
  int err = ffmpeg().avformat_find_stream_info(m_fmt, nullptr);
  if (err < 0) { fail("unreadable media", err); close(); return false; }
  m_audioStream = ffmpeg().av_find_best_stream(m_fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  m_videoStream = ffmpeg().av_find_best_stream(m_fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // A missing stream comes back as a negative error code, folded here into the single value -1.
  // Media with neither stream still opens, and decodeAudio refuses it later.
  if (m_audioStream < 0) m_audioStream = -1;
  if (m_videoStream < 0) m_videoStream = -1;
  m_error.clear();
  m_errorCode = 0;
  return true;
}

void MediaDecoder::close() {
  // The demuxer goes first, as it may still use m_io. The buffer is then freed through
  // m_io->buffer because libavio may have replaced the one first given to it, and the context
  // itself goes last.
  if (m_fmt) ffmpeg().avformat_close_input(&m_fmt);
  m_fmt = nullptr;
  if (m_io) {
    ffmpeg().av_freep(&m_io->buffer);
    ffmpeg().avio_context_free(&m_io);
  }
  m_io = nullptr;
  m_bytes.reset();
  m_reader = {};
  m_audioStream = m_videoStream = -1;
  m_interrupted = nullptr;
}

double MediaDecoder::durationMs() const {
  if (!m_fmt || m_fmt->duration == AV_NOPTS_VALUE || m_fmt->duration <= 0) return 0;
  // The container's duration is in microseconds: 2500000 gives 2500 ms.
  return static_cast<double>(m_fmt->duration) / 1000.0;
}

// Only a hint for the allocation, never a limit on the sound. Ten seconds at 44100 Hz in stereo
// give 441000 * 1.01 + 11025 = 456435 frames, or 912870 floats. A 5000-byte input that claims an
// hour is cut to 5000 / 500 = 10 seconds, 441000 frames.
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
  const std::int64_t inputBytes = m_bytes ? static_cast<std::int64_t>(m_bytes->size()) : ffmpeg().avio_size(m_fmt->pb);
  if (inputBytes > 0) frames = std::min(frames, static_cast<double>(inputBytes) / kMinBytesPerSecond * rate);
  const double samples = frames * channels;
  // Checked before the cast below, since converting a double too large for size_t is undefined.
  if (samples < 1 || samples > static_cast<double>(out.max_size() - out.size())) return;
  try {
    out.reserve(out.size() + static_cast<std::size_t>(samples));
  } catch (const std::bad_alloc&) {  // the buffer grows as the sound decodes instead
  }
}

// Reads on from the demuxer's present position without rewinding, so it expects freshly opened
// media. Samples are appended, and those decoded before a failure or a cancel stay in out.
bool MediaDecoder::decodeAudio(int rate, int channels, std::vector<float>& out,
                               const std::atomic<bool>* cancel) {
  if (!m_fmt) { fail("not open", 0); return false; }
  if (m_audioStream < 0) { fail("no audio stream", 0); return false; }
  AudioDecoder audio(rate, channels, m_limits);
  if (!audio.open(m_fmt->streams[m_audioStream])) { fail(audio.error(), 0); return false; }
  // Must come before reserveFor, which takes maxFrames() as its cap; otherwise the reservation
  // could exceed the decoded size limit.
  audio.boundDecodedSize();
  reserveFor(rate, channels, audio.maxFrames(), out);

  std::unique_ptr<AVPacket, PacketDeleter> pkt(ffmpeg().av_packet_alloc());
  bool ok = true;
  for (;;) {
    if (cancel && cancel->load()) { fail("cancelled", 0); ok = false; break; }
    int r = ffmpeg().av_read_frame(m_fmt, pkt.get());
    if (r < 0) break;  // end of data (or a damaged tail): keep what was decoded
    if (pkt->stream_index == m_audioStream) {
      ok = audio.decode(pkt.get(), out);
      // Released before the result is looked at, so a failed decode does not skip it;
      // av_read_frame needs an emptied packet for the next round.
      ffmpeg().av_packet_unref(pkt.get());
      if (!ok) break;
    } else {
      ffmpeg().av_packet_unref(pkt.get());
    }
  }
  // Skipped after a failure or a cancel; otherwise the last samples, still held by the decoder and
  // the resampler, would be missing from the end.
  if (ok) ok = audio.finish(out);
  // A reason already recorded, such as "cancelled", is kept rather than replaced by the decoder's.
  if (!ok && m_error.empty()) fail(audio.error().empty() ? "audio decoding failed" : audio.error(), 0);
  if (ok && !audio.decodedAny()) { fail("no decodable audio", 0); ok = false; }
  // Room well beyond the sound (a duration longer than the data) is given back; a sound that
  // came as long as reserved keeps its one buffer.
  if (ok && out.capacity() - out.size() > out.capacity() / 4) out.shrink_to_fit();
  return ok;
}

}  // namespace rt
