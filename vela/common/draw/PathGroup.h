#pragma once
// A motion path: timed points parsed from the ";"-separated text form, with an optional
// curve-fitted list.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/display/Graphics.h"
#include "vela/common/draw/PathSegment.h"

namespace vela {

class PathGroup {
public:
  static constexpr double EPSILON = 0.00001;
  static constexpr double TOLERANCE = 0.01;
  using List = std::vector<PathSegment>;

  // With fit the fitted list is the points list itself.
  explicit PathGroup(List points = {}, bool fit = false);

  static std::shared_ptr<PathGroup> parseStr(const std::string& text, bool fit = true);
  static bool isSame(const PathGroup* a, const PathGroup* b);

  const List& segments() const { return *m_points; }
  // The fitted list, or null.
  const List* fitted() const { return m_fitted.get(); }
  bool fittedIsPoints() const { return m_fitted && m_fitted == m_points; }
  double tolerance() const { return m_tolerance; }
  void addPoint(std::uint32_t time, double x, double y);

  std::shared_ptr<PathGroup> clone() const;
  void copy(const PathGroup& other);
  void unload();
  std::string encode(bool fit, double tolerance = 10);
  void draw(rt::Graphics* target, bool fit, double tolerance = 10,
            const std::optional<rt::Matrix>& matrix = std::nullopt);
  void simplify(double tolerance = 10);

private:
  const List& chosen(bool fit, double tolerance);
  std::shared_ptr<List> m_points;
  std::shared_ptr<List> m_fitted;
  double m_tolerance = 10;
};

using PathGroupPtr = std::shared_ptr<PathGroup>;

}  // namespace vela
