// Element icons: the built-in hands and content pictures placed on the element's outer box,
// on rendered snapshots and through a faked image source.
#include <gtest/gtest.h>

#include "rt/display/Bitmap.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "vela/engine/format/model/VLIcon.h"

namespace vela {
namespace {

// A sprite that is its own host: the icon becomes its child, and the box is whatever the test puts
// in the field, not the sprite's measured size. The prefix added to URLs shows up in what the
// faked image source is asked for.
class IconElement : public rt::Sprite, public IIconHost {
public:
  rt::DisplayObjectContainer* iconParent() override { return this; }
  rt::Rectangle iconBox() const override { return box; }
  std::string iconAbsUrl(const std::string& url) const override { return "http://content/" + url; }
  rt::Rectangle box{0, 0, 200, 100};
};

class Icon : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    el = rt::make<IconElement>();
    // Away from the stage origin, so pixel checks must add 300 and 200 to the element's own
    // coordinates.
    el->setX(300);
    el->setY(200);
    el->graphics().beginFill(0xDDDDDD);
    el->graphics().drawRect(0, 0, 200, 100);
    el->graphics().endFill();
    rt().stage().addChild(el);
    // The icon gets a bare pointer to its host, so the element has to outlive it; TearDown drops
    // the icon first.
    icon = std::make_shared<VLIcon>(el.get());
    icon->addEventListener(rt::Event::COMPLETE, [this](rt::Event&) { ++completes; }).release();
  }
  void TearDown() override {
    icon.reset();
    // The loader is shared by all icons, and the tests install lambdas that refer to their own
    // local variables. It must not stay set once a test has ended.
    VLImageSource::setLoader(nullptr);
    RuntimeTest::TearDown();
  }
  // Position and size of the shown picture in the element's coordinates, or an all-zero rectangle
  // when nothing is shown.
  rt::Rectangle placed() const {
    auto* d = icon->displayObj();
    return d ? rt::Rectangle{d->x(), d->y(), d->width(), d->height()} : rt::Rectangle{};
  }
  std::shared_ptr<IconElement> el;
  VLIconPtr icon;
  int completes = 0;
};

TEST_F(Icon, BuiltInHandsArePlacedAgainstTheBox) {
  // posBase picks a line of the box and dir picks the side of the icon that touches it. By default
  // the icon's right edge meets the box's left edge, 0 - 40 = -40, and it is centred vertically,
  // (100 - 30) / 2 = 35. Unknown words fall back to those defaults. A height of 0 discards the
  // given width of 80 too, leaving the natural 30 x 40. In the last case x and y are added at the
  // end: (200 - 40) / 2 + 5 = 85 and 0 - 7 = -7.
  struct { const char* json; double x, y, w, h; } cases[] = {
      {R"({"src":"default_right"})", -40, 35, 40, 30},
      {R"({"src":"default_left","posBase_hor":"right","dir_hor":"left"})", 200, 35, 40, 30},
      {R"({"src":"default_top","autoSize":false,"width":80,"height":0})", -30, 30, 30, 40},
      {R"({"src":"default_bottom","autoSize":false,"width":60,"height":80,"posBase_ver":"bottom","dir_ver":"top"})",
       -60, 100, 60, 80},
      {R"({"src":"default_right","posBase_hor":"middle","dir_hor":"middle"})", -40, 35, 40, 30},  // both unknown
      {R"({"src":"default_right","posBase_hor":"center","posBase_ver":"top","dir_hor":"center","dir_ver":"top","x":5,"y":-7})",
       85, -7, 40, 30},
  };
  for (auto c : cases) {
    icon->clear();
    icon->setup(c.json);
    completes = 0;
    icon->load();
    SCOPED_TRACE(c.json);
    // Built-in hands need no image source, so the event comes inside load().
    EXPECT_EQ(completes, 1);
    ASSERT_TRUE(icon->displayObj());
    EXPECT_EQ(icon->displayObj()->parent(), el.get());
    rt::Rectangle r = placed();
    EXPECT_NEAR(r.x, c.x, 1e-9);
    EXPECT_NEAR(r.y, c.y, 1e-9);
    EXPECT_NEAR(r.width, c.w, 1e-9);
    EXPECT_NEAR(r.height, c.h, 1e-9);
  }
}

