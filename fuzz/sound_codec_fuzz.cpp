// Compressed sound files (FLAC, MP3, Ogg/Vorbis: the seeds) decoded whole as a sound from
// content is, at the mixer's rate in stereo, under the default decode limits. Beyond not
// crashing, the decoded samples must stay within the limits' decoded size and length: a small
// file that stands for a long sound is refused or cut, never held whole.
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "rt/sound/MediaDecoder.h"
#include "rt/sound/SoundMixer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  const rt::AudioDecodeLimits limits = rt::MediaDecoder::defaultAudioLimits();
  rt::MediaDecoder decoder;
  if (!decoder.openBytes(bytes)) return 0;
  (void)decoder.durationMs();
  std::vector<float> out;
  const bool ok = decoder.decodeAudio(rt::SoundMixer::RATE, 2, out);
  if (out.size() % 2 != 0) __builtin_trap();
  const double frames = static_cast<double>(out.size() / 2);
  if (limits.maxDecodedBytes > 0 && out.size() * sizeof(float) > static_cast<std::size_t>(limits.maxDecodedBytes))
    __builtin_trap();
  // One packet's worth of frames may pass the length cap before decoding stops.
  if (ok && limits.maxDurationMs > 0 && frames > (limits.maxDurationMs / 1000.0 + 1) * rt::SoundMixer::RATE)
    __builtin_trap();
  return 0;
}
