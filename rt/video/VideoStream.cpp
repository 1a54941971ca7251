#include "rt/video/VideoStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "rt/net/NetworkService.h"
#include "rt/sound/MediaDecoder.h"
#include "rt/sound/MediaLoader.h"
#include "rt/sound/SoundMixer.h"
#include "rt/video/StreamBuffer.h"

namespace rt {

namespace {

constexpr std::size_t kMaxQueued = 8;  // decoded frames held ahead of the playhead
constexpr int kMaxDimension = 8192;    // a larger picture is refused
// On the manual clock, how long the loop waits for the worker to decode a due frame.
constexpr auto kManualWait = std::chrono::seconds(10);
// How long connecting to a streaming server may take before it counts as failed.
constexpr auto kConnectTimeout = std::chrono::seconds(20);

struct CodecCtxDeleter { void operator()(AVCodecContext* c) const { avcodec_free_context(&c); } };
struct FrameDeleter { void operator()(AVFrame* f) const { av_frame_free(&f); } };
struct PacketDeleter { void operator()(AVPacket* p) const { av_packet_free(&p); } };
struct SwsDeleter { void operator()(SwsContext* s) const { sws_freeContext(s); } };

}  // namespace

// State shared by the loop thread and the worker.
struct VideoStream::Core {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<VideoFramePtr> frames;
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

// Runs on the worker: opens, reports metadata, decodes the sound whole, then decodes
// pictures into the queue, following seeks, until stopped.
void VideoStream::work(Runtime& runtime, std::weak_ptr<VideoStream> weak, std::shared_ptr<Core> core) {
  // Reports reach the stream only while it still plays this source.
  auto post = [&runtime, weak, core](std::function<void(VideoStream&)> fn) {
    runtime.post([weak, core, fn = std::move(fn)] {
      if (auto s = weak.lock(); s && s->m_core == core) fn(*s);
    });
  };
  auto open = [&](MediaDecoder& d) {
    if (core->live()) {
      // Connecting gives up after a while; reading waits for the server as long as it lasts.
      const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
      auto opened = std::make_shared<std::atomic<bool>>(false);
      std::string app = core->connection.substr(7);  // after "rtmp://"
      const auto slash = app.find('/');
      app = slash == std::string::npos ? std::string() : app.substr(slash + 1);
      const bool ok = d.openStream(core->connection, app, core->streamName, [core, opened, deadline] {
        return core->cancelled.load() || (!opened->load() && std::chrono::steady_clock::now() > deadline);
      });
      *opened = true;
      return ok;
    }
    return core->bytes ? d.openReader(core->bytes->reader()) : d.openFile(core->path);
  };
  auto failWith = [&](VideoNotice n, const std::string& why) {
    {
      std::lock_guard<std::mutex> lock(core->mutex);
      core->failed = true;
    }
    core->cv.notify_all();
    post([n, why](VideoStream& s) { s.onWorkerError(n, why); });
  };
  MediaDecoder dec;
  if (!open(dec)) {
    std::lock_guard<std::mutex> lock(core->mutex);
    if (core->stop) return;
  }
  if (!dec.isOpen()) {
    if (core->live()) {
      // The server answered and refused (an error status), or could not be reached at all.
      failWith(dec.errorCode() == AVERROR(EPERM) ? VideoNotice::ConnectionRejected : VideoNotice::ConnectionFailed,
               dec.error());
      return;
    }
    const bool missing = !core->bytes && [&] { struct stat st{}; return ::stat(core->path.c_str(), &st) != 0; }();
    failWith(missing ? VideoNotice::NotFound : VideoNotice::Failed, dec.error());
    return;
  }
  if (core->live()) post([](VideoStream& s) { s.onConnected(); });
  if (dec.videoStream() < 0) { failWith(VideoNotice::Failed, "no video stream"); return; }
  AVFormatContext* fmt = dec.format();
  AVStream* st = fmt->streams[dec.videoStream()];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) { failWith(VideoNotice::Failed, "no decoder for the video"); return; }
  if (st->codecpar->width > kMaxDimension || st->codecpar->height > kMaxDimension) {
    failWith(VideoNotice::Failed, "the picture is too large");
    return;
  }
  std::unique_ptr<AVCodecContext, CodecCtxDeleter> ctx(avcodec_alloc_context3(codec));
  ctx->thread_count = 1;
  int err = avcodec_parameters_to_context(ctx.get(), st->codecpar);
  if (err >= 0) err = avcodec_open2(ctx.get(), codec, nullptr);
  if (err < 0) { failWith(VideoNotice::Failed, "cannot open the video decoder"); return; }

