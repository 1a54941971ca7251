/*
 * Checks the density class chosen from the system's name, the screen size and the raw dpi.
 */
#include "app/mobile/DPIProvider.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(DPIProvider, DensityClass) {
  EXPECT_EQ(DPIProvider::densityClass("iPad OS", 2048, 1536, 132), 320);
  EXPECT_EQ(DPIProvider::densityClass("iPad OS", 1024, 768, 132), 160);  // not above 2000: raised to 160
  EXPECT_EQ(DPIProvider::densityClass("Linux", 2048, 1536, 132), 160);
  // The reported 420 comes out as 480, while 240 below stays as it is.
  EXPECT_EQ(DPIProvider::densityClass("Android", 1080, 1920, 420), 480);
  EXPECT_EQ(DPIProvider::densityClass("Android", 720, 1280, 240), 240);
}

}  // namespace
}  // namespace app
