#pragma once
// ZGroup: a group of the shell's own screens, placed and sized in units of the 768-unit
// screen. The declared position and size are kept; what the display shows is derived from
// them by the device scale, so reading a value and assigning it again changes nothing.
#include "rt/display/Shape.h"

namespace app {

class ZGroup : public rt::Sprite {
public:
  // Declared values (units of the 768-unit screen).
  void setZX(double v) { m_zx = v; apply(); }
  void setZY(double v) { m_zy = v; apply(); }
  void setZWidth(double v) { m_zw = v; apply(); }
  void setZHeight(double v) { m_zh = v; apply(); }
  double zx() const { return m_zx; }
  double zy() const { return m_zy; }
  double zWidth() const { return m_zw; }
  double zHeight() const { return m_zh; }
  // Derived values (pixels on this device).
  double scaledWidth() const { return m_zw * scale(); }
  double scaledHeight() const { return m_zh * scale(); }
  // The factor this component scales by.
  virtual double scale() const;
  // Derives the display values again (after the device's scale changed).
  void apply();

private:
  double m_zx = 0, m_zy = 0, m_zw = 0, m_zh = 0;
};

}  // namespace app
