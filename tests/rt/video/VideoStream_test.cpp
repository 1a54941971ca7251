// Video streams: files, appended bytes and HTTP downloads decoded on the worker and shown on
// the stage at the manual clock's times; notices, metadata, seek, pause and close.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "rt/display/BitmapData.h"
#include "rt/display/Stage.h"
#include "rt/image/ImageCodec.h"
#include "rt/sound/SoundMixer.h"
#include "rt/video/Video.h"
#include "rt/video/VideoStream.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/StreamServer.h"
#include "tests/support/TestSupport.h"

namespace {

using rt::VideoNotice;
using parlo::test::nearColour;
using parlo::test::videoColour;

// 2 s at 10 fps, 64 x 48, a keyframe (and a new pair of colours) every 5 frames.
constexpr int kFps = 10, kFrames = 20, kGop = 5;

class VideoStreamTest : public parlo::test::MediaServerTest {
protected:
  void SetUp() override {
    MediaServerTest::SetUp();
    video = std::make_shared<rt::Video>(160, 120);
    rt().stage().addChild(video);
    stream = rt::VideoStream::create(rt());
    stream->attach(video);
    stream->onStatus = [this](VideoNotice n, const std::string& d) {
      notices.push_back(n);
      detail = d;
    };
    stream->onMetadata = [this](const rt::VideoMetadata& m) { meta = m; ++metaCount; };
  }
  void TearDown() override {
    stream.reset();
    MediaServerTest::TearDown();
  }
  static const std::vector<std::uint8_t>& mp4() {
    static const auto bytes = parlo::test::encodeVideo("mp4", 64, 48, kFps, kFrames, kGop);
    return bytes;
  }
  std::string writeTemp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = parlo::test::tempDir("video") + "/" + name;
    EXPECT_TRUE(parlo::test::writeFileBytes(path, bytes));
    return path;
  }
  bool waitNotice(VideoNotice n) {
    return rt().waitFor([&] { return std::find(notices.begin(), notices.end(), n) != notices.end(); }, 10000);
  }
  bool has(VideoNotice n) const { return std::find(notices.begin(), notices.end(), n) != notices.end(); }
  std::uint32_t pixel(int x, int y) { return rt().stage().snapshot()->getPixel(x, y) | 0xFF000000u; }
  // The segment (pair of colours) shown, by the left and right halves; -1 for neither.
  int segmentShown() {
    const std::uint32_t l = pixel(40, 60), r = pixel(120, 60);
    for (int s = 0; s < 5; ++s)
      if (nearColour(l, videoColour(s)) && nearColour(r, videoColour(s + 1))) return s;
    return -1;
  }

  std::shared_ptr<rt::Video> video;
  std::shared_ptr<rt::VideoStream> stream;
  std::vector<VideoNotice> notices;
  std::string detail;
  rt::VideoMetadata meta;
  int metaCount = 0;
};

class VideoFileTest : public VideoStreamTest, public ::testing::WithParamInterface<const char*> {};

// What the mixer plays, recorded from its paced output (left channel).
class MixerRecording {
public:
  explicit MixerRecording(rt::Runtime& runtime) {
    auto out = std::make_unique<rt::NullAudioOutput>();
    out->setTap([this](const float* frames, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) m_left.push_back(frames[i * 2]);
    });
    rt::SoundMixer::of(runtime).setOutput(std::move(out));
  }
  // The frequency of the last `ms` played, by its rising zero crossings (0 for silence).
  double frequency(double ms) const {
    const auto from = window(ms);
    int rising = 0;
    for (std::size_t i = from + 1; i < m_left.size(); ++i) rising += m_left[i - 1] < 0 && m_left[i] >= 0;
    return rising * 1000.0 / ms;
  }
  float peak(double ms) const {
    float p = 0;
    for (std::size_t i = window(ms); i < m_left.size(); ++i) p = std::max(p, std::abs(m_left[i]));
    return p;
  }

private:
  std::size_t window(double ms) const {
    const auto n = static_cast<std::size_t>(ms * rt::SoundMixer::FRAMES_PER_MS);
    return m_left.size() > n ? m_left.size() - n : 0;
  }
  std::vector<float> m_left;
};

