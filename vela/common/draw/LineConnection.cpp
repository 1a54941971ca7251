/*
 * Finds the bends of a right-angled connector and strokes it with its caps. draw reads the two
 * anchors, then reuses the stored bends, adapts them through _checkSetting or asks route for new
 * ones. route picks a case by which ends have a facing, and the same-axis cases work in a turned
 * frame so that one set of formulas serves horizontal and vertical. _reArrange then adds a doubled
 * point near each anchor where there is room. The list returned leaves out the anchors, and
 * trimming for caps happens on a separate copy, so it never reaches the stored bends.
 */
#include "vela/common/draw/LineConnection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vela/common/draw/CapUtil.h"
#include "vela/common/draw/LineInfo.h"

namespace vela {

namespace {
using Points = LineConnection::Points;
using End = LineConnection::End;
const std::string kLeft = LinePointObj::LEFT, kRight = LinePointObj::RIGHT, kTop = LinePointObj::TOP,
                  kBottom = LinePointObj::BOTTOM;

bool horizontalFacing(const std::string& f) { return f == kLeft || f == kRight; }
// The direction of the facing along its axis; y grows downward, so top is negative.
double signOf(const std::string& f) { return (f == kLeft || f == kTop) ? -1 : 1; }
bool opposite(const std::string& a, const std::string& b) {
  return (a == kLeft && b == kRight) || (a == kRight && b == kLeft) || (a == kTop && b == kBottom) ||
         (a == kBottom && b == kTop);
}

// An end seen in the (u, v) frame of its facing axis.
struct FrameEnd {
  // u runs along the facing axis and v across it. front is the box side the end faces, back the
  // opposite side, and lo to hi the box's extent in v.
  double u, v, front, back, lo, hi;
};
FrameEnd endInFrame(const End& a) {
  // A free anchor becomes a box of no size at its point, so front, back, lo and hi still have
  // usable values.
  rt::Rectangle b = a.box.value_or(rt::Rectangle(a.pt.x, a.pt.y, 0, 0));
  FrameEnd f{};
  if (horizontalFacing(a.dir)) {
    f.u = a.pt.x; f.v = a.pt.y; f.lo = b.top(); f.hi = b.bottom();
    f.front = a.dir == kLeft ? b.left() : b.right();
    f.back = a.dir == kLeft ? b.right() : b.left();
  } else {
    f.u = a.pt.y; f.v = a.pt.x; f.lo = b.left(); f.hi = b.right();
    f.front = a.dir == kTop ? b.top() : b.bottom();
    f.back = a.dir == kTop ? b.bottom() : b.top();
  }
  return f;
}
// Turns frame points back to (x, y).
Points fromFrame(const Points& uv, bool horizontal) {
  // Swapping the coordinates is its own inverse, so vertical facings need the same swap again.
  if (horizontal) return uv;
  Points r;
  for (const auto& p : uv) r.push_back({p.y, p.x});
  return r;
}

struct Zone {
  double l, t, r, b;
  // Half open, so the zone of an end without a box contains nothing unless _checkSetting widens
  // it.
  bool contains(const rt::Point& p) const { return l <= p.x && p.x < r && t <= p.y && p.y < b; }
};
Zone zoneOf(const End& a, double g) {
  if (!a.box) return {a.pt.x, a.pt.y, a.pt.x, a.pt.y};
  return {a.box->left() - g, a.box->top() - g, a.box->right() + g, a.box->bottom() + g};
}

// Names the side of anchor p on which waypoint w lies, or nothing when they share neither x nor y.
// The comparison is exact; a waypoint on the anchor itself gives top.
std::string leavingSide(const rt::Point& w, const rt::Point& p) {
  if (w.x == p.x) return p.y >= w.y ? kTop : kBottom;
  if (w.y == p.y) return p.x >= w.x ? kLeft : kRight;
  return {};
}
// True while w still lies on the straight leg that leaves p by that side.
bool onLine(const rt::Point& w, const rt::Point& p, const std::string& side) {
  return horizontalFacing(side) ? w.y == p.y : w.x == p.x;
}
}  // namespace

// Both ends face the same way. The end further along that direction leads, and the path is built
// from it back to the trailing end.
Points LineConnection::_calcSameDir(const End& s, const End& e, double g) {
  double sg = signOf(s.dir);
  bool horizontal = horizontalFacing(s.dir);
  FrameEnd fs = endInFrame(s), fe = endInFrame(e);
  bool startLeads = sg * fs.u >= sg * fe.u;
  const FrameEnd& L = startLeads ? fs : fe;
  const FrameEnd& T = startLeads ? fe : fs;
  Points uv{{L.front + sg * g, L.v}};
  // The trailing end's straight run would hit the leading box, so go round it. Facing right with g
  // 10, a leading box 100 to 140 by 0 to 40 and a trailing front at 40, both anchors at v 20, give
  // k = -10 and h = 70: (150,20), (150,-10), (70,-10), (70,20).
  if (L.lo - g < T.v && T.v < L.hi + g && sg * (L.back - T.front) >= 2 * g) {
    double k = T.v > L.v ? L.hi + g : L.lo - g;
    double h = (L.back + T.front) / 2;
    uv.push_back({L.front + sg * g, k});
    uv.push_back({h, k});
    uv.push_back({h, T.v});
  } else {
    uv.push_back({L.front + sg * g, T.v});
  }
  Points r = fromFrame(uv, horizontal);
  // The points were laid from the leading end, but callers expect them from start to end.
  if (!startLeads) std::reverse(r.begin(), r.end());
  return r;
}

Points LineConnection::_calcSameAxis(const End& s, const End& e, double g) {
  bool startOut = s.dir == kRight || s.dir == kBottom;
  bool horizontal = horizontalFacing(s.dir);
  FrameEnd O = endInFrame(startOut ? s : e), I = endInFrame(startOut ? e : s);
  Points uv;
  // Enough space between the facing sides gives one jog halfway. With less space, but at least g /
  // 2 and one anchor within the other's widened extent, uv stays empty and draw joins the anchors
  // directly.
  if (I.u - O.u >= 2 * g) {
    double h = (O.u + I.u) / 2;
    uv = {{h, O.v}, {h, I.v}};
  } else if (I.u - O.u >= g / 2 &&
             ((O.lo - g < I.v && I.v < O.hi + g) || (I.lo - g < O.v && O.v < I.hi + g))) {
    // close enough to run straight
  } else if (I.lo - O.hi >= 2 * g) {
    // The boxes lie apart across the axis, so the long leg runs in the middle of the channel
    // between them.
    double k = (O.hi + I.lo) / 2;
    uv = {{O.front + g, O.v}, {O.front + g, k}, {I.front - g, k}, {I.front - g, I.v}};
  } else if (O.lo - I.hi >= 2 * g) {
    double k = (I.hi + O.lo) / 2;
    uv = {{O.front + g, O.v}, {O.front + g, k}, {I.front - g, k}, {I.front - g, I.v}};
  } else {
    double p = std::max(O.front, I.back) + g;
    double q = std::min(I.front, O.back) - g;
    double k = I.v >= O.v ? std::max(O.hi, I.hi) + g : std::min(O.lo, I.lo) - g;
    uv = {{p, O.v}, {p, k}, {q, k}, {q, I.v}};
  }
  Points r = fromFrame(uv, horizontal);
  if (!startOut) std::reverse(r.begin(), r.end());
  return r;
}

// One end faces sideways (H) and the other up or down (V). The bends are laid from H to V, and sx
// and sy fold the four pairs of facings into one set of cases.
Points LineConnection::_calcDiffAxis(const End& s, const End& e, double g) {
  bool startH = horizontalFacing(s.dir);
  const End& H = startH ? s : e;
  const End& V = startH ? e : s;
  double sx = H.dir == kLeft ? -1 : 1;
  double sy = V.dir == kTop ? -1 : 1;
  rt::Rectangle bh = H.box.value_or(rt::Rectangle(H.pt.x, H.pt.y, 0, 0));
  rt::Rectangle bv = V.box.value_or(rt::Rectangle(V.pt.x, V.pt.y, 0, 0));
  double yH = H.pt.y, xV = V.pt.x;
  double fH = sx > 0 ? bh.right() : bh.left(), tH = bh.top(), bH = bh.bottom();
  double fV = sy > 0 ? bv.bottom() : bv.top(), lV = bv.left(), rV = bv.right();
  double nearV = sx > 0 ? lV : rV, farV = sx > 0 ? rV : lV;
  double midX = (fH + nearV) / 2, jV = fV + sy * g;
  // Positive when H's anchor level lies on the side V faces, so that V can be reached without
  // first going past its box.
  double ahead = -sy * (fV - yH);
  // The free height between V's facing side and H's box; below 2 * g no leg is put between them.
  double room = sy < 0 ? fV - bH : tH - fV;
  double midY = sy < 0 ? (fV + bH) / 2 : (fV + tH) / 2;
  double out = fH + sx * g;

  auto aheadForms = [&](bool roundBox) -> Points {
    if (room < 2 * g) {
      if (!roundBox) return {{xV, yH}};
      // Takes the level beyond H's box, on the side away from V's facing side.
      double r = sy > 0 ? bH + g : tH - g;
      return {{out, yH}, {out, r}, {xV, r}};
    }
    return {{out, yH}, {out, midY}, {xV, midY}};
  };
  Points r;
  // The cases run by how far V's box lies ahead of H: clear of it, anchor still ahead, only the
  // far side ahead, or wholly behind. With H's front at 40 and level 20, g 10 and V's box 100 to
  // 140 both ways, a top facing gives the one corner (120,20); a bottom facing gives (70,20),
  // (70,150), (120,150).
  if (sx * (nearV - fH) >= 2 * g) {
    if (ahead >= g) r = {{xV, yH}};
    else r = {{midX, yH}, {midX, jV}, {xV, jV}};
  } else if (sx * (xV - fH) >= 0) {
    if (ahead > 0) r = aheadForms(false);
    else r = {{farV + sx * g, yH}, {farV + sx * g, jV}, {xV, jV}};
  } else if (sx * (farV - fH) > 0) {
    if (ahead > 0) r = aheadForms(true);
    else r = {{farV + sx * g, yH}, {farV + sx * g, jV}, {xV, jV}};
  } else {
    if (ahead > 0) r = aheadForms(true);
    else r = {{out, yH}, {out, jV}, {xV, jV}};
  }
  if (!startH) std::reverse(r.begin(), r.end());
  return r;
}

// Routes from a facing end A to a bare point P. The vertical facings below mirror the horizontal
// ones with x and y exchanged.
Points LineConnection::_pointToDir(const rt::Point& A, const std::string& dir,
                                   const std::optional<rt::Rectangle>& box, const rt::Point& P, double g) {
  rt::Rectangle b = box.value_or(rt::Rectangle(A.x, A.y, 0, 0));
  if (dir == kLeft || dir == kRight) {
    double s = dir == kLeft ? -1 : 1;
    double x = A.x + s * g;
    // P lies beyond the clearance, so bend halfway: from A.x 0 facing right, with g 10 and P.x 50,
    // the bend is at 30.
    if (s * P.x >= s * x) {
      x = (x + P.x) / 2;
      return {{x, A.y}, {x, P.y}};
    }
    // P is behind the anchor and level with the widened box; a direct return would cross the box,
    // so pass it on the side nearer P.
    if (s * P.x < s * A.x && b.top() - g < P.y && P.y < b.bottom() + g) {
      double k = P.y < A.y ? b.top() - g : b.bottom() + g;
      return {{x, A.y}, {x, k}, {P.x, k}};
    }
    return {{x, A.y}, {x, P.y}};
  }
  if (dir == kTop || dir == kBottom) {
    double s = dir == kTop ? -1 : 1;
    double y = A.y + s * g;
    if (s * P.y >= s * y) {
      y = (y + P.y) / 2;
      return {{A.x, y}, {P.x, y}};
    }
    if (s * P.y < s * A.y && b.left() - g < P.x && P.x < b.right() + g) {
      double k = P.x < A.x ? b.left() - g : b.right() + g;
      return {{A.x, y}, {k, y}, {k, P.y}};
    }
    return {{A.x, y}, {P.x, y}};
  }
  return {};
}

Points LineConnection::route(const End& s, const End& e, double g, double cS, double cE) {
  bool hs = !s.dir.empty(), he = !e.dir.empty();
  if (hs && he) {
    if (s.dir == e.dir) return _calcSameDir(s, e, g);
    if (opposite(s.dir, e.dir)) return _calcSameAxis(s, e, g);
    return _calcDiffAxis(s, e, g);
  }
  if (hs) return _pointToDir(s.pt, s.dir, s.box, e.pt, g);
  if (he) {
    // Routed from the end that has a facing, so the result must be turned round.
    Points r = _pointToDir(e.pt, e.dir, e.box, s.pt, g);
    std::reverse(r.begin(), r.end());
    return r;
  }
  const rt::Point S = s.pt, E = e.pt;
  double dx = E.x - S.x, dy = E.y - S.y;
  if (std::abs(dx) >= std::abs(dy)) {
    double h = (S.x + E.x) / 2;
    // Bends only if each half is long enough to hold its cap; otherwise the line runs straight
    // between the anchors.
    if (std::abs(h - S.x) >= cS && std::abs(h - E.x) >= cE) return {{h, S.y}, {h, E.y}};
    return {};
  }
  double h = (S.y + E.y) / 2;
  if (std::abs(h - S.y) >= cS && std::abs(h - E.y) >= cE) return {{S.x, h}, {E.x, h}};
  return {};
}

// Tries to fit the stored bends to a moved end. An empty result tells draw to route anew, which
// also clears the line's settedPoints flag.
std::optional<Points> LineConnection::_checkSetting(const Points& w, const End& s, const End& e, bool startMoved,
                                                    bool endMoved, double g) {
  const std::size_t n = w.size();
  if (n <= 2) return std::nullopt;
  if (startMoved && endMoved) {
    rt::Point ds = s.pt - s.prePt, de = e.pt - e.prePt;
    // With both ends moved the bends survive only a common shift, with both facings present and
    // unchanged.
    if (s.dir.empty() || e.dir.empty() || s.dir != s.preDir || e.dir != e.preDir || !(ds == de))
      return std::nullopt;
    Points r = w;
    for (auto& p : r) p = p + ds;
    return r;
  }
  const std::string lS = leavingSide(w[0], s.prePt);
  const std::string lE = leavingSide(w[n - 1], e.prePt);
  // iS and iE become the inner ends of the first and last straight runs, taking in the doubled
  // points that _reArrange adds.
  std::size_t iS = 0, iE = n - 1;
  if (!lS.empty())
    while (iS + 1 <= n - 2 && onLine(w[iS + 1], s.prePt, lS)) ++iS;
  if (!lE.empty())
    while (iE >= 1 && onLine(w[iE - 1], e.prePt, lE)) --iE;
  if (iS >= iE) return std::nullopt;
  const double inf = std::numeric_limits<double>::infinity();

  if (startMoved && s.dir == s.preDir && (s.preDir.empty() || s.preDir == lS)) {
    if (lS.empty()) return std::nullopt;
    Zone zs = zoneOf(s, g), ze = zoneOf(e, g);
    // Widens the moved end's zone without limit away from the other end, so bends left behind it
    // count as overrun as well.
    if (s.pt.x < ze.l) zs.l = -inf; else if (s.pt.x > ze.r) zs.r = inf;
    if (s.pt.y < ze.t) zs.t = -inf; else if (s.pt.y > ze.b) zs.b = inf;
    std::size_t k = iS;
    // Searches from the far end, so k is the last bend inside the zone and all before it can go.
    for (std::size_t i = n; i-- > iS;)
      if (zs.contains(w[i])) { k = i; break; }
    // No bend past the first run is overrun: slide that run sideways onto the new anchor. The leg
    // after it only gets longer or shorter.
    if (k == iS) {
      Points r(w.begin() + iS, w.end());
      if (horizontalFacing(lS)) r[0].y = s.pt.y; else r[0].x = s.pt.x;
      return r;
    }
    // Replaces the overrun bends with a fresh route to the first one kept. k < n - 2 ensures that
    // rest has the two points read below.
    if (k < iE && k < n - 2 && s.box) {
      Points r = _pointToDir(s.pt, lS, s.box, w[k + 1], g);
      Points rest(w.begin() + k + 1, w.end());
      if (!r.empty()) {
        rt::Point L = r.back();
        // When the joint and the first two kept points share a line, the first kept point moves to
        // the joint and the duplicate is dropped.
        if (rest[0].x == L.x && rest[1].x == L.x) { rest[0].y = L.y; r.pop_back(); }
        else if (rest[0].y == L.y && rest[1].y == L.y) { rest[0].x = L.x; r.pop_back(); }
      }
      r.insert(r.end(), rest.begin(), rest.end());
      return r;
    }
    return std::nullopt;
  }
  // The mirror of the start case: k is the first bend inside the end's zone, and the bends before
  // it are kept.
  if (endMoved && e.dir == e.preDir && (e.preDir.empty() || e.preDir == lE)) {
    if (lE.empty()) return std::nullopt;
    Zone zs = zoneOf(s, g), ze = zoneOf(e, g);
    if (e.pt.x < zs.l) ze.l = -inf; else if (e.pt.x > zs.r) ze.r = inf;
    if (e.pt.y < zs.t) ze.t = -inf; else if (e.pt.y > zs.b) ze.b = inf;
    std::size_t k = iE;
    for (std::size_t i = 0; i <= iE; ++i)
      if (ze.contains(w[i])) { k = i; break; }
    if (k == iE) {
      Points r(w.begin(), w.begin() + iE + 1);
      if (horizontalFacing(lE)) r.back().y = e.pt.y; else r.back().x = e.pt.x;
      return r;
    }
    // k > 1 leaves at least two points in rest for the alignment test.
    if (k > iS && k > 1 && e.box) {
      Points r = _pointToDir(e.pt, lE, e.box, w[k - 1], g);
      std::reverse(r.begin(), r.end());
      Points rest(w.begin(), w.begin() + k);
      if (!r.empty()) {
        rt::Point F = r.front();
        std::size_t m = rest.size();
        if (rest[m - 1].x == F.x && rest[m - 2].x == F.x) { rest[m - 1].y = F.y; r.erase(r.begin()); }
        else if (rest[m - 1].y == F.y && rest[m - 2].y == F.y) { rest[m - 1].x = F.x; r.erase(r.begin()); }
      }
      rest.insert(rest.end(), r.begin(), r.end());
      return rest;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Works in place and can run again on its own result: a doubled point in line with its anchor is
// recognised and not added twice.
Points& LineConnection::_reArrange(Points& w, const rt::Point& S, const rt::Point& E, double t) {
  if (w.empty()) return w;
  bool startHas = false, endHas = false;
  if (w.size() >= 3 && w[0] == w[1]) {
    if (S.x == w[0].x && w[0].x == w[2].x) {
      startHas = true;
      // The pair now lies further from the anchor than the next bend, so the path would double
      // back. It goes, and no new one is added in this call.
      if (std::abs(w[0].y - S.y) > std::abs(w[2].y - S.y)) w.erase(w.begin(), w.begin() + 2);
    } else if (S.y == w[0].y && w[0].y == w[2].y) {
      startHas = true;
      if (std::abs(w[0].x - S.x) > std::abs(w[2].x - S.x)) w.erase(w.begin(), w.begin() + 2);
    }
  }
  // Counted again because the start may just have lost two points.
  std::size_t n = w.size();
  if (n >= 3 && w[n - 1] == w[n - 2]) {
    const rt::Point& a = w[n - 1];
    const rt::Point& c = w[n - 3];
    if (E.x == a.x && a.x == c.x) {
      endHas = true;
      if (std::abs(a.y - E.y) > std::abs(c.y - E.y)) w.erase(w.end() - 2, w.end());
    } else if (E.y == a.y && a.y == c.y) {
      endHas = true;
      if (std::abs(a.x - E.x) > std::abs(c.x - E.x)) w.erase(w.end() - 2, w.end());
    }
  }
  if (w.empty()) return w;
  auto stub = [t](const rt::Point& A, const rt::Point& p) -> std::optional<rt::Point> {
    // With t 20, anchor (0,0) and first bend (50,0), the point (20,0) goes in twice. A bend no
    // further than t gets none.
    if (p.x == A.x && std::abs(p.y - A.y) > t) return rt::Point(A.x, p.y < A.y ? A.y - t : A.y + t);
    if (p.y == A.y && std::abs(p.x - A.x) > t) return rt::Point(p.x < A.x ? A.x - t : A.x + t, A.y);
    return std::nullopt;
  };
  if (!startHas)
    if (auto p = stub(S, w.front())) w.insert(w.begin(), 2, *p);
  if (!endHas)
    if (auto p = stub(E, w.back())) w.insert(w.end(), 2, *p);
  return w;
}

Points LineConnection::draw(rt::Graphics* target, LineInfo& line, const std::optional<Points>& stored,
                            bool recalc, bool hitArea, bool startMoved, bool endMoved, double alpha) {
  if (!line.valid() || !line.startObj()->pt() || !line.endObj()->pt()) return stored.value_or(Points());
  const LinePointObj& so = *line.startObj();
  const LinePointObj& eo = *line.endObj();
  End s{*so.pt(), so.getDirection(), so.getBounds(), so.prePt(), so.preDir()};
  End e{*eo.pt(), eo.getDirection(), eo.getBounds(), eo.prePt(), eo.preDir()};
  const double w = line.lineWidth();
  // The clearance and the distance of the doubled points both scale with the minimum gap: a gap of
  // 10 gives 13 and 20.
  const double m = CapUtil::getMinGap(w), g = 1.3 * m, t = 2 * m;
  const double cS = CapUtil::getRealDist(line.startCap(), w), cE = CapUtil::getRealDist(line.endCap(), w);

  Points list;
  if (recalc || !stored) {
    std::optional<Points> kept;
    // Stored bends are adapted only when they are marked as set and an end has moved; any other
    // recalculation routes afresh.
    if (stored && line.settedPoints() && stored->size() > 2 && (startMoved || endMoved))
      kept = _checkSetting(*stored, s, e, startMoved, endMoved, g);
    if (kept) {
      list = std::move(*kept);
    } else {
      line.setSettedPoints(false);
      list = route(s, e, g, cS, cE);
    }
  } else {
    list = *stored;
  }
  _reArrange(list, s.pt, e.pt, t);

  // Caps: the start along the last leg into S, then the end along the last leg into E.
  Points pts;
  // Runs from E to S so that the start cap finds its leg last; the reversal after it does the same
  // for the end cap.
  pts.push_back(e.pt);
  pts.insert(pts.end(), list.rbegin(), list.rend());
  pts.push_back(s.pt);
  CustomGraphicsPtr pen = LineInfo::getCustomGraphic(target, line);
  LineInfo::setLineStyle(*pen, line, alpha);
  pts = CapUtil::drawWithPoints(std::move(pts), pen.get(), line.startCap(), w, line.lineColor(), alpha);
  std::reverse(pts.begin(), pts.end());
  pts = CapUtil::drawWithPoints(std::move(pts), pen.get(), line.endCap(), w, line.lineColor(), alpha);
  // Both caps were handed this pen, so the line's style is set again before the stroke.
  LineInfo::setLineStyle(*pen, line, alpha);
  auto stroke = [&](CustomGraphics& p) {
    p.myMoveTo(pts[0].x, pts[0].y);
    for (std::size_t i = 1; i < pts.size(); ++i) p.myLineTo(pts[i].x, pts[i].y);
    p.myEndFill();
  };
  if (pts.size() >= 2) stroke(*pen);
  else pen->myEndFill();
  CustomGraphics::returnInstance(pen);
  if (hitArea && pts.size() >= 2) {
    CustomGraphicsPtr hit = CustomGraphics::getInstance(CustomGraphics::SOLID, target);
    // An invisible stroke along the same path, at least 4 wide: a width of 1 gives 4, a width of 3
    // gives 6.
    hit->myLineStyle(std::max(4.0, 2 * w), 0, 0);
    stroke(*hit);
    CustomGraphics::returnInstance(hit);
  }
  return list;
}

}  // namespace vela
