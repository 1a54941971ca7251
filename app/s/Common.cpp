#include "app/s/Common.h"

#include <algorithm>
#include <cmath>

#include "app/mobile/DPIProvider.h"
#include "rt/core/Runtime.h"
#include "rt/device/Device.h"

namespace app {

double Common::rootScale() { return DPIProvider::runtimeDPI() / 160.0; }

double Common::shortSide() {
  int w = 1024, h = 768;
  if (auto* rtm = rt::Runtime::currentOrNull())
    if (auto* dev = rtm->service<rt::Device>()) {
      w = dev->screenResolutionX();
      h = dev->screenResolutionY();
    }
  return std::min(w, h) / rootScale();
}

rt::Rectangle Common::_getDeviceRect() {
  double sw = 1024, sh = 768;
  if (auto* rtm = rt::Runtime::currentOrNull()) {
    sw = rtm->stageWidth();
    sh = rtm->stageHeight();
  }
  double r = rootScale();
  return rt::Rectangle(0, 0, sw / r, sh / r);
}

double Common::deviceScaleByBaseW(double d, double base) {
  if (base <= 0) return 1;
  return std::sqrt(std::min(d, base) / base);
}

double Common::linearScaleByBaseW(double d, double base) {
  if (base <= 0) return 1;
  return std::min(d, base) / base;
}

double Common::baseWidth(double d) {
  if (d >= WIDTH_BL) return WIDTH_L;
  if (d >= WIDTH_BM) return WIDTH_M;
  return WIDTH_S;
}

}  // namespace app
