#pragma once
// Helpers for reading recorded drawing commands in the drawing tests.
#include <sstream>
#include <string>
#include <vector>

#include "rt/display/Graphics.h"

namespace parlo::test {

using Op = rt::GraphicsCommand::Op;

// Path commands as text: "M x,y", "L x,y", "C cx,cy x,y", "B c1 c2 x,y" (values to 3 decimals).
inline std::string num(double v) {
  std::ostringstream os;
  double r = std::round(v * 1000) / 1000;
  if (r == 0) r = 0;
  os << r;
  return os.str();
}

inline std::vector<std::string> pathOps(const rt::Graphics& g) {
  std::vector<std::string> out;
  for (const auto& c : g.commands()) {
    switch (c.op) {
      case Op::MoveTo: out.push_back("M " + num(c.v[0]) + "," + num(c.v[1])); break;
      case Op::LineTo: out.push_back("L " + num(c.v[0]) + "," + num(c.v[1])); break;
      case Op::CurveTo:
        out.push_back("C " + num(c.v[0]) + "," + num(c.v[1]) + " " + num(c.v[2]) + "," + num(c.v[3]));
        break;
      case Op::CubicCurveTo:
        out.push_back("B " + num(c.v[0]) + "," + num(c.v[1]) + " " + num(c.v[2]) + "," + num(c.v[3]) + " " +
                      num(c.v[4]) + "," + num(c.v[5]));
        break;
      default: break;
    }
  }
  return out;
}

inline int countOps(const rt::Graphics& g, Op op) {
  int n = 0;
  for (const auto& c : g.commands()) n += c.op == op;
  return n;
}

// The drawn (stroked) segments: each LineTo from the current point.
struct Seg {
  double x0, y0, x1, y1;
};
inline std::vector<Seg> strokes(const rt::Graphics& g) {
  std::vector<Seg> out;
  double x = 0, y = 0;
  for (const auto& c : g.commands()) {
    if (c.op == Op::MoveTo) { x = c.v[0]; y = c.v[1]; }
    else if (c.op == Op::LineTo) { out.push_back({x, y, c.v[0], c.v[1]}); x = c.v[0]; y = c.v[1]; }
    else if (c.op == Op::CurveTo) { x = c.v[2]; y = c.v[3]; }
    else if (c.op == Op::CubicCurveTo) { x = c.v[4]; y = c.v[5]; }
  }
  return out;
}

inline double strokedLength(const rt::Graphics& g) {
  double s = 0;
  for (const auto& k : strokes(g)) s += std::hypot(k.x1 - k.x0, k.y1 - k.y0);
  return s;
}

}  // namespace parlo::test
