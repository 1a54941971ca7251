#include <gtest/gtest.h>

#include "app/components/MultiDPIBitmapSource.h"
#include "app/s/Common.h"
#include "app/s/ZButton.h"
#include "app/s/ZGroup.h"
#include "app/s/ZImage.h"
#include "app/s/ZImageSkin.h"
#include "app/s/ZLabel.h"
#include "rt/device/HeadlessDevice.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"

namespace app {
namespace {

// A device whose short side is d units at 160 dpi.
class ZComponents : public parlo::test::RuntimeTest {
protected:
  void device(int shortSide, int longSide = 1024, double dpi = 160) {
    rt::DeviceProfile p;
    p.screenWidth = longSide;
    p.screenHeight = shortSide;
    p.dpi = dpi;
    rt::HeadlessDevice::install(rt(), p);
  }
  void TearDown() override {
    UIComponent::resetDefaultStyles();
    RuntimeTest::TearDown();
  }
};

TEST_F(ZComponents, DeviceFactorsFollowTheScreen) {
  // 1280 x 720 at 320 dpi: the root scale is 2, so D is 360 units.
  device(720, 1280, 320);
  EXPECT_DOUBLE_EQ(Common::rootScale(), 2);
  EXPECT_DOUBLE_EQ(Common::shortSide(), 360);
  EXPECT_NEAR(Common::_getDeviceScale(), 0.6847, 1e-4);
  EXPECT_NEAR(Common::_getDeviceLinearScale(), 0.4688, 1e-4);
  EXPECT_NEAR(Common::_getDeviceLinearScaleByWidth(), 0.9375, 1e-4);
  EXPECT_EQ(Common::_getDeviceBaseWidth(), 384);
  EXPECT_NEAR(Common::_getDeviceScaleByBaseW(384), 0.9682, 1e-4);
  EXPECT_NEAR(Common::_getDeviceLinearScaleByBaseW(384), 0.9375, 1e-4);
  rt::Rectangle r = Common::_getDeviceRect();  // the stage (1024 x 768 px) in units
  EXPECT_EQ(r.width, 512);
  EXPECT_EQ(r.height, 384);
}

TEST_F(ZComponents, GeometryIsDeclaredOnceAndScaledByTheRightFactor) {
  device(360);
  auto g = rt::make<ZGroup>();
  g->setZX(100);
  EXPECT_NEAR(g->x(), 68.47, 0.01);
  g->setZX(g->zx());  // read and assign again: scaled once
  EXPECT_NEAR(g->x(), 68.47, 0.01);
  g->setZWidth(200);
  EXPECT_NEAR(g->componentWidth(), 136.93, 0.01);

  auto img = rt::make<ZImage>();
  img->set_bLinear_scale(true);
  img->setZX(100);
  EXPECT_DOUBLE_EQ(img->x(), 46.875);
  img->set_bLinear_scale(false);
  EXPECT_NEAR(img->x(), 68.47, 0.01);

  auto b = rt::make<ZButton>();
  b->setZY(10);
  b->setZHeight(40);
  EXPECT_NEAR(b->y(), 6.847, 1e-3);
  EXPECT_NEAR(b->componentHeight(), 27.39, 0.01);

  device(800);  // D of 768 or more: nothing changes
  auto big = rt::make<ZGroup>();
  big->setZWidth(200);
  EXPECT_EQ(big->componentWidth(), 200);
}

TEST_F(ZComponents, FontSizeIsScaledOnceAndRounded) {
  device(360);
  auto l = rt::make<ZLabel>();
  l->setStyle("fontSize", 13.0);
  EXPECT_EQ(l->fontSize(), 9);
  EXPECT_EQ(l->getStyleNumber("fontSize", 0), 9);
  l->setStyle("fontSize", 13.0);  // the declared size again: again 9, not 6
  EXPECT_EQ(l->fontSize(), 9);
  l->setStyle("color", 0xFF0000 * 1.0);  // other styles pass unchanged
  EXPECT_EQ(l->getStyleNumber("color", 0), 0xFF0000);

  // An inherited size is scaled once when the children are made; a set one is not again.
  auto g = rt::make<ZGroup>();
  g->setStyle("fontSize", 20.0);
  auto inherited = rt::make<ZButton>();
  auto own = rt::make<ZButton>();
  own->setFontSize(30);
  g->addChild(inherited);
  g->addChild(own);
  g->validateNow();
  EXPECT_EQ(inherited->fontSize(), 14);  // 20 x 0.6847
  EXPECT_EQ(own->fontSize(), 21);        // 30 x 0.6847
  ASSERT_TRUE(inherited->labelDisplay());
  EXPECT_EQ(inherited->labelDisplay()->textField()->defaultTextFormat().size, 14);
}

TEST_F(ZComponents, LayoutGapAndPaddingsAreScaled) {
  device(360);
  const double s = Common::_getDeviceScale();
  auto v = std::make_shared<VerticalLayout>();
  v->gap = 10;
  v->paddingLeft = v->paddingRight = v->paddingTop = v->paddingBottom = 20;

  // _changeLayout changes the object it is given, each time it is called.
  auto copy = std::make_shared<VerticalLayout>(*v);
  Common::_changeLayout(copy);
  EXPECT_NEAR(copy->gap, 10 * s, 1e-9);
  EXPECT_NEAR(copy->paddingBottom, 20 * s, 1e-9);
  Common::_changeLayout(copy);
  EXPECT_NEAR(copy->gap, 10 * s * s, 1e-9);
  auto basic = std::make_shared<LayoutBase>();
  EXPECT_EQ(Common::_changeLayout(basic), basic);

  // A group keeps the layout as declared: two groups, or one group twice, scale it once each.
  auto a = rt::make<ZGroup>(), b = rt::make<ZGroup>();
  a->setLayout(v);
  a->setLayout(v);
  b->setLayout(v);
  EXPECT_EQ(v->gap, 10);
  for (auto* g : {a.get(), b.get()}) {
    auto* l = dynamic_cast<VerticalLayout*>(g->layout().get());
    ASSERT_NE(l, nullptr);
    EXPECT_NEAR(l->gap, 10 * s, 1e-9);
    EXPECT_NEAR(l->paddingLeft, 20 * s, 1e-9);
  }

  // The children are set out with the scaled gap and paddings.
  auto c1 = rt::make<ZGroup>(), c2 = rt::make<ZGroup>();
  for (auto& c : {c1, c2}) {
    c->setZWidth(100);
    c->setZHeight(50);
    a->addChild(c);
  }
  a->validateNow();
  EXPECT_NEAR(c1->x(), 20 * s, 1e-9);
  EXPECT_NEAR(c1->y(), 20 * s, 1e-9);
  EXPECT_NEAR(c2->y(), 20 * s + 50 * s + 10 * s, 1e-9);
  EXPECT_NEAR(a->componentHeight(), (40 + 100 + 10) * s, 1e-9);
  // A hidden child takes no room.
  c1->setVisible(false);
  a->validateNow();
  EXPECT_NEAR(c2->y(), 20 * s, 1e-9);
}

TEST_F(ZComponents, ImageSkinScalesThePicture) {
  device(360);
  auto bmp = std::make_shared<rt::BitmapData>(200, 100);
  struct Case { bool linear; bool multi; double scale; } cases[] = {
      {false, false, 0.6847}, {true, false, 0.4688}, {false, true, 0.9375}, {true, true, 0.9375}};
  for (const auto& c : cases) {
    auto img = rt::make<ZImage>();
    img->set_bLinear_scale(c.linear);
    if (c.multi) {
      auto m = std::make_shared<MultiDPIBitmapSource>();
      m->setSource(160, bmp);
      m->setSource(320, std::make_shared<rt::BitmapData>(400, 200));
      img->setIcon(m);
    } else {
      img->setIcon(bmp);
    }
    img->initialize();
    auto* skin = dynamic_cast<ZImageSkin*>(img->skin().get());
    ASSERT_NE(skin, nullptr) << "always skinned by ZImageSkin";
    EXPECT_EQ(skin->imageDisplay()->source(), bmp);  // the 160 dpi version on this device
    EXPECT_NEAR(skin->imageDisplay()->pictureScaleX(), c.scale, 1e-4);
    EXPECT_NEAR(skin->imageDisplay()->pictureScaleY(), c.scale, 1e-4);
    EXPECT_NEAR(img->measuredWidth(), 200 * c.scale, 0.05);
  }
}

TEST_F(ZComponents, SameRatioPictureFollowsItsSource) {
  device(800);
  auto img = rt::make<ZImage>();
  img->setIcon(std::make_shared<rt::BitmapData>(200, 100));
  img->set_isSameXYRatio(true);
  img->setLayoutSize(150, 300);
  img->validateNow();
  auto* skin = dynamic_cast<ZImageSkin*>(img->skin().get());
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->imageDisplay()->componentHeight(), 75);
  EXPECT_EQ(skin->imageDisplay()->pictureScaleY(), 1);
  // Without the flag the picture takes the height the layout gives.
  img->set_isSameXYRatio(false);
  img->validateNow();
  EXPECT_EQ(skin->imageDisplay()->componentHeight(), 300);
  // No picture: the layout's height stays.
  auto empty = rt::make<ZImage>();
  empty->set_isSameXYRatio(true);
  empty->setLayoutSize(150, 40);
  empty->validateNow();
  auto* emptySkin = dynamic_cast<ZImageSkin*>(empty->skin().get());
  ASSERT_NE(emptySkin, nullptr);
  EXPECT_EQ(emptySkin->imageDisplay()->componentHeight(), 40);
}

// A skin with neither optional part: the button works without them.
class BareSkin : public Skin {};

TEST_F(ZComponents, ButtonShowsItsLabelAndIconParts) {
  device(800);
  EXPECT_EQ(rt::make<ZButton>()->skinParts().size(), 2u);
  auto b = rt::make<ZButton>();
  b->setLabel("OK");
  b->setStyle("icon", std::make_shared<rt::BitmapData>(20, 20, false, 0xFFFF0000));
  b->setFontSize(24);
  b->setZWidth(200);
  b->setZHeight(60);
  rt().stage().addChild(b);
  b->validateNow();
  ASSERT_TRUE(b->labelDisplay());
  ASSERT_TRUE(b->iconDisplay());
  EXPECT_EQ(b->labelDisplay()->text(), "OK");
  // On screen: the red icon, then dark ink of the label to its right, inside the button.
  auto snap = rt().stage().snapshot();
  rt::Point icon = b->iconDisplay()->localToGlobal(rt::Point(10, 10));
  EXPECT_EQ(snap->getPixel(int(icon.x), int(icon.y)), 0xFF0000u);
  rt::Point l0 = b->labelDisplay()->localToGlobal(rt::Point(0, 0));
  int ink = 0;
  for (int y = int(l0.y); y < int(l0.y + b->labelDisplay()->componentHeight()); ++y)
    for (int x = int(l0.x); x < int(l0.x + b->labelDisplay()->componentWidth()); ++x)
      if ((snap->getPixel(x, y) & 0xFF) < 0x60) ++ink;
  EXPECT_GT(ink, 20);
  EXPECT_GT(l0.x, icon.x);
  EXPECT_LT(l0.x + b->labelDisplay()->componentWidth(), 200);

  auto bare = rt::make<ZButton>();
  bare->setStyle("skinClass", SkinFactory{"BareSkin", [] { return std::static_pointer_cast<Skin>(rt::make<BareSkin>()); }});
  bare->setLabel("none");
  bare->validateNow();
  EXPECT_FALSE(bare->labelDisplay());
  EXPECT_FALSE(bare->iconDisplay());
}

}  // namespace
}  // namespace app
