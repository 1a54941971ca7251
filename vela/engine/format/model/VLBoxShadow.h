#pragma once
// VLBoxShadow: the element's box shadow from "box-shadow" ("h v [blur] [#colour [inset]]") and
// "-zeto-box-shadow-alpha", and the drop-shadow effect it puts on the element for a view scale.
#include <cstdint>
#include <string>
#include <vector>

#include "rt/display/Filters.h"

namespace vela {

class VLStyle;

class VLBoxShadow {
public:
  explicit VLBoxShadow(bool isOk = false, double hShadow = 7.07, double vShadow = 7.07, double blur = 10,
                       std::uint32_t color = 0, bool inner = false, double alpha = 0.5);

  // Never fails: without a shadow of two offsets the result is not in force.
  static VLBoxShadow parseStyle(const VLStyle* style);
  static bool isSame(const VLBoxShadow* a, const VLBoxShadow* b);

  bool isOk() const { return m_isOk; }
  double hShadow() const { return m_hShadow; }
  double vShadow() const { return m_vShadow; }
  double blur() const { return m_blur; }
  std::uint32_t color() const { return m_color; }
  bool inner() const { return m_inner; }
  double alpha() const { return m_alpha; }
  // Length of the offset, rounded.
  int distance() const;
  // Direction of the offset in whole degrees, 0..360, 0 right and 90 down; 45 without offset.
  int angle() const;

  // The effects for an element drawn at the view scale: none when not in force, else the one
  // drop shadow cast by (h·scaleX, v·scaleY) with the blur scaled alike.
  std::vector<rt::BitmapFilter> getFilters(double scaleX, double scaleY);

  void change(bool isOk = false, double hShadow = 7.07, double vShadow = 7.07, double blur = 10,
              std::uint32_t color = 0, bool inner = false, double alpha = 0.5);
  // Takes the seven fields of other; none only puts the shadow out of force.
  VLBoxShadow& copy(const VLBoxShadow* other);
  VLBoxShadow clone() const { return VLBoxShadow(m_isOk, m_hShadow, m_vShadow, m_blur, m_color, m_inner, m_alpha); }
  // "h.hpx v.vpx blurpx #RRGGBB[ inset]"; empty when not in force.
  std::string getCSSString() const;
  // "box-shadow:...;" and, when the alpha is not 0.5, "-zeto-box-shadow-alpha:a.aa;".
  std::string getStyle() const;

private:
  bool m_isOk;
  double m_hShadow, m_vShadow, m_blur;
  std::uint32_t m_color;
  bool m_inner;
  double m_alpha;
};

}  // namespace vela
