// Audio decoding within its limits: what a file may declare and how long it may decode; the
// samples decoded, against a plain decode of the same file, and the one buffer they fill.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "rt/sound/FFmpeg.h"
#include "rt/sound/MediaDecoder.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using parlo::test::makeWav;
using parlo::test::sineTone;

struct Decoded {
  bool ok = false;
  std::string error;
  std::vector<float> pcm;
};

Decoded decode(std::vector<std::uint8_t> bytes, const rt::AudioDecodeLimits& limits = rt::MediaDecoder::defaultAudioLimits(),
               const std::atomic<bool>* cancel = nullptr) {
  Decoded d;
  rt::MediaDecoder dec;
  dec.setAudioLimits(limits);
  d.ok = dec.openBytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) &&
         dec.decodeAudio(44100, 2, d.pcm, cancel);
  d.error = dec.error();
  return d;
}

TEST(MediaDecoder, StreamAddressesArePlainOrTlsStreamingWithAHost) {
  const struct { const char* address; std::size_t scheme; } cases[] = {
      {"rtmp://h/app", 7},     {"RTMP://h:1935/app", 7}, {"rtmps://h/app", 8}, {"RtmpS://h:443/app", 8},
      {"rtmp:///app", 0},      {"rtmps:///app", 0},      {"rtmps://", 0},      {"rtmpt://h/app", 0},
      {"http://h/app", 0},     {"rtmp:h/app", 0},        {"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rt::MediaDecoder::streamSchemeLength(c.address), c.scheme) << c.address;
    EXPECT_EQ(rt::MediaDecoder::isStreamAddress(c.address), c.scheme != 0) << c.address;
  }
}

TEST(MediaDecoder, RefusesAbsurdRatesAndChannelCountsBeforeResampling) {
  struct Case { const char* name; int rate, channels; const char* error; };
  const Case cases[] = {
      {"654 MHz", 654000000, 1, "sample rate"},
      {"500 Hz", 500, 1, "sample rate"},
      {"48 channels", 44100, 48, "channels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A handful of frames, the header declaring the rate and channels.
    auto wav = makeWav(std::vector<float>(static_cast<std::size_t>(c.channels) * 8, 0.25f), c.rate, c.channels);
    parlo::test::AllocationProbe probe;
    Decoded d = decode(wav);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.error.find(c.error), std::string::npos) << d.error;
    EXPECT_TRUE(d.pcm.empty());
    if (probe.available()) {
      EXPECT_LT(probe.largest(), 16u << 20);
    }
  }
  // The edges of the defaults decode.
  const Case accepted[] = {{"1 kHz", 1000, 1, ""}, {"384 kHz", 384000, 2, ""}, {"8 channels", 8000, 8, ""}};
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.name);
    Decoded d = decode(makeWav(sineTone(100, 50, c.rate, c.channels), c.rate, c.channels));
    EXPECT_TRUE(d.ok) << d.error;
    EXPECT_NEAR(static_cast<double>(d.pcm.size()) / 2, 44100 * 0.05, 100);
  }
}

TEST(MediaDecoder, RefusesASoundLongerThanTheCap) {
  EXPECT_EQ(rt::MediaDecoder::defaultAudioLimits().maxDurationMs, 30 * 60 * 1000);
  rt::AudioDecodeLimits limits;
  limits.maxDurationMs = 1000;
  struct Case { int rate, channels; double ms; bool ok; };
  const Case cases[] = {{44100, 2, 2000, false}, {8000, 1, 5000, false}, {44100, 2, 990, true}, {22050, 1, 990, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.ms) + " ms");
    Decoded d = decode(makeWav(sineTone(440, c.ms, c.rate, c.channels), c.rate, c.channels), limits);
    EXPECT_EQ(d.ok, c.ok) << d.error;
    if (!c.ok) {
      EXPECT_NE(d.error.find("longer than 1 s"), std::string::npos) << d.error;
      EXPECT_LE(d.pcm.size(), 44100u * 2 + 8192);  // decoding stopped at the cap
    }
  }
  // A new decoder takes the process's defaults.
  rt::MediaDecoder::setDefaultAudioLimits(limits);
  EXPECT_EQ(rt::MediaDecoder().audioLimits().maxDurationMs, 1000);
  rt::MediaDecoder::setDefaultAudioLimits({});
  EXPECT_TRUE(decode(makeWav(sineTone(440, 2000, 44100, 2), 44100, 2)).ok);
}

