/*
 * Plain value types for plane geometry, held as doubles with no shared state, so copies are
 * independent. Rectangle stores a corner and a size and derives its right and bottom edges from
 * them; its set operations rest on isEmpty(). Matrix appends scaling and rotation through
 * concat(), so the order of calls matters, and createBox() and transformRect() are built from
 * those simpler steps.
 */
#pragma once
// Plane geometry: points, rectangles and 2D affine matrices (a b c d tx ty, as
// x' = a*x + c*y + tx, y' = b*x + d*y + ty).
#include <algorithm>
#include <cmath>

namespace rt {

struct Point {
  double x = 0, y = 0;
  Point() = default;
  Point(double x, double y) : x(x), y(y) {}
  double length() const { return std::hypot(x, y); }
  Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
  Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
  Point operator*(double s) const { return {x * s, y * s}; }
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
  static double distance(const Point& a, const Point& b) { return (a - b).length(); }
  // f is not clamped, so values outside 0 to 1 extrapolate. With a at x=10, b at x=0 and f=0.25
  // the result has x=2.5.
  static Point interpolate(const Point& a, const Point& b, double f) {  // f=1 gives a
    return {b.x + (a.x - b.x) * f, b.y + (a.y - b.y) * f};
  }
  static Point polar(double len, double angle) { return {len * std::cos(angle), len * std::sin(angle)}; }
};

struct Rectangle {
  double x = 0, y = 0, width = 0, height = 0;
  Rectangle() = default;
  Rectangle(double x, double y, double w, double h) : x(x), y(y), width(w), height(h) {}
  double left() const { return x; }
  double top() const { return y; }
  double right() const { return x + width; }
  double bottom() const { return y + height; }
  bool isEmpty() const { return width <= 0 || height <= 0; }
  // Half-open: the left and top edges are inside, the right and bottom ones outside, so two
  // rectangles that share an edge do not both claim a point on it.
  bool contains(double px, double py) const { return px >= x && px < right() && py >= y && py < bottom(); }
  bool containsPoint(const Point& p) const { return contains(p.x, p.y); }
  bool intersects(const Rectangle& o) const {
    return !isEmpty() && !o.isEmpty() && o.x < right() && o.right() > x && o.y < bottom() && o.bottom() > y;
  }
  // Rectangles that merely touch, or do not meet, give the default rectangle at the origin.
  // (0,0,10,10) with (5,5,10,10) gives (5,5,5,5).
  Rectangle intersection(const Rectangle& o) const {
    double l = std::max(x, o.x), t = std::max(y, o.y), r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    if (r <= l || b <= t) return {};
    return {l, t, r - l, b - t};
  }
  // Union; an empty rectangle adds nothing.
  Rectangle unite(const Rectangle& o) const {
    if (isEmpty()) return o;
    if (o.isEmpty()) return *this;
    double l = std::min(x, o.x), t = std::min(y, o.y), r = std::max(right(), o.right()), b = std::max(bottom(), o.bottom());
    return {l, t, r - l, b - t};
  }
  // Negative amounts shrink and can drive the size below zero, which isEmpty() counts as empty:
  // width 10 with dx=-6 becomes -2.
  void inflate(double dx, double dy) { x -= dx; y -= dy; width += 2 * dx; height += 2 * dy; }
  void offset(double dx, double dy) { x += dx; y += dy; }
  bool operator==(const Rectangle& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Matrix() = default;
  Matrix(double a, double b, double c, double d, double tx, double ty) : a(a), b(b), c(c), d(d), tx(tx), ty(ty) {}

  void identity() { *this = Matrix(); }
  Point transformPoint(const Point& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Point deltaTransformPoint(const Point& p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
  // this, then m (the original runtime's concat order).
  void concat(const Matrix& m) {
    // The result is built aside because its terms read the old fields; this also lets m be this
    // same matrix. Scaling by 2 and then translating by 10 takes x=1 to 12; the other order takes
    // it to 22.
    Matrix r(a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c, c * m.b + d * m.d,
             tx * m.a + ty * m.c + m.tx, tx * m.b + ty * m.d + m.ty);
    *this = r;
  }
  void translate(double dx, double dy) { tx += dx; ty += dy; }
  void scale(double sx, double sy) { concat(Matrix(sx, 0, 0, sy, 0, 0)); }
  void rotate(double radians) {
    double cs = std::cos(radians), sn = std::sin(radians);
    concat(Matrix(cs, sn, -sn, cs, 0, 0));
  }
  double determinant() const { return a * d - b * c; }
  // Inverts in place; a singular matrix becomes the zero-scale matrix at the origin.
  void invert() {
    double det = determinant();
    // The limit is absolute: a uniform scale of 1e-7 has determinant 1e-14 and counts as singular.
    if (std::abs(det) < 1e-12) { *this = Matrix(0, 0, 0, 0, 0, 0); return; }
    Matrix r(d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det);
    *this = r;
  }
  Matrix inverted() const { Matrix m = *this; m.invert(); return m; }
  // Scale, rotate (radians), then translate.
  void createBox(double sx, double sy, double rotation = 0, double x = 0, double y = 0) {
    // Translation comes last, so x and y are neither scaled nor rotated.
    identity(); scale(sx, sy); rotate(rotation); translate(x, y);
  }
  // Matrix for a gradient box of the given size, rotation and offset.
  void createGradientBox(double w, double h, double rotation = 0, double x = 0, double y = 0) {
    // Unrotated, x from -819.2 to 819.2 maps onto x to x + w: the scale brings it to w wide about
    // the origin, and the offset moves its centre to the box's centre.
    createBox(w / 1638.4, h / 1638.4, rotation, x + w / 2, y + h / 2);
  }
  // Gives the axis-aligned bounds of the four moved corners, so a rotated rectangle grows: a 10 by
  // 10 square turned 45 degrees yields about 14.14 by 14.14.
  Rectangle transformRect(const Rectangle& r) const {
    Point p[4] = {transformPoint({r.x, r.y}), transformPoint({r.right(), r.y}),
                  transformPoint({r.x, r.bottom()}), transformPoint({r.right(), r.bottom()})};
    double l = p[0].x, t = p[0].y, rr = p[0].x, bb = p[0].y;
    for (auto& q : p) { l = std::min(l, q.x); t = std::min(t, q.y); rr = std::max(rr, q.x); bb = std::max(bb, q.y); }
    return {l, t, rr - l, bb - t};
  }
  bool operator==(const Matrix& o) const {
    return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
  }
};

}  // namespace rt
