#include "rt/video/VideoStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "rt/sound/FFmpeg.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "rt/image/ImageCodec.h"
#include "rt/net/NetworkService.h"
#include "rt/sound/AudioDecoder.h"
#include "rt/sound/MediaDecoder.h"
#include "rt/sound/MediaLoader.h"
#include "rt/sound/SoundMixer.h"
#include "rt/video/StreamBuffer.h"

namespace rt {

namespace {

constexpr std::size_t kMaxQueued = 8;  // decoded frames held ahead of the playhead
// Keyframes whose packets are read for their presentation times at open; an index that lists
// more (a few bytes an entry can claim hundreds of thousands) is shifted as a stream still
// arriving is, so that opening never costs a seek per entry without bound.
constexpr std::size_t kMaxKeyframesRead = 4096;
// Bytes of decoded pictures held ahead of the playhead (one picture at the pixel cap); one
// picture is always let in, so that a large one still plays.
constexpr std::size_t kMaxQueuedBytes = static_cast<std::size_t>(ImageLimits::MAX_PIXELS) * 4;
// On the manual clock, how long the loop waits for the worker to decode a due frame.
constexpr auto kManualWait = std::chrono::seconds(10);
// How long connecting to a streaming server may take before it counts as failed.
constexpr auto kConnectTimeout = std::chrono::seconds(20);
// Decoded sound held ahead of where it plays (frames); the demuxer waits beyond it while
// pictures are queued.
constexpr std::size_t kMaxAudioAhead = 4 * SoundMixer::RATE;
// Decoded sound kept behind where it plays (frames), so that a pause resumes without a gap.
constexpr std::int64_t kAudioKeptBehind = SoundMixer::RATE / 2;
// The frames a fed voice's ring holds.
constexpr std::size_t kVoiceRing = 32768;
// How far the sound may drift from the picture before it starts again at the playhead (ms).
constexpr double kAudioDriftMs = 200;

struct CodecCtxDeleter { void operator()(AVCodecContext* c) const { ffmpeg().avcodec_free_context(&c); } };
struct FrameDeleter { void operator()(AVFrame* f) const { ffmpeg().av_frame_free(&f); } };
struct PacketDeleter { void operator()(AVPacket* p) const { ffmpeg().av_packet_free(&p); } };
struct SwsDeleter { void operator()(SwsContext* s) const { ffmpeg().sws_freeContext(s); } };

// The presentation times (ms from the stream's start, ascending) of the keyframes the
// demuxer's index lists. Containers index a frame by its decode time, which runs ahead of
// the time it shows at once frames are reordered (B-frames). For such a stream each
// keyframe's own packet is read for its presentation time when the source can be read at
// will (an entry whose packet is not found there is left out); for a source still arriving,
// or an index longer than kMaxKeyframesRead, every keyframe is shifted as the first one is,
// from its decode time to the stream's start. The demuxer is left at the start of the stream.
std::vector<double> keyframeTimes(AVFormatContext* fmt, int vs, bool atHand) {
  AVStream* st = fmt->streams[vs];
  const double tbMs = av_q2d(st->time_base) * 1000.0;
  const std::int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  struct Key { std::int64_t dts, pos; };
  std::vector<Key> keys;  // copied: reading may add entries to the index
  const int n = ffmpeg().avformat_index_get_entries_count(st);
  for (int i = 0; i < n; ++i) {
    const AVIndexEntry* e = ffmpeg().avformat_index_get_entry(st, i);
    if (e && (e->flags & AVINDEX_KEYFRAME)) keys.push_back({e->timestamp, e->pos});
  }
  std::vector<std::int64_t> pts;
  if (keys.empty() || st->codecpar->video_delay <= 0) {
    for (const Key& k : keys) pts.push_back(k.dts);
  } else if (!atHand || keys.size() > kMaxKeyframesRead) {
    const std::int64_t shift = st->start_time != AV_NOPTS_VALUE ? start - keys.front().dts : 0;
    for (const Key& k : keys) pts.push_back(k.dts + shift);
  } else {
    std::vector<AVDiscard> discard(fmt->nb_streams);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
      discard[i] = fmt->streams[i]->discard;
      if (static_cast<int>(i) != vs) fmt->streams[i]->discard = AVDISCARD_ALL;
    }
    std::unique_ptr<AVPacket, PacketDeleter> pkt(ffmpeg().av_packet_alloc());
    for (const Key& k : keys) {
      // The first keyframe at or after the entry's decode time is the entry itself.
      if (ffmpeg().avformat_seek_file(fmt, vs, k.dts, k.dts, INT64_MAX, 0) < 0) continue;
      while (ffmpeg().av_read_frame(fmt, pkt.get()) >= 0) {
        const bool video = pkt->stream_index == vs;
        if (video && (pkt->flags & AV_PKT_FLAG_KEY) && (k.pos < 0 || pkt->pos == k.pos))
          pts.push_back(pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts);
        ffmpeg().av_packet_unref(pkt.get());
        if (video) break;
      }
    }
    for (unsigned i = 0; i < fmt->nb_streams; ++i) fmt->streams[i]->discard = discard[i];
    ffmpeg().avformat_seek_file(fmt, vs, INT64_MIN, start, start, AVSEEK_FLAG_BACKWARD);
  }
  std::sort(pts.begin(), pts.end());
  std::vector<double> times;
  for (std::int64_t p : pts) {
    if (p == AV_NOPTS_VALUE) continue;
    const double t = static_cast<double>(p - start) * tbMs;
    if (t >= 0 && (times.empty() || t > times.back())) times.push_back(t);
  }
  return times;
}

}  // namespace

