/*
 * Draws a line that leaves each anchor through an elbow, and returns the elbows for the next call.
 * The stored list is unpacked, each end is rebuilt on recalc, then the caps are drawn and the
 * stroke joins the points they return.
 */
#include "vela/common/draw/LineLine.h"

#include "vela/common/draw/CapUtil.h"
#include "vela/common/draw/LineInfo.h"

namespace vela {

namespace {
OptPoint at(const std::optional<PointList>& v, std::size_t i) {
  if (!v || v->size() <= i) return std::nullopt;
  return (*v)[i];
}

// Screen y grows downwards, so TOP subtracts: (10,10) with d = 8 gives (10,2). Text other than
// left, right or top counts as bottom.
rt::Point outOf(const rt::Point& A, const std::string& f, double d) {
  if (f == LinePointObj::LEFT) return {A.x - d, A.y};
  if (f == LinePointObj::RIGHT) return {A.x + d, A.y};
  if (f == LinePointObj::TOP) return {A.x, A.y - d};
  return {A.x, A.y + d};
}

// One end: keeps the author's elbow while the facing stays, else puts the elbow d out.
void rebuildEnd(const LinePointObj& a, bool moved, double d, OptPoint& e, OptPoint& u) {
  std::string f = a.getDirection();
  if (f.empty() || !a.pt()) {
    e.reset();
    u.reset();
    return;
  }
  if (f == a.preDir() && u) {
    // The author's elbow follows its anchor: a move from (10,20) to (15,25) takes (50,20) to
    // (55,25). Since u is stored again, pass moved once per anchor change.
    if (moved) *u = *u + (*a.pt() - a.prePt());
    e = u;
  } else {
    u.reset();
    e = outOf(*a.pt(), f, d);
  }
}
}  // namespace

PointList LineLine::draw(rt::Graphics* target, const LineInfo& line, const std::optional<PointList>& stored,
                         bool recalc, bool hitArea, bool startMoved, bool endMoved, double alpha) {
  if (!line.valid() || !line.startObj()->pt() || !line.endObj()->pt()) return stored.value_or(PointList());
  const rt::Point S = *line.startObj()->pt(), E = *line.endObj()->pt();
  const double w = line.lineWidth();
  const double d = 2 * CapUtil::getMinGap(w);
  OptPoint e1 = at(stored, 0), e2 = at(stored, 1), u1 = at(stored, 2), u2 = at(stored, 3);
  if (recalc || !stored) {
    rebuildEnd(*line.startObj(), startMoved, d, e1, u1);
    rebuildEnd(*line.endObj(), endMoved, d, e2, u2);
  }
  // A cap points at the next point on the path; absent elbows are skipped up to the opposite
  // anchor.
  rt::Point aimS = e1 ? *e1 : (e2 ? *e2 : E);
  rt::Point aimE = e2 ? *e2 : (e1 ? *e1 : S);
  rt::Point ps = CapUtil::draw(target, line.startCap(), w, line.lineColor(), aimS, S, alpha);
  rt::Point pe = CapUtil::draw(target, line.endCap(), w, line.lineColor(), aimE, E, alpha);
  LineInfo::strokePath(target, line, alpha, hitArea, [&](CustomGraphics& pen) {
    pen.myMoveTo(ps.x, ps.y);
    if (e1) pen.myLineTo(e1->x, e1->y);
    if (e2) pen.myLineTo(e2->x, e2->y);
    pen.myLineTo(pe.x, pe.y);
  });
  return PointList{e1, e2, u1, u2};
}

}  // namespace vela
