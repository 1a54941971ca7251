// The look of a dialogue role: its colours on rendered balloons and hint boxes, and how its
// speaker icon loads and reports.
#include "vela/engine/element/activity/VLTalkConfig.h"

#include <gtest/gtest.h>

#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "rt/image/ImageCodec.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/TestSupport.h"

namespace vela {
namespace {

class TalkConfig : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    root = parlo::test::tempDir("talkconfig");
    ASSERT_TRUE(rt::FileSystem::writeFile(
        root + "/a.png", rt::ImageCodec::encodePng(rt::BitmapData(30, 20, true, 0xFF00FF00u))));
    ASSERT_TRUE(rt::FileSystem::writeFile(
        root + "/B.PNG", rt::ImageCodec::encodePng(rt::BitmapData(10, 10, true, 0xFF0000FFu))));
    parlo::service::ServiceOptions o;
    o.root = root;
    server = std::make_unique<parlo::test::SampleServer>(o);
  }
  void TearDown() override {
    cfg.reset();
    shape.reset();
    VLImgLoader::clearChahe();
    server.reset();
    RuntimeTest::TearDown();
  }
  rt::Graphics& surface() {
    shape = rt::make<rt::Shape>();
    rt().stage().addChild(shape);
    return shape->graphics();
  }
  std::uint32_t px(int x, int y) { return rt().stage().snapshot()->getPixel(x, y) & 0xFFFFFF; }
  // Loads the icon and waits until it settles; the number of callbacks seen.
  int loadIcon(const std::string& icon) {
    cfg->setup(Json{{"icon", icon}});
    int calls = 0;
    cfg->load(nullptr, [&] { ++calls; });
    rt().waitFor([&] { return cfg->settled(); }, 10000);
    return calls;
  }
  std::string root;
  std::unique_ptr<parlo::test::SampleServer> server;
  std::unique_ptr<VLTalkConfig> cfg = std::make_unique<VLTalkConfig>();
  std::shared_ptr<rt::Shape> shape;
};

TEST_F(TalkConfig, BalloonsTakeTheRoleColoursNormalAndFocused) {
  struct Case {
    Json role;
    bool focused;
    std::uint32_t fill, border;
  } cases[] = {
      {Json::object(), false, 0xCCCCCC, 0xCCCCCC},
      {Json{{"brdThick", "4"}, {"brdColor_N", "#FF0000"}, {"bgColor_N", "0x00FF00"},
            {"brdColor_F", "0000FF"}, {"bgColor_F", "#FFFF00"}},
       false, 0x00FF00, 0xFF0000},
      {Json{{"brdThick", 4}, {"brdColor_N", "#FF0000"}, {"bgColor_N", "0x00FF00"},
            {"brdColor_F", "0000FF"}, {"bgColor_F", "#FFFF00"}},
       true, 0xFFFF00, 0x0000FF},
      // No border width: the stroke is fully transparent and the fill reaches the edge.
      {Json{{"brdColor_N", "#FF0000"}, {"bgColor_N", "#00FF00"}}, false, 0x00FF00, 0x00FF00},
  };
  for (const auto& c : cases) {
    cfg = std::make_unique<VLTalkConfig>();
    cfg->setup(c.role);
    rt::Graphics& g = surface();
    // Balloon 100..200 x 50..110; the tail points left at (60, 80).
    cfg->drawBaloon(&g, c.focused, 100, 50, 100, 60, 60, 80, 10, true);
    SCOPED_TRACE(c.role.dump());
    EXPECT_EQ(px(150, 80), c.fill);
    EXPECT_EQ(px(150, 50), c.border);   // on the top edge
    EXPECT_EQ(px(150, 30), 0xFFFFFFu);  // above the balloon
    EXPECT_EQ(px(75, 75), c.fill);      // inside the tail, left of the body
    EXPECT_EQ(px(50, 80), 0xFFFFFFu);   // beyond the tail's point
    rt().stage().removeChild(shape.get());
  }
}

TEST_F(TalkConfig, HintBoxIsARoundedRectangleInTheNormalColours) {
  cfg->setup(Json{{"brdThick", 2}, {"brdColor_N", "#FF0000"}, {"bgColor_N", "#00FF00"}, {"bgColor_F", "#0000FF"}});
  rt::Graphics& g = surface();
  g.beginFill(0x000000);
  g.drawRect(0, 0, 10, 10);
  g.endFill();
  // The clear wipes what was there; a 40 radius value gives corners of 20.
  cfg->drawRect(&g, 20, 20, 200, 100, 40, true);
  EXPECT_EQ(px(5, 5), 0xFFFFFFu);
  EXPECT_EQ(px(120, 70), 0x00FF00u);
  EXPECT_EQ(px(120, 20), 0xFF0000u);
  EXPECT_EQ(px(22, 22), 0xFFFFFFu);   // cut off by the corner of 20
  EXPECT_EQ(px(32, 32), 0x00FF00u);   // inside the corner's arc
}

TEST_F(TalkConfig, IconLoadsByItsExtensionAndCallsBackOnce) {
  struct Case {
    std::string icon;
    std::uint32_t state;
    bool hasIcon;
  } cases[] = {
      {server->url("/a.png"), LoadState::LOADED, true},
      {server->url("/a.png?v=2"), LoadState::LOADED, true},
      {server->url("/a.png#top"), LoadState::LOADED, true},
      {server->url("/B.PNG"), LoadState::LOADED, true},
      {server->url("/missing.png"), LoadState::ERROR, false},
      {server->url("/a.bmp"), LoadState::ERROR, false},
      {"", LoadState::ERROR, false},
  };
  for (const auto& c : cases) {
    cfg = std::make_unique<VLTalkConfig>();
    SCOPED_TRACE(c.icon);
    EXPECT_EQ(loadIcon(c.icon), 1);
    EXPECT_EQ(cfg->state(), c.state);
    EXPECT_EQ(cfg->iconData() != nullptr, c.hasIcon);
  }
}

TEST_F(TalkConfig, ASecondPendingLoadForgetsTheFirstCallback) {
  cfg->setup(Json{{"icon", server->url("/a.png")}});
  int first = 0, second = 0;
  cfg->load(nullptr, [&] { ++first; });
  cfg->load(nullptr, [&] { ++second; });
  ASSERT_TRUE(rt().waitFor([&] { return cfg->settled(); }, 10000));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  // Loaded: a new load answers at once and keeps the icon.
  int third = 0;
  cfg->load(nullptr, [&] { ++third; });
  EXPECT_EQ(third, 1);
  EXPECT_EQ(cfg->state(), LoadState::LOADED);
  // A changed icon text unloads the look; unload forgets the icon.
  cfg->setup(Json{{"icon", server->url("/B.PNG")}});
  EXPECT_EQ(cfg->state(), LoadState::UNLOAD);
  EXPECT_EQ(cfg->iconData(), nullptr);
  cfg->unload();
  EXPECT_EQ(cfg->icon(), "");
}

}  // namespace
}  // namespace vela
