// The video play object on the manual clock: its states, the hidden start check, seeks placed
// on keyframes, the letterboxed picture, release, and packaged video from memory or from a
// temporary file handed over by the settings.
#include "vela/common/player/VideoObj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "rt/display/BitmapData.h"
#include "rt/display/Stage.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/StreamServer.h"
#include "tests/vela/common/player/PlayerFixture.h"

using namespace vela;
using parlo::test::Events;
using parlo::test::nearColour;
using parlo::test::videoColour;

namespace {

constexpr int kFps = 10;

// Settings whose package hooks answer from a map of files and a temporary-file maker.
class PackageConfig : public PlayerConfig {
public:
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::function<MediaTempFilePtr(const std::string&)> temp;
  int tempAsked = 0;
  double lengthOfZPK(const std::string& url) const override {
    auto it = files.find(url);
    return it == files.end() ? 0 : static_cast<double>(it->second.size());
  }
  std::vector<std::uint8_t> loadZPK(const std::string& url) const override {
    auto it = files.find(url);
    return it == files.end() ? std::vector<std::uint8_t>{} : it->second;
  }
  MediaTempFilePtr zpkTempFile(const std::string& url) const override {
    ++const_cast<PackageConfig*>(this)->tempAsked;
    return temp ? temp(url) : nullptr;
  }
};

// A temporary copy that completes when the test says so.
class FakeTempFile : public MediaTempFile {
public:
  explicit FakeTempFile(std::string path) : m_path(std::move(path)) {}
  std::string _url() const override { return m_done ? m_path : ""; }
  void _load() override { ++loads; }
  void _pause() override { ++pauses; }
  void _resume() override { ++resumes; }
  void finish() {
    m_done = true;
    rt::Event e(rt::Event::COMPLETE);
    dispatchEvent(e);
  }
  void fail() {
    rt::ErrorEvent e(rt::ErrorEvent::IO_ERROR, "disk full");
    dispatchEvent(e);
  }
  int loads = 0, pauses = 0, resumes = 0;

private:
  std::string m_path;
  bool m_done = false;
};

class VideoObjTest : public parlo::test::PlayerTest {
protected:
  // 2 s, 64 x 48, a keyframe (and a new pair of colours) every 5 frames; with bFrames, that
  // many B-frames between references.
  static const std::vector<std::uint8_t>& bars(const std::string& format, int bFrames = 0) {
    static std::map<std::string, std::vector<std::uint8_t>> made;
    auto& b = made[format + std::to_string(bFrames)];
    if (b.empty()) b = parlo::test::encodeVideo(format, 64, 48, kFps, 20, 5, 0, bFrames);
    return b;
  }
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(parlo::test::writeFileBytes(path, bytes));
    return path;
  }
  MediaPlayer& makeVideoPlayer(const std::function<void(PlayerConfig&)>& tweak = nullptr,
                               PlayerConfigPtr settings = std::make_shared<PlayerConfig>()) {
    player = rt::make<MediaPlayer>(std::move(settings));
    player->setup(true);
    PlayerConfig c;
    c.autoPlay = false;
    c.controlBox = false;
    if (tweak) tweak(c);
    player->setConfig(c);
    player->addEventListener(MPRStageChangeEvent::MPR_STATE_CHANGE, [this](rt::Event& e) {
      log.push_back(static_cast<MPRStageChangeEvent&>(e).state());
    }).release();
    for (const char* t : {MPRTimeEvent::MPR_COMPLETED_ONE, MPRTimeEvent::MPR_COMPLETED})
      player->addEventListener(t, [this](rt::Event& e) { log.push_back(e.type()); }).release();
    rt().stage().addChild(player);
    return *player;
  }
  VideoObj& video() { return static_cast<VideoObj&>(*player->playObj()); }
  // Frames until the state is reached; then, settled, the picture it stands at has arrived
  // (the clock stands still meanwhile).
  bool settlesIn(const char* state) {
    if (!runUntil([&] { return player->state() == state; }, 300)) return false;
    if (state != MPRState::PAUSED && state != MPRState::PLAYING) return true;
    return runtime->waitFor([&] {
      auto& v = video();
      return !v.stream() || (v.video() && v.video()->frame() && !v.stream()->seeking());
    }, 10000);
  }
  std::uint32_t pixel(int x, int y) { return rt().stage().snapshot()->getPixel(x, y) | 0xFF000000u; }
  // The pair of colours shown at two points; -1 for none.
  int segmentAt(int lx, int rx, int y) {
    const std::uint32_t l = pixel(lx, y), r = pixel(rx, y);
    for (int s = 0; s < 5; ++s)
      if (nearColour(l, videoColour(s)) && nearColour(r, videoColour(s + 1))) return s;
    return -1;
  }
  bool isPicture(std::uint32_t c) {
    for (int s = 0; s < 5; ++s)
      if (nearColour(c, videoColour(s))) return true;
    return false;
  }
};

