/*
 * Draws paths on a target graphics through a pen that is solid or dashed. getInstance() lends a
 * pen bound to a target, the my... calls pass each step on to it, and returnInstance() unbinds the
 * pen so that it can be lent again; without a target the steps do nothing. The rectangle, ellipse
 * and bubble shapes are built from those same steps, not from shape calls of the target. The arrow
 * curves bypass the pen and draw on a graphics directly.
 */
#include "vela/common/draw/CustomGraphics.h"

#include <algorithm>
#include <cmath>

#include "rt/display/Shape.h"
#include "vela/common/draw/DashedLine.h"
#include "vela/common/util/GeomUtil.h"

namespace vela {

std::shared_ptr<CustomGraphics> CustomGraphics::m_solid;
std::shared_ptr<CustomGraphics> CustomGraphics::m_dashed;

// One pen per style is shared, and a null target marks it as free. If it is still bound, as in
// nested drawing, the caller gets a separate pen instead, so neither drawing disturbs the other.
// Styles other than DASHED give the solid pen.
std::shared_ptr<CustomGraphics> CustomGraphics::getInstance(const std::string& style, rt::Graphics* target,
                                                            double dash, double gap) {
  if (style == DASHED) {
    if (!m_dashed) m_dashed = std::make_shared<DashedLine>();
    std::shared_ptr<CustomGraphics> pen = m_dashed->target() == nullptr ? m_dashed : std::make_shared<DashedLine>();
    pen->setTarget(target);
    pen->refresh();
    static_cast<DashedLine*>(pen.get())->setDash(dash, gap);
    return pen;
  }
  if (!m_solid) m_solid = std::shared_ptr<CustomGraphics>(new CustomGraphics(SOLID));
  std::shared_ptr<CustomGraphics> pen =
      m_solid->target() == nullptr ? m_solid : std::shared_ptr<CustomGraphics>(new CustomGraphics(SOLID));
  pen->setTarget(target);
  pen->refresh();
  return pen;
}

namespace {
// The point (u, v) of a frame at origin o turned by angle a (no turn for an undefined angle).
rt::Point inFrame(const rt::Point& o, double a, double u, double v) {
  // Coinciding points have no direction, so the arrow curve still gets usable control points.
  if (std::isnan(a)) return {o.x + u, o.y + v};
  double c = std::cos(a), s = std::sin(a);
  return {o.x + u * c - v * s, o.y + u * s + v * c};
}
}  // namespace

void CustomGraphics::drawArrowCurveByPt(rt::Graphics* target, const rt::Point& from, const rt::Point& to,
                                        double size, std::uint32_t lineColor, std::uint32_t fillColor) {
  if (!target) return;
  double d = rt::Point::distance(from, to);
  double a = GeomUtil::getRadian(from, to);
  rt::Point c1, c2;
  // Far ends bow gently, near ones loop out past both points. With size 40 the limit is 30: at d =
  // 100 the control points sit at 25 and 75 along the line, at d = 20 they sit at -50 and 70. Both
  // lie 40 to the side, so the curve reaches 30 at its middle.
  if (d > 3 * size / 4) {
    c1 = inFrame(from, a, d / 4, -size);
    c2 = inFrame(from, a, 3 * d / 4, -size);
  } else {
    c1 = inFrame(from, a, -5 * size / 4, -size);
    c2 = inFrame(from, a, d + 5 * size / 4, -size);
  }
  target->lineStyle({.thickness = 1, .color = lineColor, .pixelHinting = true, .scaleMode = rt::LineScaleMode::None});
  target->moveTo(from.x, from.y);
  target->cubicCurveTo(c1.x, c1.y, c2.x, c2.y, to.x, to.y);

  target->endFill();
  target->lineStyle({.thickness = 1, .color = lineColor, .pixelHinting = true, .scaleMode = rt::LineScaleMode::None});
  target->beginFill(fillColor, 1);
  // A cubic curve arrives along the line from its second control point, so the head is laid along
  // that line. Size 40 gives a head 16 long and 10 wide.
  double b = GeomUtil::getRadian(to, c2);
  rt::Point h1 = inFrame(to, b, size / 2.5, size / 8), h2 = inFrame(to, b, size / 2.5, -size / 8);
  target->moveTo(to.x, to.y);
  target->lineTo(h1.x, h1.y);
  target->lineTo(h2.x, h2.y);
  target->lineTo(to.x, to.y);
  target->endFill();
}

void CustomGraphics::drawArrowCurve(rt::Shape* shape, const rt::DisplayObject* fromObj,
                                    const rt::DisplayObject* toObj, double size, std::uint32_t lineColor,
                                    std::uint32_t fillColor) {
  if (!shape || !fromObj || !toObj || fromObj == toObj) return;
  // The centres are converted through stage coordinates, which need both objects on the stage.
  if (!fromObj->stage() || !toObj->stage()) return;
  auto centre = [shape](const rt::DisplayObject* o) {
    return shape->globalToLocal(o->localToGlobal({o->width() / 2, o->height() / 2}));
  };
  drawArrowCurveByPt(&shape->graphics(), centre(fromObj), centre(toObj), size, lineColor, fillColor);
}

void CustomGraphics::returnInstance(const std::shared_ptr<CustomGraphics>& pen) {
  // Every caller of getInstance() should end here: a shared pen left bound makes later calls
  // create new ones.
  if (pen) pen->setTarget(nullptr);
}

void CustomGraphics::myLineStyle(std::optional<double> thickness, std::uint32_t color, double alpha,
                                 bool pixelHinting, rt::LineScaleMode scaleMode, std::optional<rt::CapsStyle> caps,
                                 std::optional<rt::JointStyle> joints, double miterLimit) {
  if (!m_target) return;
  // No thickness means no line at all, which is not the same as a thickness of 0.
  if (!thickness) {
    m_target->noLine();
    return;
  }
  m_target->lineStyle(*thickness, color, alpha, pixelHinting, scaleMode, caps.value_or(rt::CapsStyle::Round),
                      joints.value_or(rt::JointStyle::Round), miterLimit);
}

void CustomGraphics::myBeginFill(std::uint32_t color, double alpha) {
  if (m_target) m_target->beginFill(color, alpha);
}

void CustomGraphics::myBeginGradientFill(rt::GradientType type, std::vector<std::uint32_t> colors,
                                         std::vector<double> alphas, std::vector<double> ratios,
                                         const rt::Matrix& matrix, rt::SpreadMethod spread, double focalPointRatio) {
  if (m_target)
    m_target->beginGradientFill(type, std::move(colors), std::move(alphas), std::move(ratios), matrix, spread,
                                focalPointRatio);
}

void CustomGraphics::myBeginBitmapFill(std::shared_ptr<rt::BitmapData> bitmap, const rt::Matrix& matrix, bool repeat,
                                       bool smoothing) {
  if (m_target) m_target->beginBitmapFill(std::move(bitmap), matrix, repeat, smoothing);
}

void CustomGraphics::myEndFill() {
  if (m_target) m_target->endFill();
}

void CustomGraphics::myMoveTo(double x, double y) {
  if (m_target) m_target->moveTo(x, y);
}

void CustomGraphics::myLineTo(double x, double y) {
  if (m_target) m_target->lineTo(x, y);
}

void CustomGraphics::myCurveTo(double cx, double cy, double x, double y) {
  if (m_target) m_target->curveTo(cx, cy, x, y);
}

void CustomGraphics::myCubicCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  if (m_target) m_target->cubicCurveTo(c1x, c1y, c2x, c2y, x, y);
}

