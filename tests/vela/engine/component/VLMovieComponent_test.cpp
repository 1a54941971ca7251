// The animation-clip component on the manual clock: the test clip has 60 frames at 30 a second,
// so on the 60 Hz pulse it moves one frame every second pulse.
#include "vela/engine/component/VLMovieComponent.h"

#include <gtest/gtest.h>

#include <cmath>

#include "rt/clip/AnimationClip.h"
#include "rt/clip/ClipPart.h"
#include "rt/core/Event.h"
#include "rt/display/Sprite.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "rt/image/ImageCodec.h"
#include "tests/support/TestSupport.h"
#include "vela/common/pool/DelayPool.h"

namespace {

using vela::VLMovieComponent;

class MovieComponent : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    vela::DelayPool::allocateDelay(&rt().stage(), 30, 10);
  }
  void TearDown() override {
    for (auto& c : made) c->destory();
    made.clear();
    vela::DelayPool::deallocateDelay();
    RuntimeTest::TearDown();
  }
  struct Outcome {
    int complete = 0, error = 0;
  };
  // A component on the stage with the test clip (or another file) loaded; false on failure.
  std::shared_ptr<VLMovieComponent> make(bool autoPlay, int loop, Outcome* out = nullptr,
                                         const std::string& file = "") {
    auto c = VLMovieComponent::create();
    made.push_back(c);
    c->config().autoPlay = autoPlay;
    c->config().loop = loop;
    auto o = std::make_shared<Outcome>();
    c->setInfo(file.empty() ? "file://" + parlo::test::sourcePath("assets/clips/test_clip.json") : file,
               [o] { ++o->complete; }, [o] { ++o->error; });
    c->load();
    if (c->disp()) rt().stage().addChild(c->disp());
    rt().waitFor([&] { return o->complete || o->error; }, 10000);
    if (out) *out = *o;
    return c;
  }
  int frame(const VLMovieComponent& c) { return c.clip() ? c.clip()->currentFrame() : -1; }
  std::vector<std::shared_ptr<VLMovieComponent>> made;
};

