#pragma once
// AudioDecoder: decodes the packets of one audio stream with libavcodec and converts what
// they give with libswresample into interleaved 32-bit floats at a chosen rate and channel
// count, within the audio limits (source rate and channels, a cap on the decoded length, and
// for a sound decoded whole one on its decoded size). A whole track is decoded with it (MediaDecoder::decodeAudio), and so is the sound of a
// video, packet by packet, from the packets its demuxer reads for the picture.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt/sound/MediaDecoder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

namespace rt {

class AudioDecoder {
public:
  AudioDecoder(int rate, int channels, const AudioDecodeLimits& limits);
  ~AudioDecoder();
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  // The text of an FFmpeg error code.
  static std::string errorText(int err);

  // Makes the decoder for a demuxed stream; false when its format is refused or has no decoder.
  bool open(const AVStream* stream);
  // Decodes one packet and appends the converted frames to out. False on a fault that ends
  // the sound (a refused format, a sound longer than the cap, many damaged packets).
  bool decode(const AVPacket* packet, std::vector<float>& out);
  // The end of the stream: appends what the decoder and the resampler still hold.
  bool finish(std::vector<float>& out);
  // After a seek: drops what the decoder and the resampler hold, and the frame count.
  void flush();

  bool isOpen() const { return m_ctx != nullptr; }
  bool decodedAny() const { return m_decodedAny; }
  std::int64_t framesOut() const { return m_framesOut; }
  // The most frames the limits allow.
  std::int64_t maxFrames() const { return m_maxFrames; }
  // Bounds the frames by the limits' decoded size too, for a sound decoded whole into one
  // buffer (a stream played as it decodes holds only a little at a time and is not bounded
  // so): beyond it decoding fails, and the output vector never grows past it.
  void boundDecodedSize();
  // The time (ms, in the stream's time base) of the first frame decoded since the open or the
  // last flush, in the stream's time line; negative when it has none.
  double firstTimeMs() const { return m_firstMs; }
  const std::string& error() const { return m_error; }

  // Why a source's rate or channel count is refused; "" when the limits allow it. A rate or
  // count of 0 is unknown (the decoder or the first frame tells).
  static std::string refusedSource(const AudioDecodeLimits& limits, int rate, int channels);

private:
  bool drain(std::vector<float>& out);
  bool convert(const AVFrame* f, std::vector<float>& out);
  bool fail(const std::string& why);

  int m_rate, m_channels;
  AudioDecodeLimits m_limits;
  std::int64_t m_maxFrames;
  bool m_sizeBound = false;  // m_maxFrames comes from the decoded size cap
  std::int64_t m_framesOut = 0;
  AVCodecContext* m_ctx = nullptr;
  SwrContext* m_swr = nullptr;
  AVFrame* m_frame = nullptr;
  struct Layouts;
  std::unique_ptr<Layouts> m_layouts;  // of the output, and of the input the resampler was made for
  int m_inRate = 0;
  int m_inFmt = -1;
  bool m_upmix = false;
  bool m_decodedAny = false;
  int m_decodeErrors = 0;
  double m_timeBaseMs = 0;
  double m_firstMs = -1;
  std::string m_error;
};

}  // namespace rt