TEST_F(VideoObjTest, StartsHiddenShowsAtTheStartAndPlaysToTheEnd) {
  ASSERT_FALSE(bars("mp4").empty());
  auto& p = makeVideoPlayer();
  p.loadByURL(write("bars.mp4", bars("mp4")));
  EXPECT_EQ(video().video()->alpha(), 0) << "hidden until the start check";
  ASSERT_TRUE(settlesIn(MPRState::PAUSED));
  EXPECT_EQ(since(), (Events{MPRState::LOADING, MPRState::READY, MPRState::PAUSED}));
  EXPECT_TRUE(video().initComplete());
  EXPECT_EQ(video().video()->alpha(), 1);
  EXPECT_NEAR(p.duration(), 2000, 100);
  EXPECT_EQ(p.mediaWidth(), 64);
  ASSERT_EQ(video().keyframeTimes().size(), 4u);

  p.play();
  ASSERT_TRUE(settlesIn(MPRState::PLAYING));
  EXPECT_EQ(since(), (Events{MPRState::BUFFERING, MPRState::PLAYING}));
  rt().advance(1000);
  EXPECT_NEAR(p.currentTime(), 1000, 100);
  EXPECT_EQ(std::fmod(p.currentTime(), 100), 0) << "tenths of a second";
  rt().advance(1500);
  ASSERT_TRUE(settlesIn(MPRState::PAUSED));
  EXPECT_EQ(since(), (Events{MPRTimeEvent::MPR_COMPLETED_ONE, MPRState::PAUSED, MPRTimeEvent::MPR_COMPLETED}));
  EXPECT_TRUE(p.isPlayEnd());
  // Played again from the start after the end.
  p.play();
  ASSERT_TRUE(settlesIn(MPRState::PLAYING));
  EXPECT_LT(p.currentTime(), 600);
}

TEST_F(VideoObjTest, TheStartCheckFinishesAtTheKeyframeTheInitialSeekReached) {
  // 10 s with keyframes at 0, 4 and 8 s.
  const auto bytes = parlo::test::encodeVideo("mp4", 64, 48, kFps, 100, 40);
  ASSERT_FALSE(bytes.empty());
  const std::string path = write("sparse.mp4", bytes);
  struct Case { double initTime; double shown; };
  // 4.1 s goes up to the keyframe at 8 s, farther than the start check's reach.
  for (const Case& c : {Case{4100, 8000}, Case{3500, 4000}, Case{0, 0}}) {
    SCOPED_TRACE(c.initTime);
    auto& p = makeVideoPlayer([&](PlayerConfig& s) { s.initTime = c.initTime; });
    p.loadByURL(path);
    ASSERT_TRUE(settlesIn(MPRState::PAUSED)) << p.state();
    EXPECT_TRUE(video().initComplete());
    EXPECT_EQ(video().initialSeek(), -1);
    EXPECT_EQ(video().video()->alpha(), 1);
    EXPECT_EQ(p.currentTime(), c.shown);
    // Later seeks are carried out.
    p.seekMilliSecond(500);
    ASSERT_TRUE(settlesIn(MPRState::PAUSED));
    EXPECT_DOUBLE_EQ(video().lastStreamSeek(), 4.0);
    EXPECT_NEAR(video().streamTime(), 4.0, 0.001);
    player->unload();
    log.clear();
    mark = 0;
  }
}

