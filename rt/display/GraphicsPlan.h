#pragma once
// The recorded drawing of a Graphics resolved into fills and strokes in painting order
// (internal to the display tree). Backend-neutral: the player draws and measures it.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "rt/core/Geom.h"
#include "rt/display/Graphics.h"

namespace rt {

class LayerCache;

// Control-point distance of a cubic Bezier quarter circle of radius 1: 4 (sqrt 2 - 1) / 3.
constexpr double kBezierCircle = 0.5522847498;

// A path as its segment kinds and their coordinates, packed: a move or a line takes two
// numbers, a cubic six, a close none (plans of many small drawings are kept in memory).
struct PlanPath {
  enum Kind : unsigned char { Move, Line, Cubic, Close };
  std::vector<unsigned char> kinds;
  std::vector<double> coords;
  bool drawn = false;  // holds more than moves
  Point start, cur;
  static constexpr int arity(unsigned char k) { return k == Cubic ? 6 : k == Close ? 0 : 2; }
  void moveTo(double x, double y) {
    if (!kinds.empty() && kinds.back() == Move) {
      kinds.pop_back();
      coords.resize(coords.size() - 2);
    }
    push(Move, {x, y});
    start = cur = {x, y};
  }
  void ensureStart() {
    if (kinds.empty()) push(Move, {cur.x, cur.y});
  }
  void lineTo(double x, double y) {
    ensureStart();
    push(Line, {x, y});
    cur = {x, y};
    drawn = true;
  }
  void cubicTo(double a, double b, double c, double d, double x, double y) {
    ensureStart();
    push(Cubic, {a, b, c, d, x, y});
    cur = {x, y};
    drawn = true;
  }
  void close() {
    push(Close, {});
    cur = start;
  }
  // Empties the path for a new one from the pen's place `at` (the room stays).
  void restart(Point at) {
    kinds.clear();
    coords.clear();
    drawn = false;
    start = {};
    cur = at;
  }
  // f(kind, coordinates) for each segment in order.
  template <class F>
  void forEach(F f) const {
    const double* c = coords.data();
    for (unsigned char k : kinds) {
      f(static_cast<Kind>(k), c);
      c += arity(k);
    }
  }

private:
  void push(Kind k, std::initializer_list<double> c) {
    kinds.push_back(k);
    coords.insert(coords.end(), c);
  }
};

// A fill or a stroke of the plan: the commands [from, to) drew its path, from the pen's
// place `start`. The path is made again from them when it is drawn or measured, so that a
// plan holds no copy of its drawing's coordinates (a page keeps many small drawings).
struct Graphics::Item {
  bool fill = true;
  int style = -1;     // fill command, or line style command
  int gradient = -1;  // gradient line style for strokes
  std::uint32_t from = 0, to = 0;
  Point start;
};

struct Graphics::Plan {
  std::vector<Item> items;
  // The path of an item, made again from the commands into `out`.
  static void pathOf(const Item& it, const GraphicsCommands& commands, PlanPath& out);
  Rectangle boundsWith, boundsWithout;
  bool hasBitmap = false;
  // Device pixels of the drawing, made by the player on first use (the plan is replaced
  // whenever the drawing changes).
  mutable std::shared_ptr<LayerCache> cache;
};

// Geometry of a plan, measured by the player's backend.
void measurePlan(Graphics::Plan& plan, const GraphicsCommands& commands);
bool planContains(const Graphics::Plan& plan, const GraphicsCommands& commands, const Point& p);

}  // namespace rt
