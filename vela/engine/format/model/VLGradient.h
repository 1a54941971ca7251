#pragma once
// VLGradient and its colour stops: a linear or radial gradient read from the "background"
// style property ("linear-gradient(90deg,rgba(...) 0%,...)", "radial-gradient(X% Y%,ellipse
// cover,...)"), and the gradient fill it begins for a box.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/display/Graphics.h"

namespace vela {

class CustomGraphics;

class VLGradientStop {
public:
  explicit VLGradientStop(std::uint32_t color = 0, double alpha = 1, double ratio = 0);
  // Takes four texts off the front of list ("rgba(r", "g", "b", "a) p%") and reads them as one
  // stop; none when fewer than four are left or they do not form a stop.
  static std::optional<VLGradientStop> parse(std::vector<std::string_view>& list);

  std::uint32_t color() const { return m_color; }
  void setColor(std::uint32_t c) { m_color = c > 0xFFFFFF ? 0xFFFFFF : c; }
  double alpha() const { return m_alpha; }
  void setAlpha(double a);
  double ratio() const { return m_ratio; }
  void setRatio(double r);
  VLGradientStop clone() const { return *this; }
  // "rgba(r,g,b,a.aa) p%".
  std::string getStyle() const;
  bool operator==(const VLGradientStop& o) const {
    return m_color == o.m_color && m_alpha == o.m_alpha && m_ratio == o.m_ratio;
  }

private:
  std::uint32_t m_color = 0;
  double m_alpha = 1;
  double m_ratio = 0;
};

class VLGradient {
public:
  // The empty gradient: linear, 45 degrees, no stops.
  VLGradient() = default;
  VLGradient(rt::GradientType type, std::vector<VLGradientStop> stops, int angle, double focalPointRatio);

  // Never fails: a text that is not a gradient of two or more stops gives the empty gradient.
  static VLGradient parse(const std::optional<std::string>& text);
  static bool isSame(const VLGradient* a, const VLGradient* b);

  rt::GradientType type() const { return m_type; }
  void setType(rt::GradientType t);
  const std::vector<VLGradientStop>& stops() const { return m_stops; }
  int angle() const { return m_angle; }
  void setAngle(int a);
  double focalPointRatio() const { return m_focalPointRatio; }
  void setFocalPointRatio(double f);

  // Begins the gradient fill for the box (w x h at x, y) on the pen's surface; kind and angle
  // default to the gradient's own, every stop's alpha is multiplied by alphaFactor.
  void setGradientFill(CustomGraphics& pen, double w, double h, double x, double y,
                       std::optional<rt::GradientType> type = std::nullopt, std::optional<int> angle = std::nullopt,
                       double alphaFactor = 1) const;
  // The gradient spec of that fill (what setGradientFill hands the surface).
  rt::GradientSpec fillSpec(double w, double h, double x, double y, std::optional<rt::GradientType> type = std::nullopt,
                            std::optional<int> angle = std::nullopt, double alphaFactor = 1) const;

  // A deep copy of other; none only empties the stops.
  VLGradient& copy(const VLGradient* other);
  VLGradient clone() const { return *this; }
  void addStop(const VLGradientStop& s);
  void removeStop(const VLGradientStop& s);
  void sortStops();
  // Style text; empty with fewer than two stops.
  std::string getStyle() const;

private:
  rt::GradientType m_type = rt::GradientType::Linear;
  std::vector<VLGradientStop> m_stops;
  int m_angle = 45;
  double m_focalPointRatio = 0;
};

}  // namespace vela