// Without and with B-frames (whose keyframes are stored ahead of the frames shown before them).
class VideoObjSeekTest : public VideoObjTest, public ::testing::WithParamInterface<int> {};

TEST_P(VideoObjSeekTest, SeeksGoUpToTheNextKeyframe) {
  const auto& bytes = bars("mp4", GetParam());
  ASSERT_FALSE(bytes.empty());
  auto& p = makeVideoPlayer([](PlayerConfig& s) { s.scaleMode = "letterbox"; });
  p.resize(160, 120);
  p.loadByURL(write("bars.mp4", bytes));
  ASSERT_TRUE(settlesIn(MPRState::PAUSED));
  ASSERT_EQ(video().keyframeTimes().size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(video().keyframeTimes()[k], k * 0.5, 0.001) << "keyframe " << k;
  const double end = video().maxtime();
  struct Case { double to; double asked; int segment; };
  for (const Case& c : {Case{700, 1.0, 2}, Case{1000, 1.0, 2}, Case{0, 0, 0}, Case{1600, end, 3}, Case{300, 0.5, 1}}) {
    SCOPED_TRACE(c.to);
    since();
    p.seekMilliSecond(c.to);
    ASSERT_TRUE(settlesIn(MPRState::PAUSED));
    EXPECT_EQ(since(), (Events{MPRState::BUFFERING, MPRState::PAUSED}));
    EXPECT_DOUBLE_EQ(video().lastStreamSeek(), c.asked);
    EXPECT_EQ(segmentAt(40, 120, 60), c.segment);
  }
  // Playing on from a seek.
  p.play();
  ASSERT_TRUE(settlesIn(MPRState::PLAYING));
  rt().advance(500);
  EXPECT_EQ(segmentAt(40, 120, 60), 2);
}

INSTANTIATE_TEST_SUITE_P(Frames, VideoObjSeekTest, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "BFrames" : "InOrder"; });

TEST_F(VideoObjTest, TheLetterboxFitsThePictureOnceItsSizeIsKnown) {
  ASSERT_FALSE(bars("mp4").empty());
  auto& p = makeVideoPlayer([](PlayerConfig& s) { s.scaleMode = "letterbox"; });
  p.loadByURL(write("bars.mp4", bars("mp4")));
  // Before the metadata there is no size to divide by: nothing is fitted.
  p.resize(160, 60);
  EXPECT_GT(video().video()->boxWidth(), 0);
  EXPECT_GT(video().video()->boxHeight(), 0);
  ASSERT_TRUE(settlesIn(MPRState::PAUSED));
  // 64 x 48 in 160 x 60: the full height, 80 wide, centred.
  EXPECT_DOUBLE_EQ(video().video()->boxWidth(), 80);
  EXPECT_DOUBLE_EQ(video().video()->boxHeight(), 60);
  EXPECT_DOUBLE_EQ(video().video()->x(), 40);
  EXPECT_FALSE(isPicture(pixel(30, 30)));
  EXPECT_EQ(segmentAt(50, 110, 30), 0);
  EXPECT_FALSE(isPicture(pixel(130, 30)));
  // In 80 x 200: the full width, 60 high, at y 70.
  p.resize(80, 200);
  EXPECT_DOUBLE_EQ(video().video()->boxHeight(), 60);
  EXPECT_DOUBLE_EQ(video().video()->y(), 70);
  EXPECT_FALSE(isPicture(pixel(40, 60)));
  EXPECT_EQ(segmentAt(20, 60, 100), 0);
  EXPECT_FALSE(isPicture(pixel(40, 140)));
  // Stretched, the picture fills the area.
  PlayerConfig stretch;
  stretch.autoPlay = false;
  stretch.controlBox = false;
  p.setConfig(stretch);
  p.resize(80, 200);
  EXPECT_EQ(segmentAt(20, 60, 20), 0);
  EXPECT_EQ(segmentAt(20, 60, 180), 0);
}

