/*
 * Draws a connector as two quadratic curves that meet halfway between their control points. draw
 * takes the stored points as they are, rebuilds them from stored control offsets, or lets
 * autoControls choose the controls. calcCurveCabPt turns controls into the seven points that later
 * steps rely on by position: start, control, middle, control, end and the two cap aims. Slots
 * seven and eight, when present, hold the control offsets.
 */
#include "vela/common/draw/LineCurve.h"

#include <algorithm>
#include <cmath>

#include "vela/common/draw/CapUtil.h"
#include "vela/common/draw/LineInfo.h"
#include "vela/common/draw/LineUtil.h"

namespace vela {

std::pair<rt::Point, rt::Point> LineCurve::autoControls(const rt::Point& S, const std::string& fS,
                                                        const rt::Point& E, const std::string& fE, double d) {
  double dx = E.x - S.x, dy = E.y - S.y;
  double kx = dx / 3, ky = dy / 3;
  // Keeps the controls at least d away when the ends are close; a difference of 0 counts as
  // positive.
  if (std::abs(kx) < d) kx = dx < 0 ? -d : d;
  if (std::abs(ky) < d) ky = dy < 0 ? -d : d;
  auto pick = [&](const rt::Point& A, const std::string& f, double sign) -> rt::Point {
    if (f == LinePointObj::LEFT) return {A.x - std::abs(kx), A.y};
    if (f == LinePointObj::RIGHT) return {A.x + std::abs(kx), A.y};
    if (f == LinePointObj::TOP) return {A.x, A.y - std::abs(ky)};
    if (f == LinePointObj::BOTTOM) return {A.x, A.y + std::abs(ky)};
    // A free end bends along the longer axis, toward the other end. From (0,0) to (90,30) with d
    // 20, a start facing right gets (30,0) and a free end gets (60,30).
    if (std::abs(dx) >= std::abs(dy)) return {A.x + sign * kx, A.y};
    return {A.x, A.y + sign * ky};
  };
  return {pick(S, fS, 1), pick(E, fE, -1)};
}

std::vector<rt::Point> LineCurve::calcCurveCabPt(const rt::Point& S, const rt::Point& E, const rt::Point& c1,
                                                 const rt::Point& c2, const std::string& startCap,
                                                 const std::string& endCap, double w) {
  // Taking the midpoint puts both controls on one line through it, so the halves join without a
  // kink.
  rt::Point mid((c1.x + c2.x) / 2, (c1.y + c2.y) / 2);
  rt::Point start = S, end = E, aimS(0, 0), aimE(0, 0);
  double a = 0.3 * CapUtil::getRealDist(startCap, w);
  if (a > 0) {
    double L = LineUtil::curveLength(S.x, S.y, c1.x, c1.y, mid.x, mid.y);
    // Too short to trim: the cap takes its direction from the control point and the curve keeps
    // its full length.
    if (L <= a) {
      aimS = c1;
    } else {
      // a / L treats length as proportional to the parameter, so the cut is approximate. L exceeds
      // a here, so the division is sound.
      auto q = LineUtil::curveSliceFrom(S.x, S.y, c1.x, c1.y, mid.x, mid.y, a / L);
      aimS = start = rt::Point(q[0], q[1]);
    }
  }
  a = 0.3 * CapUtil::getRealDist(endCap, w);
  if (a > 0) {
    double L = LineUtil::curveLength(mid.x, mid.y, c2.x, c2.y, E.x, E.y);
    if (L <= a) {
      aimE = c2;
    } else {
      auto q = LineUtil::curveSliceUpTo(mid.x, mid.y, c2.x, c2.y, E.x, E.y, (L - a) / L);
      aimE = end = rt::Point(q[4], q[5]);
    }
  }
  return {start, c1, mid, c2, end, aimS, aimE};
}

PointList LineCurve::draw(rt::Graphics* target, const LineInfo& line, const std::optional<PointList>& stored,
                          bool recalc, bool hitArea, double alpha) {
  PointList list;
  if (!line.valid() || !line.startObj()->pt() || !line.endObj()->pt()) return stored.value_or(list);
  const rt::Point S = *line.startObj()->pt(), E = *line.endObj()->pt();
  const double w = line.lineWidth();
  const double d = 2 * CapUtil::getMinGap(w);

  // All seven points are dereferenced further down, so one gap among them rules out plain reuse.
  bool usable = stored && stored->size() >= 7 &&
                std::all_of(stored->begin(), stored->begin() + 7, [](const OptPoint& p) { return p.has_value(); });
  if (!recalc && usable) {
    list = *stored;
  } else if (stored && stored->size() >= 8) {
    const PointList& v = *stored;
    OptPoint o1 = v[7];
    OptPoint o2 = v.size() > 8 ? v[8] : OptPoint();
    auto autoC = autoControls(S, line.startObj()->getDirection(), E, line.endObj()->getDirection(), d);
    // An offset is anchor minus control, so the control travels with its anchor: S (100,50) with
    // offset (-30,0) gives (130,50). Without an offset the stored control is used, then the
    // automatic one.
    rt::Point c1 = o1 ? S - *o1 : v[1].value_or(autoC.first);
    rt::Point c2 = o2 ? E - *o2 : v[3].value_or(autoC.second);
    auto seven = calcCurveCabPt(S, E, c1, c2, line.startCap(), line.endCap(), w);
    list.assign(seven.begin(), seven.end());
    // Offsets are carried over, even empty ones, so that the next rebuild finds them.
    list.push_back(o1);
    list.push_back(o2);
  } else {
    auto c = autoControls(S, line.startObj()->getDirection(), E, line.endObj()->getDirection(), d);
    auto seven = calcCurveCabPt(S, E, c.first, c.second, line.startCap(), line.endCap(), w);
    list.assign(seven.begin(), seven.end());
  }

  // The caps come first because the points they return are where the curve begins and ends.
  rt::Point ps = CapUtil::draw(target, line.startCap(), w, line.lineColor(), *list[5], S, alpha);
  rt::Point pe = CapUtil::draw(target, line.endCap(), w, line.lineColor(), *list[6], E, alpha);
  LineInfo::strokePath(target, line, alpha, hitArea, [&](CustomGraphics& pen) {
    pen.myMoveTo(ps.x, ps.y);
    pen.myCurveTo(list[1]->x, list[1]->y, list[2]->x, list[2]->y);
    pen.myCurveTo(list[3]->x, list[3]->y, pe.x, pe.y);
  });
  return list;
}

}  // namespace vela
