/*
 * Handles one path point and the leg leading to it: its base 36 text, positions along the leg,
 * times shared out by length, and drawing. A curved leg stores its controls as offsets, the first
 * from the previous point and the second from this one, so the previous point is needed to measure
 * or draw it. parseData and encode have to agree on field order and scale.
 */
#include "vela/common/draw/PathSegment.h"

#include <cctype>
#include <cmath>

#include "rt/core/Strings.h"
#include "vela/common/draw/LineUtil.h"
#include "vela/common/util/StrUtil.h"

namespace vela {

namespace {

int digit36(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

// Nearest integer with halves going upward (2.5 -> 3, -2.5 -> -2); 0 for a value that is no
// finite number or too large to be written exactly (the reader refuses those).
long long roundHalfUp(double v) {
  double r = std::floor(v + 0.5);
  return StrUtil::withinExactRange(r) ? static_cast<long long>(r) : 0;
}
}  // namespace

// Reads up to the first character that is no digit, so "1a" gives 46 and "1.5" gives 1. A very
// long text loses exactness or becomes infinite instead of wrapping, which parseData checks for.
std::optional<double> PathSegment::parseBase36(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  double sign = 1;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') sign = -1;
    ++i;
  }
  double v = 0;
  bool any = false;
  for (; i < s.size(); ++i) {
    int d = digit36(s[i]);
    if (d < 0) break;
    v = v * 36 + d;
    any = true;
  }
  if (!any) return std::nullopt;
  return sign * v;
}

std::string PathSegment::toBase36(long long v) {
  if (v == 0) return "0";
  bool neg = v < 0;
  // Negating in unsigned arithmetic also works for the lowest long long, which has no positive
  // counterpart.
  unsigned long long u = neg ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  std::string r;
  while (u > 0) {
    int d = static_cast<int>(u % 36);
    r.insert(r.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
    u /= 36;
  }
  return neg ? "-" + r : r;
}

std::optional<PathSegment> PathSegment::parseData(const std::string& text, const PathSegment*) {
  std::vector<std::string> f = rt::split(text, ',');
  std::size_t n = f.size();
  // Two coordinates come first, then optionally four control numbers, then optionally a time and a
  // link flag. Five fields fit no such form.
  if (n != 2 && n != 3 && n != 4 && n != 6 && n != 7 && n != 8) return std::nullopt;
  // Coordinates too large to hold exactly are as unreadable as no number.
  auto exact = [](const std::optional<double>& v) { return v && StrUtil::withinExactRange(*v); };
  auto x = parseBase36(f[0]), y = parseBase36(f[1]);
  if (!exact(x) || !exact(y)) return std::nullopt;
  PathSegment seg(0, *x, *y);
  std::size_t next = 2;
  if (n >= 6) {
    auto a = parseBase36(f[2]), b = parseBase36(f[3]), c = parseBase36(f[4]), d = parseBase36(f[5]);
    if (!exact(a) || !exact(b) || !exact(c) || !exact(d)) return std::nullopt;
    // Controls are held in thousandths: "15o" is 1500 and gives 1.5.
    seg.control1 = rt::Point(*a / 1000, *b / 1000);
    seg.control2 = rt::Point(*c / 1000, *d / 1000);
    next = 6;
  }
  seg.linked = true;
  if (n > next) {
    auto t = parseBase36(f[next]);
    if (!t || !std::isfinite(*t)) return std::nullopt;
    // Read as a signed 32-bit integer (wrapping), which must not be negative.
    double m = std::fmod(std::trunc(*t), 4294967296.0);
    // fmod keeps the sign, so a negative remainder is lifted into the unsigned range: -1 becomes
    // 4294967295, which is negative again as a signed value and refused, while 4294967301 wraps to
    // 5.
    if (m < 0) m += 4294967296.0;
    auto u = static_cast<std::uint32_t>(m);
    if (static_cast<std::int32_t>(u) < 0) return std::nullopt;
    seg.m_time = u;
  }
  if (n > next + 1) seg.linked = f[next + 1] == "y";
  return seg;
}

// On a curve r is the curve parameter, not a share of its length, and is clamped to 0..1. On a
// straight leg it is not clamped, so 1.5 lands beyond the later point.
rt::Point PathSegment::getPoint(const PathSegment& later, const rt::Point& earlier, double r) {
  if (later.isCurve()) {
    rt::Point p1 = earlier + *later.control1, p2 = later + *later.control2;
    return LineUtil::getCubicValue(r, earlier.x, earlier.y, p1.x, p1.y, p2.x, p2.y, later.x, later.y);
  }
  return {earlier.x + r * (later.x - earlier.x), earlier.y + r * (later.y - earlier.y)};
}

bool PathSegment::isSame(const PathSegment& a, const PathSegment& b) {
  if (a.x != b.x || a.y != b.y || a.m_time != b.m_time || a.linked != b.linked) return false;
  if (a.control1.has_value() != b.control1.has_value() || a.control2.has_value() != b.control2.has_value())
    return false;
  if (a.control1 && !(*a.control1 == *b.control1)) return false;
  if (a.control2 && !(*a.control2 == *b.control2)) return false;
  return true;
}

void PathSegment::recalcTime(std::vector<PathSegment>& pts, double total) {
  if (pts.empty()) return;
  if (!(total > 0)) {
    for (auto& p : pts) p.m_time = 0;
    return;
  }
  pts[0].m_time = 0;
  std::vector<double> len(pts.size(), 0);
  double sum = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const PathSegment& a = pts[i - 1];
    const PathSegment& b = pts[i];
    double l;
    if (b.isCurve()) {
      rt::Point p1 = a + *b.control1, p2 = b + *b.control2;
      l = LineUtil::cubicCurveLength(a.x, a.y, p1.x, p1.y, p2.x, p2.y, b.x, b.y);
    } else {
      l = LineUtil::lineLength(a.x, a.y, b.x, b.y);
    }
    sum += l;
    len[i] = sum;
  }
  // With no length to share out, the times after the first point stay unchanged.
  if (!(sum > 0)) return;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    // For running lengths 0, 30 and 100 and a total of 1000 the times are 0, 300 and 1000. The
    // limits are needed because converting a double outside the 32-bit range is undefined.
    double t = std::floor(total * len[i] / sum + 0.5);
    pts[i].m_time = t <= 0 ? 0 : (t >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(t));
  }
}

std::string PathSegment::encode() const {
  std::string s = toBase36(roundHalfUp(x)) + "," + toBase36(roundHalfUp(y));
  if (isCurve()) {
    s += "," + toBase36(roundHalfUp(control1->x * 1000)) + "," + toBase36(roundHalfUp(control1->y * 1000));
    s += "," + toBase36(roundHalfUp(control2->x * 1000)) + "," + toBase36(roundHalfUp(control2->y * 1000));
  }
  s += "," + toBase36(m_time) + "," + (linked ? "y" : "n");
  return s;
}

// Continues from the pen's position, so the caller must have left it at prev. Without prev the
// first control has no base and the leg is drawn straight.
void PathSegment::draw(rt::Graphics* g, const rt::Point* prev, const std::optional<rt::Matrix>& m) const {
  if (!g) return;
  auto tf = [&](const rt::Point& p) { return m ? m->transformPoint(p) : p; };
  rt::Point end = tf(*this);
  if (prev && isCurve()) {
    // Offsets are added before the transform; transformed alone, each would pick up the matrix's
    // translation.
    rt::Point c1 = tf(*prev + *control1), c2 = tf(*this + *control2);
    g->cubicCurveTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
  } else {
    g->lineTo(end.x, end.y);
  }
}

}  // namespace vela