TEST_F(VideoObjTest, UnloadReleasesTheStreamAndIsSafeOnMissingParts) {
  {
    auto bare = rt::make<VideoObj>(nullptr);
    bare->unload();
    bare->clear();
    bare->resize(100, 100);
    EXPECT_TRUE(std::isnan(bare->mediaWidth()));
  }
  ASSERT_FALSE(bars("mp4").empty());
  auto& p = makeVideoPlayer();
  p.loadByURL(write("bars.mp4", bars("mp4")));
  // Released while its notices are still coming.
  std::weak_ptr<rt::VideoStream> stream = video().stream();
  ASSERT_FALSE(stream.expired());
  video().unload();
  EXPECT_TRUE(stream.expired());
  EXPECT_EQ(video().video(), nullptr);
  EXPECT_EQ(p.state(), MPRState::UNINITIALIZED);
  rt().advance(500);
  runtime->runPosted();
  EXPECT_EQ(p.state(), MPRState::UNINITIALIZED) << "nothing of the released stream arrives";
  video().unload();
  video().clear();
  // Used again after the release.
  p.loadByURL(write("bars.mp4", bars("mp4")));
  ASSERT_TRUE(settlesIn(MPRState::PAUSED));
  p.clear();
  EXPECT_EQ(video().stream(), nullptr);
  EXPECT_NE(video().video(), nullptr) << "clear keeps the display for the next address";
}

TEST_F(VideoObjTest, ABrokenSourceIsAPlaybackError) {
  // 16 s of FLV over HTTP whose connection closes half way.
  const auto flv = parlo::test::encodeVideo("flv", 64, 48, kFps, 160, 5);
  ASSERT_FALSE(flv.empty());
  const std::string root = parlo::test::tempDir("videoobjsrv");
  ASSERT_TRUE(parlo::test::writeFileBytes(root + "/cut.flv", flv));
  auto& srv = startServer(root);
  srv.fault("/cut.flv", "body=cut");
  auto& p = makeVideoPlayer();
  for (const std::string& url : {dir + "/missing.mp4", write("junk.mp4", std::vector<std::uint8_t>(4000, 0x5A)),
                                 srv.url("/cut.flv"), srv.url("/missing.flv")}) {
    SCOPED_TRACE(url);
    p.loadByURL(url);
    ASSERT_TRUE(settlesIn(MPRState::PLAYBACK_ERROR)) << p.state();
    p.clear();
  }
}

TEST_F(VideoObjTest, VolumeReachesTheSoundOnlyOnceThePictureShows) {
  const auto bytes = parlo::test::encodeVideo("mp4", 64, 48, kFps, 20, 5, 440);
  ASSERT_FALSE(bytes.empty());
  auto& p = makeVideoPlayer();
  p.loadByURL(write("tone.mp4", bytes));
  p.setVolume(0.5);
  EXPECT_EQ(video().stream()->volume(), 0) << "silent until the start check";
  ASSERT_TRUE(settlesIn(MPRState::PAUSED));
  EXPECT_EQ(video().stream()->volume(), 0) << "paused: nothing to hear";
  p.play();
  ASSERT_TRUE(settlesIn(MPRState::PLAYING));
  EXPECT_DOUBLE_EQ(video().stream()->volume(), 0.5);
  p.setMuted(true);
  EXPECT_EQ(video().stream()->volume(), 0);
  p.setMuted(false);
  EXPECT_DOUBLE_EQ(video().stream()->volume(), 0.5);
}

TEST_F(VideoObjTest, PackagedFlvPlaysFromMemoryAndSeeksFromItsKeyframes) {
  ASSERT_FALSE(bars("flv").empty());
  auto settings = std::make_shared<PackageConfig>();
  settings->files["pack/clip.flv"] = bars("flv");
  auto& p = makeVideoPlayer([](PlayerConfig& s) { s.scaleMode = "letterbox"; }, settings);
  p.resize(160, 120);
  p.loadByURL("pack/clip.flv");
  ASSERT_TRUE(settlesIn(MPRState::PAUSED)) << p.state();
  EXPECT_TRUE(video().inMemory());
  EXPECT_EQ(settings->tempAsked, 0);
  ASSERT_NE(video().keyframeTable(), nullptr);
  EXPECT_EQ(video().keyframeTable()->_tags().size(), 4u);
  struct Case { double to; double fed; int segment; };
  // Past the last keyframe: fed from the last one.
  for (const Case& c : {Case{700, 1.0, 2}, Case{1500, 1.5, 3}, Case{1800, 1.5, 3}, Case{0, 0, 0}}) {
    SCOPED_TRACE(c.to);
    since();
    p.seekMilliSecond(c.to);
    ASSERT_TRUE(settlesIn(MPRState::PAUSED)) << p.state();
    EXPECT_EQ(since(), (Events{MPRState::BUFFERING, MPRState::PAUSED}));
    EXPECT_DOUBLE_EQ(video().lastStreamSeek(), c.fed);
    EXPECT_EQ(segmentAt(40, 120, 60), c.segment);
  }
  auto obj = std::static_pointer_cast<VideoObj>(player->playObj());
  obj->unload();
  EXPECT_FALSE(obj->inMemory());
  EXPECT_EQ(obj->keyframeTable(), nullptr);
}

