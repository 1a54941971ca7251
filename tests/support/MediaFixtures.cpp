/*
 * Makes the tests' media in three ways: WAV bytes written by hand, audio and video encoded through
 * the FFmpeg libraries, and speech or silence from command-line programs started by run(). The
 * library encoders mux into a temporary file, because the muxer works on a path, then read it back
 * and delete it. They carry one ok flag through the set-up, so a failed step skips the later ones
 * and still reaches the shared clean-up. A failure comes back as an empty result. Test pictures
 * take their colours from videoColour, and nearColour compares pixels with a tolerance for coding
 * loss.
 */
#include "tests/support/MediaFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

extern char** environ;

namespace parlo::test {

// The server pointer may be null here, when the test never called startServer; reset() then does
// nothing.
void MediaServerTest::TearDown() {
  RuntimeTest::TearDown();
  server.reset();
}

// A second call builds the new server before the old one is destroyed, so both exist for a moment.
// The returned reference ends with the next call or with TearDown. An empty root is replaced by
// the sample folder in SampleServer's constructor.
SampleServer& MediaServerTest::startServer(const std::string& root) {
  parlo::service::ServiceOptions options;
  options.root = root;
  server = std::make_unique<SampleServer>(options);
  return *server;
}

namespace {
// WAV fields are little-endian: put16 stores 0x1234 as 34 12, whatever the byte order of the
// machine.
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) { b.push_back(v & 0xFF); b.push_back(v >> 8); }
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF); }

// Runs a program found through PATH, waits for it and returns its exit code. A failed spawn, a
// failed wait or an end by signal gives -1, so callers need only compare with 0. No shell is
// involved, so spaces and quotes in an argument reach the program unchanged.
int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which must outlive the spawn; the list has to end
  // with a null pointer.
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