// State shared by the loop thread and the worker.
struct VideoStream::Core {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<VideoFramePtr> frames;
  std::size_t frameBytes = 0;  // the pixels of the queued frames
  // Whether the queue takes one more picture of that many bytes.
  bool roomFor(std::size_t bytes) const {
    return frames.empty() || (frames.size() < kMaxQueued && frameBytes + bytes <= kMaxQueuedBytes);
  }
  void pushFrame(VideoFramePtr f) {
    frameBytes += f->pixels.size() * sizeof(std::uint32_t);
    frames.push_back(std::move(f));
  }
  VideoFramePtr popFrame() {
    VideoFramePtr f = std::move(frames.front());
    frames.pop_front();
    frameBytes -= f->pixels.size() * sizeof(std::uint32_t);
    return f;
  }
  void clearFrames() {
    frames.clear();
    frameBytes = 0;
  }
  // Sound decoded from the same packets as the pictures (stereo at the mixer's rate): the
  // frames from audioFrom (media time in mixer frames) on; audioFrom < 0 until some came.
  std::vector<float> audio;
  std::int64_t audioFrom = -1;
  bool audioEnded = false;   // no more sound will come (the end, or a sound that failed)
  bool audioWanted = false;  // the mixer waits for sound: the worker reads on past the picture queue
  bool eof = false;       // the worker decoded the last frame
  bool failed = false;
  bool stop = false;
  bool seekPending = false;
  double seekTarget = 0;
  std::atomic<bool> cancelled{false};  // stop, readable without the lock (network waits)
  std::string path;                     // a local file, or
  std::shared_ptr<StreamBuffer> bytes;  // bytes as they arrive, or
  std::string connection, streamName;   // a streaming server's stream (live)
  bool live() const { return !connection.empty(); }
  bool sourceComplete() const { return !live() && (!bytes || bytes->complete()); }
};

// The worker thread; joined when the last holder lets go (the stream closes).
struct VideoWorker {
  std::shared_ptr<VideoStream::Core> core;
  std::thread thread;
  ~VideoWorker() {
    {
      std::lock_guard<std::mutex> lock(core->mutex);
      core->stop = true;
    }
    core->cancelled = true;
    if (core->bytes) core->bytes->cancel();
    core->cv.notify_all();
    if (thread.joinable()) thread.join();
  }
};

// The worker thread's body: opens the source and its decoders, reports the metadata, then
// demuxes and decodes pictures into the queue and the sound into the held sound, from the same
// packets, following seeks, until stopped. Runs on the worker only; what it shares with the
// loop thread is the core, under its lock.
class VideoDecodeJob {
public:
  using Core = VideoStream::Core;
  VideoDecodeJob(Runtime& runtime, std::weak_ptr<VideoStream> weak, std::shared_ptr<Core> core)
      : m_runtime(runtime), m_weak(std::move(weak)), m_core(std::move(core)) {}

  void run() {
    if (openSource() && openDecoders()) demux();
  }

private:
  // Reports reach the stream only while it still plays this source.
  void post(std::function<void(VideoStream&)> fn) {
    m_runtime.post([weak = m_weak, core = m_core, fn = std::move(fn)] {
      if (auto s = weak.lock(); s && s->m_core == core) fn(*s);
    });
  }

  void fail(VideoNotice n, const std::string& why) {
    {
      std::lock_guard<std::mutex> lock(m_core->mutex);
      m_core->failed = true;
    }
    m_core->cv.notify_all();
    post([n, why](VideoStream& s) { s.onWorkerError(n, why); });
  }

  // Pictures are held to the same size limits as images; a larger one fails the stream.
  void failTooLarge(int w, int h) {
    fail(VideoNotice::Failed, "the picture is too large: " + std::to_string(w) + "x" + std::to_string(h));
  }

  bool stopped() {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_core->stop;
  }

