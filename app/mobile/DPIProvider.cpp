#include "app/mobile/DPIProvider.h"

#include "rt/core/Runtime.h"
#include "rt/device/Device.h"

namespace app {

int DPIProvider::densityClass(const std::string& os, int resolutionX, int resolutionY, double dpi) {
  if (os.find("iPad") != std::string::npos && (resolutionX > 2000 || resolutionY > 2000)) return 320;
  // The framework's classes: 120, 160, 240, 320, 480, 640, each covering the densities up
  // to halfway to the next.
  int cls = dpi < 140 ? 120 : dpi < 200 ? 160 : dpi < 280 ? 240 : dpi < 400 ? 320 : dpi < 560 ? 480 : 640;
  return cls < 160 ? 160 : cls;
}

int DPIProvider::runtimeDPI() {
  if (auto* rtm = rt::Runtime::currentOrNull())
    if (auto* dev = rtm->service<rt::Device>())
      return densityClass(dev->os(), dev->screenResolutionX(), dev->screenResolutionY(), dev->screenDPI());
  return 160;
}

}  // namespace app