void CustomGraphics::drawRect(double x, double y, double w, double h) {
  myMoveTo(x, y);
  myLineTo(x + w, y);
  myLineTo(x + w, y + h);
  myLineTo(x, y + h);
  myLineTo(x, y);
}

void CustomGraphics::drawRoundRect(double x, double y, double w, double h, double r) {
  // Written this way round so that an undefined radius also gives the plain rectangle.
  if (!(r > 0)) {
    drawRect(x, y, w, h);
    return;
  }
  double R = x + w, B = y + h;
  // Held to half of each side so that opposite corners do not overlap: 100 x 20 with radius 30
  // uses 10, and the straight parts of the short sides shrink to nothing.
  if (r > w / 2) r = w / 2;
  if (r > h / 2) r = h / 2;
  // Each corner is two quadratic curves that meet at distance a from both edges; b places their
  // control points on the edges.
  double a = (1 - CONER_C) * r, b = CONER_OFF * r;
  myMoveTo(x, y + r);
  myLineTo(x, B - r);
  myCurveTo(x, B - b, x + a, B - a);
  myCurveTo(x + b, B, x + r, B);
  myLineTo(R - r, B);
  myCurveTo(R - b, B, R - a, B - a);
  myCurveTo(R, B - b, R, B - r);
  myLineTo(R, y + r);
  myCurveTo(R, y + b, R - a, y + a);
  myCurveTo(R - b, y, R - r, y);
  myLineTo(x + r, y);
  myCurveTo(x + b, y, x + a, y + a);
  myCurveTo(x, y + b, x, y + r);
}

