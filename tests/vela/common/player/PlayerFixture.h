#pragma once
// A media player on the manual clock with real MP3 files made for the test, the frame
// scheduler allocated, and a record of every player event in order.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "rt/sound/AudioOutput.h"
#include "rt/sound/SoundMixer.h"
#include "tests/support/MediaFixtures.h"
#include "vela/common/loader/SoundCache.h"
#include "vela/common/player/AudioObj.h"
#include "vela/common/player/MediaPlayer.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

namespace parlo::test {

class PlayerTest : public MediaServerTest {
protected:
  void SetUp() override {
    MediaServerTest::SetUp();
    vela::DelayPool::allocateDelay(nullptr, 30, 10);
    vela::DelayPool::deallocateDelay();
    dir = tempDir("player");
  }
  void TearDown() override {
    if (player) player->unload();
    player.reset();
    vela::SoundCache::clearChahe();
    vela::DelayPool::deallocateDelay();
    MediaServerTest::TearDown();
  }

  // An MP3 of a tone, `ms` long, in the test folder; its path.
  std::string mp3(const std::string& name, double ms, double freq = 440) {
    static std::map<double, std::vector<std::uint8_t>> made;
    auto& bytes = made[ms * 10000 + freq];
    if (bytes.empty()) bytes = encodeAudio("mp3", sineTone(freq, ms, 44100, 2, 0.4f), 44100, 2);
    EXPECT_FALSE(bytes.empty());
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(writeFileBytes(path, bytes));
    return path;
  }

  // A player set up for audio with the given settings, recording its events.
  vela::MediaPlayer& makePlayer(const std::function<void(vela::PlayerConfig&)>& tweak = nullptr) {
    player = rt::make<vela::MediaPlayer>();
    player->setup(false);
    vela::PlayerConfig c;
    c.autoPlay = false;
    c.controlBox = false;
    if (tweak) tweak(c);
    player->setConfig(c);
    using namespace vela;
    player->addEventListener(MPRStageChangeEvent::MPR_STATE_CHANGE, [this](rt::Event& e) {
      log.push_back(static_cast<MPRStageChangeEvent&>(e).state());
    }).release();
    for (const char* t : {MPRTimeEvent::MPR_COMPLETED_ONE, MPRTimeEvent::MPR_COMPLETED_TEMP, MPRTimeEvent::MPR_COMPLETED})
      player->addEventListener(t, [this](rt::Event& e) { log.push_back(e.type()); }).release();
    return *player;
  }

  vela::AudioObj& audio() { return static_cast<vela::AudioObj&>(*player->playObj()); }

  // Runs posted work (loads, transfers) and then frames until pred holds; false after maxFrames.
  bool runUntil(const std::function<bool()>& pred, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
      if (runtime->waitFor(pred, 100)) return true;
      runtime->stepFrame();
    }
    return pred();
  }
  // Loads and waits until playing.
  void playAndWait() {
    player->play();
    ASSERT_TRUE(runUntil([&] { return player->state() == vela::MPRState::PLAYING; }));
  }
  // The events after the last mark.
  std::vector<std::string> since() {
    std::vector<std::string> r(log.begin() + static_cast<long>(mark), log.end());
    mark = log.size();
    return r;
  }

  std::string dir;
  std::shared_ptr<vela::MediaPlayer> player;
  std::vector<std::string> log;
  std::size_t mark = 0;
};

using Events = std::vector<std::string>;

}  // namespace parlo::test
