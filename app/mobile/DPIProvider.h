#pragma once
// DPIProvider: the screen-density class of the device. An iPad with a screen side above 2000
// pixels is 320; otherwise the framework's class for the screen's density, at least 160.
#include <string>

namespace app {

class DPIProvider {
public:
  // The class of the registered device (160 when there is none).
  static int runtimeDPI();
  // The rule itself.
  static int densityClass(const std::string& os, int resolutionX, int resolutionY, double dpi);
};

}  // namespace app