void CustomGraphics::drawSpeechBubbleRect(double x, double y, double w, double h, double px, double py, double r,
                                          double tailMin, double tailRatio) {
  // The radius is held to half the smaller side (and to 0 at least), so the pointer base
  // between the corners never becomes negative.
  r = std::min(r, std::min(w, h) / 2);
  if (!(r > 0)) r = 0;

  // Width of the pointer base on a horizontal side: a share of w, at least tailMin, but no more
  // than the straight part between the corners.
  double bw = std::min(w - 2 * r, std::max(tailMin, w * tailRatio));
  double hx0, hx1;
  // The base starts at the tip's x and extends toward the middle, stopping at the corners. With x
  // = 0, w = 200, r = 10 and bw = 40, a tip at 50 gives 50..90, one at -30 gives 10..50 and one at
  // 180 gives 140..180.
  if (px <= x + w / 2) {
    hx0 = std::max(x + r, px);
    hx1 = std::max(x + r + bw, px + bw);
  } else {
    hx0 = std::min(x + w - r - bw, px - bw);
    hx1 = std::min(x + w - r, px);
  }
  // The same for the vertical sides, with y and h.
  double bh = std::min(h - 2 * r, std::max(tailMin, h * tailRatio));
  double vy0, vy1;
  if (py < y + h / 2) {
    vy0 = std::max(y + r, py);
    vy1 = std::max(y + r + bh, py + bh);
  } else {
    vy0 = std::min(y + h - r - bh, py - bh);
    vy1 = std::min(y + h - r, py);
  }
  // Corner arcs of two curves: k1 places their meeting point at 45 degrees, k2 their control
  // points on the edges. Radius 10 gives about 2.93 and 5.86.
  double k1 = r - r * 0.707106781186547, k2 = r - r * 0.414213562373095;
  double R = x + w, B = y + h;
  // How far the tip lies beyond each side; negative means inside of it.
  double dL = x - px, dR = px - R, dT = y - py, dB = py - B;

  // A side carries the pointer only if the tip is beyond it by over r more than beyond either
  // neighbour; closer cases go to the corner. With r = 10, dB = 40 and dR = 35, the bottom fails
  // (35 is not below 30) and the right-bottom corner takes it.
  bool sideB = dB > 0 && dL < dB - r && dR < dB - r;
  bool sideL = dL > 0 && dB < dL - r && dT < dL - r;
  bool sideT = dT > 0 && dL < dT - r && dR < dT - r;
  bool sideR = dR > 0 && dT < dR - r && dB < dR - r;
  bool round = r > 0;
  bool cBR = round && px > R - r && py > B - r && std::abs(dR - dB) <= r;
  bool cBL = round && px < x + r && py > B - r && std::abs(dB - dL) <= r;
  bool cTL = round && px < x + r && py < y + r && std::abs(dL - dT) <= r;
  bool cTR = round && px > R - r && py < y + r && std::abs(dR - dT) <= r;

  // The outline runs clockwise on the screen from the lower end of the right side, so each base is
  // entered at the end met first: hx1 before hx0 at the bottom, hx0 before hx1 at the top.
  myMoveTo(R, B - r);
  // At a corner the two pointer edges replace the arc and span its whole width.
  if (cBR) {
    myLineTo(px, py);
    myLineTo(R - r, B);
  } else if (round) {
    myCurveTo(R, B - k2, R - k1, B - k1);
    myCurveTo(R - k2, B, R - r, B);
  }
  if (sideB) {
    myLineTo(hx1, B);
    myLineTo(px, py);
    myLineTo(hx0, B);
  }
  myLineTo(x + r, B);
  if (cBL) {
    myLineTo(px, py);
    myLineTo(x, B - r);
  } else if (round) {
    myCurveTo(x + k2, B, x + k1, B - k1);
    myCurveTo(x, B - k2, x, B - r);
  }
  if (sideL) {
    myLineTo(x, vy1);
    myLineTo(px, py);
    myLineTo(x, vy0);
  }
  myLineTo(x, y + r);
  if (cTL) {
    myLineTo(px, py);
    myLineTo(x + r, y);
  } else if (round) {
    myCurveTo(x, y + k2, x + k1, y + k1);
    myCurveTo(x + k2, y, x + r, y);
  }
  if (sideT) {
    myLineTo(hx0, y);
    myLineTo(px, py);
    myLineTo(hx1, y);
  }
  myLineTo(R - r, y);
  if (cTR) {
    myLineTo(px, py);
    myLineTo(R, y + r);
  } else if (round) {
    myCurveTo(R - k2, y, R - k1, y + k1);
    myCurveTo(R, y + k2, R, y + r);
  }
  if (sideR) {
    myLineTo(R, vy0);
    myLineTo(px, py);
    myLineTo(R, vy1);
  }
  myLineTo(R, B - r);
}

