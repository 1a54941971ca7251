// The image element fitted, covering and scrolled by its buttons; the background box, the
// clip and the placeholders; pictures of the format model through the shared loader.
#include "vela/engine/element/VLImage.h"

#include <gtest/gtest.h>

#include "tests/vela/engine/element/ImageServerKit.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConstant.h"
#include "vela/engine/component/VLScroller.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/base/VLContainer.h"

namespace {

using namespace parlo::test;
using vela::LoadState;
using vela::VLImage;

class Images : public ImageServerTest {};

TEST_F(Images, PicturesAreFittedToTheirBox) {
  const std::string src = picture("/i/wide.png", 600, 200, RED, BLUE);
  struct Case {
    std::string style;
    double w, h;  // content size after the picture arrived
    std::vector<std::pair<rt::Point, std::uint32_t>> pixels;
  } cases[] = {
      // Auto size takes the picture's own size.
      {"width:auto;height:auto", 600, 200, {{{10, 10}, RED}, {{590, 190}, BLUE}, {{605, 10}, WHITE}}},
      // A fixed box stretches it.
      {"width:100px;height:300px", 100, 300, {{{50, 140}, RED}, {{50, 160}, BLUE}, {{105, 10}, WHITE}}},
      // Same ratio keeps the width and takes the height that keeps the ratio.
      {"width:300px;height:20px;-zeto-same-ratio:y", 300, 100, {{{150, 40}, RED}, {{150, 60}, BLUE}, {{150, 105}, WHITE}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    auto e = build("<img style='" + c.style + "' src='" + src + "'/>");
    ASSERT_TRUE(loadOnStage(e));
    ASSERT_TRUE(wait([&] { return static_cast<VLImage&>(*e).bitmap()->bitmapData() != nullptr; }));
    EXPECT_EQ(e->geom()->contentRect().width, c.w);
    EXPECT_EQ(e->geom()->contentRect().height, c.h);
    for (auto& [pt, rgb] : c.pixels) EXPECT_EQ(pixel(int(pt.x), int(pt.y)), rgb) << pt.x << "," << pt.y;
    e->removeFromParent();
  }
}

TEST_F(Images, AScrollableImageCoversItsBoxAndItsButtonsScrollIt) {
  // 400 x 800, top half red, bottom half blue: scaled by 0.5 it is 200 x 400 in a 200 x 200 view.
  const std::string src = picture("/i/tall.png", 400, 800, RED, BLUE);
  auto page = build("<zeto:clip style='width:400px;height:400px'>"
                    "<img id='pic' style='width:200px;height:200px;overflow:auto' data-scroll-up-btn='up' "
                    "data-scroll-down-btn='down' src='" + src + "'/>"
                    "<zeto:button id='up' style='-zeto-horizontal-position:250px;-zeto-vertical-position:0px;width:40px;height:40px' src='" +
                    picture("/i/up.png", 40, 40, GREEN) + "'/>"
                    "<zeto:button id='down' style='-zeto-horizontal-position:250px;-zeto-vertical-position:100px;width:40px;height:40px' src='" +
                    picture("/i/down.png", 40, 40, GREEN) + "'/></zeto:clip>");
  auto* group = static_cast<vela::VLContainer*>(page.get());
  auto* img = static_cast<VLImage*>(group->getChildByID("pic", false));
  auto* down = static_cast<vela::VLButton*>(group->getChildByID("down", false));
  auto* up = static_cast<vela::VLButton*>(group->getChildByID("up", false));
  ASSERT_TRUE(img && down && up);
  ASSERT_TRUE(loadOnStage(page));
  ASSERT_TRUE(wait([&] { return img->bitmap()->bitmapData() != nullptr; }));
  ASSERT_NE(img->scroller(), nullptr);
  EXPECT_DOUBLE_EQ(img->bitmap()->scaleX(), 0.5);
  auto info = img->scroller()->curInfo();
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->isV);
  EXPECT_FALSE(info->isH);
  EXPECT_EQ(pixel(100, 100), RED);
  EXPECT_EQ(pixel(100, 190), RED);
  EXPECT_EQ(pixel(100, 205), WHITE);  // clipped to the view
  EXPECT_TRUE(up->disable());         // at the start
  EXPECT_FALSE(down->disable());
  // Holding the down button scrolls 10 px a frame until the end.
  down->setState(vela::VLConstant::BTN_DOWN);
  for (int i = 0; i < 5; ++i) rt().stepFrame();
  EXPECT_DOUBLE_EQ(img->scroller()->contentBox()->y(), -50);
  EXPECT_FALSE(up->disable());
  for (int i = 0; i < 30; ++i) rt().stepFrame();
  EXPECT_DOUBLE_EQ(img->scroller()->contentBox()->y(), -200);
  EXPECT_TRUE(down->disable());
  EXPECT_EQ(pixel(100, 10), BLUE);
  // Released: no more scrolling.
  up->setState(vela::VLConstant::BTN_DOWN);
  rt().stepFrame();
  up->setState(vela::VLConstant::BTN_NORMAL);
  for (int i = 0; i < 5; ++i) rt().stepFrame();
  EXPECT_DOUBLE_EQ(img->scroller()->contentBox()->y(), -190);
  // A wide picture scrolls sideways.
  auto wide = build("<img style='width:200px;height:200px;overflow:auto' src='" +
                    picture("/i/wide2.png", 800, 400, RED) + "'/>");
  ASSERT_TRUE(loadOnStage(wide));
  ASSERT_TRUE(wait([&] { return static_cast<VLImage&>(*wide).bitmap()->bitmapData() != nullptr; }));
  info = static_cast<VLImage&>(*wide).scroller()->curInfo();
  EXPECT_TRUE(info->isH);
  EXPECT_FALSE(info->isV);
}

TEST_F(Images, PicturesThatCannotBeShownStillCompleteTheImage) {
  picture("/f/missing.png", 40, 40, GREEN);
  server->fault("/f/missing.png", "status=404");
  picture("/f/short.png", 40, 40, GREEN);
  server->fault("/f/short.png", "body=truncated");
  picture("/f/big.png", 300, 300, GREEN);
  put("/f/notes.txt", "text");
  rt::ImageCodec::setLimits({rt::ImageLimits::MAX_SIDE, 100 * 100});
  for (const char* path : {"/f/missing.png", "/f/short.png", "/f/big.png", "/f/notes.txt", ""}) {
    SCOPED_TRACE(path);
    auto e = build(std::string("<img style='width:auto;height:auto;background-color:#00ff00' src='") + (*path ? url(path) : "") + "'/>");
    ASSERT_TRUE(loadOnStage(e));
    EXPECT_EQ(e->loadState(), LoadState::LOADED);
    EXPECT_EQ(static_cast<VLImage&>(*e).bitmap()->bitmapData(), nullptr);
    // Auto size without a picture: a 40 x 40 box, and no background is drawn.
    EXPECT_EQ(e->geom()->contentRect().width, 40);
    EXPECT_EQ(e->geom()->contentRect().height, 40);
    EXPECT_EQ(pixel(20, 20), WHITE);
    e->removeFromParent();
  }
}

TEST_F(Images, ImagesOfOneAddressShareOnePictureAndAHiddenOneWaits) {
  const std::string src = picture("/i/a.png", 50, 50, RED);
  auto a = build("<img style='width:50px;height:50px' src='" + src + "'/>");
  auto b = build("<img style='-zeto-horizontal-position:100px;width:50px;height:50px;display:none' src='" + src + "'/>");
  ASSERT_TRUE(loadOnStage(a));
  int completes = 0;
  b->addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { ++completes; }).release();
  rt().stage().addChild(b);
  EXPECT_FALSE(b->load());
  auto& ib = static_cast<VLImage&>(*b);
  ASSERT_TRUE(wait([&] { return ib.bitmap()->bitmapData() != nullptr; }));
  EXPECT_EQ(ib.bitmap()->bitmapData(), static_cast<VLImage&>(*a).bitmap()->bitmapData());
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(server->service().hits("/i/a.png"), 1u);
  // Shown, it loads again: the cached picture at once, one completion.
  b->setDisplay(true, false);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(pixel(120, 20), RED);
  // Releasing one keeps the other's picture.
  b->returnMe();
  made.pop_back();
  EXPECT_EQ(pixel(20, 20), RED);
  ASSERT_NE(static_cast<VLImage&>(*a).bitmap()->bitmapData(), nullptr);
  EXPECT_EQ(static_cast<VLImage&>(*a).bitmap()->bitmapData()->width(), 50);
}

TEST_F(Images, BoxesClipsAndPlaceholdersCompleteAndDrawTheirBox) {
  for (const char* tag : {"zeto:bgbox", "zeto:panorama", "zeto:chart", "zeto:imagelist", "zeto:math"}) {
    SCOPED_TRACE(tag);
    auto e = build(std::string("<") + tag + " style='width:60px;height:30px;background-color:#0000ff'>"
                   "<zeto:bgbox/></" + tag + ">");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type(), tag);
    ASSERT_TRUE(loadOnStage(e));
    e->resized();
    EXPECT_EQ(pixel(30, 15), BLUE);
    EXPECT_EQ(pixel(65, 15), WHITE);
    // The markup's children are not elements of these kinds.
    for (int i = 0; i < e->numChildren(); ++i) EXPECT_FALSE(std::dynamic_pointer_cast<vela::VLElement>(e->getChildAt(i)));
    e->removeFromParent();
  }
  // A clip completes once its children have, and the page with a placeholder too.
  auto clip = build("<zeto:clip style='width:200px;height:100px'><zeto:math style='width:10px;height:10px'/>"
                    "<img style='width:20px;height:20px' src='" + picture("/i/c.png", 20, 20, RED) + "'/></zeto:clip>");
  ASSERT_TRUE(loadOnStage(clip));
  EXPECT_EQ(clip->loadState(), LoadState::LOADED);
  // A fixed-size image counts as loaded before its picture is there; the picture follows.
  EXPECT_TRUE(wait([&] { return pixel(10, 10) == RED; }));
}

