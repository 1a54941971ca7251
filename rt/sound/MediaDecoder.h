#pragma once
// MediaDecoder: opens a media file or an in-memory copy of one with libavformat, and decodes
// its audio stream with libavcodec and libswresample into interleaved 32-bit floats at a
// chosen rate and channel count. The demuxing half (open, streams, packets) is shared with
// the video path, which adds its own stream decoding on top.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVIOContext;

namespace rt {

// Resource limits of audio decoding, checked before any resampler is made and while decoding:
// what a file may declare (sample rate and channels of the source), how long the decoded
// sound may be, and how many bytes a whole sound decoded into memory may take (a few kB of
// compressed silence can stand for hundreds of MB of samples). A file outside them is
// refused with an error.
struct AudioDecodeLimits {
  int minSampleRate = 1000;                     // Hz
  int maxSampleRate = 384000;                   // Hz
  int maxChannels = 32;
  double maxDurationMs = 30.0 * 60.0 * 1000.0;  // of the decoded sound; 0: no cap
  std::int64_t maxDecodedBytes = 64ll << 20;    // of a whole sound held decoded; 0: no cap
};

// A byte source read by the demuxer through callbacks (bytes that arrive over time, say).
// read: fills up to size bytes, returns how many, 0 at the end, negative on failure;
// seek: as lseek (SEEK_SET, SEEK_CUR, SEEK_END) with the position, or the total size for
// whence AVSEEK_SIZE (0x10000); negative when not possible.
struct MediaReader {
  std::function<int(std::uint8_t* buf, int size)> read;
  std::function<std::int64_t(std::int64_t offset, int whence)> seek;
};

class MediaDecoder {
public:
  MediaDecoder();
  ~MediaDecoder();
  MediaDecoder(const MediaDecoder&) = delete;
  MediaDecoder& operator=(const MediaDecoder&) = delete;

  // Opens a whole file held in memory; the decoder keeps the bytes alive.
  bool openBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
  // Opens a source read through callbacks; they run on the thread that demuxes.
  bool openReader(MediaReader reader);
  // Opens a local file by path.
  bool openFile(const std::string& path);
  // Opens a stream on a streaming server: `connection` (rtmp[s]://host[:port]/application...)
  // is where to connect, `application` and `playPath` are sent to the server as given.
  // interrupted is polled while connecting and reading; true gives up (the call fails).
  // errorCode() tells why an open failed.
  bool openStream(const std::string& connection, const std::string& application, const std::string& playPath,
                  std::function<bool()> interrupted);
  // The libav error code of the last failed open; 0 when none.
  int errorCode() const { return m_errorCode; }
  // True for rtmp://host... and rtmps://host... addresses (any letter case), the only ones
  // openStream takes.
  static bool isStreamAddress(const std::string& connection);
  // The length of a streaming address's "rtmp://" or "rtmps://"; 0 when it is none.
  static std::size_t streamSchemeLength(const std::string& connection);
  void close();

  bool isOpen() const { return m_fmt != nullptr; }
  const std::string& error() const { return m_error; }
  int audioStream() const { return m_audioStream; }  // -1: none
  int videoStream() const { return m_videoStream; }  // -1: none
  double durationMs() const;                          // container's estimate; 0 when unknown
  AVFormatContext* format() const { return m_fmt; }   // for the video path

  // The limits of this decoder; a new decoder takes the process's defaults.
  const AudioDecodeLimits& audioLimits() const { return m_limits; }
  void setAudioLimits(const AudioDecodeLimits& limits) { m_limits = limits; }
  // The process's defaults (any thread).
  static AudioDecodeLimits defaultAudioLimits();
  static void setDefaultAudioLimits(const AudioDecodeLimits& limits);

  // Decodes the whole audio stream into out (interleaved, `channels` per frame) at `rate`,
  // appending to one buffer reserved from the container's duration.
  // Returns false on failure (error() says why): a source outside the limits, or a sound
  // longer or larger than their caps, is refused (out then never held more than the size
  // cap); cancel stops early with a failure.
  bool decodeAudio(int rate, int channels, std::vector<float>& out,
                   const std::atomic<bool>* cancel = nullptr);

  // Demuxer formats accepted (no playlists or formats that open further files).
  static const char* formatWhitelist();

private:
  bool finishOpen();
  // Reserves out for the whole decoded sound, from the container's duration, within bounds.
  void reserveFor(int rate, int channels, std::int64_t maxFrames, std::vector<float>& out) const;
  void fail(const std::string& what, int averr);
  // Whether FFmpeg's libraries are open (opening them); a fault saying why when not.
  bool librariesOpen();

  AVFormatContext* m_fmt = nullptr;
  AVIOContext* m_io = nullptr;
  std::shared_ptr<const std::vector<std::uint8_t>> m_bytes;
  std::int64_t m_readPos = 0;
  MediaReader m_reader;
  int m_audioStream = -1;
  int m_videoStream = -1;
  std::string m_error;
  int m_errorCode = 0;
  AudioDecodeLimits m_limits;
  std::function<bool()> m_interrupted;
  static int interruptCallback(void* opaque);

  static int readPacket(void* opaque, std::uint8_t* buf, int size);
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence);
  static int readFromReader(void* opaque, std::uint8_t* buf, int size);
  static std::int64_t seekInReader(void* opaque, std::int64_t offset, int whence);
  bool openCustom(int (*read)(void*, std::uint8_t*, int), std::int64_t (*seek)(void*, std::int64_t, int));
};

}  // namespace rt