  // Opens the demuxer on the file, the arriving bytes or the server's stream; false when it
  // could not (reported, unless the stream was stopped meanwhile).
  bool openSource() {
    Core& core = *m_core;
    bool ok;
    if (core.live()) {
      // Connecting gives up after a while; reading waits for the server as long as it lasts.
      const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
      auto opened = std::make_shared<std::atomic<bool>>(false);
      std::string app = core.connection.substr(MediaDecoder::streamSchemeLength(core.connection));
      const auto slash = app.find('/');
      app = slash == std::string::npos ? std::string() : app.substr(slash + 1);
      ok = m_dec.openStream(core.connection, app, core.streamName, [core = m_core, opened, deadline] {
        return core->cancelled.load() || (!opened->load() && std::chrono::steady_clock::now() > deadline);
      });
      *opened = true;
    } else {
      ok = core.bytes ? m_dec.openReader(core.bytes->reader()) : m_dec.openFile(core.path);
    }
    if (!ok && stopped()) return false;
    if (!m_dec.isOpen()) {
      if (core.live()) {
        // The server answered and refused (an error status), or could not be reached at all.
        fail(m_dec.errorCode() == AVERROR(EPERM) ? VideoNotice::ConnectionRejected : VideoNotice::ConnectionFailed,
             m_dec.error());
        return false;
      }
      const bool missing = !core.bytes && [&] { struct stat st{}; return ::stat(core.path.c_str(), &st) != 0; }();
      fail(missing ? VideoNotice::NotFound : VideoNotice::Failed, m_dec.error());
      return false;
    }
    if (core.live()) post([](VideoStream& s) { s.onConnected(); });
    return true;
  }

  // Opens the picture's decoder and the sound's, and reports the metadata; false when the
  // video cannot be decoded (reported).
  bool openDecoders() {
    if (m_dec.videoStream() < 0) {
      fail(VideoNotice::Failed, "no video stream");
      return false;
    }
    m_fmt = m_dec.format();
    m_stream = m_fmt->streams[m_dec.videoStream()];
    const AVCodecParameters* par = m_stream->codecpar;
    const AVCodec* codec = ffmpeg().avcodec_find_decoder(par->codec_id);
    if (!codec) {
      fail(VideoNotice::Failed, "no decoder for the video");
      return false;
    }
    if (par->width > 0 && !m_limits.allows(par->width, par->height)) {
      failTooLarge(par->width, par->height);
      return false;
    }
    m_ctx.reset(ffmpeg().avcodec_alloc_context3(codec));
    m_ctx->thread_count = 1;
    int err = ffmpeg().avcodec_parameters_to_context(m_ctx.get(), par);
    // The decoder itself refuses larger pictures, such as a size that changes mid-stream.
    m_ctx->max_pixels = m_limits.maxPixels;
    if (err >= 0) err = ffmpeg().avcodec_open2(m_ctx.get(), codec, nullptr);
    if (err < 0) {
      fail(VideoNotice::Failed, "cannot open the video decoder");
      return false;
    }

    VideoMetadata meta;
    meta.durationMs = m_dec.durationMs();
    meta.width = par->width;
    meta.height = par->height;
    const AVRational fr = ffmpeg().av_guess_frame_rate(m_fmt, m_stream, nullptr);
    meta.frameRate = fr.num > 0 && fr.den > 0 ? av_q2d(fr) : 0;
    meta.hasAudio = m_dec.audioStream() >= 0;
    meta.keyframesMs = keyframeTimes(m_fmt, m_dec.videoStream(), m_core->sourceComplete());
    post([meta](VideoStream& s) { s.onMetadataArrived(meta); });

    m_tb = av_q2d(m_stream->time_base) * 1000.0;
    m_startMs = m_stream->start_time != AV_NOPTS_VALUE ? static_cast<double>(m_stream->start_time) * m_tb : 0;
    // The sound is decoded from the packets read for the picture, for every kind of source
    // (a server's stream can be read only once), and fed to the mixer as it plays.
    if (meta.hasAudio) {
      m_audio = std::make_unique<AudioDecoder>(SoundMixer::RATE, 2, m_dec.audioLimits());
      if (!m_audio->open(m_fmt->streams[m_dec.audioStream()])) m_audio.reset();
    }
    if (!m_audio) endAudio(true);
    m_pkt.reset(ffmpeg().av_packet_alloc());
    m_frame.reset(ffmpeg().av_frame_alloc());
    return true;
  }

  // Reads and decodes packets until stopped.
  void demux() {
    for (;;) {
      if (!awaitWork()) return;
      const int r = m_draining ? AVERROR_EOF : ffmpeg().av_read_frame(m_fmt, m_pkt.get());
      if (r < 0) {
        if (!endOfData(r)) return;
        continue;
      }
      if (!decodePacket()) return;
    }
  }

  // Waits until more is to be read: after the end, until a seek; while the sound is far ahead
  // of where it plays, until the pictures or the mixer need more. Makes the seeks asked
  // meanwhile. False when stopped.
  bool awaitWork() {
    Core& core = *m_core;
    std::unique_lock<std::mutex> lock(core.mutex);
    for (;;) {
      if (core.eof) core.cv.wait(lock, [&] { return core.stop || core.seekPending; });
      if (core.stop) return false;
      if (core.seekPending) seek(lock);
      core.cv.wait(lock, [&] {
        return core.stop || core.seekPending || core.audio.size() / 2 < kMaxAudioAhead || core.frames.empty() ||
               core.audioWanted;
      });
      if (core.stop) return false;
      if (!core.seekPending) return true;
    }
  }

