/*
 * Checks the scale factors worked out from a screen's short side, and the turning of JSON values
 * into numbers and texts.
 */
#include "app/s/Common.h"

#include <gtest/gtest.h>


namespace app {
namespace {

TEST(Common, FactorsByShortSide) {
  // For 360 the linear factor is 360 / 768 = 0.4688 and the device scale its square root, 0.6847.
  // Both stop at 1, but the factor by width does not: 1024 / 768 = 1.3333.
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

TEST(Common, ValuesToNumbersAndTexts) {
  // An empty text counts as 0, while null, true and "12px" give the default of 7.
  struct Case { vela::Json v; double expected; } numbers[] = {
      {nullptr, 7}, {12.5, 12.5}, {"", 0}, {" 12 ", 12}, {"12px", 7}, {true, 7}, {"abc", 7}, {"-3", -3}};
  for (const auto& c : numbers) EXPECT_EQ(Common::_nte_number(c.v, 7), c.expected) << c.v.dump();
  EXPECT_EQ(Common::_nte_string(12, "d"), "12");
  EXPECT_EQ(Common::_nte_string("x y", "d"), "x y");
  EXPECT_EQ(Common::_nte_string(nullptr, "d"), "d");
  EXPECT_EQ(Common::_nte_string(false, "d"), "false");
}

}  // namespace
}  // namespace app
