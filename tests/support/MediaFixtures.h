#pragma once
// Test media made at test time: WAV bytes, compressed files encoded with libavcodec, and
// Korean speech spoken by espeak-ng and resampled by sox.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/SampleServiceFixture.h"
#include "tests/support/TestSupport.h"

namespace parlo::test {

// A runtime test that may start a sample service (startServer); the service stops after the
// runtime, so that no transfer or kept connection outlives it.
class MediaServerTest : public RuntimeTest {
protected:
  void TearDown() override;
  SampleServer& startServer(const std::string& root);
  std::unique_ptr<SampleServer> server;
};

// A 16-bit PCM WAV file of interleaved float samples (clamped to [-1, 1]).
std::vector<std::uint8_t> makeWav(const std::vector<float>& samples, int rate, int channels);

// Interleaved float samples of a sine tone.
std::vector<float> sineTone(double freqHz, double ms, int rate, int channels, float amplitude = 0.5f);

// Encodes interleaved floats to "mp3", "ogg" (Vorbis) or "m4a" (AAC) with libavcodec and
// libavformat. Empty when the encoder is missing (the caller skips).
std::vector<std::uint8_t> encodeAudio(const std::string& format, const std::vector<float>& samples,
                                      int rate, int channels);

// A test video: `frames` frames at `fps`, width x height, keyframe every `gop` frames, in an
// MP4 ("mp4") or FLV ("flv") file (H.264 when the encoder is there, else MPEG-4 Part 2).
// Frame i shows videoColour(i / gop) on its left half and videoColour(i / gop + 1) on its
// right half (opaque 0xAARRGGBB). toneHz > 0 adds a stereo AAC track of that tone, as long
// as the picture. bFrames > 0 asks for that many B-frames between references (the file then
// stores frames out of presentation order; empty when none came out). Empty when no encoder
// is there.
std::vector<std::uint8_t> encodeVideo(const std::string& format, int width, int height, int fps, int frames,
                                      int gop, double toneHz = 0, int bFrames = 0);
std::uint32_t videoColour(int segment);
// True when the channels of two ARGB pixels differ by at most tolerance each.
bool nearColour(std::uint32_t a, std::uint32_t b, int tolerance = 24);

// Speaks text with espeak-ng's voice "ko" and resamples it with sox to 16-bit mono at rate.
// Returns the WAV file's path, or "" when the tools are missing.
std::string makeSpeechWav(const std::string& text, int rate, const std::string& dir);

// A FLAC file of `seconds` of digital silence, mono at rate, in frames of 16,384 samples
// (30 minutes at 1 kHz take about 9 kB), made with the ffmpeg program. Empty when it is
// missing.
std::vector<std::uint8_t> makeSilentFlac(int seconds, int rate, const std::string& dir);

std::vector<std::uint8_t> readFileBytes(const std::string& path);
bool writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace parlo::test
