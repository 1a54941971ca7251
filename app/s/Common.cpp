/*
 * Converts pixel sizes to density-independent units, derives layout scales from widths, and reads
 * loosely typed JSON values. The density class divided by 160 is the common divisor for screen and
 * stage sizes. Without a runtime the sizes start from 1024 by 768. No state is kept here, though
 * _changeLayout() alters the layout it is given.
 */
#include "app/s/Common.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/mobile/DPIProvider.h"
#include "rt/core/Runtime.h"
#include "rt/device/Device.h"
#include "rt/display/Stage.h"

namespace app {

// Class 320 gives 2 and class 480 gives 3; the class is at least 160, so the scale is never below
// 1.
double Common::rootScale() { return DPIProvider::runtimeDPI() / 160.0; }

double Common::shortSide() {
  int w = 1024, h = 768;
  if (auto* rtm = rt::Runtime::currentOrNull())
    if (auto* dev = rtm->service<rt::Device>()) {
      w = dev->screenResolutionX();
      h = dev->screenResolutionY();
    }
  // A screen of 1080 by 1920 at class 480 gives 360, whichever way it is turned.
  return std::min(w, h) / rootScale();
}

rt::Rectangle Common::_getDeviceRect() {
  double sw = 1024, sh = 768;
  if (auto* rtm = rt::Runtime::currentOrNull()) {
    sw = rtm->stage().stageWidth();
    sh = rtm->stage().stageHeight();
  }
  double r = rootScale();
  return rt::Rectangle(0, 0, sw / r, sh / r);
}

LayoutPtr Common::_changeLayout(LayoutPtr layout) {
  // Scales in place and returns the same pointer, so a second call on one layout scales it twice.
  // Other layouts, and null, pass through unchanged.
  if (auto* l = dynamic_cast<LinearLayout*>(layout.get())) {
    const double s = _getDeviceScale();
    l->gap *= s;
    l->paddingBottom *= s;
    l->paddingLeft *= s;
    l->paddingRight *= s;
    l->paddingTop *= s;
  }
  return layout;
}

double Common::_nte_number(const vela::Json& value, double fallback) {
  if (value.is_null() || value.is_discarded()) return fallback;
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return fallback;
  std::string t = value.get<std::string>();
  const char* blanks = " \t\r\n\f\v";
  std::size_t b = t.find_first_not_of(blanks);
  // A blank string counts as 0, not as the fallback.
  if (b == std::string::npos) return 0;
  t = t.substr(b, t.find_last_not_of(blanks) - b + 1);
  char* end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  // The whole trimmed text must be a number: " 12 " gives 12, while "12px" gives the fallback, as
  // does "nan".
  if (end != t.c_str() + t.size() || std::isnan(d)) return fallback;
  return d;
}

std::string Common::_nte_string(const vela::Json& value, const std::string& fallback) {
  if (value.is_null() || value.is_discarded()) return fallback;
  if (value.is_string()) return value.get<std::string>();
  return vela::StrUtil::textForm(value);
}

double Common::deviceScaleByBaseW(double d, double base) {
  if (base <= 0) return 1;
  // The root softens the reduction: 320 on a base of 640 gives about 0.71, where
  // linearScaleByBaseW() gives 0.5. Widths above the base give 1.
  return std::sqrt(std::min(d, base) / base);
}

double Common::linearScaleByBaseW(double d, double base) {
  if (base <= 0) return 1;
  return std::min(d, base) / base;
}

double Common::baseWidth(double d) {
  // Tested from the widest down, and a width equal to a limit belongs to the larger class.
  if (d >= WIDTH_BL) return WIDTH_L;
  if (d >= WIDTH_BM) return WIDTH_M;
  return WIDTH_S;
}

}  // namespace app
