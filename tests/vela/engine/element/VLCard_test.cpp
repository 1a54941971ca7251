// Flip cards: the two sides built from pictures or from named children, the flip frame by frame
// on the manual clock with its toggle events and its projected outline on the snapshot, taps
// that belong to what is inside, refused flips, play and pause of the sides, and reset.
#include "vela/engine/element/VLCard.h"

#include <gtest/gtest.h>

#include "tests/vela/engine/element/ImageServerKit.h"
#include "vela/common/flipper/Flipper3D.h"
#include "vela/engine/element/VLImage.h"

namespace {

using namespace parlo::test;
using vela::VLCard;
using vela::VelaEvent;

class Cards : public ImageServerTest {
protected:
  void SetUp() override {
    ImageServerTest::SetUp();
    picture("/c/front.png", 80, 50, RED);
    picture("/c/back.png", 30, 30, BLUE);
  }
  // A card of two authored boxes, red in front and blue behind.
  std::string boxes(const std::string& attrs) {
    return "<zeto:card id='card' style='width:100px;height:60px' " + attrs +
           "><zeto:bgbox id='f' style='width:100%;height:100%;background-color:#FF0000'/>"
           "<zeto:bgbox id='b' style='width:100%;height:100%;background-color:#0000FF'/></zeto:card>";
  }
  std::string pictures(const std::string& style = "width:100px;height:60px") {
    return "<zeto:card id='card' style='" + style + "' src='" + url("/c/front.png") + "' back-src='" +
           url("/c/back.png") + "'/>";
  }
  VLCard& card(const std::string& xml) {
    auto e = build(xml);
    EXPECT_TRUE(loadOnStage(e));
    auto& c = static_cast<VLCard&>(*e);
    for (const char* t : {VelaEvent::TOGGLE, VelaEvent::TOGGLE_ON, VelaEvent::TOGGLE_OFF})
      c.addEventListener(t, [this, t](rt::Event& ev) {
        EXPECT_FALSE(ev.bubbles());
        events.push_back(t);
      }).release();
    return c;
  }
  void tap(int x, int y) {
    rt().stage().pointerDown(x, y);
    rt().stage().pointerUp(x, y);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) rt().stepFrame();
  }
  std::vector<std::string> events;
};

TEST_F(Cards, APictureCardTurnsOverFrameByFrame) {
  auto& c = card(pictures());
  EXPECT_TRUE(c.isFront());
  EXPECT_FALSE(c.isFlipping());
  // A picture of fixed size completes before its pixels arrive.
  ASSERT_TRUE(wait([&] { return pixel(50, 30) == RED; }));
  tap(50, 30);
  EXPECT_EQ(events, (std::vector<std::string>{"toggle_on_off", "toggle_on"}));
  EXPECT_TRUE(c.isFlipping());
  const auto& front = *c.frontSide();
  const auto& back = *c.backSide();
  for (int f = 1; f <= 10; ++f) {
    frames(1);
    SCOPED_TRACE("frame " + std::to_string(f));
    const bool backShown = f >= 5;
    EXPECT_EQ(front.visible(), !backShown);
    EXPECT_EQ(back.visible(), backShown);
    // Turned by 18 degrees a frame, the back from 270 (read back as -90) on.
    EXPECT_DOUBLE_EQ((backShown ? back : front).rotationY(), backShown ? 18.0 * f - 180 : 18.0 * f);
    EXPECT_TRUE(c.isFront());  // the side changes only at the end
    if (f == 3) {
      // 54 degrees: the front in perspective, narrowed about its centre line.
      EXPECT_EQ(pixel(50, 30), RED);
      EXPECT_EQ(pixel(8, 30), WHITE);
      EXPECT_EQ(pixel(92, 30), WHITE);
    }
    if (f == 7) {
      // 306 degrees: the back coming round.
      EXPECT_EQ(pixel(50, 30), BLUE);
      EXPECT_EQ(pixel(8, 30), WHITE);
      EXPECT_EQ(pixel(92, 30), WHITE);
    }
  }
  frames(1);  // the eleventh frame ends it
  EXPECT_FALSE(c.isFront());
  EXPECT_FALSE(c.isFlipping());
  EXPECT_EQ(back.rotationY(), 0);
  EXPECT_EQ(front.rotationY(), 0);
  EXPECT_EQ(pixel(3, 30), BLUE);  // the back picture, stretched to the card
  EXPECT_EQ(pixel(97, 57), BLUE);
  EXPECT_EQ(events.size(), 2u);  // nothing at the end
}

