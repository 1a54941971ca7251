/*
 * Keeps a motion path as a list of timed points, converts it to and from text, draws it, and can
 * reduce it to fewer cubic curves. Encoding and drawing take their list from chosen, which runs
 * simplify when a fitted list is wanted and none exists. The fitter covers the points with curves
 * recursively, splitting where one curve strays too far. Simplifying replaces the points too, so
 * afterwards both pointers hold the same list.
 */
#include "vela/common/draw/PathGroup.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vela {

PathGroup::PathGroup(List points, bool fit) : m_points(std::make_shared<List>(std::move(points))) {
  if (fit) m_fitted = m_points;
}

// Parts that do not parse are dropped, among them the empty one after the final separator that
// encode writes. With fit set, the parsed points count as already fitted and chosen returns them
// as they are.
std::shared_ptr<PathGroup> PathGroup::parseStr(const std::string& text, bool fit) {
  List pts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    if (auto seg = PathSegment::parseData(part, pts.empty() ? nullptr : &pts.back())) pts.push_back(*seg);
    start = end + 1;
  }
  return std::make_shared<PathGroup>(std::move(pts), fit);
}

bool PathGroup::isSame(const PathGroup* a, const PathGroup* b) {
  if (!a && !b) return true;
  if (!a || !b) return false;
  if (a->m_tolerance != b->m_tolerance) return false;
  if (a->m_points->size() != b->m_points->size()) return false;
  if (bool(a->m_fitted) != bool(b->m_fitted)) return false;
  for (std::size_t i = 0; i < a->m_points->size(); ++i)
    if (!PathSegment::isSame((*a->m_points)[i], (*b->m_points)[i])) return false;
  if (a->m_fitted) {
    if (a->m_fitted->size() != b->m_fitted->size()) return false;
    for (std::size_t i = 0; i < a->m_fitted->size(); ++i)
      if (!PathSegment::isSame((*a->m_fitted)[i], (*b->m_fitted)[i])) return false;
  }
  return true;
}

void PathGroup::addPoint(std::uint32_t time, double x, double y) { m_points->emplace_back(time, x, y); }

// The lists are copied, so later edits stay apart. If the fitted list was the points list, the
// clone holds two equal lists and its fittedIsPoints is false.
std::shared_ptr<PathGroup> PathGroup::clone() const {
  auto c = std::make_shared<PathGroup>(*m_points, false);
  if (m_fitted) c->m_fitted = std::make_shared<List>(*m_fitted);
  c->m_tolerance = m_tolerance;
  return c;
}

void PathGroup::copy(const PathGroup& o) {
  if (this == &o) return;
  m_points = std::make_shared<List>(*o.m_points);
  m_fitted = o.m_fitted ? std::make_shared<List>(*o.m_fitted) : nullptr;
  m_tolerance = o.m_tolerance;
}

void PathGroup::unload() {
  if (m_fitted) {
    for (auto& p : *m_fitted) p.unload();
    m_fitted->clear();
  }
  for (auto& p : *m_points) p.unload();
  m_points->clear();
}

// The tolerance matters only while no fitted list exists; after that the existing list is returned
// whatever is passed.
const PathGroup::List& PathGroup::chosen(bool fit, double tolerance) {
  if (!fit) return *m_points;
  if (!m_fitted) simplify(tolerance);
  return *m_fitted;
}

std::string PathGroup::encode(bool fit, double tolerance) {
  if (m_points->empty()) return {};
  std::string s;
  for (const auto& p : chosen(fit, tolerance)) s += p.encode() + ";";
  return s;
}

void PathGroup::draw(rt::Graphics* target, bool fit, double tolerance, const std::optional<rt::Matrix>& matrix) {
  if (!target || m_points->empty()) return;
  const List& l = chosen(fit, tolerance);
  if (l.empty()) return;
  auto tf = [&](const rt::Point& p) { return matrix ? matrix->transformPoint(p) : p; };
  if (l.size() == 1) {
    rt::Point o = tf({0, 0});
    target->moveTo(o.x, o.y);
    l[0].draw(target, nullptr, matrix);
    return;
  }
  rt::Point f = tf(l[0]);
  target->moveTo(f.x, f.y);
  for (std::size_t i = 1; i < l.size(); ++i) l[i].draw(target, &l[i - 1], matrix);
}