std::vector<std::uint8_t> makeWav(const std::vector<float>& samples, int rate, int channels) {
  std::vector<std::uint8_t> b;
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the fmt chunk and 8
  // for the data chunk's header make 36. With 100 samples dataBytes is 200, the field holds 236
  // and the file is 244 bytes long.
  put32(b, 36 + dataBytes);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(b, 16);
  put16(b, 1);
  put16(b, static_cast<std::uint16_t>(channels));
  put32(b, static_cast<std::uint32_t>(rate));
  // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
  put32(b, static_cast<std::uint32_t>(rate * channels * 2));
  put16(b, static_cast<std::uint16_t>(channels * 2));
  put16(b, 16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put32(b, dataBytes);
  for (float s : samples) {
    // Clamping comes before the conversion so that loud samples do not wrap round. The scale is
    // symmetric: 1.0 becomes 32767 and -1.0 becomes -32767.
    auto v = static_cast<std::int16_t>(std::lrint(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    put16(b, static_cast<std::uint16_t>(v));
  }
  return b;
}

std::vector<float> sineTone(double freqHz, double ms, int rate, int channels, float amplitude) {
  // A frame is one sample for each channel: 10 ms at 44100 Hz is 441 frames, or 882 floats in
  // stereo. The same value goes to every channel of a frame.
  const auto frames = static_cast<std::size_t>(std::llround(ms * rate / 1000.0));
  std::vector<float> out(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i) {
    float v = amplitude * static_cast<float>(std::sin(2 * M_PI * freqHz * static_cast<double>(i) / rate));
    for (int c = 0; c < channels; ++c) out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = v;
  }
  return out;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<std::uint8_t> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<std::uint8_t> encodeAudio(const std::string& format, const std::vector<float>& samples, int rate,
                                      int channels) {
  // The muxer name differs from the format name for m4a, which is handled as the last case of both
  // choices.
  const char* encoderName = format == "mp3" ? "libmp3lame" : format == "ogg" ? "libvorbis" : "aac";
  const char* muxer = format == "mp3" ? "mp3" : format == "ogg" ? "ogg" : "ipod";
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
  if (!codec) return {};
  char tmpl[] = "/tmp/parlo-enc-XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) return {};
  ::close(fd);
  // mkstemp has created the file to reserve a unique name; the muxer opens it again by path, so
  // the descriptor is not kept.
  std::string path = tmpl;
  std::vector<std::uint8_t> result;

  AVFormatContext* fmt = nullptr;
  AVCodecContext* ctx = nullptr;
  SwrContext* swr = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  bool ok = avformat_alloc_output_context2(&fmt, nullptr, muxer, path.c_str()) >= 0;
  AVStream* st = ok ? avformat_new_stream(fmt, nullptr) : nullptr;
  ok = ok && st;
  if (ok) {
    ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = rate;
    av_channel_layout_default(&ctx->ch_layout, channels);
    // Takes the first sample format the encoder lists; the converter below turns the caller's
    // interleaved floats into it.
    ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    ctx->bit_rate = 128000;
    ctx->time_base = AVRational{1, rate};
    // Some containers keep the codec's setup data in their header instead of in the packets. The
    // flag must be set before avcodec_open2, which produces that data, and the data is then copied
    // to the stream.
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(ctx, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, ctx) >= 0;
    st->time_base = ctx->time_base;
  }
  ok = ok && avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(fmt, nullptr) >= 0;
  if (ok) {
    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, channels);
    // Input and output rates are equal, so only the sample format and layout change and the sample
    // count stays the same.
    ok = swr_alloc_set_opts2(&swr, &ctx->ch_layout, ctx->sample_fmt, rate, &inLayout, AV_SAMPLE_FMT_FLT, rate, 0,
                             nullptr) >= 0 && swr_init(swr) >= 0;
    av_channel_layout_uninit(&inLayout);
  }
  if (ok) {
    frame = av_frame_alloc();
    pkt = av_packet_alloc();
    // An encoder that reports a frame size of 0 accepts any length, so 1024 is used as the step.
    const int frameSize = ctx->frame_size > 0 ? ctx->frame_size : 1024;
    const std::size_t total = samples.size() / static_cast<std::size_t>(channels);
    std::int64_t pts = 0;
    auto drain = [&]() {
      while (avcodec_receive_packet(ctx, pkt) >= 0) {
        // The stream's time base was only a request: avformat_write_header may replace it with the
        // container's own, so timestamps are converted from the encoder's units for each packet.
        av_packet_rescale_ts(pkt, ctx->time_base, st->time_base);
        pkt->stream_index = st->index;
        av_interleaved_write_frame(fmt, pkt);
      }
    };
    for (std::size_t at = 0; at < total && ok; at += static_cast<std::size_t>(frameSize)) {
      int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(frameSize), total - at));
      // Drops this side's hold on the previous buffer and takes a new one, since the encoder may
      // still be using the old samples.
      av_frame_unref(frame);
      frame->nb_samples = frameSize;
      frame->format = ctx->sample_fmt;
      av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
      frame->sample_rate = rate;
      ok = av_frame_get_buffer(frame, 0) >= 0;
      if (!ok) break;
      const std::uint8_t* in = reinterpret_cast<const std::uint8_t*>(samples.data() + at * static_cast<std::size_t>(channels));
      int got = swr_convert(swr, frame->data, frameSize, &in, n);
      if (got < 0) { ok = false; break; }
      // The last frame may be short. With 2500 samples and a frame size of 1024, the third starts
      // at 2048 and has 452 real samples; an encoder that needs full frames gets 572 samples of
      // silence after them.
      if (n < frameSize && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
        av_samples_set_silence(frame->data, got, frameSize - got, channels, ctx->sample_fmt);
        got = frameSize;
      }
      frame->nb_samples = got;
      frame->pts = pts;
      pts += got;
      ok = avcodec_send_frame(ctx, frame) >= 0;
      drain();
    }
    // A null frame tells the encoder that the input has ended, which releases the packets it was
    // holding back. They must be drained before the trailer is written.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_write_trailer(fmt);
  }
  // Closing flushes the output, so it comes before the file is read back. avformat_free_context
  // does not close it.
  if (fmt && fmt->pb) avio_closep(&fmt->pb);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  swr_free(&swr);
  avcodec_free_context(&ctx);
  avformat_free_context(fmt);
  if (ok) result = readFileBytes(path);
  std::remove(path.c_str());
  return result;
}

// The raw file is overwritten by each call and the result by each call with the same rate, so a
// caller that wants to keep two texts needs two directories.
std::string makeSpeechWav(const std::string& text, int rate, const std::string& dir) {
  std::string raw = dir + "/speech-raw.wav";
  std::string out = dir + "/speech-" + std::to_string(rate) + ".wav";
  if (run({"espeak-ng", "-v", "ko", "-w", raw, text}) != 0) return {};
  if (run({"sox", raw, "-r", std::to_string(rate), "-c", "1", "-b", "16", out}) != 0) return {};
  return out;
}

std::vector<std::uint8_t> makeSilentFlac(int seconds, int rate, const std::string& dir) {
  const std::string out = dir + "/silence-" + std::to_string(seconds) + "s-" + std::to_string(rate) + ".flac";
  if (run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=" + std::to_string(rate) + ":cl=mono",
           "-t", std::to_string(seconds), "-c:a", "flac", "-sample_fmt", "s16", "-frame_size", "16384", out}) != 0)
    return {};
  return readFileBytes(out);
}

}  // namespace parlo::test

