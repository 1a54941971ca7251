/*
 * Keeps one line's settings, its two anchors and its stored points, and turns them into JSON,
 * bounds and strokes. Data comes in through parse, which builds the anchors and the settings, and
 * leaves through getData. draw picks a drawer by type; the elbow, curve and connector drawers hand
 * back a point list that replaces the stored one, so a redraw starts from the last result. What an
 * index in that list means depends on the type, which is why moving, bounds and control points
 * branch on it. Anchor changes go before the redraw that should show them.
 */
#include "vela/common/draw/LineInfo.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "rt/core/Trace.h"
#include "vela/common/draw/LineConnection.h"
#include "vela/common/draw/LineCurve.h"
#include "vela/common/draw/LineLine.h"
#include "vela/common/draw/LineStraight.h"

namespace vela {

namespace {
// The conversion of a content number to an unsigned 32-bit integer (fraction dropped,
// wrapping modulo 2^32, non-numbers 0).
std::uint32_t toUint32(const nlohmann::ordered_json& v) {
  double d = 0;
  if (v.is_number()) d = v.get<double>();
  else if (v.is_boolean()) d = v.get<bool>() ? 1 : 0;
  else if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    char* endp = nullptr;
    // Text counts by its leading number: "12px" gives 12 and "0xff" gives 255, while text without
    // one gives 0.
    d = std::strtod(s.c_str(), &endp);
    if (endp == s.c_str()) d = 0;
  }
  // Infinity and NaN have to leave before the fold: fmod of infinity is NaN, and converting NaN to
  // an integer is undefined.
  if (!std::isfinite(d)) return 0;
  d = std::trunc(d);
  double m = std::fmod(d, 4294967296.0);
  // Lifted into range first, because converting a negative double to an unsigned type is
  // undefined; -1 becomes 4294967295.
  if (m < 0) m += 4294967296.0;
  return static_cast<std::uint32_t>(m);
}

// A missing key and a value that is not text both read as empty, so a bad entry does not throw.
std::string str(const nlohmann::ordered_json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Rounds to thousandths with halves going up, below zero too: 0.0625 gives 0.063 and -0.0625 gives
// -0.062.
double round3(double v) {
  double r = std::floor(v * 1000 + 0.5) / 1000;
  return r == 0 ? 0.0 : r;  // no negative zero in written text
}
}  // namespace

// The anchors are shared with the caller, not cloned, so a later change to one shows in this line.
// Without desc the type stays empty and the width 0.
LineInfo::LineInfo(const std::optional<LineDesc>& desc, LinePointObjPtr start, LinePointObjPtr end)
    : m_startObj(std::move(start)), m_endObj(std::move(end)) {
  if (!m_startObj || !m_endObj) rt::trace("LineInfo: a line needs a start and an end anchor; it draws nothing");
  if (desc) {
    m_type = desc->type;
    m_pts = desc->pts;
    m_startCap = desc->startCap;
    m_endCap = desc->endCap;
    m_lineStyle = desc->lineStyle;
    m_lineWidth = desc->lineWidth;
    m_lineColor = desc->lineColor;
    m_settedPoints = desc->settedPoints;
  }
}

LineDesc LineInfo::readDesc(const nlohmann::ordered_json& o) {
  LineDesc d;
  if (!o.is_object()) return d;
  d.type = str(o, "type");
  if (auto it = o.find("arrPt"); it != o.end() && it->is_array()) {
    PointList list;
    // An entry that is no point is kept as null: elbow and curve points are found by position, and
    // dropping one would move the later ones up.
    for (const auto& e : *it) list.push_back(objToPoint(e));
    d.pts = std::move(list);
  }
  d.startCap = str(o, "startCap");
  d.endCap = str(o, "endCap");
  d.lineStyle = str(o, "lineStyle");
  if (auto it = o.find("lineWidth"); it != o.end()) d.lineWidth = toUint32(*it);
  if (auto it = o.find("lineColor"); it != o.end()) d.lineColor = toUint32(*it);
  if (auto it = o.find("settedPoints"); it != o.end()) {
    const auto& v = *it;
    // Numbers other than 0 and non-empty text count as true, even the text "false"; null, arrays
    // and objects count as false.
    d.settedPoints = v.is_boolean() ? v.get<bool>()
                     : v.is_number() ? v.get<double>() != 0
                     : v.is_string() ? !v.get_ref<const std::string&>().empty()
                                     : false;
  }
  return d;
}

std::shared_ptr<LineInfo> LineInfo::parse(const nlohmann::ordered_json& desc) {
  if (!desc.is_object()) {
    // Both anchors sit on the same point, so draw returns early for this line until one of them
    // moves.
    return std::make_shared<LineInfo>(std::nullopt,
                                      std::make_shared<LinePointObj>(std::nullopt, std::nullopt, "", rt::Point()),
                                      std::make_shared<LinePointObj>(std::nullopt, std::nullopt, "", rt::Point()));
  }
  LinePointObjPtr s, e;
  // A missing or unreadable anchor stays null, which makes valid() false and stops draw.
  if (auto it = desc.find("startObj"); it != desc.end()) s = LinePointObj::parse(*it);
  if (auto it = desc.find("endObj"); it != desc.end()) e = LinePointObj::parse(*it);
  return std::make_shared<LineInfo>(readDesc(desc), s, e);
}

OptPoint LineInfo::objToPoint(const nlohmann::ordered_json& o) {
  if (!o.is_object()) return std::nullopt;
  auto x = o.find("x"), y = o.find("y");
  if (x == o.end() || y == o.end() || !x->is_number() || !y->is_number()) return std::nullopt;
  return rt::Point(x->get<double>(), y->get<double>());
}

nlohmann::ordered_json LineInfo::pointToObj(const OptPoint& p) {
  if (!p) return nullptr;
  nlohmann::ordered_json o;
  o["x"] = round3(p->x);
  o["y"] = round3(p->y);
  return o;
}

nlohmann::ordered_json LineInfo::getData(const LineInfo& l) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["type"] = l.m_type;
  if (l.m_pts) {
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (const auto& p : *l.m_pts) a.push_back(pointToObj(p));
    o["arrPt"] = a;
  }
  // Writes the side and the point but not the box. An anchor read back is therefore free, and its
  // getDirection() is empty until changeStart or changeEnd gives it a box.
  auto anchor = [](const LinePointObjPtr& p) -> nlohmann::ordered_json {
    if (!p) return nullptr;
    nlohmann::ordered_json a = nlohmann::ordered_json::object();
    a["dir"] = p->dir();
    a["pt"] = pointToObj(p->pt());
    return a;
  };
  o["startObj"] = anchor(l.m_startObj);
  o["endObj"] = anchor(l.m_endObj);
  o["startCap"] = l.m_startCap;
  o["endCap"] = l.m_endCap;
  o["lineStyle"] = l.m_lineStyle;
  o["lineWidth"] = l.m_lineWidth;
  o["lineColor"] = l.m_lineColor;
  o["settedPoints"] = l.m_settedPoints;
  return o;
}