TEST_P(VideoFileTest, PlaysFramesAtTheClocksTimesAndStops) {
  const std::string format = GetParam();
  const auto bytes = format == "mp4" ? mp4() : parlo::test::encodeVideo(format, 64, 48, kFps, kFrames, kGop);
  ASSERT_FALSE(bytes.empty());
  stream->play(rt::URLRequest(writeTemp("bars." + format, bytes)));
  ASSERT_TRUE(waitNotice(VideoNotice::Started)) << detail;
  EXPECT_EQ(metaCount, 1);
  EXPECT_EQ(meta.width, 64);
  EXPECT_EQ(meta.height, 48);
  EXPECT_NEAR(meta.frameRate, kFps, 0.01);
  EXPECT_NEAR(meta.durationMs, 2000, 150);
  if (format == "mp4") {
    // The demuxer's index: one keyframe each 5 frames.
    ASSERT_EQ(meta.keyframesMs.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(meta.keyframesMs[k], k * 500, 1);
  }
  EXPECT_EQ(notices, (std::vector<VideoNotice>{VideoNotice::Started, VideoNotice::BufferFull}));
  EXPECT_EQ(segmentShown(), 0) << "the first frame shows at once";
  EXPECT_EQ(video->videoWidth(), 64);

  // Each pair of colours lasts 500 ms; checked in the middle of each.
  for (int s = 0; s < 4; ++s) {
    const double at = s * 500 + 250;
    rt().advance(at - stream->time());
    EXPECT_EQ(segmentShown(), s) << "at " << at << " ms";
  }
  EXPECT_FALSE(has(VideoNotice::Stopped));
  rt().advance(400);
  EXPECT_TRUE(has(VideoNotice::BufferFlush));
  EXPECT_TRUE(has(VideoNotice::Stopped));
  EXPECT_FALSE(has(VideoNotice::BufferEmpty)) << "a local file never runs dry";
  EXPECT_EQ(segmentShown(), 3) << "the last frame stays";
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoFileTest, ::testing::Values("mp4", "flv"));

TEST_F(VideoStreamTest, DisposeLetsTheSourceGoAndResumeGoesOnFromItsPlace) {
  stream->play(rt::URLRequest(writeTemp("bars.mp4", mp4())));
  ASSERT_TRUE(waitNotice(VideoNotice::Started)) << detail;
  rt().advance(700);
  ASSERT_EQ(segmentShown(), 1);
  stream->dispose();
  EXPECT_TRUE(stream->disposed());
  EXPECT_FALSE(stream->workerRunning());
  EXPECT_TRUE(stream->paused());
  EXPECT_TRUE(has(VideoNotice::Paused));
  EXPECT_EQ(segmentShown(), 1) << "the picture stays";
  rt().advance(1000);
  EXPECT_NEAR(stream->time(), 700, 1) << "the place is kept";

  notices.clear();
  stream->resume();
  EXPECT_FALSE(stream->disposed());
  ASSERT_TRUE(waitNotice(VideoNotice::SeekNotify)) << detail;
  EXPECT_TRUE(has(VideoNotice::Resumed));
  EXPECT_NEAR(stream->time(), 500, 1) << "opened again at the keyframe before the place";
  rt().advance(750);
  EXPECT_EQ(segmentShown(), 2) << "and plays on";

  // A stream fed with bytes cannot be opened again: it is only paused.
  notices.clear();
  stream->playAppended();
  stream->appendBytes(mp4().data(), mp4().size());
  stream->endAppend();
  ASSERT_TRUE(waitNotice(VideoNotice::Started)) << detail;
  stream->dispose();
  EXPECT_FALSE(stream->disposed());
  EXPECT_TRUE(stream->workerRunning());
  EXPECT_TRUE(stream->paused());
}

TEST_F(VideoStreamTest, SeekSnapsToTheKeyframeBeforeAndPauseHoldsThePicture) {
  ASSERT_FALSE(mp4().empty());
  stream->play(rt::URLRequest(writeTemp("bars.mp4", mp4())));
  ASSERT_TRUE(waitNotice(VideoNotice::Started)) << detail;
  rt().advance(300);

  struct Case { double to; double reached; int segment; };
  for (const Case& c : {Case{1700, 1500, 3}, Case{600, 500, 1}, Case{0, 0, 0}}) {
    notices.clear();
    stream->seek(c.to);
    ASSERT_TRUE(waitNotice(VideoNotice::SeekNotify)) << "seek to " << c.to;
    EXPECT_NEAR(stream->time(), c.reached, 1) << "seek to " << c.to;
    EXPECT_EQ(segmentShown(), c.segment) << "seek to " << c.to;
  }
  notices.clear();
  stream->seek(5000);
  stream->seek(-1);
  EXPECT_EQ(notices, (std::vector<VideoNotice>{VideoNotice::SeekInvalidTime, VideoNotice::SeekInvalidTime}));

  rt().advance(250);
  EXPECT_EQ(segmentShown(), 0);
  stream->pause();
  rt().advance(1000);
  EXPECT_NEAR(stream->time(), 250, 1);
  EXPECT_EQ(segmentShown(), 0) << "paused: the picture holds";
  stream->resume();
  rt().advance(500);
  EXPECT_EQ(segmentShown(), 1);
  EXPECT_EQ(notices, (std::vector<VideoNotice>{VideoNotice::SeekInvalidTime, VideoNotice::SeekInvalidTime,
                                                VideoNotice::Paused, VideoNotice::Resumed}));
}

// With B-frames a keyframe is stored before the frames that show ahead of it: the index's
// decode times run early (the first one below zero). The keyframes are listed where they
// show, and a seek to one shows its own picture.
TEST_F(VideoStreamTest, KeyframesOfReorderedFramesAreListedWhereTheyShow) {
  const auto bytes = parlo::test::encodeVideo("mp4", 64, 48, kFps, kFrames, kGop, 0, 2);
  ASSERT_FALSE(bytes.empty()) << "no encoder that makes B-frames";
  stream->play(rt::URLRequest(writeTemp("reordered.mp4", bytes)));
  ASSERT_TRUE(waitNotice(VideoNotice::Started)) << detail;
  EXPECT_EQ(segmentShown(), 0);
  ASSERT_EQ(meta.keyframesMs.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(meta.keyframesMs[k], k * 500, 1) << "keyframe " << k;

  struct Case { double to; double reached; int segment; };
  for (const Case& c : {Case{1000, 1000, 2}, Case{500, 500, 1}, Case{1499, 1000, 2}, Case{1500, 1500, 3}, Case{0, 0, 0}}) {
    notices.clear();
    stream->seek(c.to);
    ASSERT_TRUE(waitNotice(VideoNotice::SeekNotify)) << "seek to " << c.to;
    EXPECT_NEAR(stream->time(), c.reached, 1) << "seek to " << c.to;
    EXPECT_EQ(segmentShown(), c.segment) << "seek to " << c.to;
  }
  rt().advance(750);
  EXPECT_EQ(segmentShown(), 1) << "and plays on in order";
}

TEST_F(VideoStreamTest, AppendedBytesPlayAsTheyArrive) {
  ASSERT_FALSE(mp4().empty());
  stream->playAppended();
  const auto& bytes = mp4();
  // The first half arrives: the demuxer waits on the worker for more (an MP4's index may
  // be anywhere), nothing fails.
  const std::size_t half = bytes.size() / 2;
  stream->appendBytes(bytes.data(), half);
  rt().runPosted();
  EXPECT_FALSE(has(VideoNotice::Failed));
  stream->appendBytes(bytes.data() + half, bytes.size() - half);
  stream->endAppend();
  ASSERT_TRUE(waitNotice(VideoNotice::Started)) << detail;
  EXPECT_EQ(stream->bytesLoaded(), bytes.size());
  rt().advance(1250);
  EXPECT_EQ(segmentShown(), 2);
}

TEST_F(VideoStreamTest, BadSourcesGiveErrorNotices) {
  stream->play(rt::URLRequest(parlo::test::tempDir("video") + "/missing.mp4"));
  ASSERT_TRUE(waitNotice(VideoNotice::NotFound));

  notices.clear();
  stream->play(rt::URLRequest(writeTemp("junk.mp4", std::vector<std::uint8_t>(5000, 0x5A))));
  ASSERT_TRUE(waitNotice(VideoNotice::Failed));
  EXPECT_FALSE(has(VideoNotice::Started));
  EXPECT_EQ(segmentShown(), -1);
}

// Pictures are held to the image limits: a small file that declares a huge picture fails
// before its pictures are decoded into memory; one at the limit plays.
TEST_F(VideoStreamTest, PicturesBeyondTheImagePixelLimitFailBeforeTheyCostMemory) {
  ASSERT_EQ(rt::ImageCodec::limits().maxPixels, std::int64_t{4096} * 4096);
  struct Case { int width, height; bool plays; };
  for (const Case c : {Case{8192, 8192, false}, Case{8192, 2064, false}, Case{8192, 2048, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const auto bytes = parlo::test::encodeVideo("flv", c.width, c.height, kFps, 3, 3);
    ASSERT_FALSE(bytes.empty());
    ASSERT_LT(bytes.size(), 1u << 20) << "a small file";
    const std::string path = writeTemp("huge.flv", bytes);
    notices.clear();
    parlo::test::AllocationProbe probe;
    stream->play(rt::URLRequest(path));
    ASSERT_TRUE(rt().waitFor([&] { return has(VideoNotice::Started) || has(VideoNotice::Failed); }, 60000));
    if (c.plays) {
      rt().advance(400);
      EXPECT_TRUE(has(VideoNotice::Stopped)) << detail;
      EXPECT_EQ(video->videoWidth(), c.width);
    } else {
      EXPECT_FALSE(has(VideoNotice::Started));
      EXPECT_NE(detail.find("too large"), std::string::npos) << detail;
      if (parlo::test::AllocationProbe::available()) {
        const std::size_t picture = static_cast<std::size_t>(c.width) * c.height * 4;
        EXPECT_LT(probe.largest(), picture / 2) << "no picture of that size was held";
      }
    }
    stream->close();
  }
}

// Decoded pictures waiting to be shown are bounded in bytes, not only in number: large
// pictures queue fewer ahead, and all of them still show in turn.
TEST_F(VideoStreamTest, TheQueueOfDecodedPicturesIsBoundedInBytes) {
  constexpr int kSide = 2048, kCount = 6;  // 16 MB a picture, 96 MB in all
  constexpr std::size_t kPicture = std::size_t{kSide} * kSide * 4;
  constexpr std::size_t kBudget = std::size_t{64} << 20;
  const auto bytes = parlo::test::encodeVideo("flv", kSide, kSide, kFps, kCount, 1);
  ASSERT_FALSE(bytes.empty());
  stream->play(rt::URLRequest(writeTemp("large.flv", bytes)));
  ASSERT_TRUE(waitNotice(VideoNotice::Started)) << detail;
  // With the clock held, the worker decodes ahead until the queue is full.
  const double full = static_cast<double>(kBudget / kPicture - 1) * 1000 / kFps;
  ASSERT_TRUE(rt().waitFor([&] { return stream->bufferedUntil() >= full - 1; }, 30000));
  EXPECT_FALSE(rt().waitFor([&] { return has(VideoNotice::BufferFlush); }, 1000))
      << "every picture was decoded ahead of the playhead";
  EXPECT_LE(stream->bufferedBytes(), kBudget);
  EXPECT_NEAR(stream->bufferedUntil(), full, 1);
  // Played through, every picture shows in turn and the queue stays within the bound.
  for (int i = 1; i < kCount; ++i) {
    rt().advance(1000.0 / kFps);
    EXPECT_LE(stream->bufferedBytes(), kBudget);
    ASSERT_TRUE(video->frame());
    EXPECT_NEAR(video->frame()->timeMs, i * 1000.0 / kFps, 1);
  }
  rt().advance(1000.0 / kFps);
  EXPECT_TRUE(has(VideoNotice::Stopped));
}

TEST_F(VideoStreamTest, PlaysOverHttpAndReportsServerFaults) {
  ASSERT_FALSE(mp4().empty());
  const std::string root = parlo::test::tempDir("videosrv");
  ASSERT_TRUE(parlo::test::writeFileBytes(root + "/bars.mp4", mp4()));
  auto& server = startServer(root);
  stream->play(rt::URLRequest(server.url("/bars.mp4")));
  ASSERT_TRUE(waitNotice(VideoNotice::Started)) << detail;
  EXPECT_EQ(meta.width, 64);
  rt().advance(750);
  EXPECT_EQ(segmentShown(), 1);

  // The MP4's index lies at its end: a truncated file may show nothing or its first frames
  // (the bytes are played as they arrive) before it fails.
  struct Case { const char* fault; VideoNotice expected; bool mayStart; };
  for (const Case& c : {Case{"status=404", VideoNotice::NotFound, false},
                        Case{"body=truncated", VideoNotice::Failed, true}, Case{"drop", VideoNotice::Failed, false}}) {
    server.fault("/bars.mp4", c.fault);
    notices.clear();
    stream->play(rt::URLRequest(server.url("/bars.mp4")));
    EXPECT_TRUE(waitNotice(c.expected)) << c.fault;
    if (!c.mayStart) {
      EXPECT_FALSE(has(VideoNotice::Started)) << c.fault;
    }
  }
  notices.clear();
  stream->play(rt::URLRequest(server.url("/missing.mp4")));
  EXPECT_TRUE(waitNotice(VideoNotice::NotFound));
}

TEST_F(VideoStreamTest, HttpBytesShowAsTheyArriveAndAConnectionDroppedMidFileFails) {
  // 16 s: the first half holds more than the 5 s of frames the demuxer reads to open.
  const auto flv = parlo::test::encodeVideo("flv", 64, 48, kFps, 160, kGop);
  ASSERT_FALSE(flv.empty());
  const std::string root = parlo::test::tempDir("videosrv");
  ASSERT_TRUE(parlo::test::writeFileBytes(root + "/bars.flv", flv));
  auto& server = startServer(root);
  server.fault("/bars.flv", "body=stalled");
  stream->play(rt::URLRequest(server.url("/bars.flv")));
  ASSERT_TRUE(waitNotice(VideoNotice::Started)) << detail;
  EXPECT_LT(stream->bytesLoaded(), flv.size()) << "the first frame shows while the rest is held back";
  EXPECT_EQ(segmentShown(), 0);
  server.service().releaseHeld();
  // The download ends a little after its last bytes: only then does a manual-clock frame
  // wait for the worker's pictures instead of counting the stream as running dry.
  ASSERT_TRUE(rt().waitFor([&] { return stream->bytesLoaded() == flv.size() && stream->sourceComplete(); }, 10000));
  rt().runPosted();
  rt().advance(5250);
  EXPECT_EQ(segmentShown(), 10 % 5) << "segment 10 of the file";
  EXPECT_FALSE(has(VideoNotice::Failed)) << detail;

  // Half the file, then the connection closes: the stream fails.
  server.fault("/bars.flv", "body=cut");
  notices.clear();
  stream->play(rt::URLRequest(server.url("/bars.flv")));
  ASSERT_TRUE(waitNotice(VideoNotice::Failed));
  EXPECT_FALSE(detail.empty());
  EXPECT_FALSE(has(VideoNotice::Stopped));
  const std::size_t frozen = notices.size();
  rt().advance(16000);
  EXPECT_EQ(notices.size(), frozen) << "nothing follows the failure";
}

TEST_F(VideoStreamTest, CloseReleasesTheWorkerAndThePicture) {
  ASSERT_FALSE(mp4().empty());
  stream->play(rt::URLRequest(writeTemp("bars.mp4", mp4())));
  ASSERT_TRUE(waitNotice(VideoNotice::Started)) << detail;
  EXPECT_TRUE(stream->workerRunning());
  stream->close();
  EXPECT_FALSE(stream->workerRunning());
  EXPECT_EQ(video->frame(), nullptr);
  rt().advance(500);
  EXPECT_EQ(segmentShown(), -1);
  // A stream dropped mid-play (its worker waiting on a full queue) goes without a hang.
  stream->play(rt::URLRequest(writeTemp("bars.mp4", mp4())));
  ASSERT_TRUE(waitNotice(VideoNotice::Started));
  stream.reset();
  rt().advance(500);
}

}  // namespace

namespace {

TEST_F(VideoStreamTest, SoundPlaysInStepWithThePicture) {
  MixerRecording heard(rt());
  // 10 s at 10 fps with a tone.
  const auto bytes = parlo::test::encodeVideo("mp4", 64, 48, kFps, 100, kGop, 440);
  ASSERT_FALSE(bytes.empty());
  stream->play(rt::URLRequest(writeTemp("tone.mp4", bytes)));
  ASSERT_TRUE(waitNotice(VideoNotice::Started)) << detail;
  EXPECT_TRUE(meta.hasAudio);
  ASSERT_TRUE(rt().waitFor([&] { return stream->audioTime() >= 0; }, 10000)) << "the sound starts";
  const double frameMs = 1000.0 / kFps;
  for (int step = 0; step < 9; ++step) {
    rt().advance(1000);
    EXPECT_NEAR(stream->audioTime(), stream->time(), frameMs) << "after " << step + 1 << " s";
    EXPECT_NEAR(heard.frequency(1000), 440, 5) << "the tone is heard " << step + 1 << " s in";
  }
  EXPECT_GT(heard.peak(1000), 0.3f);
  stream->pause();
  EXPECT_LT(stream->audioTime(), 0) << "paused: no sound";
  stream->resume();
  stream->seek(3000);
  ASSERT_TRUE(waitNotice(VideoNotice::SeekNotify));
  rt().advance(500);
  EXPECT_NEAR(stream->audioTime(), stream->time(), frameMs) << "after the seek";
  EXPECT_NEAR(stream->time(), 3000 + 500, frameMs);
  EXPECT_NEAR(heard.frequency(400), 440, 10) << "the tone goes on from the seek";
}

}  // namespace

namespace {

// Streams from a streaming server on 127.0.0.1 (the ffmpeg program in listen mode), which
// sends a 40 s clip in real time. Pictures are checked on the manual clock once they have
// arrived; waits for the server are bounded by real time.
class VideoStreamingTest : public VideoStreamTest {
protected:
  void SetUp() override {
    VideoStreamTest::SetUp();
    if (!parlo::test::StreamServer::available()) GTEST_SKIP() << "the ffmpeg program is not installed";
    clip = parlo::test::tempDir("videostream") + "/bars.flv";
    static const auto flv = parlo::test::encodeVideo("flv", 64, 48, kFps, 400, kGop);
    ASSERT_FALSE(flv.empty());
    ASSERT_TRUE(parlo::test::writeFileBytes(clip, flv));
  }
  void TearDown() override {
    server.stop();
    VideoStreamTest::TearDown();
  }
  bool waitNoticeLong(VideoNotice n) {
    return rt().waitFor([&] { return has(n); }, 30000);
  }
  // Moves the clock to `to` in steps whose pictures (and, withSound, a little more sound) have
  // arrived; false when they do not come.
  bool advanceWithPictures(double to, bool withSound = false) {
    while (stream->time() < to) {
      const double step = std::min(250.0, to - stream->time());
      const double need = stream->time() + step;
      if (!rt().waitFor([&] {
            return stream->bufferedUntil() >= need && (!withSound || stream->audioBufferedUntil() >= need + 300);
          }, 30000))
        return false;
      rt().advance(step);
    }
    return true;
  }
  std::string clip;
  parlo::test::StreamServer server;
};

TEST_F(VideoStreamingTest, PlaysTheServersPicturesAsTheyArrive) {
  ASSERT_TRUE(server.start(clip, "app", "bars.flv", 40));
  stream->playStream(server.connection(), "flv:bars.flv");
  ASSERT_TRUE(waitNoticeLong(VideoNotice::Started)) << detail;
  ASSERT_GE(notices.size(), 3u);
  EXPECT_EQ(std::vector<VideoNotice>(notices.begin(), notices.begin() + 3),
            (std::vector<VideoNotice>{VideoNotice::ConnectionSucceeded, VideoNotice::Started, VideoNotice::BufferFull}));
  EXPECT_EQ(meta.width, 64);
  EXPECT_EQ(meta.height, 48);
  EXPECT_NEAR(meta.durationMs, 40000, 1) << "the duration the server announces";
  EXPECT_EQ(segmentShown(), 0);

  // Each pair of colours lasts 500 ms: the clock moves to the middle of each, a step at a
  // time once the step's pictures have come (a few are held ahead of the playhead).
  for (int s = 1; s < 4; ++s) {
    const double at = s * 500 + 250;
    ASSERT_TRUE(advanceWithPictures(at)) << "pictures up to " << at;
    EXPECT_EQ(segmentShown(), s) << "at " << at << " ms";
  }
  // Ahead of what has come, the live stream waits for data rather than for the clock.
  rt().advance(30000);
  EXPECT_TRUE(has(VideoNotice::BufferEmpty));
  EXPECT_FALSE(has(VideoNotice::Stopped));
  EXPECT_FALSE(has(VideoNotice::ConnectionClosed)) << detail;
}

TEST_F(VideoStreamingTest, TheServersSoundPlaysInStepWithItsPictures) {
  MixerRecording heard(rt());
  const std::string toned = parlo::test::tempDir("videostream") + "/tone.flv";
  static const auto flv = parlo::test::encodeVideo("flv", 64, 48, kFps, 400, kGop, 440);
  ASSERT_FALSE(flv.empty());
  ASSERT_TRUE(parlo::test::writeFileBytes(toned, flv));
  ASSERT_TRUE(server.start(toned, "app", "tone.flv", 40));
  stream->playStream(server.connection(), "flv:tone.flv");
  ASSERT_TRUE(waitNoticeLong(VideoNotice::Started)) << detail;
  EXPECT_TRUE(meta.hasAudio);
  const double frameMs = 1000.0 / kFps;
  for (int s = 0; s < 8; ++s) {
    const double at = s * 500 + 250;
    ASSERT_TRUE(advanceWithPictures(at, true)) << "pictures and sound up to " << at << " (" << stream->bufferedUntil()
                                               << ", " << stream->audioBufferedUntil() << ", " << stream->time() << ")";
    ASSERT_GE(stream->audioTime(), 0) << "the sound plays at " << at << " ms";
    EXPECT_NEAR(stream->audioTime(), stream->time(), frameMs) << "at " << at << " ms";
    EXPECT_EQ(segmentShown(), s % 5) << "at " << at << " ms";  // the colours come round every 5 pairs
  }
  EXPECT_NEAR(heard.frequency(1000), 440, 5) << "the server's tone is heard";
  EXPECT_GT(heard.peak(1000), 0.3f);
  stream->pause();
  EXPECT_LT(stream->audioTime(), 0) << "paused: no sound";
}

TEST_F(VideoStreamingTest, AServerThatGoesAwayMidStreamClosesTheConnection) {
  ASSERT_TRUE(server.start(clip, "app", "bars.flv", 40));
  stream->playStream(server.connection(), "flv:bars.flv");
  ASSERT_TRUE(waitNoticeLong(VideoNotice::Started)) << detail;
  server.stop();
  ASSERT_TRUE(waitNoticeLong(VideoNotice::ConnectionClosed));
  EXPECT_FALSE(detail.empty());
  EXPECT_FALSE(has(VideoNotice::ConnectionFailed));
  const std::size_t frozen = notices.size();
  rt().advance(5000);
  EXPECT_EQ(notices.size(), frozen) << "nothing follows the closed connection";
  EXPECT_FALSE(stream->playing());
}

TEST_F(VideoStreamingTest, AddressesThatCannotBeReachedFail) {
  struct Case { std::string connection; const char* why; };
  const std::vector<Case> cases = {
      {"rtmp://127.0.0.1:" + std::to_string(parlo::test::StreamServer::freePort()) + "/app", "nothing listens"},
      {"http://127.0.0.1:1/app", "not the streaming scheme"},
      {"rtmp:///app", "no host"},
  };
  for (const Case& c : cases) {
    notices.clear();
    stream->playStream(c.connection, "flv:bars.flv");
    EXPECT_TRUE(waitNoticeLong(VideoNotice::ConnectionFailed)) << c.why;
    EXPECT_EQ(notices, (std::vector<VideoNotice>{VideoNotice::ConnectionFailed})) << c.why;
    EXPECT_EQ(segmentShown(), -1) << c.why;
  }
}

TEST_F(VideoStreamingTest, ClosingWhileTheServerIsSilentDoesNotHang) {
  // A socket that takes the connection and never answers: connecting waits on the server.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  stream->playStream("rtmp://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/app", "flv:bars.flv");
  EXPECT_FALSE(rt().waitFor([&] { return !notices.empty(); }, 300)) << "still connecting";
  stream->close();
  EXPECT_FALSE(stream->workerRunning());
  rt().runPosted();
  EXPECT_TRUE(notices.empty()) << "a closed stream reports nothing";
  ::close(fd);
}

}  // namespace
