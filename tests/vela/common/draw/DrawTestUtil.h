/*
 * Turns recorded drawing commands into values that tests can compare: kinds, numbers, path text
 * and straight strokes. opOf and valuesOf read a single command; pathOps and strokes walk the
 * whole list with both, and strokedLength sums what strokes finds. The recorded graphics are only
 * read, never changed.
 */
#pragma once
// Helpers for reading recorded drawing commands in the drawing tests.
#include <array>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "rt/display/Graphics.h"

namespace parlo::test {

// The kinds of command, in the order of rt::GraphicsCommand's alternatives.
enum class Op {
  LineStyle, LineGradientStyle, BeginFill, BeginGradientFill, BeginBitmapFill, EndFill,
  MoveTo, LineTo, CurveTo, CubicCurveTo, DrawRect, DrawRoundRect, DrawEllipse, DrawCircle,
};
// These checks pin the number of alternatives and the last one. The order in between must be kept
// in step by hand, because opOf casts the variant index straight to Op.
static_assert(std::variant_size_v<rt::GraphicsCommand> == 14);
static_assert(std::is_same_v<std::variant_alternative_t<static_cast<int>(Op::DrawCircle), rt::GraphicsCommand>,
                             rt::draw::Circle>);
inline Op opOf(const rt::GraphicsCommand& c) { return static_cast<Op>(c.index()); }

// The numbers of a path or shape command in their order (zeros for other commands).
inline std::array<double, 6> valuesOf(const rt::GraphicsCommand& c) {
  // Six slots fit the largest path command, a cubic with two controls and an end point; shorter
  // commands leave the rest at zero.
  std::array<double, 6> v{};
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, rt::draw::MoveTo> || std::is_same_v<K, rt::draw::LineTo> ||
                      std::is_same_v<K, rt::draw::CurveTo> || std::is_same_v<K, rt::draw::CubicCurveTo> ||
                      std::is_same_v<K, rt::draw::Rect> || std::is_same_v<K, rt::draw::RoundRect> ||
                      std::is_same_v<K, rt::draw::Ellipse> || std::is_same_v<K, rt::draw::Circle>) {
          static_assert(sizeof(K) % sizeof(double) == 0 && sizeof(K) <= sizeof(v));
          // Copies the members in declaration order, so that order decides what each slot means.
          // The assertion above rejects a listed type that would not fit.
          std::memcpy(v.data(), &k, sizeof(K));
        }
      },
      c);
  return v;
}
// Throws std::bad_variant_access for another kind of command. The reference points into the
// command and lasts only as long as it does.
inline const rt::draw::LineStyle& lineOf(const rt::GraphicsCommand& c) { return std::get<rt::draw::LineStyle>(c); }

// Path commands as text: "M x,y", "L x,y", "C cx,cy x,y", "B c1 c2 x,y" (values to 3 decimals).
inline std::string num(double v) {
  std::ostringstream os;
  double r = std::round(v * 1000) / 1000;
  // Turns negative zero into plain zero: -0.0004 rounds to -0, which would print as "-0".
  if (r == 0) r = 0;
  // The stream's default of six significant digits also applies, so 1234.5678 prints as "1234.57"
  // and 1e12 as "1e+12".
  os << r;
  return os.str();
}

inline std::vector<std::string> pathOps(const rt::Graphics& g) {
  std::vector<std::string> out;
  for (const auto& cmd : g.commands()) {
    const auto c = valuesOf(cmd);
    switch (opOf(cmd)) {
      case Op::MoveTo: out.push_back("M " + num(c[0]) + "," + num(c[1])); break;
      case Op::LineTo: out.push_back("L " + num(c[0]) + "," + num(c[1])); break;
      case Op::CurveTo:
        out.push_back("C " + num(c[0]) + "," + num(c[1]) + " " + num(c[2]) + "," + num(c[3]));
        break;
      case Op::CubicCurveTo:
        out.push_back("B " + num(c[0]) + "," + num(c[1]) + " " + num(c[2]) + "," + num(c[3]) + " " +
                      num(c[4]) + "," + num(c[5]));
        break;
      // Styles, fills and whole shapes are skipped, so indices into the result count path commands
      // only.
      default: break;
    }
  }
  return out;
}

inline int countOps(const rt::Graphics& g, Op op) {
  int n = 0;
  for (const auto& c : g.commands()) n += opOf(c) == op;
  return n;
}

// The drawn (stroked) segments: each LineTo from the current point.
struct Seg {
  double x0, y0, x1, y1;
};
inline std::vector<Seg> strokes(const rt::Graphics& g) {
  std::vector<Seg> out;
  // A list that opens with LineTo is measured from the origin, even if the pen stood elsewhere
  // before a clear().
  double x = 0, y = 0;
  for (const auto& cmd : g.commands()) {
    const auto c = valuesOf(cmd);
    const Op op = opOf(cmd);
    // Curves move the current point but add no segment, so strokedLength leaves them out. Move to
    // 0, line to 10, move to 15, line to 25 gives two segments and a length of 20.
    if (op == Op::MoveTo) { x = c[0]; y = c[1]; }
    else if (op == Op::LineTo) { out.push_back({x, y, c[0], c[1]}); x = c[0]; y = c[1]; }
    else if (op == Op::CurveTo) { x = c[2]; y = c[3]; }
    else if (op == Op::CubicCurveTo) { x = c[4]; y = c[5]; }
  }
  return out;
}

inline double strokedLength(const rt::Graphics& g) {
  double s = 0;
  for (const auto& k : strokes(g)) s += std::hypot(k.x1 - k.x0, k.y1 - k.y0);
  return s;
}

}  // namespace parlo::test
