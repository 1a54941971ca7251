#pragma once
// Sound: a sound loaded from a URL or from the bytes of a file (MP3, AAC/M4A, WAV, OGG),
// decoded once on the media worker into 44,100 Hz float stereo (within the decoder's audio
// limits, MediaDecoder::setDefaultAudioLimits: source rate and channels, a cap on the
// length, 30 minutes by default, and one on the decoded size, 64 MB by default, about 3 min
// 10 s of it); or, with no data loaded and a
// SampleDataEvent::SAMPLE_DATA listener, a generated sound fed by that listener.
//
// Generated sound: each request is a SampleDataEvent on the loop thread; the listener appends
// at most SampleDataEvent::MAX_FRAMES (8,192) frames. A request answered with fewer than
// SampleDataEvent::MIN_FRAMES (2,048, the output's smallest block) is the last one: the sound
// ends once those frames have played and no further request is made. Requests answered with
// a smaller block than 8,192 but at least 2,048 frames (say 5,461 frames made from 2,048
// samples of a 16 kHz recording) keep the sound going.
//
// Events (loop thread): ProgressEvent::PROGRESS while loading, Event::COMPLETE once decoded
// with a length above 0, ErrorEvent::IO_ERROR (text and id) when the data cannot be had,
// cannot be decoded, or decodes to nothing. Hold sounds by std::shared_ptr.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/EventDispatcher.h"
#include "rt/net/URLRequest.h"
#include "rt/sound/SoundTransform.h"

namespace rt {

class SoundChannel;

class Sound : public EventDispatcher {
public:
  static constexpr int ERROR_STREAM = 2032;   // the data could not be read
  static constexpr int ERROR_DECODE = 2124;   // the data is not a sound we can decode
  static constexpr int ERROR_EMPTY = -1;      // decoded to a length of 0
  static constexpr const char* EMPTY_TEXT = "sound.length==0";

  Sound();
  ~Sound() override;

  // Loads from a URL: file:// or a local path, or http(s) through the network service.
  void load(const std::string& url);
  void load(const URLRequest& request);
  // Decodes the whole of a file's bytes (packaged content).
  void loadBytes(std::vector<std::uint8_t> bytes);
  // Stops a load under way; a loaded sound keeps its data.
  void close();

  const std::string& url() const { return m_url; }
  bool isLoading() const { return m_loading; }
  // Sounds of this process whose data is being fetched or decoded now (loop thread).
  static int loadsInFlight();
  bool isLoaded() const { return m_pcm != nullptr; }
  double bytesLoaded() const { return m_bytesLoaded; }
  double bytesTotal() const { return m_bytesTotal; }
  double length() const;               // milliseconds; 0 until loaded
  std::int64_t frameCount() const;     // decoded frames

  // Starts a play from startMs, `loops` plays in all (0 counts as 1), with a transform.
  // Null when there is no audio output, nothing is loaded and no sample listener exists.
  std::shared_ptr<SoundChannel> play(double startMs = 0, int loops = 0, const SoundTransform* transform = nullptr);

  // Appends up to `frames` decoded frames (left, right floats) from startFrame (-1: after the
  // last frame extracted) to target; fewer near the end, none past it. Returns the count.
  std::size_t extract(std::vector<float>& target, std::size_t frames, std::int64_t startFrame = -1);

  // The decoded data (interleaved stereo), shared with playing voices; null until loaded.
  std::shared_ptr<const std::vector<float>> pcm() const { return m_pcm; }

private:
  void startDecode(std::shared_ptr<const std::vector<std::uint8_t>> bytes, bool keepGeneration = false);
  void failLoad(const std::string& text, int id);
  void setLoading(bool on);

  std::string m_url;
  std::shared_ptr<const std::vector<float>> m_pcm;
  bool m_loading = false;
  std::uint64_t m_generation = 0;  // results of an older load are dropped
  std::shared_ptr<std::atomic<bool>> m_cancel;
  double m_bytesLoaded = 0, m_bytesTotal = 0;
  std::int64_t m_extractPos = 0;
  std::uint64_t m_transfer = 0;  // network transfer under way
};

}  // namespace rt