  // Moves the demuxer to the keyframe at or before the asked time and drops what was decoded
  // before; `lock` holds the core's lock, let go while the demuxer seeks.
  void seek(std::unique_lock<std::mutex>& lock) {
    Core& core = *m_core;
    const double target = core.seekTarget;
    lock.unlock();
    const auto ts = static_cast<std::int64_t>((target + m_startMs) / m_tb);
    ffmpeg().avformat_seek_file(m_fmt, m_dec.videoStream(), INT64_MIN, ts, ts, AVSEEK_FLAG_BACKWARD);
    ffmpeg().avcodec_flush_buffers(m_ctx.get());
    if (m_audio) m_audio->flush();
    m_draining = false;
    lock.lock();
    core.seekPending = false;
    core.eof = false;
    core.clearFrames();
    core.audio.clear();
    core.audioFrom = -1;
    core.audioEnded = m_audio == nullptr;
  }

  // The end of the data (r: the read's error), or a broken source: the decoders give what they
  // hold and the end is reported. False when stopped or a server's stream closed.
  bool endOfData(int r) {
    Core& core = *m_core;
    if (stopped()) return false;
    if (core.live() && r != AVERROR_EOF) {
      // The server went away (an end of stream is reported as the end of the data).
      fail(VideoNotice::ConnectionClosed, "the connection closed");
      return false;
    }
    if (m_audio) {
      const bool ok = m_audio->finish(m_pcm);
      keepAudio(ok);
      endAudio(!ok);
    }
    ffmpeg().avcodec_send_packet(m_ctx.get(), nullptr);
    if (!receivePictures()) return false;
    std::unique_lock<std::mutex> lock(core.mutex);
    if (core.seekPending) return true;
    const bool broken = core.bytes && core.bytes->complete() && r != AVERROR_EOF;
    core.eof = true;
    lock.unlock();
    core.cv.notify_all();
    if (broken) post([](VideoStream& s) { s.onWorkerError(VideoNotice::Failed, "the video data ended early"); });
    post([](VideoStream& s) { s.onFrameArrived(); });
    m_draining = true;
    return true;
  }

  // Decodes the packet just read: a picture's or the sound's. False when stopped.
  bool decodePacket() {
    if (m_pkt->stream_index == m_dec.videoStream()) {
      ffmpeg().avcodec_send_packet(m_ctx.get(), m_pkt.get());
      ffmpeg().av_packet_unref(m_pkt.get());
      return receivePictures();
    }
    if (m_audio && m_pkt->stream_index == m_dec.audioStream()) {
      const bool ok = m_audio->decode(m_pkt.get(), m_pcm);
      ffmpeg().av_packet_unref(m_pkt.get());
      keepAudio(ok);
      return true;
    }
    ffmpeg().av_packet_unref(m_pkt.get());
    return true;
  }

  // Queues the pictures the decoder has ready; false when stopped (or a picture is too large).
  bool receivePictures() {
    for (;;) {
      if (ffmpeg().avcodec_receive_frame(m_ctx.get(), m_frame.get()) < 0) return true;
      const bool ok = deliver(m_frame.get());
      ffmpeg().av_frame_unref(m_frame.get());
      if (!ok) return false;
      std::lock_guard<std::mutex> lock(m_core->mutex);
      if (m_core->seekPending) return true;
    }
  }

