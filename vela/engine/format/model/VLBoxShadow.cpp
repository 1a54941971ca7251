/*
 * Reads a box shadow from style text, turns it into a drop-shadow filter and writes it back as
 * style text. parseStyle fills its result through change, the setter that the constructor and copy
 * also use. m_isOk then decides whether there is any output: while it is false, getFilters returns
 * no filter and the text writers return empty text. The object keeps the authored, unscaled
 * numbers, so getFilters can be called again with another scale.
 */
#include "vela/engine/format/model/VLBoxShadow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vela/engine/VLStyle.h"
#include "vela/engine/format/VLColor.h"
#include "vela/engine/format/VLFormatUtil.h"

namespace vela {

namespace {
bool finite(double v) { return std::isfinite(v); }
}  // namespace

VLBoxShadow::VLBoxShadow(bool isOk, double hShadow, double vShadow, double blur, std::uint32_t color, bool inner,
                         double alpha) {
  change(isOk, hShadow, vShadow, blur, color, inner, alpha);
}

void VLBoxShadow::change(bool isOk, double hShadow, double vShadow, double blur, std::uint32_t color, bool inner,
                         double alpha) {
  m_isOk = isOk;
  m_hShadow = hShadow;
  m_vShadow = vShadow;
  m_blur = blur;
  m_color = color;
  m_inner = inner;
  m_alpha = alpha;
}

VLBoxShadow VLBoxShadow::parseStyle(const VLStyle* style) {
  VLBoxShadow s;
  if (!style) return s;
  auto text = style->getStyle(VLStyle::ST_boxShadow);
  if (!text || text->empty()) return s;
  double alpha = 0.5;
  if (auto a = style->getStyle(VLStyle::ST_zetoBoxShadowAlpha)) {
    double v = VLFormatUtil::parseLeadingFloat(*a);
    if (!std::isnan(v)) alpha = v;
  }
  double h = 0, v = 0, blur = 10;
  std::uint32_t color = 0;
  bool inner = false;
  // Progress through the words: 0 wants the horizontal offset, 1 the vertical one, 2 a blur or a
  // colour, 3 only a colour, 10 only "inset". The text "3px 4px 5px #FF0000 inset" passes through
  // 1, 2, 3 and 10 and ends as an inner shadow. A word that doesn't fit the state is skipped, and
  // a single offset leaves the state at 1, so the result stays out of force.
  int state = 0;
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t sp = rest.find(' ');
    std::string_view word = rest.substr(0, sp);
    rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
    if (word.empty()) continue;
    // Offsets and blur are lengths: their leading number, whatever unit follows.
    const double n = VLFormatUtil::parseLeadingFloat(word);
    const bool isNum = finite(n);
    if (state == 0) {
      if (isNum) { h = n; state = 1; }
    } else if (state == 1) {
      if (isNum) { v = n; state = 2; }
    } else if (state == 2 || state == 3) {
      if (word[0] == '#') {
        if (auto c = VLColor::parse(word)) {
          // Only the low 24 bits are kept; the shadow's opacity comes from its own property.
          color = c->color & 0xFFFFFF;
          state = 10;
        }
      } else if (state == 2 && isNum) {
        blur = n;
        state = 3;
      }
    } else if (state == 10) {
      if (word == "inset") inner = true;
    }
  }
  if (state >= 2) s.change(true, h, v, blur, color, inner, alpha);
  return s;
}

bool VLBoxShadow::isSame(const VLBoxShadow* a, const VLBoxShadow* b) {
  if (!a || !b) return a == b;
  return a->m_isOk == b->m_isOk && a->m_hShadow == b->m_hShadow && a->m_vShadow == b->m_vShadow &&
         a->m_blur == b->m_blur && a->m_color == b->m_color && a->m_inner == b->m_inner && a->m_alpha == b->m_alpha;
}

int VLBoxShadow::distance() const { return static_cast<int>(VLFormatUtil::roundHalfUp(std::hypot(m_hShadow, m_vShadow))); }

int VLBoxShadow::angle() const {
  if (m_hShadow == 0 && m_vShadow == 0) return 45;
  double deg = VLFormatUtil::roundHalfUp(std::atan2(m_vShadow, m_hShadow) * 180 / M_PI);
  // Rounding comes before the wrap, so -0.4 becomes 0 and not 360; offsets (0, -5) give -90 and so
  // 270.
  if (deg < 0) deg += 360;
  return static_cast<int>(deg);
}

std::vector<rt::BitmapFilter> VLBoxShadow::getFilters(double scaleX, double scaleY) {
  if (!m_isOk) return {};
  // The shadow is cast by the authored offsets, each scaled with the view on its own axis.
  const double dx = m_hShadow * scaleX, dy = m_vShadow * scaleY;
  const double dist = std::hypot(dx, dy);
  // Taken from the scaled offsets, so unequal scales turn the shadow: (10, 10) at scales 2 and 1
  // gives about 26.6 degrees instead of 45.
  const double ang = dist == 0 ? 45 : std::atan2(dy, dx) * 180 / M_PI;
  rt::BitmapFilter f = rt::BitmapFilter::dropShadow();
  f.distance = finite(dist) ? dist : 0;
  f.angle = finite(ang) ? ang : 45;
  f.color = m_color;
  f.alpha = finite(m_alpha) ? std::clamp(m_alpha, 0.0, 1.0) : 0.5;
  f.blurX = finite(m_blur * scaleX) ? std::max(0.0, m_blur * scaleX) : 0;
  f.blurY = finite(m_blur * scaleY) ? std::max(0.0, m_blur * scaleY) : 0;
  f.strength = 1;
  f.quality = 1;
  f.inner = m_inner;
  f.knockout = false;
  f.hideObject = false;
  return {f};
}

VLBoxShadow& VLBoxShadow::copy(const VLBoxShadow* other) {
  if (other == this) return *this;
  if (!other) {
    m_isOk = false;
    return *this;
  }
  change(other->m_isOk, other->m_hShadow, other->m_vShadow, other->m_blur, other->m_color, other->m_inner,
         other->m_alpha);
  return *this;
}

std::string VLBoxShadow::getCSSString() const {
  if (!m_isOk) return "";
  char buf[128];
  // The words stand in the order in which parseStyle reads them; offsets get one decimal, so 7.07
  // is written as 7.1.
  std::snprintf(buf, sizeof buf, "%.1fpx %.1fpx %.15gpx #%s%s", m_hShadow, m_vShadow, m_blur,
                VLFormatUtil::color2hex(m_color).c_str(), m_inner ? " inset" : "");
  return buf;
}

std::string VLBoxShadow::getStyle() const {
  if (!m_isOk) return "";
  std::string s = std::string(VLStyle::ST_boxShadow) + ":" + getCSSString() + ";";
  // parseStyle starts from 0.5, so leaving that value out loses nothing.
  if (m_alpha != 0.5) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", m_alpha);
    s += std::string(VLStyle::ST_zetoBoxShadowAlpha) + ":" + buf + ";";
  }
  return s;
}

}  // namespace vela
