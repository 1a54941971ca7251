#pragma once
// One end of a line: the middle of a side of an element's transformed box, or a free point.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "rt/core/Geom.h"

namespace vela {

using OptPoint = std::optional<rt::Point>;
// A stored point list; entries may be null.
using PointList = std::vector<OptPoint>;

class LinePointObj {
public:
  static constexpr const char* LEFT = "left";
  static constexpr const char* RIGHT = "right";
  static constexpr const char* TOP = "top";
  static constexpr const char* BOTTOM = "bottom";

  // With a rectangle the anchor sits on the side of the box; otherwise it is free at pt.
  // Neither (or a side that is not one of the four) is a content fault: it is traced and
  // the anchor becomes free (at pt, its last point or the box centre) or stays pointless.
  LinePointObj(const std::optional<rt::Rectangle>& rect, const std::optional<rt::Matrix>& matr,
               const std::string& side, const OptPoint& pt);

  // A free anchor from {"dir", "pt"}; null (traced) without a readable "pt".
  static std::shared_ptr<LinePointObj> parse(const nlohmann::ordered_json& obj);
  static nlohmann::ordered_json getData(const LinePointObj& anchor);
  static bool isHor(const std::string& side) { return side == TOP || side == BOTTOM; }
  // The side of p2 at which an axis-parallel segment from p1 arrives; empty when diagonal.
  static std::string getDirectionByPoints(const rt::Point& p1, const rt::Point& p2);

  const std::string& dir() const { return m_dir; }
  const std::string& preDir() const { return m_preDir; }
  const OptPoint& pt() const { return m_pt; }
  rt::Point prePt() const;
  bool hasBox() const { return m_rect.has_value(); }
  const std::optional<rt::Rectangle>& rect() const { return m_rect; }
  const std::optional<rt::Matrix>& matr() const { return m_matr; }

  std::optional<rt::Rectangle> getBounds() const;
  // The side faced after the transform; empty without a side or a box.
  std::string getDirection() const;
  // Re-anchors; returns false (and changes nothing) when there is neither box nor point.
  bool changeGeom(const std::optional<rt::Rectangle>& rect, const std::optional<rt::Matrix>& matr,
                  const std::string& side, const OptPoint& pt);

  std::shared_ptr<LinePointObj> clone() const;
  // Moves the current point only (box, side and previous state stay).
  void shiftPoint(double dx, double dy) { if (m_pt) { m_pt->x += dx; m_pt->y += dy; } }
  void copy(const LinePointObj& other);

  // The side's point of a (0, 0, w, h) box mapped by m; empty for an unknown side.
  static OptPoint sidePoint(const rt::Rectangle& r, const rt::Matrix& m, const std::string& side);

private:
  void place(const std::optional<rt::Rectangle>& rect, const std::optional<rt::Matrix>& matr,
             const std::string& side, const OptPoint& pt);

  std::optional<rt::Rectangle> m_rect;
  std::optional<rt::Matrix> m_matr;
  std::string m_dir;
  OptPoint m_pt;
  OptPoint m_prePt;
  std::string m_preDir;
};

using LinePointObjPtr = std::shared_ptr<LinePointObj>;

}  // namespace vela