TEST_F(Icon, HandShowsOnScreenAtItsPlaceAndFollowsResizes) {
  icon->setup(R"({"src":"default_right","posBase_hor":"center","dir_hor":"center"})");
  icon->load();
  // The pointing finger of the right hand runs along y = 12..19 of its 40 x 30 box.
  auto snap = rt().stage().snapshot();
  // Centred, the hand starts at (80, 35) in the element. The point (35, 15) within it is on the
  // finger; (35, 5) is not, and the box colour shows through.
  EXPECT_NE(snap->getPixel(300 + 80 + 35, 200 + 35 + 15), 0xDDDDDDu);  // finger over the box
  EXPECT_EQ(snap->getPixel(300 + 80 + 35, 200 + 35 + 5), 0xDDDDDDu);   // above the finger
  el->box = {0, 0, 300, 160};
  // Places the shown picture again from the host's current box, without another load: 300 / 2 - 20
  // = 130 and 160 / 2 - 15 = 65.
  icon->rePosition();
  EXPECT_NEAR(placed().x, 150 - 20, 1e-9);
  EXPECT_NEAR(placed().y, 80 - 15, 1e-9);
}

TEST_F(Icon, AlphaIsClampedAndFollowsTheSetter) {
  // A value outside 0..1 on either side gives full opacity, so -1 becomes 1 and not 0.
  struct { const char* json; double alpha; } cases[] = {
      {R"({"src":"default_left","alpha":1.2})", 1},
      {R"({"src":"default_left","alpha":-1})", 1},
      {R"({"src":"default_left","alpha":0.5})", 0.5},
  };
  for (auto c : cases) {
    icon->clear();
    icon->setup(c.json);
    icon->load();
    EXPECT_DOUBLE_EQ(icon->alpha_org(), c.alpha) << c.json;
    EXPECT_DOUBLE_EQ(icon->displayObj()->alpha(), c.alpha) << c.json;
  }
  icon->setLayerAlpha(0.25);
  EXPECT_DOUBLE_EQ(icon->displayObj()->alpha(), 0.25);
}

TEST_F(Icon, NoIconCountsAsLoadedAtOnce) {
  // Text that is no JSON object, or a src that is empty, absent or not a string, means no icon.
  // The event still comes once, inside load(), so a caller waiting for it does not hang.
  for (const char* json : {"", "not json", "{}", R"({"src":""})", "[1,2]", R"({"src":7})"}) {
    icon->setup(json);
    completes = 0;
    icon->load();
    EXPECT_EQ(completes, 1) << json;
    EXPECT_EQ(icon->displayObj(), nullptr) << json;
  }
}

TEST_F(Icon, PicturesLoadThroughTheImageSourceAndFailuresStillComplete) {
  std::vector<std::string> asked;
  VLImageSource::Done pending;
  VLImageSource::setLoader([&](const std::string& url, VLImageSource::Done done) {
    asked.push_back(url);
    // Kept so that the test decides when the answer arrives and can look at the state before it.
    pending = std::move(done);
    return std::unique_ptr<VLImageSource::Request>(new VLImageSource::Request);
  });
  icon->setup(R"({"src":"star.png","autoSize":false,"width":0,"height":50,"posBase_hor":"right","dir_hor":"left"})");
  icon->load();
  icon->load();  // a load under way is not started twice
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "http://content/star.png");
  EXPECT_EQ(completes, 0);
  pending(std::make_shared<rt::BitmapData>(24, 16, true, 0xFF0000FF));
  EXPECT_EQ(completes, 1);
  rt::Rectangle r = placed();
  EXPECT_EQ(r.width, 24);  // a non-positive width makes both natural
  EXPECT_EQ(r.height, 16);
  EXPECT_EQ(r.x, 200);
  // Vertically centred by the picture's real height: (100 - 16) / 2 = 42.
  EXPECT_EQ(r.y, 42);
  EXPECT_EQ(rt().stage().snapshot()->getPixel(300 + 210, 200 + 50), 0x0000FFu);
  icon->load();  // already shown: no second event
  EXPECT_EQ(completes, 1);

  icon->clear();
  EXPECT_EQ(el->numChildren(), 0);
  icon->setup(R"({"src":"missing.png"})");
  icon->load();
  // A null bitmap stands for a failed download. The event comes all the same, with nothing to
  // show.
  pending(nullptr);
  EXPECT_EQ(completes, 2);
  EXPECT_EQ(icon->displayObj(), nullptr);
}

TEST_F(Icon, APendingLoadIsDroppedWithTheIcon) {
  VLImageSource::Done pending;
  VLImageSource::setLoader([&](const std::string&, VLImageSource::Done done) {
    pending = std::move(done);
    return std::unique_ptr<VLImageSource::Request>(new VLImageSource::Request);
  });
  icon->setup(R"({"src":"late.png"})");
  icon->load();
  // Only the stored callback is left of the load now. Calling it must neither reach the destroyed
  // icon nor add a child to the element.
  icon.reset();
  pending(std::make_shared<rt::BitmapData>(4, 4));  // the icon is gone: nothing happens
  EXPECT_EQ(el->numChildren(), 0);
  EXPECT_EQ(completes, 0);
}

}  // namespace
}  // namespace vela
