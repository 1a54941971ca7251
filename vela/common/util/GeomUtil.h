#pragma once
// GeomUtil: plane geometry in screen coordinates (x right, y down, radians, clockwise on
// screen): angles between points, transformed bounds, device tilt, line intersection, and a
// few drawing helpers (speech balloon, polygon, fit matrix).
#include <optional>
#include <string>
#include <vector>

#include "rt/core/Geom.h"
#include "rt/display/Filters.h"

namespace rt { class Graphics; }

namespace vela {

class GeomUtil {
public:
  // Direction from p1 to p2 in [0, 2pi): 0 right, pi/2 down; NaN for equal points.
  static double getRadian(const rt::Point& from, const rt::Point& to);
  // Position of p around centre, from straight down, clockwise on screen, in [0, 2pi).
  static double getRadianForDown(const rt::Point& p, const rt::Point& centre);
  static double radianGap(double a, double b);
  // Bounds of the rectangle's corners transformed by m (the rectangle itself without m).
  static rt::Rectangle getBoundsAfterTransformation(const rt::Rectangle& r, const rt::Matrix* m);
  static double getGravity(double x, double y, double z);
  // Intersection of two infinite lines; none when they are parallel.
  static std::optional<rt::Point> getInterSectionPoint(double x1, double y1, double x2, double y2, double x3,
                                                       double y3, double x4, double y4);

  static bool isSameRect(const rt::Rectangle* a, const rt::Rectangle* b);
  static bool isSimilarRect(const rt::Rectangle* a, const rt::Rectangle* b);
  static rt::Rectangle getBoundsAfterRotate(const rt::Rectangle& r, double degrees);
  static rt::BitmapFilter getShadowFilter(double angle, double distance, double alpha = 1);
  static void drawBalloon(rt::Graphics& g, double x, double y, double w, double h, double px, double py,
                          double r, double minTail = 20, double tailRatio = 0.2);
  static void drawPolygon(rt::Graphics& g, const std::vector<rt::Point>& pts, int offX = 0, int offY = 0,
                          double scaleX = 1, double scaleY = 1);
  static rt::Matrix getFitInfo(int w, int h, unsigned W, unsigned H, const std::string& mode);
  static rt::Point getCloseUpEndPt(const std::string& pos, double w, double h, double zoom);
  static std::vector<rt::Point> getPolyArr(const rt::Rectangle&) { return {}; }
  static rt::Point getCenterPtFromRect(const rt::Rectangle* r);
  static rt::Point getPosPoint(int ref, double boxW, double boxH, double areaW, double areaH);
  static rt::Rectangle point2Rect(const rt::Point& a, const rt::Point& b);
  static rt::Point matr2scale(const rt::Matrix& m);
  static double matr2angle(const rt::Matrix& m);
  static rt::Point matr2skew(const rt::Matrix& m);
};

}  // namespace vela
