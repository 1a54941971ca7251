#pragma once
// A plane-to-plane projective map (3x3, row-major): the 2D affine matrices of the display
// tree are the special case with a last row of (0 0 1); rotation about x or y with a
// perspective projection makes the general case.
#include "rt/core/Geom.h"

namespace rt {

struct Homography {
  double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

  Homography() = default;
  explicit Homography(const Matrix& a) : m{a.a, a.c, a.tx, a.b, a.d, a.ty, 0, 0, 1} {}

  bool isAffine() const { return m[6] == 0 && m[7] == 0 && m[8] == 1; }
  Matrix affine() const { return Matrix(m[0] / m[8], m[3] / m[8], m[1] / m[8], m[4] / m[8], m[2] / m[8], m[5] / m[8]); }

  // Homogeneous weight of a point; <= 0 means the point lies behind the viewer.
  double weight(const Point& p) const { return m[6] * p.x + m[7] * p.y + m[8]; }
  Point map(const Point& p) const {
    double w = weight(p);
    if (w == 0) w = 1e-12;
    return {(m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w};
  }
  // this after o: (this * o)(p) = this(o(p)).
  Homography operator*(const Homography& o) const {
    Homography r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        r.m[i * 3 + j] = m[i * 3] * o.m[j] + m[i * 3 + 1] * o.m[3 + j] + m[i * 3 + 2] * o.m[6 + j];
    return r;
  }
  double determinant() const {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
  }
  // A singular map inverts to one that sends everything to the origin.
  Homography inverted() const {
    double det = determinant();
    Homography r;
    if (std::abs(det) < 1e-18) {
      for (double& v : r.m) v = 0;
      r.m[8] = 1;
      return r;
    }
    r.m[0] = (m[4] * m[8] - m[5] * m[7]) / det;
    r.m[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    r.m[2] = (m[1] * m[5] - m[2] * m[4]) / det;
    r.m[3] = (m[5] * m[6] - m[3] * m[8]) / det;
    r.m[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    r.m[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    r.m[6] = (m[3] * m[7] - m[4] * m[6]) / det;
    r.m[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    r.m[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    return r;
  }
  // Bounds of a mapped rectangle (corners; exact for these maps while all weights are positive).
  Rectangle mapRect(const Rectangle& r) const {
    if (isAffine()) return affine().transformRect(r);
    Point p[4] = {map({r.x, r.y}), map({r.right(), r.y}), map({r.x, r.bottom()}), map({r.right(), r.bottom()})};
    double l = p[0].x, t = p[0].y, rr = p[0].x, bb = p[0].y;
    for (auto& q : p) { l = std::min(l, q.x); t = std::min(t, q.y); rr = std::max(rr, q.x); bb = std::max(bb, q.y); }
    return {l, t, rr - l, bb - t};
  }
};

}  // namespace rt
