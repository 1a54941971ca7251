/*
 * Reads CSS-like gradient text into a list of colour stops, writes it back as text and turns it
 * into a fill for a box. VLGradient::parse() cuts the text at its commas and hands the pieces
 * after the angle or centre to VLGradientStop::parse(), which takes them four at a time.
 * Constructors and setters clamp numbers, so stored values stay in range. A radial centre is kept
 * as an angle and a focal distance, from which fillSpec() and getStyle() both work. Construction
 * and addStop() sort the stops by ratio, and both outputs follow that order.
 */
#include "vela/engine/format/model/VLGradient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "rt/core/Strings.h"
#include "vela/common/draw/CustomGraphics.h"
#include "vela/engine/format/VLFormatUtil.h"

namespace vela {

namespace {

// A leading decimal integer clamped into int range; NaN without one.
double leadingInt(std::string_view s) {
  // NaN is returned before the clamp so that callers can tell a missing number from a value; the
  // clamp keeps later casts to int well defined.
  double v = VLFormatUtil::parseLeadingInt(s, 10);
  if (std::isnan(v)) return v;
  return std::clamp(v, -2147483648.0, 2147483647.0);
}

// Angles outside the range stop at its ends and do not wrap: 400 becomes 359 and -30 becomes 0.
int clampAngle(double a) { return static_cast<int>(std::clamp(a, 0.0, 359.0)); }

constexpr double kUnitBox = 1638.4;  // the gradient's unit box (-819.2..819.2)

}  // namespace

VLGradientStop::VLGradientStop(std::uint32_t color, double alpha, double ratio) {
  setColor(color);
  setAlpha(alpha);
  setRatio(ratio);
}

// NaN is tested first because std::clamp would let it through.
void VLGradientStop::setAlpha(double a) { m_alpha = std::isnan(a) ? 1 : std::clamp(a, 0.0, 1.0); }
void VLGradientStop::setRatio(double r) { m_ratio = std::isnan(r) ? 0 : std::clamp(r, 0.0, 1.0); }

// The caller has split the text at every comma, so "rgba(255,0,0,0.5) 20%" arrives as "rgba(255",
// "0", "0" and "0.5) 20%". The four pieces are removed before they are checked, so a malformed
// stop is consumed too.
std::optional<VLGradientStop> VLGradientStop::parse(std::vector<std::string_view>& list) {
  if (list.size() < 4) return std::nullopt;
  std::string_view a = list[0], b = list[1], c = list[2], d = list[3];
  list.erase(list.begin(), list.begin() + 4);
  if (std::count(d.begin(), d.end(), ')') != 1) return std::nullopt;
  size_t close = d.find(')');
  std::string_view alphaText = d.substr(0, close), pctText = d.substr(close + 1);
  if (a.find("rgba(") == std::string_view::npos || a.size() < 5) return std::nullopt;
  double rgb[3] = {leadingInt(a.substr(5)), leadingInt(b), leadingInt(c)};
  // The negated range test makes NaN fail as well. A channel outside 0 to 255 rejects the stop,
  // whereas alpha and percentage are clamped by the constructor.
  for (double v : rgb)
    if (!(v >= 0 && v <= 255)) return std::nullopt;
  double alpha = VLFormatUtil::parseLeadingFloat(alphaText);
  double pct = leadingInt(pctText);
  if (std::isnan(alpha) || std::isnan(pct)) return std::nullopt;
  auto col = (static_cast<std::uint32_t>(rgb[0]) << 16) | (static_cast<std::uint32_t>(rgb[1]) << 8) |
             static_cast<std::uint32_t>(rgb[2]);
  return VLGradientStop(col, alpha, pct / 100);
}

// The text is coarser than the stop: alpha 0.333 is written as 0.33 and ratio 0.336 as 34%.
std::string VLGradientStop::getStyle() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "rgba(%u,%u,%u,%.2f) %d%%", (m_color >> 16) & 0xFF, (m_color >> 8) & 0xFF,
                m_color & 0xFF, m_alpha, static_cast<int>(VLFormatUtil::roundHalfUp(100 * m_ratio)));
  return buf;
}

