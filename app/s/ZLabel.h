#pragma once
// ZLabel: a text label of the shell's screens; its font size is declared for the 768-unit
// screen and shown at the device scale, rounded to a whole number.
#include <string>

#include "app/s/ZGroup.h"

namespace app {

class ZLabel : public ZGroup {
public:
  void setText(const std::string& t) { m_text = t; }
  const std::string& text() const { return m_text; }
  // The "fontSize" style: the declared size; the shown size is derived from it.
  void setFontSize(double declared);
  double declaredFontSize() const { return m_declaredFontSize; }
  int fontSize() const { return m_fontSize; }

private:
  std::string m_text;
  double m_declaredFontSize = 0;
  int m_fontSize = 0;
};

}  // namespace app