  // Converts and queues one decoded picture, waiting for room; false when stopped (or the
  // picture is too large).
  bool deliver(AVFrame* f) {
    if (f->width <= 0 || f->height <= 0) return true;
    if (!m_limits.allows(f->width, f->height)) {
      failTooLarge(f->width, f->height);
      return false;
    }
    if (!m_sws || m_swsW != f->width || m_swsH != f->height || m_swsFmt != f->format) {
      m_sws.reset(ffmpeg().sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                 AV_PIX_FMT_RGB32, SWS_POINT, nullptr, nullptr, nullptr));
      m_swsW = f->width;
      m_swsH = f->height;
      m_swsFmt = f->format;
      if (!m_sws) return true;
    }
    auto out = std::make_shared<VideoFrame>();
    out->width = f->width;
    out->height = f->height;
    const std::int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    out->timeMs = pts != AV_NOPTS_VALUE ? static_cast<double>(pts) * m_tb - m_startMs : 0;
    out->pixels.resize(static_cast<std::size_t>(f->width) * static_cast<std::size_t>(f->height));
    std::uint8_t* dst[4] = {reinterpret_cast<std::uint8_t*>(out->pixels.data()), nullptr, nullptr, nullptr};
    int stride[4] = {f->width * 4, 0, 0, 0};
    ffmpeg().sws_scale(m_sws.get(), f->data, f->linesize, 0, f->height, dst, stride);
    const std::size_t bytes = out->pixels.size() * sizeof(std::uint32_t);
    Core& core = *m_core;
    std::unique_lock<std::mutex> lock(core.mutex);
    core.cv.wait(lock, [&] { return core.stop || core.seekPending || core.roomFor(bytes) || core.audioWanted; });
    if (core.stop) return false;
    if (core.seekPending) return true;  // a picture from before the seek
    core.pushFrame(std::move(out));
    lock.unlock();
    core.cv.notify_all();
    post([](VideoStream& s) { s.onFrameArrived(); });
    return true;
  }

  // Hands what the sound's decoder gave to the loop's side; the first sound after the open or
  // a seek sets where the held sound begins. `ok` false: the sound failed.
  void keepAudio(bool ok) {
    Core& core = *m_core;
    std::unique_lock<std::mutex> lock(core.mutex);
    if (!core.seekPending && !m_pcm.empty()) {
      if (core.audioFrom < 0) {
        const double first = m_audio && m_audio->firstTimeMs() >= 0 ? m_audio->firstTimeMs() - m_startMs : 0;
        core.audioFrom = std::llround(std::max(0.0, first) * SoundMixer::FRAMES_PER_MS);
      }
      core.audio.insert(core.audio.end(), m_pcm.begin(), m_pcm.end());
    }
    m_pcm.clear();
    lock.unlock();
    core.cv.notify_all();
    if (!ok) endAudio(true);
  }

  // No more sound comes until a seek; a sound that failed is given up for good.
  void endAudio(bool failed) {
    if (failed) m_audio.reset();
    {
      std::lock_guard<std::mutex> lock(m_core->mutex);
      m_core->audioEnded = true;
    }
    m_core->cv.notify_all();
  }

  Runtime& m_runtime;
  const std::weak_ptr<VideoStream> m_weak;
  const std::shared_ptr<Core> m_core;
  const ImageLimits m_limits = ImageCodec::limits();
  // Let go in the reverse order: the decoders before the demuxer they read from.
  MediaDecoder m_dec;
  AVFormatContext* m_fmt = nullptr;
  AVStream* m_stream = nullptr;
  double m_tb = 0;       // ms a tick of the picture's time base
  double m_startMs = 0;  // the picture's start time, ms
  std::unique_ptr<AVCodecContext, CodecCtxDeleter> m_ctx;
  std::unique_ptr<AudioDecoder> m_audio;
  std::vector<float> m_pcm;  // sound decoded from the latest packet
  std::unique_ptr<AVPacket, PacketDeleter> m_pkt;
  std::unique_ptr<AVFrame, FrameDeleter> m_frame;
  std::unique_ptr<SwsContext, SwsDeleter> m_sws;
  int m_swsW = 0, m_swsH = 0, m_swsFmt = -1;
  bool m_draining = false;  // the data ended: the decoder's held pictures are being drained
};

VideoStream::VideoStream(Runtime& runtime) : m_runtime(runtime) {}

std::shared_ptr<VideoStream> VideoStream::create(Runtime& runtime) {
  return std::shared_ptr<VideoStream>(new VideoStream(runtime));
}

VideoStream::~VideoStream() { close(); }

void VideoStream::attach(std::shared_ptr<Video> video) {
  m_video = std::move(video);
}

void VideoStream::notify(VideoNotice n, const std::string& detail) {
  if (onStatus) onStatus(n, detail);
}

void VideoStream::play(const URLRequest& request) {
  close();
  m_request = request;
  m_connection.clear();
  m_streamName.clear();
  const std::string path = MediaLoader::localPath(request.url);
  if (!path.empty()) {
    start(path);
    return;
  }
  auto bytes = std::make_shared<StreamBuffer>();
  m_core = std::make_shared<Core>();
  m_core->bytes = bytes;
  TransferHandlers h;
  std::weak_ptr<VideoStream> weak = weak_from_this();
  // The demuxer reads the bytes as they arrive.
  h.data = [bytes](const char* data, std::size_t size) {
    bytes->append(reinterpret_cast<const std::uint8_t*>(data), size);
  };
  h.done = [weak, bytes](const HttpResponse& r) {
    auto self = weak.lock();
    if (!self || self->m_core == nullptr || self->m_core->bytes != bytes) return;
    self->m_transfer = 0;
    if (!r.ok()) {
      bytes->fail();
      const bool missing = r.status == 404 || r.status == 410;
      const std::string why = r.errorText.empty() ? "stream error: " + r.url : r.errorText;
      self->onWorkerError(missing ? VideoNotice::NotFound : VideoNotice::Failed, why);
      return;
    }
    bytes->finish();
  };
  m_transfer = NetworkService::get().start(request, std::nullopt, std::move(h));
  start({});
}

void VideoStream::playStream(const std::string& connection, const std::string& streamName) {
  close();
  m_request = URLRequest();
  m_connection = connection;
  m_streamName = streamName;
  m_core = std::make_shared<Core>();
  m_core->connection = connection;
  m_core->streamName = streamName;
  if (!MediaDecoder::isStreamAddress(connection)) {
    // Not a streaming server's address: no worker is started.
    m_meta = {};
    m_ended = true;
    notify(VideoNotice::ConnectionFailed, "not a streaming address: " + connection);
    return;
  }
  start({});
}