VLGradient::VLGradient(rt::GradientType type, std::vector<VLGradientStop> stops, int angle, double focalPointRatio)
    : m_type(type == rt::GradientType::Radial ? type : rt::GradientType::Linear), m_stops(std::move(stops)) {
  setAngle(angle);
  m_focalPointRatio = std::isnan(focalPointRatio) ? 0 : std::clamp(focalPointRatio, -1.0, 1.0);
  sortStops();
}

VLGradient VLGradient::parse(const std::optional<std::string>& textIn) {
  if (!textIn || textIn->empty()) return {};
  std::string_view text = *textIn;
  // The last ')' belongs to the gradient itself, since each rgba() stop before it brings its own.
  const size_t close = text.rfind(')');
  rt::GradientType type = rt::GradientType::Linear;
  std::string_view body;
  auto cut = [&](std::string_view opening) {
    size_t p = text.find(opening);
    if (p == std::string_view::npos || close == std::string_view::npos || close < p + opening.size()) return false;
    body = text.substr(p + opening.size(), close - p - opening.size());
    return true;
  };
  if (cut("radial-gradient(")) type = rt::GradientType::Radial;
  else if (!cut("linear-gradient(")) return {};

  std::vector<std::string_view> pieces = rt::splitView(body, ',');
  int angle = 0;
  double focal = 0;
  size_t used = 1;
  if (type == rt::GradientType::Linear) {
    double a = leadingInt(pieces[0]);
    if (std::isnan(a)) return {};
    angle = static_cast<int>(a);
  } else {
    auto centre = rt::splitView(pieces[0], ' ');
    if (centre.size() != 2 || pieces.size() < 2 || pieces[1] != "ellipse cover") return {};
    used = 2;
    double X = leadingInt(centre[0]), Y = leadingInt(centre[1]);
    if (std::isnan(X) || std::isnan(Y)) return {};
    // Offsets are percentage points from the middle of the box. A centre of 75% 50% gives dx 25
    // and dy 0, hence angle 0 and focal 0.5; 50% 0% gives dy -50, hence angle 270 and focal 1.
    const double dx = std::clamp(X, 0.0, 100.0) - 50, dy = std::clamp(Y, 0.0, 100.0) - 50;
    if (dx == 0 && dy == 0) {
      angle = 90;
    } else {
      double rad = std::atan2(dy, dx);
      if (rad < 0) rad += 2 * M_PI;
      angle = static_cast<int>(VLFormatUtil::roundHalfUp(rad * 180 / M_PI));
      // Towards a corner the distance exceeds 1 and is cut: 100% 100% gives about 1.41, stored as
      // 1, which getStyle() writes as 85% 85%.
      focal = std::min(1.0, std::hypot(dx / 50, dy / 50));
    }
  }
  // Reading ends at the first group of pieces that is not a stop; the stops before it are kept and
  // the rest is dropped.
  std::vector<std::string_view> rest(pieces.begin() + static_cast<long>(used), pieces.end());
  std::vector<VLGradientStop> stops;
  while (auto s = VLGradientStop::parse(rest)) stops.push_back(*s);
  if (stops.size() < 2) return {};
  return VLGradient(type, std::move(stops), angle, focal);
}

// Two null pointers count as the same, one null does not. Numbers are compared exactly and stops
// in their stored order.
bool VLGradient::isSame(const VLGradient* a, const VLGradient* b) {
  if (!a || !b) return a == b;
  return a->m_type == b->m_type && a->m_angle == b->m_angle && a->m_focalPointRatio == b->m_focalPointRatio &&
         a->m_stops == b->m_stops;
}

void VLGradient::setType(rt::GradientType t) {
  m_type = t == rt::GradientType::Radial ? t : rt::GradientType::Linear;
  // The focal point is lost here, so a gradient switched back to radial starts with a centred one.
  if (m_type == rt::GradientType::Linear) m_focalPointRatio = 0;
}

void VLGradient::setAngle(int a) { m_angle = clampAngle(a); }

void VLGradient::setFocalPointRatio(double f) {
  m_focalPointRatio = m_type == rt::GradientType::Linear || std::isnan(f) ? 0 : std::clamp(f, -1.0, 1.0);
}

