// The hosted picture button: the order its pictures load in, the pointer, the size every
// state is drawn at, and new pictures on a button that is set up again.
#include "vela/engine/component/VLImgButton.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "rt/image/ImageCodec.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/TestSupport.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/VLConstant.h"
#include "vela/engine/element/base/VLLoadElement.h"
#include "vela/engine/loader/VLImgLoader.h"

namespace {

using vela::VLConstant;
using vela::VLImgButton;

class ImgButton : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    vela::DelayPool::allocateDelay(&rt().stage(), 30, 10);
    root = parlo::test::tempDir("imgbutton");
    put("/n.png", 40, 20, 0xFF0000);
    put("/o.png", 40, 20, 0x00FF00);
    put("/d.png", 10, 5, 0x0000FF);
    put("/x.png", 40, 20, 0x808080);
    put("/n2.png", 40, 20, 0xFFFF00);
    parlo::service::ServiceOptions o;
    o.root = root;
    server = std::make_unique<parlo::test::SampleServer>(o);
    owner = std::make_shared<vela::VLTempElement>();
  }
  void TearDown() override {
    if (button) VLImgButton::returnInstance(button);
    button.reset();
    vela::VLImgLoader::clearChahe();
    server.reset();
    vela::DelayPool::deallocateDelay();
    RuntimeTest::TearDown();
  }
  void put(const std::string& path, int w, int h, std::uint32_t rgb) {
    ASSERT_TRUE(rt::FileSystem::writeFile(root + path, rt::ImageCodec::encodePng(rt::BitmapData(w, h, true, 0xFF000000u | rgb))));
  }
  // A button of the attributes (file names become the service's addresses), on the stage.
  void make(const std::vector<std::pair<std::string, std::string>>& attrs) {
    std::string x = "<zeto:confirmbtn data-icon-type='iconTypeButton'";
    for (auto& [a, v] : attrs) x += " " + a + "='" + (v.find(".png") != std::string::npos ? server->url(v) : v) + "'";
    doc.load_string((x + "/>").c_str());
    if (!button) button = VLImgButton::getInstance(owner.get(), [this] { ++loadedCalls; });
    button->initByXML(doc.first_child());
    rt().stage().addChild(button);
  }
  bool settle() {
    return rt().waitFor([&] {
      for (const auto& s : button->infos())
        if (!s->isLoaded()) return false;
      return true;
    }, 10000);
  }
  std::uint32_t pixel(int x, int y) { return rt().stage().snapshot()->getPixel(x, y); }
  std::string root;
  std::unique_ptr<parlo::test::SampleServer> server;
  std::shared_ptr<vela::VLTempElement> owner;
  std::shared_ptr<VLImgButton> button;
  pugi::xml_document doc;
  int loadedCalls = 0;
};

TEST_F(ImgButton, StartsDisabledWithTheNormalPictureFetchedFirst) {
  make({{"src", "/n.png"}, {"data-src-diasble", "/x.png"}, {"data-disable-on", "y"}});
  EXPECT_EQ(button->state(), VLConstant::BTN_DISABLE);
  EXPECT_FALSE(button->isLoaded());
  EXPECT_TRUE(std::isnan(button->width_org()));
  button->load();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(button->isLoaded());
  EXPECT_GE(loadedCalls, 1);
  EXPECT_EQ(button->width_org(), 40);
  EXPECT_EQ(pixel(20, 10), 0x808080u);
  EXPECT_FALSE(button->buttonMode());
  EXPECT_FALSE(button->mouseEnabled());
  rt().stage().tap(20, 10);
  EXPECT_EQ(button->state(), VLConstant::BTN_DISABLE);
  button->setDisable(false);
  EXPECT_EQ(pixel(20, 10), 0xFF0000u);
  EXPECT_TRUE(button->buttonMode());
}

TEST_F(ImgButton, PointerStatesAndEveryPictureAtTheNaturalSize) {
  make({{"src", "/n.png"}, {"data-src-over", "/o.png"}, {"data-src-down", "/d.png"}});
  button->load();
  ASSERT_TRUE(settle());
  std::vector<std::uint32_t> changes;
  button->addEventListener(vela::VLImgStates::CHANGED_STATE, [&](rt::Event&) { changes.push_back(button->state()); }).release();
  auto& stage = rt().stage();
  stage.pointerMove(20, 10);
  EXPECT_EQ(pixel(20, 10), 0x00FF00u);
  stage.pointerDown(20, 10);
  // The 10 x 5 down picture is drawn at the normal picture's 40 x 20.
  EXPECT_EQ(pixel(35, 17), 0x0000FFu);
  EXPECT_EQ(button->getSrc(), server->url("/d.png"));
  stage.pointerUp(20, 10);
  stage.pointerMove(200, 200);
  EXPECT_EQ(changes, (std::vector<std::uint32_t>{1, 2, 1, 0}));
  // The current state again: no event; beyond the slots: the disabled state, normal picture.
  button->setState(0);
  button->setState(9);
  EXPECT_EQ(changes.back(), VLConstant::BTN_DISABLE);
  EXPECT_EQ(changes.size(), 5u);
  EXPECT_EQ(pixel(20, 10), 0xFF0000u);
  EXPECT_EQ(button->getSrc(), "");
}

TEST_F(ImgButton, SettingUpAgainWithNewAddressesShowsTheNewPictures) {
  make({{"src", "/n.png"}, {"data-src-over", "/o.png"}});
  button->load();
  ASSERT_TRUE(settle());
  EXPECT_EQ(pixel(20, 10), 0xFF0000u);
  // Set up again without being destroyed: the changed slot loads its new picture, the
  // unchanged one keeps its own, the dropped one is empty.
  make({{"src", "/n2.png"}});
  button->load();
  ASSERT_TRUE(settle());
  EXPECT_EQ(pixel(20, 10), 0xFFFF00u);
  EXPECT_EQ(button->infos()[1]->bmp(), nullptr);
  button->setState(VLConstant::BTN_OVER);
  EXPECT_EQ(pixel(20, 10), 0xFFFF00u);
  // Destroyed twice: nothing left, nothing breaks.
  button->destory();
  button->destory();
  EXPECT_TRUE(std::isnan(button->width_org()));
  EXPECT_EQ(pixel(20, 10), 0xFFFFFFu);
}

TEST_F(ImgButton, APictureThatFailsLeavesTheFallbackAndStillReportsLoaded) {
  server->fault("/o.png", "status=404");
  make({{"src", "/n.png"}, {"data-src-over", "/o.png"}});
  button->load();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(button->isLoaded());
  button->setState(VLConstant::BTN_OVER);
  EXPECT_EQ(pixel(20, 10), 0xFF0000u);
  // Pooled once, however often it is returned.
  auto b = button;
  VLImgButton::returnInstance(b);
  const std::size_t n = VLImgButton::poolSize();
  VLImgButton::returnInstance(b);
  EXPECT_EQ(VLImgButton::poolSize(), n);
  button.reset();
}

}  // namespace