// A packaged FLV whose first metadata is a huge array of nulls: the metadata is refused
// without costing memory, and the keyframes come from the file's tags.
TEST_F(VideoObjTest, PackagedFlvWithHugeMetadataPlaysFromTheKeyframesOfItsTags) {
  std::vector<std::uint8_t> bytes = bars("flv");
  ASSERT_GT(bytes.size(), 13u);
  constexpr std::uint32_t kNulls = (16u << 20) - 100;
  std::vector<std::uint8_t> script{2, 0, 10};
  for (char c : std::string("onMetaData")) script.push_back(static_cast<std::uint8_t>(c));
  for (std::uint8_t b : {10u, kNulls >> 24, (kNulls >> 16) & 0xFF, (kNulls >> 8) & 0xFF, kNulls & 0xFF})
    script.push_back(static_cast<std::uint8_t>(b));
  script.resize(script.size() + kNulls, 5);
  const std::size_t n = script.size();
  std::vector<std::uint8_t> tag{18, std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n), 0, 0, 0, 0, 0, 0, 0};
  tag.insert(tag.end(), script.begin(), script.end());
  const std::size_t total = n + 11;
  tag.insert(tag.end(), {std::uint8_t(total >> 24), std::uint8_t(total >> 16), std::uint8_t(total >> 8), std::uint8_t(total)});
  bytes.insert(bytes.begin() + 13, tag.begin(), tag.end());

  auto settings = std::make_shared<PackageConfig>();
  settings->files["pack/huge.flv"] = bytes;
  auto& p = makeVideoPlayer([](PlayerConfig&) {}, settings);
  p.resize(160, 120);
  parlo::test::AllocationProbe probe;
  p.loadByURL("pack/huge.flv");
  ASSERT_TRUE(settlesIn(MPRState::PAUSED)) << p.state();
  ASSERT_NE(video().keyframeTable(), nullptr);
  EXPECT_EQ(video().keyframeTable()->_tags().size(), 4u);
  if (parlo::test::AllocationProbe::available()) {
    EXPECT_LT(probe.largest(), bytes.size() * 2) << "the metadata cost many times the file";
  }
  p.seekMilliSecond(1500);
  ASSERT_TRUE(settlesIn(MPRState::PAUSED)) << p.state();
  EXPECT_DOUBLE_EQ(video().lastStreamSeek(), 1.5);
}