TEST_F(MovieComponent, PlaysByItsSettingsOnceLoaded) {
  struct Case {
    const char* what;
    bool autoPlay;
    int loop;
    int pulses;
    int frameAfter;
    bool playing;
  } cases[] = {
      // Autoplay and one play: frames 1 to 60, then it stays on 60.
      {"once", true, 1, 200, 60, false},
      // Endless: the clip's own timeline wraps: 130 pulses are 65 frames, frame 66 is frame 6.
      {"endless", true, 0, 130, 6, true},
      // A negative loop setting is endless too.
      {"negative loop", true, -3, 130, 6, true},
      // No autoplay: frame 1.
      {"stopped", false, 1, 100, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o;
    auto m = make(c.autoPlay, c.loop, &o);
    ASSERT_EQ(o.complete, 1);
    EXPECT_TRUE(m->isLoaded());
    EXPECT_EQ(m->width_org(), 120);
    EXPECT_EQ(m->height_org(), 80);
    EXPECT_EQ(frame(*m), 1);
    rt().stepFrames(c.pulses);
    EXPECT_EQ(frame(*m), c.frameAfter);
    EXPECT_EQ(m->playing(), c.playing);
    m->destory();
  }
}

TEST_F(MovieComponent, ARangeWithALoopCountHoldsItsEndRestartsAndCallsBackOnce) {
  auto m = make(false, 1);
  int ends = 0;
  m->playFrom(10, 20, 2, [&] { ++ends; });
  EXPECT_EQ(frame(*m), 10);
  rt().stepFrames(20);  // ten frames: on 20
  EXPECT_EQ(frame(*m), 20);
  EXPECT_EQ(m->loopCount(), 1u);
  EXPECT_FALSE(m->clip()->isPlaying()) << "holds the end frame";
  rt().stepFrame();  // the restart, one frame later
  EXPECT_EQ(frame(*m), 10);
  EXPECT_TRUE(m->clip()->isPlaying());
  EXPECT_EQ(ends, 0);
  rt().stepFrames(20);
  EXPECT_EQ(frame(*m), 20);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(m->playing());
  rt().stepFrames(40);
  EXPECT_EQ(frame(*m), 20);
  EXPECT_EQ(ends, 1);

  // Loop 0 with a range repeats it endlessly; loop -1 is the same (it wraps to a huge count).
  for (std::uint32_t loop : {0u, static_cast<std::uint32_t>(-1)}) {
    m->playFrom(50, 55, loop, [&] { ++ends; });
    for (int i = 0; i < 200; ++i) {
      rt().stepFrame();
      ASSERT_GE(frame(*m), 50);
      ASSERT_LE(frame(*m), 55);
    }
    EXPECT_GT(m->loopCount(), 10u);
    EXPECT_TRUE(m->playing());
  }
  EXPECT_EQ(ends, 1);
}

TEST_F(MovieComponent, FrameNumbersAreHeldToTheClip) {
  auto m = make(false, 1);
  int ends = 0;
  // start == end: stops there and calls back at once.
  m->playFrom(5, 5, 1, [&] { ++ends; });
  EXPECT_EQ(frame(*m), 5);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(m->playing());
  rt().stepFrames(10);
  EXPECT_EQ(frame(*m), 5);
  // An end of 0, beyond the total or -1 (a huge number) plays to the last frame.
  for (std::uint32_t end : {0u, 1000u, static_cast<std::uint32_t>(-1)}) {
    m->playFrom(50, end, 1, [&] { ++ends; });
    rt().stepFrames(40);
    EXPECT_EQ(frame(*m), 60) << end;
  }
  EXPECT_EQ(ends, 4);
  m->stopAt(0);
  EXPECT_EQ(frame(*m), 1);
  m->stopAt(1000);
  EXPECT_EQ(frame(*m), 60);
  // A start beyond the end stops on the start (held to the total) and calls back.
  m->playFrom(70, 10, 1, [&] { ++ends; });
  EXPECT_EQ(frame(*m), 60);
  EXPECT_EQ(ends, 5);
}

TEST_F(MovieComponent, ARequestBeforeTheFileArrivesTakesEffectWhenItDoes) {
  auto m = VLMovieComponent::create();
  made.push_back(m);
  bool done = false;
  int ends = 0;
  m->setInfo("file://" + parlo::test::sourcePath("assets/clips/test_clip.json"), [&] { done = true; }, [] {});
  m->load();
  m->playFrom(30, 34, 1, [&] { ++ends; });
  EXPECT_EQ(m->clip(), nullptr);
  ASSERT_TRUE(rt().waitFor([&] { return done; }, 10000));
  EXPECT_EQ(frame(*m), 30);
  rt().stepFrames(8);
  EXPECT_EQ(frame(*m), 34);
  EXPECT_EQ(ends, 1);
  // The last request wins: a stop after the play.
  auto s = VLMovieComponent::create();
  made.push_back(s);
  done = false;
  s->setInfo("file://" + parlo::test::sourcePath("assets/clips/test_clip.json"), [&] { done = true; }, [] {});
  s->load();
  s->playFrom(30, 34, 1);
  s->stopAt(12);
  ASSERT_TRUE(rt().waitFor([&] { return done; }, 10000));
  rt().stepFrames(10);
  EXPECT_EQ(frame(*s), 12);
  EXPECT_FALSE(s->playing());
}

TEST_F(MovieComponent, PauseAndPlayContinueTheSameRequest) {
  auto m = make(false, 1);
  int ends = 0;
  m->playFrom(10, 30, 1, [&] { ++ends; });
  rt().stepFrames(10);
  EXPECT_EQ(frame(*m), 15);
  EXPECT_TRUE(m->pause());
  EXPECT_FALSE(m->pause());
  rt().stepFrames(10);
  EXPECT_EQ(frame(*m), 15);
  m->play();
  rt().stepFrames(30);  // 15 more frames: the end of the range
  EXPECT_EQ(frame(*m), 30);
  EXPECT_EQ(ends, 1);
  // A pause during the held end frame cancels the restart.
  m->playFrom(10, 12, 2);
  rt().stepFrames(4);
  EXPECT_EQ(frame(*m), 12);
  m->pause();
  rt().stepFrames(4);
  EXPECT_EQ(frame(*m), 12);
}

TEST_F(MovieComponent, PointerEventsThatThePartsHandleStopAtTheMovie) {
  auto page = rt::make<rt::Sprite>();
  rt().stage().addChild(page);
  auto m = make(false, 1);
  page->addChild(m->disp());
  std::vector<std::string> reached;
  for (const char* t : {rt::MouseEvent::MOUSE_DOWN, rt::MouseEvent::MOUSE_UP, rt::MouseEvent::MOUSE_MOVE})
    page->addEventListener(t, [&reached](rt::Event& e) { reached.push_back(e.type()); }).release();
  rt::AnimationClip* clip = m->clip();
  ASSERT_TRUE(clip);
  auto ball = clip->part("ball"), badge = clip->part("badge"), bg = clip->part("bg");
  ASSERT_TRUE(ball && badge && bg);
  ball->addEventListener(rt::MouseEvent::CLICK, [](rt::Event&) {});
  badge->addEventListener(rt::MouseEvent::MOUSE_DOWN, [](rt::Event&) {});
  auto send = [&](rt::DisplayObject& target, const char* type) {
    reached.clear();
    rt::MouseEvent e(type);
    target.dispatchEvent(e);
    return reached.size();
  };
  struct Case {
    const char* what;
    rt::DisplayObject* target;
    const char* type;
    std::size_t reaches;
  } cases[] = {
      {"a clickable part: down", ball.get(), rt::MouseEvent::MOUSE_DOWN, 0},
      {"a clickable part: move", ball.get(), rt::MouseEvent::MOUSE_MOVE, 0},
      {"a part with a down handler: up", badge.get(), rt::MouseEvent::MOUSE_UP, 0},
      {"a part with a down handler: move", badge.get(), rt::MouseEvent::MOUSE_MOVE, 1},
      {"a part without handlers", bg.get(), rt::MouseEvent::MOUSE_DOWN, 1},
      {"the movie itself", clip, rt::MouseEvent::MOUSE_UP, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(send(*c.target, c.type), c.reaches) << c.what;
  // Once destroyed, the movie filters nothing and is off the page.
  auto loader = m->disp();
  m->destory();
  EXPECT_EQ(loader->parent(), nullptr);
}

TEST_F(MovieComponent, FilesThatAreNoClipFailAndDestroyTheComponent) {
  const std::string dir = parlo::test::tempDir("moviecomp");
  rt::BitmapData pic(4, 4, true, 0xFF00FF00u);
  ASSERT_TRUE(rt::FileSystem::writeFile(dir + "/pic.png", rt::ImageCodec::encodePng(pic)));
  ASSERT_TRUE(rt::FileSystem::writeFile(dir + "/bad.json", "{\"w\":10"));
  for (const std::string file : {"pic.png", "bad.json", "missing.json"}) {
    SCOPED_TRACE(file);
    Outcome o;
    auto m = make(true, 0, &o, "file://" + dir + "/" + file);
    EXPECT_EQ(o.error, 1);
    EXPECT_EQ(o.complete, 0);
    EXPECT_FALSE(m->isLoaded());
    EXPECT_EQ(m->disp(), nullptr);
    EXPECT_EQ(m->clip(), nullptr);
    EXPECT_TRUE(std::isnan(m->width_org()));
  }
  // destory before load and twice does no harm.
  auto fresh = VLMovieComponent::create();
  fresh->destory();
  fresh->destory();
  EXPECT_TRUE(std::isnan(fresh->height_org()));
  auto loaded = make(true, 1);
  loaded->destory();
  loaded->destory();
  EXPECT_EQ(loaded->clip(), nullptr);
  EXPECT_TRUE(std::isnan(loaded->width_org()));
}

}  // namespace
