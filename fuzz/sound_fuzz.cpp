// Sound files from memory: MediaDecoder::openBytes and the whole decode, within short limits.
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "rt/sound/MediaDecoder.h"

// Opens the input as media held in memory and, when it has an audio stream, decodes it to stereo
// floats.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  rt::MediaDecoder decoder;
  rt::AudioDecodeLimits limits;
  limits.maxDurationMs = 10000;
  decoder.setAudioLimits(limits);
  if (!decoder.openBytes(bytes)) return 0;
  (void)decoder.durationMs();
  if (decoder.audioStream() < 0) return 0;
  std::vector<float> out;
  // Two channels need an even sample count; 3 frames make 6 floats.
  if (decoder.decodeAudio(8000, 2, out) && out.size() % 2 != 0) __builtin_trap();
  return 0;
}