void VideoStream::onConnected() {
  if (!m_worker || m_ended) return;
  notify(VideoNotice::ConnectionSucceeded);
}

double VideoStream::bufferedUntil() const {
  if (!m_core) return -1;
  std::lock_guard<std::mutex> lock(m_core->mutex);
  return m_core->frames.empty() ? -1 : m_core->frames.back()->timeMs;
}

std::size_t VideoStream::bufferedBytes() const {
  if (!m_core) return 0;
  std::lock_guard<std::mutex> lock(m_core->mutex);
  return m_core->frameBytes;
}

double VideoStream::audioBufferedUntil() const {
  if (!m_core) return -1;
  std::lock_guard<std::mutex> lock(m_core->mutex);
  if (m_core->audioFrom < 0) return -1;
  return static_cast<double>(m_core->audioFrom + static_cast<std::int64_t>(m_core->audio.size() / 2)) /
         SoundMixer::FRAMES_PER_MS;
}

void VideoStream::playAppended() {
  close();
  m_request = URLRequest();
  m_connection.clear();
  m_streamName.clear();
  m_core = std::make_shared<Core>();
  m_core->bytes = std::make_shared<StreamBuffer>();
  start({});
}

void VideoStream::appendBytes(const std::uint8_t* data, std::size_t size) {
  if (m_core && m_core->bytes) m_core->bytes->append(data, size);
}

void VideoStream::endAppend() {
  if (m_core && m_core->bytes) m_core->bytes->finish();
}

std::size_t VideoStream::bytesLoaded() const {
  return m_core && m_core->bytes ? m_core->bytes->received() : 0;
}

bool VideoStream::sourceComplete() const { return m_core && m_core->sourceComplete(); }

void VideoStream::start(std::string path) {
  if (!m_core) {
    m_core = std::make_shared<Core>();
    m_core->path = std::move(path);
  }
  m_meta = {};
  m_started = m_buffering = m_awaitingSeek = m_paused = m_ended = m_flushed = false;
  m_baseMedia = 0;
  m_baseClock = m_runtime.now();
  auto worker = std::make_shared<VideoWorker>();
  worker->core = m_core;
  worker->thread = std::thread([&runtime = m_runtime, weak = weak_from_this(), core = m_core] {
    VideoDecodeJob(runtime, weak, core).run();
  });
  m_worker = std::move(worker);
  std::weak_ptr<VideoStream> weak = weak_from_this();
  m_hook = m_runtime.addFrameHook([weak] {
    if (auto s = weak.lock()) s->tick();
  });
}

void VideoStream::close() {
  m_disposed = false;
  if (m_transfer) {
    NetworkService::get().cancel(m_transfer);
    m_transfer = 0;
  }
  m_hook.disconnect();
  stopAudio();
  m_worker.reset();  // stops and joins the thread
  m_core.reset();
  if (m_video) m_video->setFrame(nullptr);
  m_started = m_buffering = m_awaitingSeek = m_paused = false;
}

double VideoStream::time() const {
  if (!m_started || m_paused || m_buffering || m_ended || m_awaitingSeek) return m_baseMedia;
  return m_baseMedia + (m_runtime.now() - m_baseClock);
}

void VideoStream::show(VideoFramePtr frame) {
  if (m_video) m_video->setFrame(std::move(frame));
}

void VideoStream::onMetadataArrived(const VideoMetadata& meta) {
  if (!m_worker) return;
  m_meta = meta;
  if (onMetadata) onMetadata(meta);
}

void VideoStream::onWorkerError(VideoNotice notice, const std::string& why) {
  if (!m_worker || m_ended) return;
  m_ended = true;
  stopAudio();
  m_hook.disconnect();
  notify(notice, why);
}

// A picture (or the end) arrived: begins playback, ends buffering or completes a seek.
void VideoStream::onFrameArrived() {
  if (!m_worker || m_ended || !m_core) return;
  VideoFramePtr first;
  bool eof = false;
  {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    if (m_core->seekPending) return;
    eof = m_core->eof;
    if (!m_core->frames.empty() && (!m_started || m_awaitingSeek)) first = m_core->frames.front();
  }
  if (first) {
    const bool seeking = m_awaitingSeek;
    m_baseMedia = first->timeMs;
    m_baseClock = m_runtime.now();
    show(first);
    if (seeking) {
      m_awaitingSeek = false;
      notify(VideoNotice::SeekNotify);
    } else {
      m_started = true;
      m_buffering = false;
      notify(VideoNotice::Started);
      notify(VideoNotice::BufferFull);
    }
    if (!m_paused) startAudio();
    return;
  }
  if (m_buffering && m_started) {
    m_buffering = false;
    m_baseClock = m_runtime.now();
    notify(VideoNotice::BufferFull);
    if (!m_paused) startAudio();
  }
  if (eof && !m_flushed) {
    m_flushed = true;
    notify(VideoNotice::BufferFlush);
  }
  if (eof && m_awaitingSeek) {
    // No picture after the seek point: the seek ends at its time, before the end.
    m_awaitingSeek = false;
    m_baseClock = m_runtime.now();
    notify(VideoNotice::SeekNotify);
    return;
  }
  if (eof && !m_started && !m_awaitingSeek) onWorkerError(VideoNotice::Failed, "no picture in the video");
}

