#pragma once
// Common: the device's scale factors for the shell's own screens, which are declared for a
// short screen side of 768 units. D is the screen's short side divided by the root scale
// (the density class over 160); it is read from the device at every call.
#include <optional>
#include <string>

#include "app/components/LayoutBase.h"
#include "rt/core/Geom.h"
#include "vela/common/util/StrUtil.h"

namespace app {

class Common {
public:
  static constexpr double WIDTH_BL = 540;
  static constexpr double WIDTH_BM = 360;
  static constexpr double WIDTH_L = 768;
  static constexpr double WIDTH_M = 384;
  static constexpr double WIDTH_S = 320;

  // The device's short side in units (1024 x 768 at 160 dpi when no device is registered).
  static double shortSide();
  static double rootScale();

  static double _getDeviceScale() { return m_scale >= 0 ? m_scale : deviceScale(shortSide()); }
  static double _getDeviceScaleByBaseW(double base) { return deviceScaleByBaseW(shortSide(), base); }
  static double _getDeviceLinearScale() { return linearScaleByBaseW(shortSide(), WIDTH_L); }
  static double _getDeviceLinearScaleByBaseW(double base) { return linearScaleByBaseW(shortSide(), base); }
  static double _getDeviceLinearScaleByWidth() { return linearScaleByWidth(shortSide()); }
  static double _getDeviceBaseWidth() { return baseWidth(shortSide()); }
  static rt::Rectangle _getDeviceRect();

  // A vertical or horizontal layout has its gap and four paddings multiplied by the device
  // scale (the object given is changed and returned); any other layout is returned as it is.
  static LayoutPtr _changeLayout(LayoutPtr layout);
  // A number from a value: none gives the default; a number stays; a text (blanks around it
  // allowed, the empty text counting as 0) converts, and a text that is no number, a flag
  // or any other value gives the default.
  static double _nte_number(const vela::Json& value, double fallback);
  // A text from a value: none gives the default; a text stays; anything else is its text form.
  static std::string _nte_string(const vela::Json& value, const std::string& fallback);

  // The same rules for a given short side d.
  static double deviceScale(double d) { return deviceScaleByBaseW(d, WIDTH_L); }
  static double deviceScaleByBaseW(double d, double base);
  static double linearScaleByBaseW(double d, double base);
  static double linearScaleByWidth(double d) { return d / baseWidth(d); }
  static double baseWidth(double d);

  // A fixed device scale (tests); a negative value returns to the computed one.
  static void setFixedScale(double s) { m_scale = s; }

private:
  static inline double m_scale = -1;
};

}  // namespace app