rt::GradientSpec VLGradient::fillSpec(double w, double h, double x, double y, std::optional<rt::GradientType> type,
                                      std::optional<int> angle, double alphaFactor) const {
  rt::GradientSpec g;
  // A type or angle passed in applies to this fill alone; the stored gradient is unchanged.
  g.type = type.value_or(m_type) == rt::GradientType::Radial ? rt::GradientType::Radial : rt::GradientType::Linear;
  for (const auto& s : m_stops) {
    g.colors.push_back(s.color());
    g.alphas.push_back(s.alpha() * alphaFactor);
    // Ratios move from 0..1 to the surface's 0..255 scale, so 0.2 becomes 51.
    g.ratios.push_back(VLFormatUtil::roundHalfUp(s.ratio() * 255));
  }
  // Turned in the unit box, then stretched over the box: the ratio at a point runs with
  // cos(angle)·dx/w + sin(angle)·dy/h whatever the box's proportions. The radial ellipse passes
  // through the box corners; turning it only moves the focal point.
  const double rad = angle.value_or(m_angle) * M_PI / 180;
  const double k = g.type == rt::GradientType::Radial ? std::sqrt(2.0) : 1.0;
  g.matrix = rt::Matrix();
  // The order of the three steps matters. For a linear fill at angle 0 over a 200 x 100 box at 0,
  // 0, the unit box's ends -819.2 and 819.2 scale to -100 and 100, and the translation then moves
  // them to 0 and 200.
  g.matrix.rotate(rad);
  g.matrix.scale(k * w / kUnitBox, k * h / kUnitBox);
  g.matrix.translate(x + w / 2, y + h / 2);
  g.focalPointRatio = g.type == rt::GradientType::Radial ? m_focalPointRatio : 0;
  return g;
}

void VLGradient::setGradientFill(CustomGraphics& pen, double w, double h, double x, double y,
                                 std::optional<rt::GradientType> type, std::optional<int> angle,
                                 double alphaFactor) const {
  rt::GradientSpec g = fillSpec(w, h, x, y, type, angle, alphaFactor);
  // Pad extends the end colours beyond the first and last stop.
  pen.myBeginGradientFill(g.type, g.colors, g.alphas, g.ratios, g.matrix, rt::SpreadMethod::Pad, g.focalPointRatio);
}

VLGradient& VLGradient::copy(const VLGradient* other) {
  if (other == this) return *this;
  if (!other) {
    m_stops.clear();
    return *this;
  }
  *this = *other;
  return *this;
}

void VLGradient::addStop(const VLGradientStop& s) {
  m_stops.push_back(s);
  sortStops();
}

void VLGradient::removeStop(const VLGradientStop& s) {
  // The match is by value and removes the first equal stop; a duplicate stays in the list.
  auto it = std::find(m_stops.begin(), m_stops.end(), s);
  if (it != m_stops.end()) m_stops.erase(it);
}

void VLGradient::sortStops() {
  // A stable sort keeps stops of equal ratio in their given order, which decides the colour on
  // each side of a hard edge.
  std::stable_sort(m_stops.begin(), m_stops.end(),
                   [](const VLGradientStop& a, const VLGradientStop& b) { return a.ratio() < b.ratio(); });
}

std::string VLGradient::getStyle() const {
  if (m_stops.size() < 2) return "";
  std::string s;
  if (m_type == rt::GradientType::Radial) {
    const double rad = m_angle * M_PI / 180;
    // This reverses the centre reading in parse(): angle 0 with focal 0.5 gives 50 + 25 = 75%
    // across and 50% down.
    const int X = 50 + static_cast<int>(VLFormatUtil::roundHalfUp(50 * m_focalPointRatio * std::cos(rad)));
    const int Y = 50 + static_cast<int>(VLFormatUtil::roundHalfUp(50 * m_focalPointRatio * std::sin(rad)));
    s = "radial-gradient(" + std::to_string(X) + "% " + std::to_string(Y) + "%,ellipse cover";
  } else {
    s = "linear-gradient(" + std::to_string(m_angle) + "deg";
  }
  for (const auto& st : m_stops) s += "," + st.getStyle();
  return s + ")";
}

}  // namespace vela