void VideoStream::tick() {
  if (!m_core || !m_started || m_paused || m_buffering || m_awaitingSeek || m_ended) return;
  const double t = time();
  VideoFramePtr due;
  bool eof = false, empty = false;
  {
    std::unique_lock<std::mutex> lock(m_core->mutex);
    const bool wait = m_runtime.isManualClock() && m_core->sourceComplete();
    for (;;) {
      while (!m_core->frames.empty() && m_core->frames.front()->timeMs <= t) {
        due = m_core->popFrame();
      }
      m_core->cv.notify_all();
      if (!m_core->frames.empty() || m_core->eof || m_core->failed || !wait || m_core->seekPending) break;
      if (!m_core->cv.wait_for(lock, kManualWait, [&] {
            return !m_core->frames.empty() || m_core->eof || m_core->failed || m_core->stop;
          }))
        break;
    }
    eof = m_core->eof;
    empty = m_core->frames.empty();
    dropPlayedAudio(*m_core, std::llround(t * SoundMixer::FRAMES_PER_MS));
  }
  if (due) show(due);
  // A sound that fell behind or ran ahead of the picture (a live stream's sound that came
  // late, a device that was not fed in time) starts again at the playhead.
  if (m_voice && !m_voice->finished && std::abs(audioTime() - t) > kAudioDriftMs) startAudio();
  if (!empty) return;
  if (eof) {
    if (!m_flushed) {
      m_flushed = true;
      notify(VideoNotice::BufferFlush);
    }
    // The last frame stays up for its own length before the stream stops.
    const double frameMs = m_meta.frameRate > 0 ? 1000.0 / m_meta.frameRate : 0;
    const double last = m_video && m_video->frame() ? m_video->frame()->timeMs : 0;
    if (t >= last + frameMs) {
      m_baseMedia = t;
      m_ended = true;
      stopAudio();
      notify(VideoNotice::Stopped);
    }
    return;
  }
  // Out of pictures before the end: the clock waits for data.
  m_baseMedia = t;
  m_buffering = true;
  stopAudio();
  notify(VideoNotice::BufferEmpty);
}

void VideoStream::seek(double ms) {
  if (m_disposed) reopen();
  if (!m_core || !m_worker) return;
  if (!(ms >= 0) || (m_meta.durationMs > 0 && ms > m_meta.durationMs)) {
    notify(VideoNotice::SeekInvalidTime);
    return;
  }
  stopAudio();
  {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    m_core->seekPending = true;
    m_core->seekTarget = ms;
    m_core->clearFrames();
    m_core->audio.clear();
    m_core->audioFrom = -1;
    m_core->eof = false;
  }
  m_core->cv.notify_all();
  if (m_ended) {
    // A seek after the end plays again from the reached time.
    m_ended = false;
    if (!m_hook.connected()) {
      std::weak_ptr<VideoStream> weak = weak_from_this();
      m_hook = m_runtime.addFrameHook([weak] {
        if (auto s = weak.lock()) s->tick();
      });
    }
  }
  m_flushed = false;
  m_buffering = false;
  m_baseMedia = ms;
  m_awaitingSeek = true;
  m_started = true;
}

void VideoStream::setVolume(double v) {
  m_volume = v > 0 ? (v < 1 ? v : 1) : 0;
  if (m_voice) {
    m_voice->gainL = static_cast<float>(m_volume);
    m_voice->gainR = static_cast<float>(m_volume);
  }
}

// Also after the end, so that whoever pauses hears that it did.
void VideoStream::pause() {
  if (!m_worker || m_paused) return;
  m_baseMedia = time();
  m_paused = true;
  stopAudio();
  notify(VideoNotice::Paused);
}

void VideoStream::dispose() {
  if (m_disposed || !m_worker) return;
  if (m_request.url.empty() && m_connection.empty()) {
    pause();
    return;
  }
  const double at = time();
  VideoFramePtr shown = m_video ? m_video->frame() : nullptr;
  const bool wasPaused = m_paused;
  close();
  if (m_video) m_video->setFrame(std::move(shown));
  m_disposed = true;
  m_paused = true;
  m_baseMedia = at;
  if (!wasPaused) notify(VideoNotice::Paused);
}

void VideoStream::reopen() {
  const double at = m_baseMedia;
  const VideoMetadata meta = m_meta;
  if (!m_connection.empty()) {
    // A server's stream goes on live from where the server is.
    playStream(std::string(m_connection), std::string(m_streamName));
  } else {
    play(URLRequest(m_request));
    if (at > 0) seek(at);
  }
  if (m_meta.durationMs <= 0) m_meta = meta;  // known until the new metadata comes
  m_paused = true;
}

