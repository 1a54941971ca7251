/*
 * Stateless geometry helpers for points, rectangles and matrices, plus two routines that draw
 * outlines into a Graphics. Y grows downward, so the angles of getRadian and getRadianForDown run
 * clockwise on screen. Some functions build on others: rotated bounds go through the general
 * matrix version, and the skew reuses the angle.
 */
#include "vela/common/util/GeomUtil.h"

#include <cmath>

#include "rt/display/Graphics.h"

namespace vela {

namespace {
constexpr double PI = 3.14159265358979323846;
// Brings an angle that is at most one turn off into [0, 2 pi). The second test also matters after
// the first: a tiny negative angle plus 2 pi can round to exactly 2 pi, which then becomes 0.
double wrap2pi(double a) {
  if (a < 0) a += 2 * PI;
  if (a >= 2 * PI) a -= 2 * PI;
  return a;
}
}  // namespace

double GeomUtil::getRadian(const rt::Point& p1, const rt::Point& p2) {
  double dx = p2.x - p1.x, dy = p2.y - p1.y;
  if (dx == 0 && dy == 0) return NAN;
  if (dx == 0) return dy > 0 ? PI / 2 : 3 * PI / 2;
  if (dy == 0) return dx > 0 ? 0 : PI;
  return wrap2pi(std::atan2(dy, dx));
}

// Zero points straight down from c, left is pi/2, up is pi and right is 3 pi/2. Equal points give
// 0 here, where getRadian gives NaN.
double GeomUtil::getRadianForDown(const rt::Point& p, const rt::Point& c) {
  double dx = p.x - c.x, dy = p.y - c.y;
  if (dx == 0) return dy >= 0 ? 0 : PI;
  if (dy == 0) return dx > 0 ? 3 * PI / 2 : PI / 2;
  return wrap2pi(std::atan2(-dx, dy));
}

double GeomUtil::radianGap(double a, double b) {
  double d = std::abs(b - a);
  return d > PI ? 2 * PI - d : d;
}

rt::Rectangle GeomUtil::getBoundsAfterTransformation(const rt::Rectangle& r, const rt::Matrix* m) {
  if (!m) return r;
  // All four corners are needed, since after a rotation or skew any of them can be the outermost.
  rt::Point p[4] = {m->transformPoint({r.x, r.y}), m->transformPoint({r.right(), r.y}),
                    m->transformPoint({r.right(), r.bottom()}), m->transformPoint({r.x, r.bottom()})};
  double l = p[0].x, t = p[0].y, rr = p[0].x, b = p[0].y;
  for (auto& q : p) {
    l = std::min(l, q.x); t = std::min(t, q.y);
    rr = std::max(rr, q.x); b = std::max(b, q.y);
  }
  return {l, t, rr - l, b - t};
}

double GeomUtil::getGravity(double x, double y, double) {
  double t = std::atan((x * x) / (y * y));  // y = 0, x != 0: atan(inf) = pi/2; both 0: NaN
  if (y > 0 && x < 0) t = -t;
  else if (y < 0 && x < 0) t = t - PI;
  else if (y < 0 && x > 0) t = PI - t;
  if (t < 0) t += 2 * PI;
  return t;
}

std::optional<rt::Point> GeomUtil::getInterSectionPoint(double x1, double y1, double x2, double y2, double x3,
                                                        double y3, double x4, double y4) {
  // The lines are endless, not segments; d is 0 when they are parallel or coincide. For
  // (0,0)-(2,2) and (0,2)-(2,0), d is -8 and the result is (1,1).
  double d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
  if (d == 0) return std::nullopt;
  double a = x1 * y2 - y1 * x2, b = x3 * y4 - y3 * x4;
  return rt::Point((a * (x3 - x4) - (x1 - x2) * b) / d, (a * (y3 - y4) - (y1 - y2) * b) / d);
}

bool GeomUtil::isSameRect(const rt::Rectangle* a, const rt::Rectangle* b) {
  if (!a || !b) return false;
  return a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
}

bool GeomUtil::isSimilarRect(const rt::Rectangle* a, const rt::Rectangle* b) {
  if (!a || !b) return false;
  // True for differences from -0.5 up to but not including 0.5, so swapping a and b can change the
  // answer at exactly half a pixel.
  auto zero = [](double d) { return std::floor(d + 0.5) == 0; };
  return zero(a->x - b->x) && zero(a->y - b->y) && zero(a->width - b->width) && zero(a->height - b->height);
}

rt::Rectangle GeomUtil::getBoundsAfterRotate(const rt::Rectangle& r, double degrees) {
  if (std::fmod(degrees, 360.0) == 0) return r;
  rt::Matrix m;
  m.rotate(degrees * PI / 180);
  return getBoundsAfterTransformation(r, &m);
}

rt::BitmapFilter GeomUtil::getShadowFilter(double angle, double distance, double alpha) {
  return rt::BitmapFilter::dropShadow(distance, angle, 0x000000, alpha, 8, 8, 1, 3, false, false);
}

void GeomUtil::drawBalloon(rt::Graphics& g, double x, double y, double w, double h, double px, double py,
                           double r, double m, double q) {
  // The tail base is the larger of m and the share q of the side, capped at the straight part
  // between the corners. With x = 0, w = 100, r = 10, m = 10 and q = 0.2 it is 20 wide: a tip at
  // px = 30 gives 30 to 50, one at px = 80 gives 60 to 80.
  const double bw = std::min(w - 2 * r, std::max(m, w * q));
  const double bh = std::min(h - 2 * r, std::max(m, h * q));
  // Base of a tail on a horizontal edge [lo, hi] and on a vertical edge.
  double hLo, hHi, vLo, vHi;
  if (px <= x + w / 2) { hLo = std::max(x + r, px); hHi = hLo + bw; }
  else { hHi = std::min(x + w - r, px); hLo = hHi - bw; }
  if (py < y + h / 2) { vLo = std::max(y + r, py); vHi = vLo + bh; }
  else { vHi = std::min(y + h - r, py); vLo = vHi - bh; }

  // How far the tip lies beyond each side, negative when inside it. A side gets the tail when its
  // distance beats both neighbours by more than r; closer calls go to the corner. With r = 10, dR
  // = 30 and dB = 35 give C_BR. A tip well inside leaves NONE, a plain rounded box.
  const double dR = px - (x + w), dB = py - (y + h), dL = x - px, dT = y - py;
  enum Where { NONE, BOTTOM, LEFT, TOP, RIGHT, C_BR, C_BL, C_TL, C_TR } where = NONE;
  if (dB > 0 && dB > dR + r && dB > dL + r) where = BOTTOM;
  else if (dL > 0 && dL > dB + r && dL > dT + r) where = LEFT;
  else if (dT > 0 && dT > dL + r && dT > dR + r) where = TOP;
  else if (dR > 0 && dR > dT + r && dR > dB + r) where = RIGHT;
  else if (r > 0) {
    auto corner = [&](double a, double b) { return a > -r && b > -r && std::abs(a - b) <= r; };
    if (corner(dR, dB)) where = C_BR;
    else if (corner(dL, dB)) where = C_BL;
    else if (corner(dL, dT)) where = C_TL;
    else if (corner(dR, dT)) where = C_TR;
  }
  // Each round corner is two quadratic curves meeting at the 45 degree point of the arc: k7 places
  // that point (cos 45), k8 the control points (tan 22.5).
  const double k7 = r - r * 0.707106781186547, k8 = r - r * 0.414213562373095;

  // The outline runs clockwise from the lower end of the right edge and ends there again, so tail
  // points must be given in that direction. The fill is left to the caller.
  g.moveTo(x + w, y + h - r);
  // bottom-right corner
  if (where == C_BR) { g.lineTo(px, py); g.lineTo(x + w - r, y + h); }
  else if (r > 0) { g.curveTo(x + w, y + h - k8, x + w - k7, y + h - k7); g.curveTo(x + w - k8, y + h, x + w - r, y + h); }
  // bottom edge, leftward
  if (where == BOTTOM) { g.lineTo(hHi, y + h); g.lineTo(px, py); g.lineTo(hLo, y + h); }
  g.lineTo(x + r, y + h);
  // bottom-left corner
  if (where == C_BL) { g.lineTo(px, py); g.lineTo(x, y + h - r); }
  else if (r > 0) { g.curveTo(x + k8, y + h, x + k7, y + h - k7); g.curveTo(x, y + h - k8, x, y + h - r); }
  // left edge, upward
  if (where == LEFT) { g.lineTo(x, vHi); g.lineTo(px, py); g.lineTo(x, vLo); }
  g.lineTo(x, y + r);
  // top-left corner
  if (where == C_TL) { g.lineTo(px, py); g.lineTo(x + r, y); }
  else if (r > 0) { g.curveTo(x, y + k8, x + k7, y + k7); g.curveTo(x + k8, y, x + r, y); }
  // top edge, rightward
  if (where == TOP) { g.lineTo(hLo, y); g.lineTo(px, py); g.lineTo(hHi, y); }
  g.lineTo(x + w - r, y);
  // top-right corner
  if (where == C_TR) { g.lineTo(px, py); g.lineTo(x + w, y + r); }
  else if (r > 0) { g.curveTo(x + w - k8, y, x + w - k7, y + k7); g.curveTo(x + w, y + k8, x + w, y + r); }
  // right edge, downward
  if (where == RIGHT) { g.lineTo(x + w, vLo); g.lineTo(px, py); g.lineTo(x + w, vHi); }
  g.lineTo(x + w, y + h - r);
}

void GeomUtil::drawPolygon(rt::Graphics& g, const std::vector<rt::Point>& pts, int offX, int offY, double sx,
                           double sy) {
  if (pts.empty()) return;
  auto map = [&](const rt::Point& p) { return rt::Point(p.x * sx + offX, p.y * sy + offY); };
  rt::Point first = map(pts[0]);
  g.moveTo(first.x, first.y);
  for (size_t i = 1; i < pts.size(); ++i) { rt::Point p = map(pts[i]); g.lineTo(p.x, p.y); }
  g.lineTo(first.x, first.y);
  g.endFill();
}

rt::Matrix GeomUtil::getFitInfo(int w, int h, unsigned W, unsigned H, const std::string& mode) {
  rt::Matrix m;
  if (w <= 0 || h <= 0 || (static_cast<unsigned>(w) == W && static_cast<unsigned>(h) == H)) return m;
  double sx = double(w) / W, sy = double(h) / H, scale = 1;
  double width = w, height = h;
  // "paper" scales by the smaller ratio to cover the whole box, letting the rest overflow; other
  // modes only shrink, to fit inside. For 200x100 in 100x100, "paper" gives scale 1 and offset
  // (-50, 0), the others 0.5 and (0, 25).
  if (mode == "paper") {
    if (sx >= sy) { width = std::trunc(w / sy); height = H; scale = 1 / sy; }
    else { width = W; height = std::trunc(h / sx); scale = 1 / sx; }
  } else if (sx > 1 || sy > 1) {
    if (sx >= sy) { width = W; height = std::trunc(h / sx); scale = 1 / sx; }
    else { width = std::trunc(w / sy); height = H; scale = 1 / sy; }
  }
  m.scale(scale, scale);
  m.translate((double(W) - width) / 2, (double(H) - height) / 2);
  return m;
}

rt::Point GeomUtil::getCloseUpEndPt(const std::string& pos, double w, double h, double z) {
  // z counts doublings, and the result is the shift that keeps one anchor still while the content
  // grows. "9" holds the top-left corner, "1" the bottom-right; other strings fall through to the
  // centre. For 100x50 and z = 1 that is (-50, -25).
  double f = std::pow(2.0, z), W = w * f, H = h * f;
  double gx = W - w, gy = H - h;
  if (pos == "1") return {-gx, -gy};
  if (pos == "2") return {-gx / 2, -gy};
  if (pos == "3") return {0, -gy};
  if (pos == "4") return {-gx, -gy / 2};
  if (pos == "6") return {0, -gy / 2};
  if (pos == "7") return {-gx, 0};
  if (pos == "8") return {-gx / 2, 0};
  if (pos == "9") return {0, 0};
  return {-gx / 2, -gy / 2};
}

rt::Point GeomUtil::getCenterPtFromRect(const rt::Rectangle* r) {
  if (!r) return {0, 0};
  return {r->x + r->width / 2, r->y + r->height / 2};
}

rt::Point GeomUtil::getPosPoint(int ref, double bw, double bh, double aw, double ah) {
  if (ref < 1 || ref > 9) return {0, 0};
  // Cells are numbered row by row from the top left, so ref 6 is column 2, row 1: right edge,
  // middle height.
  int col = (ref - 1) % 3, row = (ref - 1) / 3;
  double px = col == 0 ? 0 : col == 1 ? (aw - bw) / 2 : aw - bw;
  double py = row == 0 ? 0 : row == 1 ? (ah - bh) / 2 : ah - bh;
  return {px, py};
}

rt::Rectangle GeomUtil::point2Rect(const rt::Point& a, const rt::Point& b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
}

rt::Point GeomUtil::matr2scale(const rt::Matrix& m) {
  return {std::sqrt(m.a * m.a + m.b * m.b), std::sqrt(m.c * m.c + m.d * m.d)};
}

double GeomUtil::matr2angle(const rt::Matrix& m) {
  // Follows the y axis, which lies at 90 degrees when unrotated. Results run from -270 to 90, so a
  // turn of 120 comes out as -240.
  rt::Point p = m.deltaTransformPoint({0, 1});
  return std::atan2(p.y, p.x) * 180 / PI - 90;
}

rt::Point GeomUtil::matr2skew(const rt::Matrix& m) {
  rt::Point q = m.deltaTransformPoint({1, 0});
  return {matr2angle(m), std::atan2(q.y, q.x) * 180 / PI};
}

}  // namespace vela