// Rounded corners cut the picture's corners and show the rest of it: on the image itself and
// on a box that holds it.
TEST_F(Images, RoundedCornersShowThePictureInsideThem) {
  const std::string src = picture("/i/round.png", 100, 100, RED);
  const std::string img = "<img id='pic' style='width:100px;height:100px' src='" + src + "'/>";
  for (const std::string& xml : {"<img id='pic' style='width:100px;height:100px;border-radius:30px' src='" + src + "'/>",
                                 "<zeto:clip style='width:100px;height:100px;border-radius:30px'>" + img + "</zeto:clip>"}) {
    SCOPED_TRACE(xml);
    auto e = build(xml);
    ASSERT_TRUE(loadOnStage(e));
    auto* pic = dynamic_cast<VLImage*>(e.get());
    if (!pic) pic = static_cast<VLImage*>(static_cast<vela::VLContainer&>(*e).getChildByID("pic", false));
    ASSERT_TRUE(wait([&] { return pic->bitmap()->bitmapData() != nullptr; }));
    for (rt::Point p : {rt::Point{50, 50}, rt::Point{50, 2}, rt::Point{2, 50}, rt::Point{80, 80}, rt::Point{15, 15}})
      EXPECT_EQ(pixel(int(p.x), int(p.y)), RED) << p.x << "," << p.y;
    for (rt::Point p : {rt::Point{1, 1}, rt::Point{98, 1}, rt::Point{1, 98}, rt::Point{98, 98}, rt::Point{105, 50}})
      EXPECT_EQ(pixel(int(p.x), int(p.y)), WHITE) << p.x << "," << p.y;
    e->removeFromParent();
  }
}

TEST_F(Images, BackgroundPicturesComeThroughTheSharedLoader) {
  const std::string src = picture("/bg/p.png", 20, 20, MAGENTA);
  auto e = build("<zeto:bgbox style=\"width:20px;height:20px;background-image:url('" + src + "')\"/>");
  ASSERT_TRUE(loadOnStage(e));
  e->resized();
  EXPECT_EQ(pixel(10, 10), MAGENTA);
  EXPECT_EQ(vela::VLImgLoader::cacheSize(), 1u);
  // A background whose picture is refused still completes, without the picture.
  server->fault("/bg/q.png", "status=404");
  auto f = build("<zeto:bgbox style=\"-zeto-horizontal-position:40px;width:20px;height:20px;background-color:#00ff00;"
                 "background-image:url('" + url("/bg/q.png") + "')\"/>");
  ASSERT_TRUE(loadOnStage(f));
}

}  // namespace
