/*
 * Lays a repeating dash and gap pattern over straight lines and curves and passes the pieces to
 * the target. Three values carry the state from call to call: the pen position, whether the
 * current stretch is a dash, and how much of that stretch is still owed. A drawing call first uses
 * up the owed part, then lays whole periods, then a last partial one, and records what is left.
 * setDash leaves this state alone, so call refresh when a new path must begin with a full dash.
 */
#include "vela/common/draw/DashedLine.h"

#include <cmath>

#include "vela/common/draw/LineUtil.h"

namespace vela {

void DashedLine::setDash(double dash, double gap) {
  _onLength = dash;
  _offLength = gap;
  _dashLength = dash + gap;
}

void DashedLine::refresh() {
  _isLine = true;
  // Nothing owed with _isLine set means that the next call starts a full dash.
  _overflow = 0;
  _pen = {0, 0};
}

// A pattern without a positive period (or with a negative stretch) cannot be laid: such a
// pen draws solid lines.
bool DashedLine::solidPattern() const {
  // The negated comparison also catches NaN. Dash 8 with gap -2 has a positive period of 6, so the
  // stretches are tested on their own too.
  return !(_dashLength > 0) || !std::isfinite(_dashLength) || _onLength < 0 || _offLength < 0;
}

void DashedLine::strokeTo(const rt::Point& p) {
  // Drops strokes of no length, as a dash length of 0 would give.
  if (p == _pen) return;
  // The pen moves on even without a target, so the pattern state stays in step.
  if (m_target) m_target->lineTo(p.x, p.y);
  _pen = p;
}

void DashedLine::moveTo(const rt::Point& p) {
  if (m_target) m_target->moveTo(p.x, p.y);
  _pen = p;
}

void DashedLine::myMoveTo(double x, double y) { moveTo({x, y}); }

// With dash 5 and gap 5, a fresh line from 0 to 12 strokes 0 to 5, moves to 10, strokes to 12 and
// leaves 3 owed.
void DashedLine::myLineTo(double x, double y) {
  const rt::Point P = _pen, end(x, y);
  double L = LineUtil::lineLength(P.x, P.y, x, y);
  if (L == 0) return;  // strokes nothing, the pattern stays where it was
  // A solid stretch leaves the phase as it was. With a period of 10 the limit is reached above
  // 2,000,000 units.
  if (solidPattern() || !std::isfinite(L) || L / _dashLength > kMaxPeriods) {
    strokeTo(end);
    return;
  }
  const double ux = (x - P.x) / L, uy = (y - P.y) / L;
  auto at = [&](double s) { return rt::Point(P.x + ux * s, P.y + uy * s); };
  double s = 0;  // distance laid along the segment

  if (_overflow > 0) {
    // Strictly greater: a stretch that ends exactly at the line's end goes on below, where the
    // state flips.
    if (_overflow > L) {
      if (_isLine) strokeTo(end); else moveTo(end);
      _overflow -= L;
      return;
    }
    s = _overflow;
    if (_isLine) strokeTo(at(s)); else moveTo(at(s));
    L -= _overflow;
    _overflow = 0;
    _isLine = !_isLine;
    if (L <= 0) return;
  }

  double n = std::floor(L / _dashLength);
  for (double i = 0; i < n; ++i) {
    if (_isLine) {
      strokeTo(at(s + _onLength));
      moveTo(at(s + _dashLength));
    } else {
      moveTo(at(s + _offLength));
      strokeTo(at(s + _dashLength));
    }
    s += _dashLength;
  }
  L -= n * _dashLength;

  if (_isLine) {
    if (L > _onLength) {
      strokeTo(at(s + _onLength));
      moveTo(end);
      _overflow = _offLength - (L - _onLength);
      _isLine = false;
    } else {
      strokeTo(end);
      // The dash is complete, so the next call must open with a gap.
      if (L == _onLength) {
        _overflow = 0;
        _isLine = false;
      } else {
        _overflow = _onLength - L;
        moveTo(end);
      }
    }
  } else {
    if (L > _offLength) {
      moveTo(at(s + _offLength));
      strokeTo(end);
      moveTo(end);
      _overflow = _onLength - (L - _offLength);
      _isLine = true;
    } else {
      moveTo(end);
      if (L == _offLength) {
        _overflow = 0;
        _isLine = true;
      } else {
        _overflow = _offLength - L;
      }
    }
  }
}

// Lengths along the curve are turned into parameter steps in proportion (s / L); the
// laid length s is kept exactly so that stretches ending on the curve's end are recognised.
template <class Eval>
void DashedLine::dashCurve(double L, const rt::Point& end, Eval eval) {
  // Each dash goes out through strokeTo, so on a curve it is a straight chord between two
  // evaluated points.
  double s = 0;
  if (_overflow != 0) {
    if (_overflow > L) {
      if (_isLine) strokeTo(end); else moveTo(end);
      _overflow -= L;
      return;
    }
    s = _overflow;
    if (_isLine) strokeTo(eval(s / L)); else moveTo(eval(s / L));
    _overflow = 0;
    _isLine = !_isLine;
  }
  double R = L - s;
  double n = std::floor(R / _dashLength);
  for (double i = 0; i < n; ++i) {
    if (_isLine) {
      strokeTo(eval((s + _onLength) / L));
      moveTo(eval((s + _dashLength) / L));
    } else {
      moveTo(eval((s + _offLength) / L));
      strokeTo(eval((s + _dashLength) / L));
    }
    s += _dashLength;
  }
  R = L - s;
  if (_isLine) {
    if (R > _onLength) {
      strokeTo(eval((s + _onLength) / L));
      moveTo(end);
      _overflow = _offLength - (R - _onLength);
      _isLine = false;
    } else {
      strokeTo(end);
      if (R == _onLength) {
        _overflow = 0;
        _isLine = false;
      } else {
        _overflow = _onLength - R;
      }
    }
  } else {
    if (R > _offLength) {
      moveTo(eval((s + _offLength) / L));
      strokeTo(end);
      _overflow = _onLength - (R - _offLength);
      _isLine = true;
    } else {
      moveTo(end);
      if (R == _offLength) {
        _overflow = 0;
        _isLine = true;
      } else {
        _overflow = _offLength - R;
      }
    }
  }
}

void DashedLine::myCurveTo(double cx, double cy, double x, double y) {
  const rt::Point P0 = _pen, end(x, y);
  // The control point counts too: a curve that returns to its start can still have length.
  if (end == P0 && rt::Point(cx, cy) == P0) return;  // a curve of length 0 draws nothing
  double L = LineUtil::curveLength(P0.x, P0.y, cx, cy, x, y);
  if (solidPattern() || !std::isfinite(L) || L / _dashLength > kMaxPeriods) {
    if (m_target) m_target->curveTo(cx, cy, x, y);
    _pen = end;
    return;
  }
  if (!(L > 0)) return;  // a curve of length 0 draws nothing
  dashCurve(L, end, [&](double t) { return LineUtil::getQuadraticValue(t, P0.x, P0.y, cx, cy, x, y); });
}

void DashedLine::myCubicCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  const rt::Point P0 = _pen, end(x, y);
  if (end == P0 && rt::Point(c1x, c1y) == P0 && rt::Point(c2x, c2y) == P0) return;
  double L = LineUtil::cubicCurveLength(P0.x, P0.y, c1x, c1y, c2x, c2y, x, y);
  if (solidPattern() || !std::isfinite(L) || L / _dashLength > kMaxPeriods) {
    if (m_target) m_target->cubicCurveTo(c1x, c1y, c2x, c2y, x, y);
    _pen = end;
    return;
  }
  if (!(L > 0)) return;
  dashCurve(L, end, [&](double t) { return LineUtil::getCubicValue(t, P0.x, P0.y, c1x, c1y, c2x, c2y, x, y); });
}

}  // namespace vela