// ---- Curve fitting (least squares with Newton-Raphson reparameterisation) ----

namespace {
using P = rt::Point;
double dot(const P& a, const P& b) { return a.x * b.x + a.y * b.y; }
P unit(const P& v) {
  double l = v.length();
  return l > 0 ? P(v.x / l, v.y / l) : P(0, 0);
}
P bez(const P b[4], double t) {
  double u = 1 - t;
  return b[0] * (u * u * u) + b[1] * (3 * u * u * t) + b[2] * (3 * u * t * t) + b[3] * (t * t * t);
}
P bezD1(const P b[4], double t) {
  double u = 1 - t;
  return (b[1] - b[0]) * (3 * u * u) + (b[2] - b[1]) * (6 * u * t) + (b[3] - b[2]) * (3 * t * t);
}
P bezD2(const P b[4], double t) {
  return (b[2] - b[1] * 2 + b[0]) * (6 * (1 - t)) + (b[3] - b[2] * 2 + b[1]) * (6 * t);
}

// Fits curves to the positions in pts and appends them to out in path order. tol is compared with
// squared distances, so 10 allows a stray of about 3.16 units.
struct Fitter {
  const std::vector<PathSegment>& pts;
  double tol;
  std::vector<PathSegment>& out;

  void addCurve(const P b[4], std::size_t last) {
    // Controls are stored as offsets, the first from the curve's start and the second from its
    // end, as PathSegment expects. The curve takes the time of its last point.
    PathSegment s(pts[last].time(), b[3].x, b[3].y, b[1] - b[0], b[2] - b[3], false);
    out.push_back(s);
  }

  // Finds how far the inner control points lie along the fixed tangents t1 and t2 so that the
  // summed squared distance to the points at parameters u is least. That is a 2 by 2 linear system
  // solved by Cramer's rule; when its determinant is near zero, one shared length serves both.
  void generate(std::size_t first, std::size_t last, const std::vector<double>& u, const P& t1, const P& t2,
                P b[4]) {
    const P p0 = pts[first], p3 = pts[last];
    double C00 = 0, C01 = 0, C11 = 0, X0 = 0, X1 = 0;
    for (std::size_t i = 0; i <= last - first; ++i) {
      double t = u[i], w = 1 - t;
      double b1 = 3 * t * w * w, b2 = 3 * t * t * w;
      P a1 = t1 * b1, a2 = t2 * b2;
      C00 += dot(a1, a1);
      C01 += dot(a1, a2);
      C11 += dot(a2, a2);
      P shortfall = P(pts[first + i]) - bez(std::array<P, 4>{p0, p0, p3, p3}.data(), t);
      X0 += dot(a1, shortfall);
      X1 += dot(a2, shortfall);
    }
    double C10 = C01;
    double det = C00 * C11 - C10 * C01;
    double alpha1, alpha2;
    if (std::abs(det) > PathGroup::EPSILON) {
      alpha1 = (X0 * C11 - X1 * C01) / det;
      alpha2 = (C00 * X1 - C10 * X0) / det;
    } else {
      double c0 = C00 + C01, c1 = C10 + C11;
      if (std::abs(c0) > PathGroup::EPSILON) alpha1 = alpha2 = X0 / c0;
      else if (std::abs(c1) > PathGroup::EPSILON) alpha1 = alpha2 = X1 / c1;
      else alpha1 = alpha2 = 0;
    }
    double seg = P::distance(p3, p0);
    double eps = PathGroup::EPSILON * seg;
    // A tiny or negative length would put a control on its end point or behind it, so both become
    // a third of the chord: 10 for ends 30 apart.
    if (alpha1 < eps || alpha2 < eps) alpha1 = alpha2 = seg / 3;
    b[0] = p0;
    b[1] = p0 + t1 * alpha1;
    b[2] = p3 + t2 * alpha2;
    b[3] = p3;
  }

