#include "app/s/Common.h"

#include <gtest/gtest.h>

#include "app/s/ZGroup.h"
#include "app/s/ZLabel.h"
#include "rt/device/HeadlessDevice.h"
#include "tests/support/TestSupport.h"

namespace app {
namespace {

TEST(Common, FactorsByShortSide) {
  struct Case { double d, width, device, linear, byWidth; } cases[] = {
      {320, 320, 0.6455, 0.4167, 1.0},     {359.9, 320, 0.6846, 0.4686, 1.1247},
      {360, 384, 0.6847, 0.4688, 0.9375},  {411.43, 384, 0.7319, 0.5357, 1.0714},
      {540, 768, 0.8385, 0.7031, 0.7031},  {768, 768, 1.0, 1.0, 1.0},
      {1024, 768, 1.0, 1.0, 1.3333}};
  for (const auto& c : cases) {
    EXPECT_EQ(Common::baseWidth(c.d), c.width) << c.d;
    EXPECT_NEAR(Common::deviceScale(c.d), c.device, 1e-4) << c.d;
    EXPECT_NEAR(Common::linearScaleByBaseW(c.d, 768), c.linear, 1e-4) << c.d;
    EXPECT_NEAR(Common::linearScaleByWidth(c.d), c.byWidth, 1e-4) << c.d;
  }
}

class ZComponents : public parlo::test::RuntimeTest {};

TEST_F(ZComponents, DeclaredValuesAreKeptAndScaledOnce) {
  rt::DeviceProfile p;
  p.screenWidth = 640;
  p.screenHeight = 360;  // short side 360 at 160 dpi
  rt::HeadlessDevice::install(rt(), p);
  auto g = rt::make<ZGroup>();
  g->setZX(100);
  EXPECT_NEAR(g->x(), 68.47, 0.01);
  g->setZX(g->zx());  // read and assign again: no second scaling
  EXPECT_NEAR(g->x(), 68.47, 0.01);
  g->setZWidth(200);
  EXPECT_NEAR(g->scaledWidth(), 136.93, 0.01);

  auto l = rt::make<ZLabel>();
  l->setFontSize(13);
  EXPECT_EQ(l->fontSize(), 9);
  l->setFontSize(l->declaredFontSize());
  EXPECT_EQ(l->fontSize(), 9);
}

}  // namespace
}  // namespace app
