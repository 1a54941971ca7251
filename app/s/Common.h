#pragma once
// Common: the device's scale factors for the shell's own screens, which are declared for a
// short screen side of 768 units. D is the screen's short side divided by the root scale
// (the density class over 160); it is read from the device at every call.
#include <optional>
#include <string>

#include "rt/core/Geom.h"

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