void CustomGraphics::drawEllipse(double x, double y, double w, double h) {
  const double pi = M_PI;
  double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
  // Control points lie slightly outside the ellipse. The chord's middle is at cos(pi / 24) of the
  // radius, and averaged with f this gives exactly 1, so each of the 24 curves touches the ellipse
  // at its middle as well as its ends.
  double f = 2 - std::cos(pi / 24);
  myMoveTo(cx + rx, cy);
  for (int i = 1; i <= 24; ++i) {
    double th = i * pi / 12;
    myCurveTo(cx + f * rx * std::cos(th - pi / 24), cy + f * ry * std::sin(th - pi / 24), cx + rx * std::cos(th),
              cy + ry * std::sin(th));
  }
}

void CustomGraphics::drawSpeechBubbleEllipse(double x, double y, double w, double h, double px, double py) {
  const double pi = M_PI;
  double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
  double alpha = GeomUtil::getRadian({cx, cy}, {px, py});
  if (std::isnan(alpha)) {
    // A tip at the centre has no direction: the plain ellipse.
    drawEllipse(x, y, w, h);
    return;
  }
  double side = std::max(w, h);
  // Larger ellipses get more curves: the rounded root of the longer side, at least 8 and raised to
  // a multiple of 4. A side of 200 gives 14, then 16; a side of 50 gives 7, then 8.
  unsigned n = side > 0 ? static_cast<unsigned>(std::floor(std::sqrt(side) + 0.5)) : 0;
  if (n <= 8) {
    n = 8;
  } else if (n % 4 != 0) {
    n += 4 - n % 4;
  }
  double step = pi / n;
  double f = 2 - std::cos(step);
  // Step is half a segment, so starting here centres the open segment on the tip's direction. The
  // n - 1 curves end at alpha - step after the full round, and the two lines to the tip close the
  // gap; with n = 16 it is 22.5 degrees wide.
  double a0 = alpha + step;
  myMoveTo(px, py);
  myLineTo(cx + rx * std::cos(a0), cy + ry * std::sin(a0));
  for (unsigned k = 1; k <= n - 1; ++k) {
    double th = a0 + k * 2 * pi / n;
    myCurveTo(cx + f * rx * std::cos(th - step), cy + f * ry * std::sin(th - step), cx + rx * std::cos(th),
              cy + ry * std::sin(th));
  }
  myLineTo(px, py);
}

}  // namespace vela
