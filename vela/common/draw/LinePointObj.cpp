/*
 * Keeps one line end either tied to a side of a transformed box or free at a point. Construction
 * and changeGeom both go through place, which decides between the two; changeGeom first saves the
 * old facing and point, so a drawer can tell how the end moved. getDirection derives the facing
 * from the box and is empty for a free anchor.
 */
#include "vela/common/draw/LinePointObj.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "rt/core/Trace.h"
#include "vela/common/util/GeomUtil.h"

namespace vela {

namespace {
OptPoint readPoint(const nlohmann::ordered_json& o) {
  if (!o.is_object()) return std::nullopt;
  auto num = [&](const char* k) -> std::optional<double> {
    auto it = o.find(k);
    if (it == o.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  auto x = num("x"), y = num("y");
  if (!x || !y) return std::nullopt;
  return rt::Point(*x, *y);
}
}  // namespace

LinePointObj::LinePointObj(const std::optional<rt::Rectangle>& rect, const std::optional<rt::Matrix>& matr,
                           const std::string& side, const OptPoint& pt) {
  if (!rect && !pt) {
    rt::trace("LinePointObj.changeGeom: an anchor needs a box or a point");
    return;
  }
  place(rect, matr, side, pt);
}

// The box's own x and y are ignored, so the matrix has to carry the position. RIGHT of a 100 by 40
// box is (100,20) before the transform.
OptPoint LinePointObj::sidePoint(const rt::Rectangle& r, const rt::Matrix& m, const std::string& side) {
  double w = r.width, h = r.height;
  rt::Point p;
  if (side == LEFT) p = {0, h / 2};
  else if (side == RIGHT) p = {w, h / 2};
  else if (side == TOP) p = {w / 2, 0};
  else if (side == BOTTOM) p = {w / 2, h};
  else return std::nullopt;
  return m.transformPoint(p);
}

void LinePointObj::place(const std::optional<rt::Rectangle>& rect, const std::optional<rt::Matrix>& matr,
                         const std::string& side, const OptPoint& pt) {
  if (rect) {
    rt::Matrix m = matr.value_or(rt::Matrix());
    // An empty side keeps the current one, so a box can be moved without naming its side again.
    std::string dir = side.empty() ? m_dir : side;
    if (OptPoint p = sidePoint(*rect, m, dir)) {
      m_rect = rect;
      m_matr = m;
      m_dir = dir;
      m_pt = p;
      return;
    }
    // A side that is none of the four: the anchor becomes free instead of failing.
    rt::trace("LinePointObj.changeGeom: unknown side \"", dir, "\"; the anchor is free");
    // The point falls back from the given one to the last one and then to the box centre, so the
    // freed anchor can still be drawn.
    OptPoint at = pt ? pt : m_pt;
    if (!at) at = m.transformPoint({rect->width / 2, rect->height / 2});
    m_rect.reset();
    m_matr.reset();
    m_dir.clear();
    m_pt = at;
    return;
  }
  m_rect.reset();
  m_matr.reset();
  // Unlike with a box, an empty side is taken over here and clears the old one.
  m_dir = side;
  m_pt = pt;
}

bool LinePointObj::changeGeom(const std::optional<rt::Rectangle>& rect, const std::optional<rt::Matrix>& matr,
                              const std::string& side, const OptPoint& pt) {
  if (!rect && !pt) {
    rt::trace("LinePointObj.changeGeom: an anchor needs a box or a point");
    return false;
  }
  // Both must be read before place() overwrites the box, side and point they come from.
  m_preDir = getDirection();
  m_prePt = m_pt;
  place(rect, matr, side, pt);
  return true;
}

std::shared_ptr<LinePointObj> LinePointObj::parse(const nlohmann::ordered_json& obj) {
  OptPoint pt;
  std::string dir;
  if (obj.is_object()) {
    if (auto it = obj.find("pt"); it != obj.end()) pt = readPoint(*it);
    if (auto it = obj.find("dir"); it != obj.end() && it->is_string()) dir = it->get<std::string>();
  }
  if (!pt) {
    rt::trace("LinePointObj.changeGeom: an anchor without \"pt\"");
    // LineInfo takes this null as a missing anchor and does not draw the line.
    return nullptr;
  }
  return std::make_shared<LinePointObj>(std::nullopt, std::nullopt, dir, pt);
}

nlohmann::ordered_json LinePointObj::getData(const LinePointObj& a) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["dir"] = a.m_dir;
  if (a.m_pt) {
    auto r3 = [](double v) { double r = std::floor(v * 1000 + 0.5) / 1000; return r == 0 ? 0.0 : r; };
    o["pt"] = {{"x", r3(a.m_pt->x)}, {"y", r3(a.m_pt->y)}};
  } else {
    o["pt"] = nullptr;
  }
  return o;
}

std::string LinePointObj::getDirectionByPoints(const rt::Point& p1, const rt::Point& p2) {
  // The comparison is exact, so a slight slant counts as diagonal. Going down from (0,0) to (0,10)
  // arrives at the top; equal points also give top.
  if (p1.x == p2.x) return p2.y >= p1.y ? TOP : BOTTOM;
  if (p1.y == p2.y) return p2.x >= p1.x ? LEFT : RIGHT;
  return {};
}

rt::Point LinePointObj::prePt() const {
  // Before the first changeGeom there is no earlier point, and the current one makes the move come
  // out as zero.
  if (m_prePt) return *m_prePt;
  return m_pt.value_or(rt::Point());
}

std::optional<rt::Rectangle> LinePointObj::getBounds() const {
  if (!m_rect) return std::nullopt;
  rt::Matrix m = m_matr.value_or(rt::Matrix());
  return GeomUtil::getBoundsAfterTransformation(rt::Rectangle(0, 0, m_rect->width, m_rect->height), &m);
}

std::string LinePointObj::getDirection() const {
  if (m_dir.empty() || !m_rect) return {};
  rt::Matrix m = m_matr.value_or(rt::Matrix());
  OptPoint p = sidePoint(*m_rect, m, m_dir);
  if (!p) return {};
  // The stored side belongs to the unturned box; comparing its point with the centre after the
  // transform gives the side faced now. Turning a 100 by 40 box clockwise by 90 degrees puts RIGHT
  // at (-20,100) below the centre (-20,50), so it faces bottom.
  rt::Point c = m.transformPoint({m_rect->width / 2, m_rect->height / 2});
  double a = GeomUtil::getRadianForDown(*p, c) * 180 / M_PI;
  if (a <= 45 || a > 315) return BOTTOM;
  if (a <= 135) return LEFT;
  if (a <= 225) return TOP;
  return RIGHT;
}

std::shared_ptr<LinePointObj> LinePointObj::clone() const {
  // The origin only gets past the constructor's check for a box or a point; the real state
  // replaces it below. The previous facing and point are not carried over.
  auto c = std::make_shared<LinePointObj>(std::nullopt, std::nullopt, m_dir, rt::Point());
  c->m_rect = m_rect;
  c->m_matr = m_matr;
  c->m_dir = m_dir;
  c->m_pt = m_pt;
  return c;
}

// The target keeps its own previous facing and point.
void LinePointObj::copy(const LinePointObj& o) {
  m_rect = o.m_rect;
  m_matr = o.m_matr;
  m_dir = o.m_dir;
  m_pt = o.m_pt;
}

}  // namespace vela