TEST_F(VideoObjTest, PackagedVideoPlaysFromTheTemporaryFileTheSettingsHandOver) {
  ASSERT_FALSE(bars("flv").empty());
  auto settings = std::make_shared<PackageConfig>();
  const std::string flvPath = write("copy.flv", bars("flv"));
  std::shared_ptr<FakeTempFile> copy;
  settings->temp = [&](const std::string&) { return copy = std::make_shared<FakeTempFile>(flvPath); };
  settings->files["pack/clip.flv"] = bars("flv");
  const auto size = static_cast<std::uint32_t>(bars("flv").size());
  // At the in-memory limit a file goes through a temporary copy; one byte below it, not.
  struct Case { std::uint32_t limit; bool memory; };
  for (const Case& c : {Case{size, false}, Case{size + 1, true}}) {
    SCOPED_TRACE(c.limit);
    settings->tempAsked = 0;
    auto& p = makeVideoPlayer([&](PlayerConfig& s) { s.lenOfFvlToFile = c.limit; }, settings);
    p.loadByURL("pack/clip.flv");
    if (!c.memory) {
      EXPECT_EQ(p.state(), MPRState::LOADING);
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->loads, 1);
      rt().advance(500);
      EXPECT_EQ(p.state(), MPRState::LOADING) << "waits for the copy";
      copy->finish();
    }
    ASSERT_TRUE(settlesIn(MPRState::PAUSED)) << p.state();
    EXPECT_EQ(video().inMemory(), c.memory);
    EXPECT_EQ(settings->tempAsked, c.memory ? 0 : 1);
    player->unload();
    log.clear();
    mark = 0;
  }

  // The file stream closes while paused and comes back paused at the same place.
  auto& p = makeVideoPlayer([&](PlayerConfig& s) { s.lenOfFvlToFile = 0; }, settings);
  p.loadByURL("pack/clip.flv");
  copy->finish();
  ASSERT_TRUE(settlesIn(MPRState::PAUSED));
  p.seekMilliSecond(1000);
  ASSERT_TRUE(settlesIn(MPRState::PAUSED));
  p.disposeLocalStream();
  p.disposeLocalStream();
  EXPECT_EQ(video().streamState(), VideoObj::StreamState::Close);
  p.reconnectLocalStream();
  EXPECT_EQ(video().streamState(), VideoObj::StreamState::Pause);
  p.play();
  ASSERT_TRUE(settlesIn(MPRState::PLAYING)) << p.state();
  EXPECT_NEAR(p.currentTime(), 1000, 100);
  EXPECT_GE(copy->resumes, 1);
  auto obj = std::static_pointer_cast<VideoObj>(player->playObj());
  obj->unload();
  EXPECT_GE(copy->pauses, 1) << "released: the copy is suspended";
  EXPECT_EQ(obj->tempFile(), nullptr);
}

TEST_F(VideoObjTest, PackagedVideoThatCannotPlayIsAPlaybackErrorNotLoading) {
  ASSERT_FALSE(bars("flv").empty());
  auto settings = std::make_shared<PackageConfig>();
  // Ends inside a tag header and lists no keyframes: no table from either, the metadata is dropped.
  auto damaged = bars("flv");
  damaged.insert(damaged.end(), {9, 0, 0});
  settings->files["pack/damaged.flv"] = damaged;
  settings->files["pack/junk.flv"] = std::vector<std::uint8_t>(3000, 0x41);
  settings->files["pack/clip.mp4"] = bars("mp4");  // the hook gives no temporary file
  for (const char* url : {"pack/damaged.flv", "pack/junk.flv", "pack/clip.mp4"}) {
    SCOPED_TRACE(url);
    auto& p = makeVideoPlayer(nullptr, settings);
    p.loadByURL(url);
    ASSERT_TRUE(settlesIn(MPRState::PLAYBACK_ERROR)) << p.state();
    player->unload();
  }
  // A temporary copy that fails ends the wait as a playback error, and a late completion of
  // the failed copy changes nothing.
  std::shared_ptr<FakeTempFile> copy;
  settings->temp = [&](const std::string&) { return copy = std::make_shared<FakeTempFile>("/nonexistent.mp4"); };
  auto& p = makeVideoPlayer(nullptr, settings);
  p.loadByURL("pack/clip.mp4");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(p.state(), MPRState::LOADING);
  copy->fail();
  ASSERT_TRUE(settlesIn(MPRState::PLAYBACK_ERROR)) << p.state();
  copy->finish();
  rt().advance(200);
  EXPECT_EQ(p.state(), MPRState::PLAYBACK_ERROR);
}

}  // namespace

