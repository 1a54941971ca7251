// The audio object against the sample service's faults on 127.0.0.1: every failure is tried
// again a frame later while the play is wanted, and the third ends in "playbackError".
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/vela/common/player/PlayerFixture.h"

using namespace vela;
using parlo::test::Events;

namespace {

class AudioObjFaultTest : public parlo::test::PlayerTest {
protected:
  void SetUp() override {
    PlayerTest::SetUp();
    root = parlo::test::tempDir("audiosrv");
    ASSERT_TRUE(parlo::test::writeFileBytes(root + "/tone.mp3", parlo::test::readFileBytes(mp3("t.mp3", 800))));
    ASSERT_TRUE(parlo::test::writeFileBytes(root + "/empty.mp3", {}));
    server = &startServer(root);
  }
  int count(const Events& e, const std::string& s) { return static_cast<int>(std::count(e.begin(), e.end(), s)); }
  std::string root;
  parlo::test::SampleServer* server = nullptr;
};

TEST_F(AudioObjFaultTest, EachFaultIsTriedThreeTimesThenReportedAsAnError) {
  // A failed download goes back to "uninitialized" and loads again; an empty sound stays
  // "loading" while it is loaded again.
  struct Case { const char* name; const char* path; const char* fault; int loadingStates; };
  const Case cases[] = {
      {"not found", "/tone.mp3", "status=404", 3},
      {"truncated body", "/tone.mp3", "body=truncated", 3},
      {"zero-length file", "/empty.mp3", "", 1},
      {"dropped connection", "/tone.mp3", "drop", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server->service().clearFaults();
    if (*c.fault) server->fault(c.path, c.fault);
    MediaPlayer& p = makePlayer();
    p.loadByURL(server->url(c.path));
    int completions = 0;
    p.addEventListener(MPRTimeEvent::MPR_COMPLETED_ONE, [&](rt::Event&) { ++completions; }).release();
    p.play();
    ASSERT_TRUE(runUntil([&] { return p.state() == "playbackError"; }, 1200));
    const Events e = since();
    EXPECT_EQ(audio().tries(), 3);
    EXPECT_EQ(count(e, "loading"), c.loadingStates);
    EXPECT_EQ(e.back(), "playbackError");
    EXPECT_EQ(completions, 0);
    rt().stepFrames(20);
    EXPECT_EQ(p.state(), "playbackError");  // and nothing more
    player->unload();
    vela::SoundCache::clearChahe();
  }
}

TEST_F(AudioObjFaultTest, ALoadThatFailsTwiceThenSucceedsPlays) {
  server->fault("/tone.mp3", "status=404");
  MediaPlayer& p = makePlayer();
  p.loadByURL(server->url("/tone.mp3"));
  p.play();
  ASSERT_TRUE(runUntil([&] { return audio().tries() == 2; }, 1200));
  server->service().clearFaults();
  ASSERT_TRUE(runUntil([&] { return p.state() == "playing"; }, 1200));
  EXPECT_EQ(audio().tries(), 2);
  EXPECT_NEAR(p.duration(), 800, 80);
}

TEST_F(AudioObjFaultTest, AFailedLoadWaitsWhenNoOneWantsItPlayed) {
  server->fault("/tone.mp3", "status=404");
  MediaPlayer& p = makePlayer();
  p.loadByURL(server->url("/tone.mp3"));
  p.load();  // loaded without a play request
  ASSERT_TRUE(runUntil([&] { return audio().tries() == 1; }, 1200));
  rt().stepFrames(30);
  EXPECT_EQ(p.state(), "uninitialized");
  EXPECT_EQ(audio().tries(), 1);
  // The next play loads again.
  server->service().clearFaults();
  p.play();
  ASSERT_TRUE(runUntil([&] { return p.state() == "playing"; }, 1200));
}

}  // namespace
