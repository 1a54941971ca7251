#pragma once
// One point of a motion path with its incoming leg: straight, or a cubic curve when both
// control offsets are present.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rt/core/Geom.h"
#include "rt/display/Graphics.h"

namespace vela {

class PathSegment : public rt::Point {
public:
  static constexpr int LINE = 0;
  static constexpr int CURVE = 1;

  PathSegment() = default;
  PathSegment(std::uint32_t time, double x, double y, std::optional<rt::Point> control1 = std::nullopt,
              std::optional<rt::Point> control2 = std::nullopt, bool linked = false)
      : rt::Point(x, y), m_time(time), control1(control1), control2(control2), linked(linked) {}

  // One segment of the text form ("x,y[,t[,l]]" or "x,y,c1x,c1y,c2x,c2y[,t[,l]]", base 36);
  // none when it does not parse.
  static std::optional<PathSegment> parseData(const std::string& text, const PathSegment* previous = nullptr);
  // The position at ratio r on the leg from earlier to later.
  static rt::Point getPoint(const PathSegment& later, const rt::Point& earlier, double r);
  static bool isSame(const PathSegment& a, const PathSegment& b);
  // Gives the points times by arc length, the last one `total`.
  static void recalcTime(std::vector<PathSegment>& points, double total);
  // A number in base 36 as the standard radix parse reads it; none without a digit.
  static std::optional<double> parseBase36(const std::string& text);
  static std::string toBase36(long long v);

  std::uint32_t time() const { return m_time; }
  void setTime(std::uint32_t t) { m_time = t; }
  PathSegment cloneMe() const { return *this; }
  void unload() { control1.reset(); control2.reset(); }
  bool isCurve() const { return control1 && control2; }
  std::string encode() const;
  void draw(rt::Graphics* target, const rt::Point* previous, const std::optional<rt::Matrix>& matrix) const;

  std::uint32_t m_time = 0;
  std::optional<rt::Point> control1;
  std::optional<rt::Point> control2;
  bool linked = false;
};

}  // namespace vela