TEST_F(Cards, TheBackFirstCardTogglesOffAndSpeedsReadAsFrames) {
  auto& c = card(boxes("data-src-on='[\"b\"]' data-toggle-on='y'"));
  EXPECT_FALSE(c.isFront());
  EXPECT_EQ(pixel(50, 30), BLUE);
  tap(50, 30);
  EXPECT_EQ(events, (std::vector<std::string>{"toggle_on_off", "toggle_off"}));
  frames(11);
  EXPECT_TRUE(c.isFront());
  EXPECT_EQ(pixel(50, 30), RED);

  const std::pair<const char*, unsigned> speeds[] = {{"3", 3}, {"0", 10}, {"-2", 10}, {"fast", 10}, {"", 10}};
  for (const auto& [attr, want] : speeds) {
    auto& s = card(boxes(std::string("data-src-on='b' data-speed='") + attr + "'"));
    EXPECT_EQ(s.speed(), want) << attr;
    s.toggle(false);
    frames(int(want));
    EXPECT_TRUE(s.isFront()) << attr;
    frames(1);
    EXPECT_FALSE(s.isFront()) << attr;
    s.removeFromParent();
  }
}

TEST_F(Cards, RefusedFlipsSendNothing) {
  auto& c = card(boxes("data-src-on='b'"));
  c.toggle(true);  // shown already
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(c.isFlipping());
  tap(50, 30);
  frames(2);
  tap(50, 30);  // during the flip
  c.toggle(true);
  EXPECT_EQ(events.size(), 2u);
  frames(9);
  EXPECT_FALSE(c.isFront());
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(Cards, TapsOnThingsThatTakeThePointerDoNotTurnIt) {
  picture("/b/n.png", 20, 20, GREEN);
  auto& c = card("<zeto:card id='card' style='width:100px;height:60px' data-src-on='none'>"
                 "<zeto:button id='btn' style='width:20px;height:20px' src='" + url("/b/n.png") + "'/>"
                 "<zeto:bgbox id='own' style='-zeto-horizontal-position:40px;width:20px;height:20px;background-color:#FFFF00'/>"
                 "</zeto:card>");
  ASSERT_TRUE(wait([&] { return pixel(10, 10) == GREEN; }));
  auto* own = c.getChildByID("own", false);
  ASSERT_TRUE(own);
  int downs = 0;
  own->addEventListener(rt::MouseEvent::MOUSE_DOWN, [&downs](rt::Event&) { ++downs; }).release();
  tap(10, 10);
  tap(50, 10);
  EXPECT_EQ(downs, 1);
  EXPECT_TRUE(events.empty());
  tap(80, 40);  // the card's own area
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(Cards, SidesFollowTheNamedIdsAndOnlyTheShownSidePlays) {
  auto& c = card("<zeto:card id='card' style='width:100px;height:60px' data-src-on='[\"b\"]'>"
                 "<zeto:bgbox id='a' style='width:10px;height:10px'/><zeto:bgbox id='b' style='width:10px;height:10px'/>"
                 "<zeto:bgbox id='c' style='width:10px;height:10px'/></zeto:card>");
  EXPECT_EQ(c.frontSide()->numChildren(), 2);
  EXPECT_EQ(c.backSide()->numChildren(), 1);
  auto ids = [&] {
    std::string s;
    for (auto* e : c.childElements()) s += e->id();
    return s;
  };
  EXPECT_EQ(ids(), "acb");
  c.playElement(false);
  auto* a = c.getChildByID("a", false);
  auto* b = c.getChildByID("b", false);
  EXPECT_EQ(a->playState(), "playing");
  EXPECT_NE(b->playState(), "playing");
  c.toggle(false);
  EXPECT_EQ(a->playState(), "paused");  // the leaving side pauses at the start
  frames(11);
  EXPECT_EQ(b->playState(), "playing");
  c.pauseElement();
  EXPECT_EQ(a->playState(), "paused");
  EXPECT_EQ(b->playState(), "paused");
}

TEST_F(Cards, AnAutoSizedPictureCardTakesTheFrontPicturesSize) {
  auto& c = card(pictures("width:auto;height:auto"));
  ASSERT_TRUE(wait([&] { return c.geom()->contentRect().width == 80; }));
  const rt::Rectangle r = c.geom()->contentRect();
  EXPECT_EQ(r.width, 80);
  EXPECT_EQ(r.height, 50);
  auto* back = c.childElements().back();
  EXPECT_EQ(back->geom()->rect().width, 80);
  EXPECT_EQ(back->geom()->rect().height, 50);
}

TEST_F(Cards, AResetDuringAFlipGoesBackToTheFirstSide) {
  auto& c = card(boxes("data-src-on='b'"));
  c.toggle(false);
  frames(6);
  EXPECT_TRUE(c.backSide()->visible());
  c.initElement();
  EXPECT_TRUE(c.isFront());
  EXPECT_FALSE(c.isFlipping());
  EXPECT_EQ(c.backSide()->rotationY(), 0);
  EXPECT_EQ(c.frontSide()->rotationY(), 0);
  EXPECT_TRUE(c.frontSide()->visible());
  frames(10);
  EXPECT_TRUE(c.isFront());  // the stopped flip never completes
  EXPECT_EQ(pixel(50, 30), RED);
}

}  // namespace