  VideoMetadata meta;
  meta.durationMs = dec.durationMs();
  meta.width = st->codecpar->width;
  meta.height = st->codecpar->height;
  const AVRational fr = av_guess_frame_rate(fmt, st, nullptr);
  meta.frameRate = fr.num > 0 && fr.den > 0 ? av_q2d(fr) : 0;
  meta.hasAudio = dec.audioStream() >= 0;
  {
    const double tbMs = av_q2d(st->time_base) * 1000.0;
    const double start = st->start_time != AV_NOPTS_VALUE ? static_cast<double>(st->start_time) * tbMs : 0;
    const int n = avformat_index_get_entries_count(st);
    for (int i = 0; i < n; ++i) {
      const AVIndexEntry* e = avformat_index_get_entry(st, i);
      if (!e || !(e->flags & AVINDEX_KEYFRAME)) continue;
      const double t = static_cast<double>(e->timestamp) * tbMs - start;
      if (t >= 0 && (meta.keyframesMs.empty() || t > meta.keyframesMs.back())) meta.keyframesMs.push_back(t);
    }
  }
  post([meta](VideoStream& s) { s.onMetadataArrived(meta); });

  // The sound is decoded whole by its own demuxer over the same source, on a thread of its
  // own so that pictures show while a download still arrives, and played by the mixer on
  // the runtime's clock, beside the picture.
  struct AudioThread {
    std::atomic<bool> cancel{false};
    std::thread thread;
    ~AudioThread() {
      cancel = true;
      if (thread.joinable()) thread.join();
    }
  } audioThread;
  if (meta.hasAudio && !core->live()) {
    audioThread.thread = std::thread([core, post, cancel = &audioThread.cancel] {
      MediaDecoder audio;
      auto pcm = std::make_shared<std::vector<float>>();
      const bool opened = core->bytes ? audio.openReader(core->bytes->reader()) : audio.openFile(core->path);
      if (opened && audio.decodeAudio(SoundMixer::RATE, 2, *pcm, cancel) && !cancel->load())
        post([pcm](VideoStream& s) { s.onAudioArrived(pcm); });
    });
  }

  const double tb = av_q2d(st->time_base) * 1000.0;
  const double startMs = st->start_time != AV_NOPTS_VALUE ? static_cast<double>(st->start_time) * tb : 0;
  std::unique_ptr<AVPacket, PacketDeleter> pkt(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  std::unique_ptr<SwsContext, SwsDeleter> sws;
  int swsW = 0, swsH = 0, swsFmt = -1;
  bool draining = false;

  // Converts and queues one decoded picture; false when stopped.
  auto deliver = [&](AVFrame* f) -> bool {
    if (f->width <= 0 || f->height <= 0 || f->width > kMaxDimension || f->height > kMaxDimension) return true;
    if (!sws || swsW != f->width || swsH != f->height || swsFmt != f->format) {
      sws.reset(sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                               AV_PIX_FMT_RGB32, SWS_POINT, nullptr, nullptr, nullptr));
      swsW = f->width; swsH = f->height; swsFmt = f->format;
      if (!sws) return true;
    }
    auto out = std::make_shared<VideoFrame>();
    out->width = f->width;
    out->height = f->height;
    const std::int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    out->timeMs = pts != AV_NOPTS_VALUE ? static_cast<double>(pts) * tb - startMs : 0;
    out->pixels.resize(static_cast<std::size_t>(f->width) * static_cast<std::size_t>(f->height));
    std::uint8_t* dst[4] = {reinterpret_cast<std::uint8_t*>(out->pixels.data()), nullptr, nullptr, nullptr};
    int stride[4] = {f->width * 4, 0, 0, 0};
    sws_scale(sws.get(), f->data, f->linesize, 0, f->height, dst, stride);
    std::unique_lock<std::mutex> lock(core->mutex);
    core->cv.wait(lock, [&] { return core->stop || core->seekPending || core->frames.size() < kMaxQueued; });
    if (core->stop) return false;
    if (core->seekPending) return true;  // a picture from before the seek
    core->frames.push_back(std::move(out));
    lock.unlock();
    core->cv.notify_all();
    post([](VideoStream& s) { s.onFrameArrived(); });
    return true;
  };
  auto receive = [&]() -> bool {
    for (;;) {
      int r = avcodec_receive_frame(ctx.get(), frame.get());
      if (r < 0) return true;
      bool ok = deliver(frame.get());
      av_frame_unref(frame.get());
      if (!ok) return false;
      std::lock_guard<std::mutex> lock(core->mutex);
      if (core->seekPending) return true;
    }
  };

