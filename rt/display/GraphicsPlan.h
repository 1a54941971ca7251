#pragma once
// The recorded drawing of a Graphics resolved into fills and strokes in painting order
// (internal to the display tree). Backend-neutral: the player draws and measures it.
#include <memory>
#include <vector>

#include "rt/core/Geom.h"
#include "rt/display/Graphics.h"

namespace rt {

class LayerCache;

// Control-point distance of a cubic Bezier quarter circle of radius 1: 4 (sqrt 2 - 1) / 3.
constexpr double kBezierCircle = 0.5522847498;

struct PathSeg {
  enum Kind { Move, Line, Cubic, Close } kind;
  double p[6];
};

struct PlanPath {
  std::vector<PathSeg> segs;
  bool drawn = false;  // holds more than moves
  Point start, cur;
  void moveTo(double x, double y) {
    if (!segs.empty() && segs.back().kind == PathSeg::Move) segs.pop_back();
    segs.push_back({PathSeg::Move, {x, y}});
    start = cur = {x, y};
  }
  void ensureStart() {
    if (segs.empty()) segs.push_back({PathSeg::Move, {cur.x, cur.y}});
  }
  void lineTo(double x, double y) {
    ensureStart();
    segs.push_back({PathSeg::Line, {x, y}});
    cur = {x, y};
    drawn = true;
  }
  void cubicTo(double a, double b, double c, double d, double x, double y) {
    ensureStart();
    segs.push_back({PathSeg::Cubic, {a, b, c, d, x, y}});
    cur = {x, y};
    drawn = true;
  }
  void close() {
    segs.push_back({PathSeg::Close, {}});
    cur = start;
  }
};

struct Graphics::Item {
  bool fill = true;
  PlanPath path;
  int style = -1;     // fill command, or line style command
  int gradient = -1;  // gradient line style for strokes
};

struct Graphics::Plan {
  std::vector<Item> items;
  Rectangle boundsWith, boundsWithout;
  bool hasBitmap = false;
  // Device pixels of the drawing, made by the player on first use (the plan is replaced
  // whenever the drawing changes).
  mutable std::shared_ptr<LayerCache> cache;
};

// Geometry of a plan, measured by the player's backend.
void measurePlan(Graphics::Plan& plan, const std::vector<GraphicsCommand>& commands);
bool planContains(const Graphics::Plan& plan, const std::vector<GraphicsCommand>& commands, const Point& p);

}  // namespace rt