CustomGraphicsPtr LineInfo::getCustomGraphic(rt::Graphics* target, const LineInfo& line) {
  double w = line.m_lineWidth;
  return CustomGraphics::getInstance(line.m_lineStyle, target, 3 * w, 3 * w);
}

void LineInfo::setLineStyle(CustomGraphics& pen, const LineInfo& line, double alpha) {
  // Round caps would lengthen each dash by half the width at both ends and shrink the gap from 3
  // to 2 widths, so dashes get flat ends.
  bool dashed = pen.style() == CustomGraphics::DASHED;
  pen.myLineStyle(double(line.m_lineWidth), line.m_lineColor, alpha, true, rt::LineScaleMode::Normal,
                  dashed ? rt::CapsStyle::None : rt::CapsStyle::Round, rt::JointStyle::Miter);
}

// With hitArea the path runs twice, on two pens, so it must give the same shape each time. It must
// not keep a pen, since each is handed back right after use.
void LineInfo::strokePath(rt::Graphics* target, const LineInfo& line, double alpha, bool hitArea,
                          const std::function<void(CustomGraphics&)>& path) {
  CustomGraphicsPtr pen = getCustomGraphic(target, line);
  setLineStyle(*pen, line, alpha);
  path(*pen);
  pen->myEndFill();
  CustomGraphics::returnInstance(pen);
  if (hitArea) {
    CustomGraphicsPtr hit = CustomGraphics::getInstance(CustomGraphics::SOLID, target);
    // Alpha 0 keeps this stroke unseen while it widens the area that can be hit: width 1 gives 4,
    // width 3 gives 6.
    hit->myLineStyle(std::max(4.0, 2.0 * line.m_lineWidth), 0, 0);
    path(*hit);
    hit->myEndFill();
    CustomGraphics::returnInstance(hit);
  }
}