  for (;;) {
    {
      std::unique_lock<std::mutex> lock(core->mutex);
      if (core->eof) core->cv.wait(lock, [&] { return core->stop || core->seekPending; });
      if (core->stop) return;
      if (core->seekPending) {
        const double target = core->seekTarget;
        lock.unlock();
        const auto ts = static_cast<std::int64_t>((target + startMs) / tb);
        avformat_seek_file(fmt, dec.videoStream(), INT64_MIN, ts, ts, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(ctx.get());
        draining = false;
        lock.lock();
        core->seekPending = false;
        core->eof = false;
        core->frames.clear();
      }
    }
    int r = draining ? AVERROR_EOF : av_read_frame(fmt, pkt.get());
    if (r < 0) {
      {
        std::lock_guard<std::mutex> lock(core->mutex);
        if (core->stop) return;
      }
      if (core->live() && r != AVERROR_EOF) {
        // The server went away (an end of stream is reported as the end of the data).
        failWith(VideoNotice::ConnectionClosed, "the connection closed");
        return;
      }
      // The end of the data, or a broken source: the decoder gives what it holds.
      avcodec_send_packet(ctx.get(), nullptr);
      if (!receive()) return;
      std::unique_lock<std::mutex> lock(core->mutex);
      if (core->seekPending) continue;
      const bool broken = core->bytes && core->bytes->complete() && r != AVERROR_EOF;
      core->eof = true;
      lock.unlock();
      core->cv.notify_all();
      if (broken) post([](VideoStream& s) { s.onWorkerError(VideoNotice::Failed, "the video data ended early"); });
      post([](VideoStream& s) { s.onFrameArrived(); });
      draining = true;
      continue;
    }
    if (pkt->stream_index == dec.videoStream()) {
      avcodec_send_packet(ctx.get(), pkt.get());
      av_packet_unref(pkt.get());
      if (!receive()) return;
    } else {
      av_packet_unref(pkt.get());
    }
  }
}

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

void VideoStream::playAppended() {
  close();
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
  worker->thread = std::thread(&VideoStream::work, std::ref(m_runtime), weak_from_this(), m_core);
  m_worker = std::move(worker);
  std::weak_ptr<VideoStream> weak = weak_from_this();
  m_hook = m_runtime.addFrameHook([weak] {
    if (auto s = weak.lock()) s->tick();
  });
}

void VideoStream::close() {
  if (m_transfer) {
    NetworkService::get().cancel(m_transfer);
    m_transfer = 0;
  }
  if (m_hook) {
    m_runtime.removeFrameHook(m_hook);
    m_hook = 0;
  }
  stopAudio();
  m_worker.reset();  // stops and joins the thread
  m_core.reset();
  m_audio.reset();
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

void VideoStream::onAudioArrived(std::shared_ptr<const std::vector<float>> pcm) {
  if (!m_worker) return;
  m_audio = std::move(pcm);
  if (m_started && !m_paused && !m_buffering && !m_awaitingSeek) startAudio();
}

void VideoStream::onWorkerError(VideoNotice notice, const std::string& why) {
  if (!m_worker || m_ended) return;
  m_ended = true;
  stopAudio();
  if (m_hook) {
    m_runtime.removeFrameHook(m_hook);
    m_hook = 0;
  }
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
        due = m_core->frames.front();
        m_core->frames.pop_front();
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
  }
  if (due) show(due);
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
    m_core->frames.clear();
    m_core->eof = false;
  }
  m_core->cv.notify_all();
  if (m_ended) {
    // A seek after the end plays again from the reached time.
    m_ended = false;
    if (!m_hook) {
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

void VideoStream::resume() {
  if (!m_worker || !m_paused) return;
  m_paused = false;
  m_baseClock = m_runtime.now();
  if (m_started && !m_buffering && !m_awaitingSeek && !m_ended) startAudio();
  notify(VideoNotice::Resumed);
}

void VideoStream::startAudio() {
  stopAudio();
  if (!m_audio || m_audio->empty()) return;
  const auto frames = static_cast<std::int64_t>(m_audio->size() / 2);
  const auto at = static_cast<std::int64_t>(time() * SoundMixer::FRAMES_PER_MS);
  if (at < 0 || at >= frames) return;
  auto voice = std::make_shared<SoundVoice>();
  voice->pcm = m_audio;
  voice->startFrame = at;
  voice->pos = at;
  voice->loopsLeft = 1;
  voice->gainL = static_cast<float>(m_volume);
  voice->gainR = static_cast<float>(m_volume);
  if (SoundMixer::of(m_runtime).start(voice)) m_voice = std::move(voice);
}

double VideoStream::audioTime() const {
  return m_voice ? static_cast<double>(m_voice->pos.load()) / SoundMixer::FRAMES_PER_MS : -1;
}

void VideoStream::stopAudio() {
  if (!m_voice) return;
  SoundMixer::of(m_runtime).stopVoice(m_voice);
  m_voice.reset();
}

}  // namespace rt