// Compressed silence: 30 minutes at 1 kHz are 9 kB of FLAC and 635 MB as 44.1 kHz float
// stereo. The whole decode stops at the size cap, and neither the buffer nor any single
// allocation ever goes past it.
TEST(MediaDecoder, AWholeDecodeStopsAtTheDecodedSizeCap) {
  EXPECT_EQ(rt::MediaDecoder::defaultAudioLimits().maxDecodedBytes, 64 << 20);
  const std::string dir = parlo::test::tempDir("flac");
  struct Case { int seconds; std::int64_t cap; bool ok; const char* error; };
  const Case cases[] = {
      {1800, 64 << 20, false, "larger than 64 MB"},  // the default cap
      {60, 64 << 20, true, ""},                      // 21 MB decoded
      {60, 16 << 20, false, "larger than 16 MB"},
      {60, 0, true, ""},                             // no size cap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " s, cap " + std::to_string(c.cap));
    std::vector<std::uint8_t> flac = parlo::test::makeSilentFlac(c.seconds, 1000, dir);
    if (flac.empty()) GTEST_SKIP() << "the ffmpeg program is missing";
    if (c.seconds == 1800) {
      EXPECT_LT(flac.size(), 16000u);
    }
    rt::AudioDecodeLimits limits;
    limits.maxDecodedBytes = c.cap;
    parlo::test::AllocationProbe probe;
    Decoded d = decode(flac, limits);
    EXPECT_EQ(d.ok, c.ok) << d.error;
    const double frames = static_cast<double>(d.pcm.size()) / 2;
    if (c.ok) {
      EXPECT_NEAR(frames, c.seconds * 44100.0, 4096);
      continue;
    }
    EXPECT_NE(d.error.find(c.error), std::string::npos) << d.error;
    const double cap = static_cast<double>(c.cap);
    EXPECT_GE(frames * 8, cap - 16384 / 1000.0 * 44100 * 8);  // to within one packet of the cap
    EXPECT_LE(static_cast<double>(d.pcm.capacity()) * 4, cap + 8);  // one frame past it tells it goes on
    if (probe.available()) {
      EXPECT_LE(static_cast<double>(probe.largest()), cap + 8);
    }
  }
}

TEST(MediaDecoder, ACancelledDecodeStopsWithAFailure) {
  std::atomic<bool> cancel{true};
  Decoded d = decode(makeWav(sineTone(440, 500, 44100, 2), 44100, 2), {}, &cancel);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.error, "cancelled");
  EXPECT_TRUE(d.pcm.empty());
}

