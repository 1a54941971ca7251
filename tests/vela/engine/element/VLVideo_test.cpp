// The video element: its frames on the stage (the sample's test pattern checked at pixels),
// and a packaged video's temporary-file stream released while the book turns away from its
// page and opened again when the page is turned back to; an unloaded video hears no turns.
#include "vela/engine/element/VLVideo.h"

#include <gtest/gtest.h>

#include "tests/support/MediaFixtures.h"
#include "tests/vela/engine/element/MediaPageKit.h"
#include "vela/common/player/VideoObj.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/engine/loader/VLZPKManager.h"
#include "vela/engine/loader/ZPKFormat.h"

namespace {

using namespace parlo::test;
using vela::MPRState;
using vela::VideoObj;
using vela::VLVideo;

class Video : public MediaPageTest {
protected:
  void TearDown() override {
    MediaPageTest::TearDown();
    vela::VLZPKManager::cleanUp();
  }
  static constexpr const char* kMarkup =
      "<video id='v' controls='false' style='-zeto-horizontal-position:40px;-zeto-vertical-position:240px;"
      "width:320px;height:240px' src='%s'/>";
  static std::string markup(const std::string& src) {
    std::string m = kMarkup;
    m.replace(m.find("%s"), 2, src);
    return m;
  }
  void turn(const char* type) {
    rt::Event e(type);
    vbox->dispatchEvent(e);
  }
  // The pattern: red on the left half of the picture, blue on the right.
  void expectPattern() {
    rt().stepFrames(2);
    EXPECT_TRUE(nearColour(0xFF000000u | pixel(120, 360), 0xFFFF0000u)) << std::hex << pixel(120, 360);
    EXPECT_TRUE(nearColour(0xFF000000u | pixel(280, 360), 0xFF0000FFu)) << std::hex << pixel(280, 360);
    EXPECT_EQ(pixel(20, 360), 0xFFFFFFu) << "nothing beside the element";
  }
};

TEST_F(Video, FramesOfTheVideoShowInItsBox) {
  vela::VLBody* b = slot(markup(url("/m/pattern.mp4")));
  auto* v = element<VLVideo>(b, "v");
  ASSERT_NE(v, nullptr);
  play(b);
  ASSERT_TRUE(until([&] { return v->state() == MPRState::PLAYING && v->currentTime() > 400; })) << v->state();
  expectPattern();
}

TEST_F(Video, APackagedVideoReleasesItsStreamWhileTheBookTurnsAwayAndReopensItOnTheWayBack) {
  vela::VLConfig::isZPKFormat = true;
  vela::VLBody* a = build(markup("media/pattern.mp4"));
  // The entry's name as the page asks for it: its base, the assets folder, the address.
  const std::string name = a->basePage()->baseURL() + "/assets/media/pattern.mp4";
  {
    vela::zpk::Writer w;
    const std::string pack = root + "/book.zpk";
    ASSERT_TRUE(w.open(pack));
    ASSERT_TRUE(w.addFile(name, root + "/m/pattern.mp4"));
    ASSERT_TRUE(w.finish());
    ASSERT_TRUE(vela::VLZPKManager::instance().parse(pack));
  }
  load(a);
  vela::VLBody* other = slot("<zeto:bgbox style='width:10px;height:10px'/>");
  auto* v = element<VLVideo>(a, "v");
  play(a);
  ASSERT_TRUE(until([&] { return v->state() == MPRState::PLAYING && v->currentTime() > 400; })) << v->state();
  auto* obj = dynamic_cast<VideoObj*>(v->player()->playObj().get());
  ASSERT_NE(obj, nullptr);
  ASSERT_NE(obj->tempFile(), nullptr) << "plays from its temporary file";
  expectPattern();

  // The turn starts while the page is still the current one: its stream is released.
  turn(vela::VelaEvent::FLIP_RUNNING);
  a->pauseBasePage();
  EXPECT_TRUE(v->isClear());
  EXPECT_EQ(obj->streamState(), VideoObj::StreamState::Close);
  current = other;
  turn(vela::VelaEvent::FLIP_ENDED);
  EXPECT_TRUE(v->isClear()) << "another page came";
  other->playBasePage();
  rt().advance(500);

  // Back: the turn ends on the video's page, which reopens the stream, paused.
  turn(vela::VelaEvent::FLIP_RUNNING);
  EXPECT_TRUE(v->isClear());
  current = a;
  turn(vela::VelaEvent::FLIP_ENDED);
  EXPECT_FALSE(v->isClear());
  EXPECT_EQ(obj->streamState(), VideoObj::StreamState::Pause);
  a->playBasePage();
  ASSERT_TRUE(until([&] { return v->state() == MPRState::PLAYING; })) << v->state();
  expectPattern();

  // A video left released reconnects when its page is played.
  turn(vela::VelaEvent::FLIP_RUNNING);
  ASSERT_TRUE(v->isClear());
  a->playBasePage();
  EXPECT_FALSE(v->isClear());
  ASSERT_TRUE(until([&] { return v->state() == MPRState::PLAYING; })) << v->state();

  // Unloaded, it hears no more turns.
  EXPECT_TRUE(vbox->hasEventListener(vela::VelaEvent::FLIP_RUNNING));
  a->returnMe();
  slots.erase(slots.begin());
  EXPECT_FALSE(vbox->hasEventListener(vela::VelaEvent::FLIP_RUNNING));
  EXPECT_FALSE(vbox->hasEventListener(vela::VelaEvent::FLIP_ENDED));
}

}  // namespace
