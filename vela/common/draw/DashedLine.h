#pragma once
// The dashed pen: cuts lines and curves into dashes and gaps whose phase runs on from one
// call to the next, so a shape drawn in several calls is dashed as one path.
#include "rt/core/Geom.h"
#include "vela/common/draw/CustomGraphics.h"

namespace vela {

class DashedLine : public CustomGraphics {
public:
  DashedLine() : CustomGraphics(DASHED) {}

  void setDash(double dash, double gap);
  void refresh() override;
  void myMoveTo(double x, double y) override;
  void myLineTo(double x, double y) override;
  void myCurveTo(double cx, double cy, double x, double y) override;
  void myCubicCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) override;

  bool isLine() const { return _isLine; }
  double overflow() const { return _overflow; }
  double onLength() const { return _onLength; }
  double offLength() const { return _offLength; }
  rt::Point pen() const { return _pen; }

  // Above this many dash periods in one call the stretch is drawn solid, so drawing always ends.
  static constexpr double kMaxPeriods = 200000;

private:
  bool solidPattern() const;
  void strokeTo(const rt::Point& p);
  void moveTo(const rt::Point& p);
  template <class Eval>
  void dashCurve(double len, const rt::Point& end, Eval eval);

  bool _isLine = true;
  double _overflow = 0;
  double _offLength = 5;
  double _onLength = 5;
  double _dashLength = 10;
  rt::Point _pen{0, 0};
};

}  // namespace vela