// A plain decode of a file: every frame through one resampler into a scratch buffer that is
// appended to the result; a mono source copied to each output channel.
std::vector<float> referenceDecode(const std::vector<std::uint8_t>& bytes, int rate, int channels) {
  const std::string path = parlo::test::tempDir("decode") + "/media";
  EXPECT_TRUE(parlo::test::writeFileBytes(path, bytes));
  std::vector<float> out;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(fmt, nullptr);
  const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const AVCodecParameters* par = fmt->streams[index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(ctx, par);
  avcodec_open2(ctx, codec, nullptr);
  SwrContext* swr = nullptr;
  bool upmix = false;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<float> scratch;
  auto convert = [&](AVFrame* f) {
    if (f && !swr) {
      upmix = f->ch_layout.nb_channels == 1 && channels > 1;
      AVChannelLayout outLayout;
      av_channel_layout_default(&outLayout, upmix ? 1 : channels);
      swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_FLT, rate, &f->ch_layout,
                          static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
      swr_init(swr);
    }
    if (!swr) return;
    const int inSamples = f ? f->nb_samples : 0;
    const int room = swr_get_out_samples(swr, inSamples) + 64;
    scratch.assign(static_cast<std::size_t>(room) * static_cast<std::size_t>(channels), 0.0f);
    auto* dst = reinterpret_cast<std::uint8_t*>(scratch.data());
    const int n = swr_convert(swr, &dst, room, f ? const_cast<const std::uint8_t**>(f->extended_data) : nullptr,
                              inSamples);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c)
        out.push_back(scratch[static_cast<std::size_t>(upmix ? i : i * channels + c)]);
  };
  auto drain = [&] {
    while (avcodec_receive_frame(ctx, frame) >= 0) {
      convert(frame);
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == index) avcodec_send_packet(ctx, pkt);
    av_packet_unref(pkt);
    drain();
  }
  avcodec_send_packet(ctx, nullptr);
  drain();
  convert(nullptr);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  swr_free(&swr);
  avcodec_free_context(&ctx);
  avformat_close_input(&fmt);
  return out;
}

// A tone whose channels differ (the second at half the first's level, the others silent).
std::vector<float> stereoTone(double ms, int rate, int channels) {
  auto pcm = sineTone(440, ms, rate, channels, 0.4f);
  for (std::size_t i = 0; i < pcm.size(); i += static_cast<std::size_t>(channels))
    for (int c = 1; c < channels; ++c) pcm[i + static_cast<std::size_t>(c)] *= c == 1 ? 0.5f : 0.0f;
  return pcm;
}

TEST(MediaDecoder, DecodesTheSameSamplesAsAPlainDecode) {
  struct Case { const char* name; const char* format; int rate, channels, outRate, outChannels; };
  const Case cases[] = {
      {"stereo MP3", "mp3", 44100, 2, 44100, 2},
      {"mono MP3, upmixed", "mp3", 22050, 1, 44100, 2},
      {"mono Vorbis, resampled and upmixed", "ogg", 32000, 1, 44100, 2},
      {"stereo AAC, resampled", "m4a", 48000, 2, 44100, 2},
      {"stereo WAV to mono 16 kHz", "wav", 44100, 2, 16000, 1},
      {"mono WAV to four channels", "wav", 8000, 1, 22050, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pcm = stereoTone(1500, c.rate, c.channels);
    const auto bytes = std::string(c.format) == "wav" ? makeWav(pcm, c.rate, c.channels)
                                                      : parlo::test::encodeAudio(c.format, pcm, c.rate, c.channels);
    ASSERT_FALSE(bytes.empty()) << "no encoder";
    const auto expected = referenceDecode(bytes, c.outRate, c.outChannels);
    ASSERT_GT(expected.size(), static_cast<std::size_t>(c.outRate));  // about 1.5 s
    rt::MediaDecoder dec;
    std::vector<float> got;
    ASSERT_TRUE(dec.openBytes(std::make_shared<const std::vector<std::uint8_t>>(bytes)) &&
                dec.decodeAudio(c.outRate, c.outChannels, got))
        << dec.error();
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0);
  }
}

