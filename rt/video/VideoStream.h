#pragma once
// VideoStream: plays a video source (an HTTP(S) URL fetched through the NetworkService, a
// local or temporary file, or bytes appended by the caller) into a Video display object,
// with its sound in the SoundMixer. Demuxing and decoding run on the stream's own worker
// thread; frames are shown on the loop thread when the runtime's clock reaches their time
// (on the manual clock, a frame of a fully received source is waited for, so time is exact).
// Notices and metadata are reported on the loop thread.
//
// A stream from a streaming server (playStream) is live: its pictures are shown as they
// arrive, the manual clock never waits for them, and the connection reports notices of its
// own (succeeded, failed, rejected, closed).
//
// The sound is decoded on the worker from the packets read for the picture and played by a
// voice of the SoundMixer that grows as it decodes, from the playhead's time; a sound that
// drifts from the picture (a live stream's sound that came late) starts again at the playhead.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/Runtime.h"
#include "rt/net/URLRequest.h"
#include "rt/video/Video.h"

namespace rt {

struct SoundVoice;
struct VideoWorker;
class VideoDecodeJob;

enum class VideoNotice {
  Started,          // playback began (first frame shown)
  BufferFull,       // enough frames to play on
  BufferEmpty,      // ran out of frames before the end: waiting for data
  BufferFlush,      // the source ended: what is buffered plays out
  Stopped,          // the last frame was shown
  Failed,           // the source could not be read or decoded (detail says why)
  NotFound,         // the file or URL does not exist
  SeekNotify,       // a seek reached its keyframe (time() is the reached time)
  SeekInvalidTime,  // a seek outside the video
  Paused,
  Resumed,
  // A streaming server's connection (playStream): connected and playing; could not be
  // reached; refused the connection or the stream; closed while playing.
  ConnectionSucceeded,
  ConnectionFailed,
  ConnectionRejected,
  ConnectionClosed,
};

struct VideoMetadata {
  double durationMs = 0;  // 0 when unknown
  int width = 0, height = 0;
  double frameRate = 0;   // frames a second; 0 when unknown
  bool hasAudio = false;
  // Times of the keyframes the demuxer's index lists at the start (ms, ascending); empty
  // when the container gives none up front.
  std::vector<double> keyframesMs;
};

class VideoStream : public std::enable_shared_from_this<VideoStream> {
public:
  static std::shared_ptr<VideoStream> create(Runtime& runtime);
  ~VideoStream();
  VideoStream(const VideoStream&) = delete;
  VideoStream& operator=(const VideoStream&) = delete;

  std::function<void(VideoNotice, const std::string& detail)> onStatus;
  std::function<void(const VideoMetadata&)> onMetadata;

  // The display object shown into (null: none).
  void attach(std::shared_ptr<Video> video);

  // Starts playing a URL: http(s) through the NetworkService (its limits and URL rules),
  // file: or a plain path from the disk.
  void play(const URLRequest& request);
  // Connects to a streaming server (rtmp[s]://host[:port]/application; any other address fails
  // with ConnectionFailed) and plays the stream `streamName` of the application. The
  // application is the address's path after the host.
  void playStream(const std::string& connection, const std::string& streamName);
  // Data mode: starts a stream fed by appendBytes until endAppend.
  void playAppended();
  void appendBytes(const std::uint8_t* data, std::size_t size);
  void endAppend();

  void seek(double ms);
  // True from a seek until its first picture shows (SeekNotify).
  bool seeking() const { return m_awaitingSeek; }
  // Loudness of the sound, 0 to 1 (kept across sources).
  void setVolume(double v);
  double volume() const { return m_volume; }
  void pause();
  void resume();
  void togglePause() { m_paused ? resume() : pause(); }
  // Stops playing, releases the worker, the transfer and the sound; the picture goes.
  void close();
  // Lets go of the source while keeping the place: the worker, the connection or transfer,
  // the held pictures and the sound are released; the picture shown and the position stay.
  // resume() or seek() opens the source again (a server's stream connects again) and goes
  // on from there. A stream fed with appended bytes is only paused.
  void dispose();
  bool disposed() const { return m_disposed; }

  double time() const;  // the playhead, ms
  bool paused() const { return m_paused; }
  bool playing() const { return m_worker != nullptr && !m_ended; }
  bool workerRunning() const { return m_worker != nullptr; }
  const VideoMetadata& metadata() const { return m_meta; }
  std::size_t bytesLoaded() const;
  // Whether every byte of the source is here (a file, or a download or append that finished).
  bool sourceComplete() const;
  // Where the sound plays, ms; negative when no sound plays.
  double audioTime() const;
  // The time of the latest decoded picture waiting to be shown, ms; negative when none waits.
  double bufferedUntil() const;
  // The bytes of the decoded pictures waiting to be shown.
  std::size_t bufferedBytes() const;
  // The time up to which sound is decoded and held, ms; negative when none is.
  double audioBufferedUntil() const;

private:
  explicit VideoStream(Runtime& runtime);
  friend struct VideoWorker;
  friend class VideoDecodeJob;
  struct Core;
  void start(std::string path);
  void tick();
  void onFrameArrived();
  void onMetadataArrived(const VideoMetadata& meta);
  void onWorkerError(VideoNotice notice, const std::string& why);
  void onConnected();
  void show(VideoFramePtr frame);
  void notify(VideoNotice n, const std::string& detail = {});
  void startAudio();
  void stopAudio();
  // Opens a disposed stream's source again (paused), at the place it was let go.
  void reopen();
  static void feedAudio(Core& core, SoundVoice& voice, std::int64_t from, std::size_t ahead, bool wait);
  static void dropPlayedAudio(Core& core, std::int64_t played);

  Runtime& m_runtime;
  std::shared_ptr<Core> m_core;
  std::shared_ptr<VideoWorker> m_worker;
  std::shared_ptr<Video> m_video;
  std::uint64_t m_transfer = 0;
  Connection m_hook;
  VideoMetadata m_meta;
  bool m_started = false;    // the first frame is shown; the clock runs
  bool m_buffering = false;  // waiting for frames
  bool m_awaitingSeek = false;
  bool m_paused = false;
  bool m_ended = false;
  bool m_flushed = false;
  double m_volume = 1;
  double m_baseMedia = 0;  // playhead at m_baseClock
  double m_baseClock = 0;
  std::shared_ptr<SoundVoice> m_voice;
  double m_voiceFromMs = 0;  // the playhead when the voice began
  // The source, for opening a disposed stream again.
  URLRequest m_request;
  std::string m_connection, m_streamName;
  bool m_disposed = false;
};

}  // namespace rt
