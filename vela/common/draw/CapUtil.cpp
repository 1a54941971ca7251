/*
 * Draws the end cap of a line and works out where the stroke has to stop so that it meets the cap.
 * drawWithPoints() takes the last leg of a polyline, has draw() paint the cap at its end and
 * returns the points for the caller to stroke. draw() leaves its own line style on the target, so
 * the caller sets the stroke style again afterwards.
 */
#include "vela/common/draw/CapUtil.h"

#include <algorithm>
#include <cmath>

#include "vela/common/util/GeomUtil.h"

namespace vela {

// Full length for arrows, half the extent for the shapes centred on the end point, 0 for no cap.
// Thin lines count as MIN_GAP in d: width 1 gives an arrow of 2 * (1 + 6) = 14, width 5 one of 30.
double CapUtil::getRealDist(const std::string& cap, double w) {
  double d = std::max(w, MIN_GAP);
  if (cap == CAP_ARROW || cap == CAP_LINE_ARROW) return 2 * (w + 2 * d);
  if (cap == CAP_RECT || cap == CAP_CIRCLE || cap == CAP_DIAMOND) return (w + 2 * d) / 2;
  return 0;
}

rt::Point CapUtil::draw(rt::Graphics* g, const std::string& cap, double w, std::uint32_t color,
                        const rt::Point& from, const rt::Point& to, double alpha) {
  if (cap == CAP_NONE) return to;
  bool arrow = cap == CAP_ARROW, lineArrow = cap == CAP_LINE_ARROW;
  bool rect = cap == CAP_RECT, circle = cap == CAP_CIRCLE, diamond = cap == CAP_DIAMOND;
  if (!(arrow || lineArrow || rect || circle || diamond) || !g) return to;

  // Cap frame: origin at `to`, x axis pointing back toward `from` (down when they coincide).
  double turn = GeomUtil::getRadianForDown(from, to) + M_PI / 2;
  double cs = std::cos(turn), sn = std::sin(turn);
  auto map = [&](double x, double y) { return rt::Point(to.x + x * cs - y * sn, to.y + x * sn + y * cs); };
  auto poly = [&](std::initializer_list<rt::Point> pts) {
    bool first = true;
    for (const rt::Point& p : pts) {
      rt::Point q = map(p.x, p.y);
      if (first) g->moveTo(q.x, q.y); else g->lineTo(q.x, q.y);
      first = false;
    }
  };
  double L = getRealDist(cap, w);

  if (lineArrow) {
    // Ends a pending fill, so that the open arrow head is not filled.
    g->endFill();
    g->lineStyle({.thickness = w, .color = color, .alpha = alpha, .pixelHinting = true, .caps = rt::CapsStyle::Square,
                  .joints = rt::JointStyle::Miter});
    poly({{L, -L / 4}, {w, 0}, {L, L / 4}});
    return map(w, 0);
  }
  g->beginFill(color, alpha);
  g->lineStyle(0, 0, 0);
  if (arrow) {
    poly({{0, 0}, {L, L / 4}, {L, -L / 4}, {0, 0}});
    g->endFill();
    // The stroke ends at the base of the triangle; run on to the tip, it would show beside the
    // point.
    return map(L, 0);
  }
  if (rect) poly({{-L, -L}, {L, -L}, {L, L}, {-L, L}, {-L, -L}});
  else if (diamond) poly({{0, -L}, {L, 0}, {0, L}, {-L, 0}, {0, -L}});
  else g->drawCircle(to.x, to.y, L);
  g->endFill();
  return to;
}

std::vector<rt::Point> CapUtil::drawWithPoints(std::vector<rt::Point> pts, CustomGraphics* pen,
                                               const std::string& cap, double w, std::uint32_t color,
                                               double alpha) {
  if (pts.size() < 2 || !pen) return pts;
  rt::Graphics* g = pen->target();
  const rt::Point E = pts.back();
  const rt::Point P = pts[pts.size() - 2];
  if (pts.size() >= 3) {
    double L = getRealDist(cap, w);
    if (L == 0) return pts;
    const rt::Point Q = pts[pts.size() - 3];
    // Only exact right-angled corners qualify. Q must differ from P, which keeps ql above 0 for
    // the division below.
    bool vertical = P.x == E.x && std::abs(P.y - E.y) < L && Q.y == P.y && Q.x != P.x;
    bool horizontal = !vertical && P.y == E.y && std::abs(P.x - E.x) < L && Q.x == P.x && Q.y != P.y;
    if (vertical || horizontal) {
      // The last leg is shorter than the cap: aim the cap diagonally from a point on the
      // leg before, so that the cap spans exactly L.
      double m = vertical ? std::abs(P.y - E.y) : std::abs(P.x - E.x);
      // The missing side of a right triangle with hypotenuse L: for L = 30 and m = 18 it is 24, so
      // B lies 24 back from the corner and exactly 30 from E.
      double back = L * std::sin(std::acos(m / L));
      double ql = rt::Point::distance(Q, P);
      rt::Point B(P.x + (Q.x - P.x) / ql * back, P.y + (Q.y - P.y) / ql * back);
      pts.pop_back();
      // The open head does not cover its middle, and the returned list stops at B, so the shaft is
      // drawn here, before draw() changes the line style.
      if (cap == CAP_LINE_ARROW) {
        double el = std::hypot(B.x - E.x, B.y - E.y);
        rt::Point s = el > 0 ? rt::Point(E.x + (B.x - E.x) / el * w, E.y + (B.y - E.y) / el * w) : E;
        pen->myMoveTo(s.x, s.y);
        pen->myLineTo(B.x, B.y);
      }
      draw(g, cap, w, color, B, E, alpha);
      // B replaces the corner P, E having been dropped: the stroke meets the cap at distance L
      // from its end.
      pts.back() = B;
      return pts;
    }
  }
  pts.back() = draw(g, cap, w, color, P, E, alpha);
  return pts;
}

}  // namespace vela