// Sets the frame count of an MP3's Xing/Info tag, which the length of the sound is read from.
bool setXingFrames(std::vector<std::uint8_t>& mp3, std::uint32_t frames) {
  for (std::size_t i = 0; i + 16 <= mp3.size() && i < 4096; ++i) {
    if (std::memcmp(&mp3[i], "Xing", 4) != 0 && std::memcmp(&mp3[i], "Info", 4) != 0) continue;
    if (!(mp3[i + 7] & 1)) return false;  // no frame count
    for (int b = 0; b < 4; ++b) mp3[i + 8 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(frames >> (24 - 8 * b));
    return true;
  }
  return false;
}

TEST(MediaDecoder, FillsOneBufferSizedFromTheDurationThatNoHeaderCanInflate) {
  auto mp3 = parlo::test::encodeAudio("mp3", stereoTone(12000, 44100, 2), 44100, 2);
  ASSERT_FALSE(mp3.empty()) << "no encoder";
  const double samplesBytes = 12.0 * 44100 * 2 * sizeof(float);
  {
    parlo::test::AllocationProbe probe;
    Decoded d = decode(mp3);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_NEAR(static_cast<double>(d.pcm.size()) / 2, 12.0 * 44100, 4096);
    EXPECT_LE(static_cast<double>(d.pcm.capacity()), d.pcm.size() * 1.02 + 44100 / 2.0);
    // One buffer: never grown, copied or trimmed.
    if (probe.available()) {
      EXPECT_LT(static_cast<double>(probe.largeTotal()), samplesBytes * 1.1);
    }
  }
  // The tag claims ten hours, within no cap: the buffer stays what the 200 kB of input can hold.
  ASSERT_TRUE(setXingFrames(mp3, 10 * 3600 * 44100 / 1152));
  rt::AudioDecodeLimits noCap;
  noCap.maxDurationMs = 0;
  {
    rt::MediaDecoder dec;
    dec.setAudioLimits(noCap);
    ASSERT_TRUE(dec.openBytes(std::make_shared<const std::vector<std::uint8_t>>(mp3)));
    EXPECT_GT(dec.durationMs(), 3600 * 1000.0);
    parlo::test::AllocationProbe probe;
    std::vector<float> pcm;
    ASSERT_TRUE(dec.decodeAudio(44100, 2, pcm)) << dec.error();
    EXPECT_NEAR(static_cast<double>(pcm.size()) / 2, 12.0 * 44100, 4096);
    EXPECT_LE(static_cast<double>(pcm.capacity()), pcm.size() * 1.34);  // the unused room given back
    if (probe.available()) {
      EXPECT_LT(static_cast<double>(probe.largest()), static_cast<double>(mp3.size()) / 500 * 44100 * 8 * 1.01);
    }
  }
  // And within the cap, no more than the cap.
  rt::AudioDecodeLimits cap;
  cap.maxDurationMs = 20000;
  parlo::test::AllocationProbe probe;
  Decoded d = decode(mp3, cap);
  ASSERT_TRUE(d.ok) << d.error;
  if (probe.available()) {
    EXPECT_LT(static_cast<double>(probe.largest()), 20.0 * 44100 * 8 * 1.01);
  }
}

// A tag of a few bytes that claims hundreds of megabytes (found by fuzzing: an ID3 tag before a
// FLAC header) makes the demuxer allocate what it claims before reading it; the libraries'
// allocation cap refuses it, and a video's largest picture still fits under that cap.
TEST(MediaDecoder, AFewBytesCannotMakeTheLibrariesAllocateWhatTheyClaim) {
  std::vector<std::uint8_t> bytes = {'I', 'D', '3', 4, 0, 0, 0x5b, 0, 0, 0x23, 'T', 'S', 'S', 'f', 'L', 'a', 'C', 0};
  bytes.insert(bytes.end(), 117, 0x29);
  for (std::uint8_t b : {0, 0, 0x22, 0, 0, 0, 0x10, 0x45, 0x0f}) bytes.push_back(b);
  ASSERT_EQ(bytes.size(), 144u);
  {
    parlo::test::AllocationProbe probe;
    Decoded d = decode(bytes);
    EXPECT_TRUE(d.pcm.empty());
    if (probe.available()) {
      EXPECT_LE(probe.largest(), rt::FFmpeg::kMaxAllocation) << "the file claimed 733,723,611 bytes";
    } else {
      GTEST_SKIP() << "no allocation probe here";
    }
  }
  EXPECT_GE(rt::FFmpeg::kMaxAllocation, std::size_t(4096) * 4096 * 4 + (1 << 20));
}

}  // namespace