void VideoStream::resume() {
  if (m_disposed) {
    reopen();
    if (!m_worker) return;  // could not start: its notice said why
  }
  if (!m_worker || !m_paused) return;
  m_paused = false;
  m_baseClock = m_runtime.now();
  if (m_started && !m_buffering && !m_awaitingSeek && !m_ended) startAudio();
  notify(VideoNotice::Resumed);
}

void VideoStream::startAudio() {
  stopAudio();
  if (!m_meta.hasAudio || !m_core) return;
  auto voice = std::make_shared<SoundVoice>();
  voice->ring = std::make_unique<SampleRing>(kVoiceRing);
  voice->gainL = static_cast<float>(m_volume);
  voice->gainR = static_cast<float>(m_volume);
  m_voiceFromMs = time();
  const std::int64_t from = std::llround(m_voiceFromMs * SoundMixer::FRAMES_PER_MS);
  voice->feeder = [core = m_core, &runtime = m_runtime, from](SoundVoice& v, std::size_t ahead) {
    feedAudio(*core, v, from, ahead, runtime.isManualClock() && core->sourceComplete());
  };
  if (SoundMixer::of(m_runtime).start(voice)) m_voice = std::move(voice);
}

// Fills a voice's ring from the held sound, from media frame `from` on: silence before the
// sound begins, nothing (an underrun) where it has not come yet. With `wait` (the manual
// clock on a fully received source) the sound is waited for, so that it plays exactly.
void VideoStream::feedAudio(Core& core, SoundVoice& v, std::int64_t from, std::size_t ahead, bool wait) {
  static const std::vector<float> silence(2 * 4096, 0.0f);
  std::unique_lock<std::mutex> lock(core.mutex);
  auto heldEnd = [&] {
    return core.audioFrom < 0 ? std::int64_t{-1} : core.audioFrom + static_cast<std::int64_t>(core.audio.size() / 2);
  };
  for (;;) {
    const std::size_t held = v.ring->available();
    const std::size_t need = std::min(ahead > held ? ahead - held : 0, v.ring->space());
    const std::int64_t next = from + static_cast<std::int64_t>(v.feedPosition);
    if (need == 0) break;
    auto settled = [&] {
      return heldEnd() >= next + static_cast<std::int64_t>(need) || core.audioEnded || core.failed || core.stop ||
             core.seekPending;
    };
    if (wait && !settled()) {
      core.audioWanted = true;
      core.cv.notify_all();
      core.cv.wait_for(lock, kManualWait, settled);
      core.audioWanted = false;
    }
    if (core.seekPending || core.stop) break;
    std::size_t written = 0;
    if (core.audioFrom >= 0) {
      const std::int64_t end = heldEnd();
      std::int64_t at = next;
      while (written < need && at < core.audioFrom) {
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>({core.audioFrom - at, static_cast<std::int64_t>(need - written), 4096}));
        v.ring->write(silence.data(), n);
        written += n;
        at += static_cast<std::int64_t>(n);
      }
      if (written < need && at < end) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(end - at, static_cast<std::int64_t>(need - written)));
        written += v.ring->write(core.audio.data() + (at - core.audioFrom) * 2, n);
      }
      if (core.audioEnded && next + static_cast<std::int64_t>(written) >= end)
        v.feedEnded.store(true, std::memory_order_release);
    } else if (core.audioEnded) {
      v.feedEnded.store(true, std::memory_order_release);
    }
    v.feedPosition += static_cast<double>(written);
    if (written > 0) v.primed.store(true, std::memory_order_release);
    break;
  }
  dropPlayedAudio(core, from + v.pos.load());
}

// Lets go of the held sound before `played` (media frames), but for a little; with the lock.
void VideoStream::dropPlayedAudio(Core& core, std::int64_t played) {
  if (core.audioFrom < 0) return;
  const std::int64_t cut = played - kAudioKeptBehind - core.audioFrom;
  if (cut <= 0) return;
  const auto frames = std::min<std::size_t>(static_cast<std::size_t>(cut), core.audio.size() / 2);
  core.audio.erase(core.audio.begin(), core.audio.begin() + static_cast<std::ptrdiff_t>(frames * 2));
  core.audioFrom += static_cast<std::int64_t>(frames);
  core.cv.notify_all();  // the worker may read on
}

double VideoStream::audioTime() const {
  if (!m_voice) return -1;
  SoundMixer& mixer = SoundMixer::of(m_runtime);
  if (mixer.output() && mixer.output()->paced()) mixer.pump();  // the frames due by now have played
  return m_voiceFromMs + static_cast<double>(m_voice->pos.load()) / SoundMixer::FRAMES_PER_MS;
}

void VideoStream::stopAudio() {
  if (!m_voice) return;
  SoundMixer::of(m_runtime).stopVoice(m_voice);
  m_voice.reset();
}

}  // namespace rt
