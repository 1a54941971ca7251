#pragma once
// ZETOPROGRESS: the loading progress bar, drawn in code: a thick round-capped gradient bar
// over a grey track, optionally pulsing its alpha every frame.
#include <memory>

#include "rt/display/Shape.h"
#include "rt/core/Connection.h"

namespace vela {

class ZETOPROGRESS : public rt::Sprite {
public:
  ZETOPROGRESS();
  ~ZETOPROGRESS() override;

  // Thickness at least 8, length at least 100; starts or stops the pulse; redraws.
  void setWidth(double length, double thickness = 8, bool pulsing = false);
  // The display object's own width (a scale) stays reachable beside it.
  using rt::Sprite::setWidth;
  // Clamped to 0..100; at 100 the pulse ends and the bar is opaque.
  void setProgressBar(double percentage);

  double current() const { return m_current; }
  // The bar's length as drawn (the one given, at least 100).
  double length() const { return m_width + m_progThick / 2; }
  bool pulsing() const { return m_blink; }
  const rt::Shape& bar() const { return *m_curShape; }

private:
  void drawBar();
  void setPulse(bool on);
  void onFrame(rt::Event&);

  double m_current = 0;
  double m_width = 0;
  std::shared_ptr<rt::Shape> m_curShape;
  std::shared_ptr<rt::Shape> m_totalShape;
  bool m_blink = false;
  double m_progThick = 8;
  double m_angle = 0;
  bool m_sized = false;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