namespace {

// A streamed video from a streaming server on 127.0.0.1 (the ffmpeg program in listen mode,
// sending a 40 s clip in real time): the connection's notices drive the states.
TEST_F(VideoObjTest, StreamedVideoPlaysFromTheServerAndAClosedConnectionResumesWhereItWas) {
  if (!parlo::test::StreamServer::available()) GTEST_SKIP() << "the ffmpeg program is not installed";
  const auto flv = parlo::test::encodeVideo("flv", 64, 48, kFps, 400, 5);
  ASSERT_FALSE(flv.empty());
  const std::string clip = write("stream.flv", flv);
  parlo::test::StreamServer server;
  ASSERT_TRUE(server.start(clip, "app", "bars.flv", 40));

  auto& p = makeVideoPlayer();
  p.resize(160, 120);
  p.loadByURL(server.url());
  EXPECT_EQ(video().rtmp(), server.connection());
  EXPECT_EQ(video().url(), "flv:bars.flv");
  EXPECT_EQ(video().video()->alpha(), 0) << "hidden until the start check";
  ASSERT_TRUE(settlesIn(MPRState::PAUSED)) << p.state();
  EXPECT_EQ(since(), (Events{MPRState::LOADING, MPRState::READY, MPRState::PAUSED}));
  EXPECT_NEAR(p.duration(), 40000, 100) << "the duration the server announces";
  EXPECT_EQ(video().video()->alpha(), 1);
  EXPECT_EQ(segmentAt(40, 120, 60), 0);

  p.play();
  ASSERT_TRUE(settlesIn(MPRState::PLAYING)) << p.state();
  // The clock moves on once the pictures have come (the server sends in real time).
  while (video().stream()->time() < 750) {
    const double need = std::min(750.0, video().stream()->time() + 250);
    ASSERT_TRUE(runtime->waitFor([&] { return video().stream()->bufferedUntil() >= need; }, 30000));
    rt().advance(need - video().stream()->time());
  }
  EXPECT_EQ(segmentAt(40, 120, 60), 1);
  const double kept = p.currentTime();
  EXPECT_GT(kept, 0);

  // The server goes away: a playback error that keeps the position.
  const int port = server.port();
  server.stop();
  ASSERT_TRUE(settlesIn(MPRState::PLAYBACK_ERROR)) << p.state();

  // Back again on the same address: playing connects anew, and the start check asks the
  // stream for the kept position (this test server does not answer seeks, so the check
  // ends at the request).
  ASSERT_TRUE(server.start(clip, "app", "bars.flv", 40, port));
  since();
  p.play();
  ASSERT_TRUE(runUntil([&] { return video().lastStreamSeek() >= 0; })) << p.state();
  EXPECT_NEAR(video().lastStreamSeek() * 1000, kept, 150) << "the start check seeks back to the kept position";
  const Events after = since();
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0], MPRState::LOADING);
  EXPECT_EQ(after[1], MPRState::READY);
  EXPECT_EQ(video().video()->alpha(), 0) << "hidden until the stream stands there";

  // A server that cannot be reached at all.
  server.stop();
  p.clear();
  since();
  p.loadByURL("rtmp://127.0.0.1:" + std::to_string(parlo::test::StreamServer::freePort()) + "/app/bars.flv");
  ASSERT_TRUE(settlesIn(MPRState::PLAYBACK_ERROR)) << p.state();
  EXPECT_EQ(since(), (Events{MPRState::LOADING, MPRState::PLAYBACK_ERROR}));
  EXPECT_FALSE(video().stream()->playing());
}