rt::Rectangle LineInfo::getBounds() const {
  // The box starts inside out, so the first point sets all four edges. If no point is added, l
  // stays above r and a default rectangle is returned.
  double l = std::numeric_limits<double>::infinity(), t = l, r = -l, b = -l;
  auto add = [&](const OptPoint& p) {
    if (!p) return;
    l = std::min(l, p->x); t = std::min(t, p->y);
    r = std::max(r, p->x); b = std::max(b, p->y);
  };
  if (m_startObj) add(m_startObj->pt());
  if (m_endObj) add(m_endObj->pt());
  if (m_pts) {
    std::size_t n = m_pts->size();
    // A curve's entries from index 7 on are differences between anchor and control, not positions,
    // and would distort the box.
    if (m_type == TYPE_CURVE) n = std::min<std::size_t>(n, 7);
    for (std::size_t i = 0; i < n; ++i) add((*m_pts)[i]);
  }
  if (l > r) return {};
  return {l, t, r - l, b - t};
}

void LineInfo::moveXY(double dx, double dy) {
  auto shift = [&](const LinePointObjPtr& a) {
    if (a) a->shiftPoint(dx, dy);
  };
  shift(m_startObj);
  shift(m_endObj);
  if (m_pts) {
    std::size_t n = m_pts->size();
    // The offsets behind a curve's first seven points do not change when both anchor and control
    // move by the same amount, so they are left out.
    if (m_type == TYPE_CURVE) n = std::min<std::size_t>(n, 7);
    for (std::size_t i = 0; i < n; ++i)
      if ((*m_pts)[i]) *(*m_pts)[i] = *(*m_pts)[i] + rt::Point(dx, dy);
  }
}

void LineInfo::draw(rt::Graphics* target, bool recalc, bool hitArea, bool startMoved, bool endMoved,
                    double alpha) {
  // These checks run before clear(), so a line without two distinct anchor points leaves the
  // target as it was.
  if (!target || !m_startObj || !m_endObj || !m_startObj->pt() || !m_endObj->pt()) return;
  if (*m_startObj->pt() == *m_endObj->pt()) return;
  target->clear();
  if (m_type == TYPE_STRAIGHT) {
    LineStraight::draw(target, *this, hitArea, alpha);
  } else if (m_type == TYPE_LINE) {
    // The returned list carries the elbows into the next draw, where they are reused unless recalc
    // asks for new ones.
    m_pts = LineLine::draw(target, *this, m_pts, recalc, hitArea, startMoved, endMoved, alpha);
  } else if (m_type == TYPE_CURVE) {
    m_pts = LineCurve::draw(target, *this, m_pts, recalc, hitArea, alpha);
  } else if (m_type == TYPE_CONNECTION) {
    // The connector drawer takes plain points, so null entries are dropped here and the later
    // points move up.
    std::optional<std::vector<rt::Point>> stored;
    if (m_pts) {
      stored.emplace();
      for (const auto& p : *m_pts)
        if (p) stored->push_back(*p);
    }
    std::vector<rt::Point> out =
        LineConnection::draw(target, *this, stored, recalc, hitArea, startMoved, endMoved, alpha);
    PointList list;
    for (const auto& p : out) list.push_back(p);
    m_pts = std::move(list);
  }
}

// The anchor remembers its facing and point from before this call, and an elbow line's recalc
// compares against them. Call it once per redraw: a second call overwrites that state, and the
// first move is lost to the elbow.
void LineInfo::changeStart(const std::optional<rt::Rectangle>& rect, const std::optional<rt::Matrix>& matr,
                           const std::string& side, const OptPoint& pt) {
  if (m_startObj) m_startObj->changeGeom(rect, matr, side, pt);
}

void LineInfo::changeEnd(const std::optional<rt::Rectangle>& rect, const std::optional<rt::Matrix>& matr,
                         const std::string& side, const OptPoint& pt) {
  if (m_endObj) m_endObj->changeGeom(rect, matr, side, pt);
}

void LineInfo::setLineStyle(const std::string& style, std::uint32_t width, std::uint32_t color) {
  m_lineStyle = style;
  m_lineWidth = width;
  m_lineColor = color;
}

void LineInfo::setType(const std::string& type, const std::string& startCap, const std::string& endCap) {
  m_type = type;
  m_startCap = startCap;
  m_endCap = endCap;
}

std::shared_ptr<LineInfo> LineInfo::clone() const {
  // The anchors are cloned as well, so moving the copy does not move the original.
  auto c = std::make_shared<LineInfo>(std::nullopt, m_startObj ? m_startObj->clone() : nullptr,
                                      m_endObj ? m_endObj->clone() : nullptr);
  c->m_type = m_type;
  c->m_pts = m_pts;
  c->m_startCap = m_startCap;
  c->m_endCap = m_endCap;
  c->m_lineStyle = m_lineStyle;
  c->m_lineWidth = m_lineWidth;
  c->m_lineColor = m_lineColor;
  c->m_settedPoints = m_settedPoints;
  return c;
}