  // Largest squared error and its index (the later one on ties).
  std::pair<double, std::size_t> maxError(std::size_t first, std::size_t last, const P b[4],
                                          const std::vector<double>& u) {
    double maxDist = 0;
    std::size_t index = (last - first + 1) / 2 + first;
    for (std::size_t i = first + 1; i < last; ++i) {
      P d = bez(b, u[i - first]) - P(pts[i]);
      double dist = dot(d, d);
      if (dist >= maxDist) {
        maxDist = dist;
        index = i;
      }
    }
    return {maxDist, index};
  }

  // One Newton-Raphson step per point moves its parameter toward the nearest spot on the curve.
  // Dividing by a value near zero would throw it far off, so such a point keeps its old parameter.
  void reparameterize(std::size_t first, std::size_t last, std::vector<double>& u, const P b[4]) {
    for (std::size_t i = first; i <= last; ++i) {
      double t = u[i - first];
      P d = bez(b, t) - P(pts[i]);
      P d1 = bezD1(b, t), d2 = bezD2(b, t);
      double num = dot(d, d1);
      double den = dot(d1, d1) + dot(d, d2);
      if (std::abs(den) >= PathGroup::TOLERANCE) u[i - first] = t - num / den;
    }
  }

  // t1 points into the curve from first, t2 back into it from last. Two neighbouring points get a
  // curve without any error test, which ends the recursion.
  void fit(std::size_t first, std::size_t last, const P& t1, const P& t2) {
    if (last - first == 1) {
      P p0 = pts[first], p3 = pts[last];
      double d = P::distance(p0, p3) / 3;
      P b[4] = {p0, p0 + t1 * d, p3 + t2 * d, p3};
      addCurve(b, last);
      return;
    }
    // Starting parameters are shares of the travelled length: points at 0, 10 and 40 along a line
    // get 0, 0.25 and 1.
    std::vector<double> u{0};
    for (std::size_t i = first + 1; i <= last; ++i)
      u.push_back(u.back() + P::distance(P(pts[i]), P(pts[i - 1])));
    double total = u.back();
    for (double& v : u) v = total > 0 ? v / total : 0;

    // A squared error at or above this bound ends the tries. With tol 10 it starts at 100 and then
    // drops to each try's own error, so the loop goes on only while the fit improves, for five
    // tries at most.
    double bound = std::max(tol, tol * tol);
    std::size_t split = first;
    P b[4];
    for (int attempt = 0; attempt <= 4; ++attempt) {
      generate(first, last, u, t1, t2, b);
      auto [err, idx] = maxError(first, last, b, u);
      if (err < tol) {
        addCurve(b, last);
        return;
      }
      split = idx;
      if (err >= bound) break;
      bound = err;
      reparameterize(first, last, u, b);
    }
    // The split lies strictly between first and last, so both neighbours exist. The tangent points
    // back along the path, and the second half takes it reversed so that the two curves join
    // smoothly.
    P tc = unit((P(pts[split - 1]) - P(pts[split]) + P(pts[split]) - P(pts[split + 1])) * 0.5);
    fit(first, split, t1, tc);
    fit(split, last, tc * -1, t2);
  }
};
}  // namespace

void PathGroup::simplify(double tolerance) {
  // Too few points to reduce: the list becomes its own fitted version and the stored tolerance
  // stays as it was.
  if (m_points->size() < 4) {
    m_fitted = m_points;
    return;
  }
  m_tolerance = tolerance;
  const List src = *m_points;
  auto out = std::make_shared<List>();
  out->push_back(src.front());
  std::size_t n = src.size();
  P t1 = unit(P(src[1]) - P(src[0]));
  P t2 = unit(P(src[n - 2]) - P(src[n - 1]));
  Fitter f{src, tolerance, *out};
  f.fit(0, n - 1, t1, t2);
  m_fitted = out;
  m_points = out;
}

}  // namespace vela