// A streamed video taken off the stage: after two frames its stream is disposed (keyed
// address) or paused; back on the stage, playing picks the stream up again (a disposed one
// connects anew). A progressive video is only paused by the stage rule.
TEST_F(VideoObjTest, AStreamedVideoOffTheStageIsDisposedOrPausedAndPlaysAgainOnItsReturn) {
  if (!parlo::test::StreamServer::available()) GTEST_SKIP() << "the ffmpeg program is not installed";
  const auto flv = parlo::test::encodeVideo("flv", 64, 48, kFps, 400, 5);
  ASSERT_FALSE(flv.empty());
  const std::string clip = write("stream.flv", flv);
  struct Case { bool keyed; VideoObj::StreamState off; bool disposed; };
  for (const Case c : {Case{true, VideoObj::StreamState::Dispose, true}, Case{false, VideoObj::StreamState::Pause, false}}) {
    SCOPED_TRACE(c.keyed ? "keyed" : "not keyed");
    parlo::test::StreamServer server;
    ASSERT_TRUE(server.start(clip, "app", "bars.flv", 40));
    auto& p = makeVideoPlayer();
    p.resize(160, 120);
    p.loadByURL(c.keyed ? server.connection() + "?key=k1/bars.flv" : server.url());
    EXPECT_EQ(video().bRtmpDispose(), c.keyed);
    ASSERT_TRUE(settlesIn(MPRState::PAUSED)) << p.state();
    p.play();
    ASSERT_TRUE(settlesIn(MPRState::PLAYING)) << p.state();
    ASSERT_TRUE(runtime->waitFor([&] { return video().stream()->bufferedUntil() >= 300; }, 30000));
    rt().advance(300);
    // Where it stands when it leaves the stage (at least the 300 ms played; the frames that
    // brought it to PLAYING may have played some already).
    const double before = p.currentTime();
    EXPECT_GE(before, 250);

    rt().stage().removeChild(player.get());
    rt().stepFrame();
    EXPECT_TRUE(video().stream()->workerRunning()) << "not before two frames off the stage";
    rt().stepFrame();
    rt().stepFrame();
    EXPECT_EQ(video().streamState(), c.off);
    EXPECT_EQ(video().stream()->disposed(), c.disposed);
    EXPECT_EQ(video().stream()->workerRunning(), !c.disposed) << "a disposed stream lets its connection go";
    EXPECT_TRUE(video().stream()->paused());
    EXPECT_EQ(p.state(), MPRState::PLAYING) << "playing is still asked for";
    const double kept = p.currentTime();
    EXPECT_NEAR(kept, before, 150) << "stopped within the frames off the stage (positions go by tenths of a second)";
    rt().advance(1000);
    EXPECT_NEAR(p.currentTime(), kept, 0.1) << "the position is kept";

    // Back on the stage (the one-client test server is started again for a new connection).
    if (c.disposed) {
      const int port = server.port();
      server.stop();
      ASSERT_TRUE(server.start(clip, "app", "bars.flv", 40, port));
    }
    rt().stage().addChild(player);
    p.play();
    ASSERT_TRUE(runUntil([&] { return p.state() == MPRState::PLAYING && !video().stream()->paused(); })) << p.state();
    EXPECT_FALSE(video().stream()->disposed());
    EXPECT_TRUE(runtime->waitFor([&] { return video().stream()->bufferedUntil() >= 0; }, 30000))
        << "pictures come again";
    if (c.disposed) {
      // Off the stage again, then paused back on it: the disposed stream is sought again so
      // that it fetches its data (connecting anew).
      rt().stage().removeChild(player.get());
      for (int i = 0; i < 3; ++i) rt().stepFrame();
      ASSERT_TRUE(video().stream()->disposed());
      const int port = server.port();
      server.stop();
      ASSERT_TRUE(server.start(clip, "app", "bars.flv", 40, port));
      rt().stage().addChild(player);
      const double asked = video().lastStreamSeek();
      p.pause();
      EXPECT_FALSE(video().stream()->disposed());
      EXPECT_TRUE(video().stream()->workerRunning());
      EXPECT_NE(video().lastStreamSeek(), asked) << "a seek asks the stream for its data";
    }
    p.clear();
    rt().stage().removeChild(player.get());
  }

  // A progressive video off the stage keeps its stream; a pause there only pauses it.
  ASSERT_FALSE(bars("mp4").empty());
  auto& p = makeVideoPlayer();
  p.loadByURL(write("bars.mp4", bars("mp4")));
  ASSERT_TRUE(settlesIn(MPRState::PAUSED));
  p.play();
  ASSERT_TRUE(settlesIn(MPRState::PLAYING));
  rt().stage().removeChild(player.get());
  for (int i = 0; i < 4; ++i) rt().stepFrame();
  EXPECT_FALSE(video().stream()->paused()) << "leaving the stage alone does not touch a progressive stream";
  p.pause();
  ASSERT_TRUE(settlesIn(MPRState::PAUSED)) << p.state();
  EXPECT_EQ(video().streamState(), VideoObj::StreamState::Pause);
  EXPECT_FALSE(video().stream()->disposed());
}

}  // namespace
