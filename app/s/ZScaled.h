#pragma once
// ZScaled: the device scaling of the shell's components. x, y, width and height are declared
// for the 768-unit screen and kept as declared; what the display uses is derived from them
// by the component's scale, so reading a declared value and assigning it again changes
// nothing. ZFontScaled adds the same rule for the "fontSize" style (rounded to a whole size).
#include <cmath>
#include <optional>
#include <string>

#include "app/components/UIComponent.h"
#include "app/s/Common.h"

namespace app {

template <class Base>
class ZScaled : public Base {
public:
  void setZX(double v) { m_zx = v; applyScale(); }
  void setZY(double v) { m_zy = v; applyScale(); }
  void setZWidth(double v) { m_zw = v; applyScale(); }
  void setZHeight(double v) { m_zh = v; applyScale(); }
  double zx() const { return m_zx; }
  double zy() const { return m_zy; }
  double zWidth() const { return m_zw.value_or(0); }
  double zHeight() const { return m_zh.value_or(0); }
  double scaledWidth() const { return zWidth() * scale(); }
  double scaledHeight() const { return zHeight() * scale(); }
  // The factor this component scales its geometry by.
  virtual double scale() const { return Common::_getDeviceScale(); }
  // Derives the display values again (after the scale changed).
  void applyScale() {
    const double s = scale();
    this->setX(m_zx * s);
    this->setY(m_zy * s);
    if (m_zw) this->setExplicitWidth(*m_zw * s);
    if (m_zh) this->setExplicitHeight(*m_zh * s);
  }

private:
  double m_zx = 0, m_zy = 0;
  std::optional<double> m_zw, m_zh;
};

template <class Base>
class ZFontScaled : public ZScaled<Base> {
public:
  // "fontSize": the style receives the given size times the device scale, rounded.
  void setStyle(const std::string& name, const StyleValue& value) override {
    if (name == "fontSize")
      if (auto* v = std::get_if<double>(&value)) {
        m_fontSize = static_cast<int>(std::lround(*v * Common::_getDeviceScale()));
        m_declaredFontSize = *v;
        Base::setStyle(name, static_cast<double>(m_fontSize));
        return;
      }
    Base::setStyle(name, value);
  }
  void setFontSize(double declared) { setStyle("fontSize", declared); }
  double declaredFontSize() const { return m_declaredFontSize; }
  // The last scaled font size; 0 while none has been scaled.
  int fontSize() const { return m_fontSize; }

protected:
  // An inherited or default size is scaled once too, when the children are made.
  void createChildren() override {
    Base::createChildren();
    if (m_fontSize == 0) setStyle("fontSize", this->getStyleNumber("fontSize", 12));
  }

private:
  int m_fontSize = 0;
  double m_declaredFontSize = 0;
};

}  // namespace app
