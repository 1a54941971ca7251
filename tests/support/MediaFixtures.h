#pragma once
// Test media made at test time: WAV bytes, compressed files encoded with libavcodec, and
// Korean speech spoken by espeak-ng and resampled by sox.
#include <cstdint>
#include <string>
#include <vector>

namespace parlo::test {

// A 16-bit PCM WAV file of interleaved float samples (clamped to [-1, 1]).
std::vector<std::uint8_t> makeWav(const std::vector<float>& samples, int rate, int channels);

// Interleaved float samples of a sine tone.
std::vector<float> sineTone(double freqHz, double ms, int rate, int channels, float amplitude = 0.5f);

// Encodes interleaved floats to "mp3", "ogg" (Vorbis) or "m4a" (AAC) with libavcodec and
// libavformat. Empty when the encoder is missing (the caller skips).
std::vector<std::uint8_t> encodeAudio(const std::string& format, const std::vector<float>& samples,
                                      int rate, int channels);

// Speaks text with espeak-ng's voice "ko" and resamples it with sox to 16-bit mono at rate.
// Returns the WAV file's path, or "" when the tools are missing.
std::string makeSpeechWav(const std::string& text, int rate, const std::string& dir);

std::vector<std::uint8_t> readFileBytes(const std::string& path);
bool writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace parlo::test
