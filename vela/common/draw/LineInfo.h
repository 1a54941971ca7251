#pragma once
// One line of the content: type, stored waypoints, two anchors, end caps and stroke; reads
// and writes the line description JSON and draws through the drawer of its type.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "rt/display/Graphics.h"
#include "vela/common/draw/CustomGraphics.h"
#include "vela/common/draw/LinePointObj.h"

namespace vela {

// The settings of a line, as read from a description or given by code.
struct LineDesc {
  std::string type;
  std::optional<PointList> pts;
  std::string startCap;
  std::string endCap;
  std::string lineStyle;
  std::uint32_t lineWidth = 0;
  std::uint32_t lineColor = 0;
  bool settedPoints = false;
};

class LineInfo {
public:
  static constexpr const char* TYPE_STRAIGHT = "straight";
  static constexpr const char* TYPE_CURVE = "curve";
  static constexpr const char* TYPE_CONNECTION = "connection";
  static constexpr const char* TYPE_LINE = "line";

  // A line without a start or an end anchor is traced ("LineInfo") and draws nothing.
  LineInfo(const std::optional<LineDesc>& desc, LinePointObjPtr start, LinePointObjPtr end);

  // From a description object; null (or not an object): two free anchors at (0, 0).
  static std::shared_ptr<LineInfo> parse(const nlohmann::ordered_json& desc);
  static LineDesc readDesc(const nlohmann::ordered_json& desc);
  static nlohmann::ordered_json getData(const LineInfo& line);
  static OptPoint objToPoint(const nlohmann::ordered_json& o);
  static nlohmann::ordered_json pointToObj(const OptPoint& p);
  // The line's pen: its style with dash and gap 3 x width.
  static CustomGraphicsPtr getCustomGraphic(rt::Graphics* target, const LineInfo& line);
  // The line's stroke on a pen.
  static void setLineStyle(CustomGraphics& pen, const LineInfo& line, double alpha);
  // Strokes a path (path() moves and draws on the pen; the fill is ended after it) with the
  // line's pen and, with hitArea, once more with a solid stroke at least 4 wide for hits.
  static void strokePath(rt::Graphics* target, const LineInfo& line, double alpha, bool hitArea,
                         const std::function<void(CustomGraphics&)>& path);

  const std::string& type() const { return m_type; }
  const std::optional<PointList>& pts() const { return m_pts; }
  const LinePointObjPtr& startObj() const { return m_startObj; }
  const std::string& startCap() const { return m_startCap; }
  const LinePointObjPtr& endObj() const { return m_endObj; }
  const std::string& endCap() const { return m_endCap; }
  const std::string& lineStyle() const { return m_lineStyle; }
  std::uint32_t lineWidth() const { return m_lineWidth; }
  std::uint32_t lineColor() const { return m_lineColor; }
  bool settedPoints() const { return m_settedPoints; }
  void setSettedPoints(bool v) { m_settedPoints = v; }
  bool valid() const { return m_startObj && m_endObj; }

  // Smallest rectangle holding both anchor points and the stored points (a curve's first seven).
  rt::Rectangle getBounds() const;
  void moveXY(double dx, double dy);
  void draw(rt::Graphics* target, bool recalc, bool hitArea, bool startMoved = false, bool endMoved = false,
            double alpha = 1);
  void changeStart(const std::optional<rt::Rectangle>& rect, const std::optional<rt::Matrix>& matr,
                   const std::string& side, const OptPoint& pt);
  void changeEnd(const std::optional<rt::Rectangle>& rect, const std::optional<rt::Matrix>& matr,
                 const std::string& side, const OptPoint& pt);
  void setLineStyle(const std::string& style, std::uint32_t width, std::uint32_t color);
  void setType(const std::string& type, const std::string& startCap, const std::string& endCap);
  std::shared_ptr<LineInfo> clone() const;
  LineInfo& copy(const LineInfo& other);
  // Connectors: merges runs of four stored points that lie on one vertical or horizontal
  // (within a pixel) into their two outer points, keeping an end's doubled point.
  void removeSame();
  OptPoint getControlPt(bool end) const;
  void setControlPt(const rt::Point& p, bool end);

private:
  std::string m_type;
  std::optional<PointList> m_pts;
  LinePointObjPtr m_startObj;
  std::string m_startCap;
  LinePointObjPtr m_endObj;
  std::string m_endCap;
  std::string m_lineStyle;
  std::uint32_t m_lineWidth = 0;
  std::uint32_t m_lineColor = 0;
  bool m_settedPoints = false;
};

using LineInfoPtr = std::shared_ptr<LineInfo>;

}  // namespace vela