LineInfo& LineInfo::copy(const LineInfo& o) {
  // Without this check, copying a line onto itself would clear its points before they are read.
  if (this == &o) return *this;
  m_type = o.m_type;
  // The target ends up with a list even if the source has none, and getData then writes an empty
  // "arrPt".
  if (!m_pts) m_pts.emplace();
  m_pts->clear();
  if (o.m_pts) m_pts->insert(m_pts->end(), o.m_pts->begin(), o.m_pts->end());
  m_startObj = o.m_startObj ? o.m_startObj->clone() : nullptr;
  m_endObj = o.m_endObj ? o.m_endObj->clone() : nullptr;
  m_startCap = o.m_startCap;
  m_endCap = o.m_endCap;
  m_lineStyle = o.m_lineStyle;
  m_lineWidth = o.m_lineWidth;
  m_lineColor = o.m_lineColor;
  m_settedPoints = o.m_settedPoints;
  return *this;
}

void LineInfo::removeSame() {
  if (m_type != TYPE_CONNECTION || !m_pts || m_pts->size() < 4) return;
  PointList& v = *m_pts;
  auto same = [](const OptPoint& a, const OptPoint& b) { return a && b && *a == *b; };
  const bool startSame = same(v[0], v[1]);
  const bool endSame = same(v[v.size() - 2], v[v.size() - 1]);
  auto near = [](double a, double b) { return std::abs(a - b) <= 1; };
  // The window at i ends at i + 3; with a doubled end point the window ending at it is left
  // alone, and with a doubled start point so is the one starting there.
  for (std::size_t i = startSame ? 1 : 0; i + 3 + (endSame ? 1 : 0) < v.size(); ++i) {
    // Example with five points: (0,0), (0,10), (0,20), (0.5,30), (40,30). The first four lie
    // within a pixel of x = 0, so the fourth moves to x = 0 and the middle two go, leaving (0,0),
    // (0,30), (40,30).
    OptPoint &a = v[i], &b = v[i + 1], &c = v[i + 2], &d = v[i + 3];
    if (!a || !b || !c || !d) continue;
    // The first real point is the start anchor: it stays, the far point is brought to it.
    const bool atStart = i == 0 || (i == 1 && startSame);
    if (near(b->x, a->x) && near(c->x, a->x) && near(d->x, a->x)) {
      if (atStart) d->x = a->x;
      else a->x = d->x;
    } else if (near(b->y, a->y) && near(c->y, a->y) && near(d->y, a->y)) {
      if (atStart) d->y = a->y;
      else a->y = d->y;
    } else {
      continue;
    }
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(i) + 1, v.begin() + static_cast<std::ptrdiff_t>(i) + 3);
  }
}

// Gives the elbow or curve control of one end, or nothing if the type has none or the list is too
// short.
OptPoint LineInfo::getControlPt(bool end) const {
  if (!m_pts) return std::nullopt;
  if (m_type == TYPE_LINE && m_pts->size() >= 2) return (*m_pts)[end ? 1 : 0];
  if (m_type == TYPE_CURVE && m_pts->size() >= 4) return (*m_pts)[end ? 3 : 1];
  return std::nullopt;
}

void LineInfo::setControlPt(const rt::Point& p, bool end) {
  if (!m_pts) return;
  PointList& v = *m_pts;
  if (m_type == TYPE_LINE && v.size() >= 4) {
    // The elbow is stored twice: as the one to draw and as the author's own, which a later recalc
    // keeps while the facing stays.
    v[end ? 1 : 0] = p;
    v[end ? 3 : 2] = p;
  } else if (m_type == TYPE_CURVE && v.size() >= 4 && valid() && m_startObj->pt() && m_endObj->pt()) {
    rt::Point S = *m_startObj->pt(), E = *m_endObj->pt();
    // The other end keeps its stored control, or falls back to its anchor if that entry is null.
    rt::Point c1 = end ? v[1].value_or(S) : p;
    rt::Point c2 = end ? p : v[3].value_or(E);
    OptPoint o1 = v.size() > 7 ? v[7] : OptPoint();
    OptPoint o2 = v.size() > 8 ? v[8] : OptPoint();
    // Offsets are anchor minus control: a start at (10,10) with its control at (30,10) stores
    // (-20,0). The other end's offset stays as it was.
    if (end) o2 = E - c2; else o1 = S - c1;
    std::vector<rt::Point> seven =
        LineCurve::calcCurveCabPt(S, E, c1, c2, m_startCap, m_endCap, m_lineWidth);
    PointList out(seven.begin(), seven.end());
    // The offsets go behind the seven curve points, at indexes 7 and 8, where they are read above.
    out.push_back(o1);
    out.push_back(o2);
    v = std::move(out);
  }
}

}  // namespace vela