namespace parlo::test {

// The five colours repeat, so segment 5 looks like segment 0, while neighbouring segments always
// differ for non-negative numbers.
std::uint32_t videoColour(int segment) {
  static const std::uint32_t kColours[] = {0xFFE00000, 0xFF00C000, 0xFF0000E0, 0xFFE0E0E0, 0xFFE0E000};
  return kColours[static_cast<unsigned>(segment) % 5];
}

// Alpha is compared too, as the fourth of the byte steps.
bool nearColour(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > tolerance) return false;
  }
  return true;
}

std::vector<std::uint8_t> encodeVideo(const std::string& format, int width, int height, int fps, int frames,
                                      int gop, double toneHz, int bFrames) {
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!codec) return {};
  char tmpl[] = "/tmp/parlo-vid-XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) return {};
  ::close(fd);
  const std::string path = tmpl;
  std::vector<std::uint8_t> result;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  // Here the format string is itself the muxer's name.
  bool ok = avformat_alloc_output_context2(&fmt, nullptr, format.c_str(), path.c_str()) >= 0;
  AVStream* st = ok ? avformat_new_stream(fmt, nullptr) : nullptr;
  ok = ok && st;
  bool reordered = false;  // a packet whose presentation time is not its decode time
  if (ok) {
    ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, fps};
    ctx->framerate = AVRational{fps, 1};
    ctx->gop_size = gop;
    ctx->max_b_frames = bFrames;
    ctx->bit_rate = 2000000;
    ctx->thread_count = 1;
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    if (std::string(codec->name) == "libx264") {
      av_dict_set(&opts, "preset", "ultrafast", 0);
      av_dict_set(&opts, "qp", "10", 0);
      av_dict_set(&opts, "keyint_min", std::to_string(gop).c_str(), 0);
      // Scene-cut detection is turned off because the colour jumps between segments could
      // otherwise add keyframes away from the gop spacing.
      av_dict_set(&opts, "sc_threshold", "0", 0);
    } else {
      ctx->qmin = ctx->qmax = 2;
    }
    ok = avcodec_open2(ctx, codec, &opts) >= 0 && avcodec_parameters_from_context(st->codecpar, ctx) >= 0;
    av_dict_free(&opts);
    st->time_base = ctx->time_base;
    st->avg_frame_rate = AVRational{fps, 1};
  }
  // The tone: a second stream, encoded whole once the header is written.
  const AVCodec* aacCodec = toneHz > 0 ? avcodec_find_encoder_by_name("aac") : nullptr;
  AVCodecContext* actx = nullptr;
  AVStream* ast = nullptr;
  // When a tone is asked for, a missing AAC encoder fails the whole video rather than giving a
  // silent one. The stream has to be added before the header is written.
  if (ok && toneHz > 0) {
    ok = aacCodec && (ast = avformat_new_stream(fmt, nullptr)) != nullptr;
    if (ok) {
      actx = avcodec_alloc_context3(aacCodec);
      actx->sample_rate = 44100;
      av_channel_layout_default(&actx->ch_layout, 2);
      actx->sample_fmt = AV_SAMPLE_FMT_FLTP;
      actx->bit_rate = 128000;
      actx->time_base = AVRational{1, 44100};
      if (fmt->oformat->flags & AVFMT_GLOBALHEADER) actx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      ok = avcodec_open2(actx, aacCodec, nullptr) >= 0 && avcodec_parameters_from_context(ast->codecpar, actx) >= 0;
      ast->time_base = actx->time_base;
    }
  }
  ok = ok && avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(fmt, nullptr) >= 0;
  if (ok) {
    frame = av_frame_alloc();
    pkt = av_packet_alloc();
    auto drain = [&]() {
      while (avcodec_receive_packet(ctx, pkt) >= 0) {
        // Compared before the rescale, while both times are still in the encoder's units.
        if (pkt->pts != pkt->dts) reordered = true;
        av_packet_rescale_ts(pkt, ctx->time_base, st->time_base);
        pkt->stream_index = st->index;
        av_interleaved_write_frame(fmt, pkt);
      }
    };
    // Converts RGB to limited-range YCbCr, where black has y = 16. The red 0xE00000 has r = 224
    // and gives y = 74, u = 95, v = 226.
    auto yuv = [](std::uint32_t c, int& y, int& u, int& v) {
      const double r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      y = static_cast<int>(std::lround(16 + 0.257 * r + 0.504 * g + 0.098 * b));
      u = static_cast<int>(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b));
      v = static_cast<int>(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b));
    };
    // The sound is encoded along with the pictures, so that the file interleaves them as a
    // muxer writing in real time does.
    AVFrame* aframe = actx ? av_frame_alloc() : nullptr;
    std::int64_t audioAt = 0;
    const int frameSize = actx && actx->frame_size > 0 ? actx->frame_size : 1024;
    // The sound's length in samples: 50 frames at 25 fps last 2 seconds, or 88200 samples. Whole
    // audio frames are encoded, so the track can run past this by less than one frame.
    const std::int64_t audioTotal = static_cast<std::int64_t>(frames) * 44100 / fps;
    auto drainAudio = [&]() {
      while (avcodec_receive_packet(actx, pkt) >= 0) {
        av_packet_rescale_ts(pkt, actx->time_base, ast->time_base);
        pkt->stream_index = ast->index;
        av_interleaved_write_frame(fmt, pkt);
      }
    };
    // Continues from audioAt, which keeps its place between calls. At 25 fps the first picture
    // asks for 1764 samples, so frames of 1024 are sent at 0 and 1024; the next call starts at
    // 2048. The sine uses the absolute position, so its phase runs on across frames.
    auto encodeAudioUpTo = [&](std::int64_t until) {
      if (!actx || !aframe) return;
      for (; audioAt < std::min(until, audioTotal) && ok; audioAt += frameSize) {
        av_frame_unref(aframe);
        aframe->nb_samples = frameSize;
        aframe->format = actx->sample_fmt;
        av_channel_layout_copy(&aframe->ch_layout, &actx->ch_layout);
        aframe->sample_rate = 44100;
        ok = av_frame_get_buffer(aframe, 0) >= 0;
        if (!ok) break;
        for (int i = 0; i < frameSize; ++i) {
          const float v = 0.5f * static_cast<float>(std::sin(2 * M_PI * toneHz * static_cast<double>(audioAt + i) / 44100));
          reinterpret_cast<float*>(aframe->data[0])[i] = v;
          reinterpret_cast<float*>(aframe->data[1])[i] = v;
        }
        aframe->pts = audioAt;
        ok = avcodec_send_frame(actx, aframe) >= 0;
        drainAudio();
      }
    };
    for (int i = 0; i < frames && ok; ++i) {
      av_frame_unref(frame);
      frame->format = ctx->pix_fmt;
      frame->width = width;
      frame->height = height;
      ok = av_frame_get_buffer(frame, 0) >= 0;
      if (!ok) break;
      int yl, ul, vl, yr, ur, vr;
      // With gop 10, frame 12 belongs to segment 1: green on the left and segment 2's blue on the
      // right. The picture therefore tells which segment a decoder landed in.
      yuv(videoColour(i / gop), yl, ul, vl);
      yuv(videoColour(i / gop + 1), yr, ur, vr);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          frame->data[0][y * frame->linesize[0] + x] = static_cast<std::uint8_t>(x < width / 2 ? yl : yr);
      // The chroma planes have half the width and height in this pixel format, so the middle of
      // the picture falls at width / 4. Rows are stepped by linesize, which may be larger than the
      // width because of padding.
      for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
          const bool left = x < width / 4;
          frame->data[1][y * frame->linesize[1] + x] = static_cast<std::uint8_t>(left ? ul : ur);
          frame->data[2][y * frame->linesize[2] + x] = static_cast<std::uint8_t>(left ? vl : vr);
        }
      frame->pts = i;
      // Asks for an intra picture exactly where the colours change, and leaves the other types to
      // the encoder.
      frame->pict_type = i % gop == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
      ok = avcodec_send_frame(ctx, frame) >= 0;
      drain();
      encodeAudioUpTo(static_cast<std::int64_t>(i + 1) * 44100 / fps);
    }
    // The video encoder is emptied first, then the audio encoder; both must have given up their
    // packets before the trailer.
    avcodec_send_frame(ctx, nullptr);
    drain();
    if (actx && ok) {
      encodeAudioUpTo(audioTotal);
      avcodec_send_frame(actx, nullptr);
      drainAudio();
    }
    av_frame_free(&aframe);
    av_write_trailer(fmt);
  }
  if (fmt && fmt->pb) avio_closep(&fmt->pb);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  avcodec_free_context(&actx);
  avformat_free_context(fmt);
  // An encoder may accept the B-frame setting and still produce none. A file without reordering is
  // then withheld, so a test of reordering does not run on plain input.
  if (ok && (bFrames == 0 || reordered)) result = readFileBytes(path);
  std::remove(path.c_str());
  return result;
}

}  // namespace parlo::test
