/*
 * Checks when an action's effect sound is heard by counting the mixer's active voices. The fixture
 * writes a short tone as ding.wav into a temporary folder, and declare() turns a JSON text into a
 * page whose start sets the loading going. Loading is asynchronous, so a test that needs the sound
 * ready waits on loaded() before it starts the action. The sound cache, the action manager and the
 * registered kinds are shared state, which the teardown puts back for the next test.
 */
#include "vela/common/action/EffectSound.h"

#include <gtest/gtest.h>

#include "rt/sound/SoundChannel.h"
#include "rt/sound/SoundMixer.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/common/action/ActionTestKit.h"
#include "vela/common/action/DragActions.h"

namespace {

using vela::Action;
using vela::ActionManager;

// A target on a page that resolves sounds against the page's folder and may hold them in a
// content package.
class SoundTarget : public parlo::test::TestTarget {
public:
  std::string folder;
  std::map<std::string, std::vector<std::uint8_t>> package;
  std::string getABSUrl(const std::string& url) const override { return folder + "/" + url; }
  // A length of 0 means the package does not hold the url. loadZPK() uses at(), which throws for
  // an unknown url, so the length has to be asked first.
  std::int32_t lengthOfZPK(const std::string& url) const override {
    auto it = package.find(url);
    return it == package.end() ? 0 : static_cast<std::int32_t>(it->second.size());
  }
  std::vector<std::uint8_t> loadZPK(const std::string& url) const override { return package.at(url); }
};

class EffectSounds : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ActionManager::initInstance(&rt().stage());
    vela::registerDragKinds();
    target.folder = parlo::test::tempDir("fx");
    target.sprite->setX(100);
    target.sprite->setY(100);
    rt().stage().addChild(target.sprite);
    tone = parlo::test::makeWav(parlo::test::sineTone(660, 200, 44100, 2), 44100, 2);
    ASSERT_TRUE(parlo::test::writeFileBytes(target.folder + "/ding.wav", tone));
  }
  // The page goes first, while the cache and the manager its actions work with still exist.
  void TearDown() override {
    page.unloadMe();
    vela::SoundCache::clearChahe();
    ActionManager::releaseInstance();
    Action::registerKind("drag", nullptr);
    Action::registerKind("puzzle", nullptr);
    vela::ActionPageManager::isPuzzleAction = nullptr;
    vela::ActionPageManager::isPuzzleCorrect = nullptr;
    RuntimeTest::TearDown();
  }
  // The page keeps the action; the returned pointer is good only until page.unloadMe().
  Action* declare(const std::string& text) {
    page.loadMe(ActionManager::getActions(&target, text, &page), nullptr);
    page.start();  // initialises the actions: the sounds start loading
    return page.actions().at(0).get();
  }
  bool loaded(Action* a) {
    return rt().waitFor([&] { return a->effectSound()->entry() && a->effectSound()->entry()->isLoaded(); }, 10000);
  }
  std::size_t voices() { return rt::SoundMixer::of(rt()).activeVoices(); }

  SoundTarget target;
  std::vector<std::uint8_t> tone;
  vela::ActionPageManager page;
};

TEST_F(EffectSounds, PlaysOnceAtEachStartAndEndsOnTheClock) {
  Action* a = declare(R"([{"type":"wait","trigger":"event","unic":"w","duration":0,"effectSound":"ding.wav"}])");
  ASSERT_TRUE(loaded(a));
  EXPECT_EQ(voices(), 0u);
  a->startByUnic("w", "event");
  EXPECT_EQ(voices(), 1u);
  ASSERT_TRUE(a->effectSound()->channel());
  rt().advance(250);  // the 200 ms sound has played out
  EXPECT_EQ(voices(), 0u);
  a->startByUnic("w", "event");  // a wait of 0 re-arms at once: the next start sounds again
  EXPECT_EQ(voices(), 1u);
}

TEST_F(EffectSounds, APlayBeforeTheLoadWaitsForItUnlessStopped) {
  for (bool stopFirst : {false, true}) {
    SCOPED_TRACE(stopFirst);
    // The second pass needs a fresh load: with the tone still cached, the check below that nothing
    // sounds yet would prove nothing.
    page.unloadMe();
    vela::SoundCache::clearChahe();
    Action* a = declare(R"([{"type":"wait","trigger":"event","unic":"w","duration":100,"effectSound":"ding.wav"}])");
    a->startByUnic("w", "event");
    EXPECT_EQ(voices(), 0u);  // still loading
    EXPECT_TRUE(a->effectSound()->playWanted());
    // Clearing the action must also drop the play that waits for the load, so the finished load
    // gives 0 voices instead of 1.
    if (stopFirst) a->clearAction();
    ASSERT_TRUE(rt().waitFor([&] { return a->effectSound()->entry()->isLoaded(); }, 10000));
    EXPECT_EQ(voices(), stopFirst ? 0u : 1u);
    // Runs past the 200 ms tone, so that the first pass leaves no voice to be counted in the
    // second.
    rt().advance(250);
  }
}

TEST_F(EffectSounds, PackagedSoundsAreReadFromThePackage) {
  // The key is the resolved url, folder and name joined as getABSUrl() joins them; the bare name
  // would not be found.
  target.package[target.folder + "/packed.wav"] = tone;  // no such file on disk
  Action* a = declare(R"([{"type":"wait","trigger":"event","unic":"w","duration":0,"effectSound":"packed.wav"}])");
  ASSERT_TRUE(loaded(a));
  a->startByUnic("w", "event");
  EXPECT_EQ(voices(), 1u);
}

TEST_F(EffectSounds, AMissingSoundStaysSilent) {
  Action* a = declare(R"([{"type":"wait","trigger":"event","unic":"w","duration":0,"effectSound":"none.wav"}])");
  // Settling both before and after the start shows that the silence is final and not just a load
  // still under way.
  parlo::test::settleMedia(rt());
  a->startByUnic("w", "event");
  parlo::test::settleMedia(rt());
  EXPECT_EQ(voices(), 0u);
  EXPECT_FALSE(a->effectSound()->channel());
}

TEST_F(EffectSounds, ADragPieceSoundsWhenItsDragBegins) {
  auto ground = rt::make<rt::Sprite>();
  ground->graphics().beginFill(0xEEEEEE);
  ground->graphics().drawRect(0, 0, 1024, 768);
  // Index 0 puts the ground beneath the target's sprite, so it does not cover the piece.
  rt().stage().addChildAt(ground, 0);
  Action* a = declare(R"([{"type":"drag","effectSound":"ding.wav"}])");
  ASSERT_TRUE(loaded(a));
  // The page clock is not running here; syncing by hand at 20, 40 and 60 ms brings the action to
  // STARTED.
  for (std::uint32_t s = 20; s <= 60; s += 20) a->sync(s, s);
  ASSERT_EQ(a->state(), vela::LoadState::STARTED);
  EXPECT_EQ(voices(), 0u);  // not at its start
  rt().stepFrame();
  rt().stage().pointerDown(150, 150);
  EXPECT_EQ(voices(), 1u);
  rt().stage().pointerUp(150, 150);
  a->unloadAction();
  EXPECT_EQ(voices(), 0u);  // unloading stops it
  EXPECT_EQ(a->effectSound(), nullptr);
}

}  // namespace
