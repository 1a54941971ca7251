/*
 * Records vector drawing calls as a compact command list and turns that list, on demand, into fill
 * and stroke items. Each drawing call goes through Graphics::push, which stores the command, drops
 * the cached plan and invalidates the owner. The first query after a change (bounds, hitTest,
 * cacheable) makes plan() run resolve over the commands, then measure the items. An item stores no
 * path, just a range of command indices and a starting pen position, so a plan is valid only with
 * the very list it was made from.
 */
#include "rt/display/Graphics.h"

#include <algorithm>
#include <cmath>

#include "rt/display/BitmapData.h"
#include "rt/display/DisplayObject.h"
#include "rt/display/GraphicsPlan.h"

namespace rt {

namespace {

using Item = Graphics::Item;

// Zero is a valid thickness; a negative, infinite or NaN one means no line at all.
bool validThickness(double t) { return std::isfinite(t) && t >= 0; }

// Joins several lambdas into one visitor. An exact parameter type wins over a const auto& lambda,
// so the generic one takes just the commands not named.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// Adds a path command to the paths being built (both(fn) calls fn on each) and moves the
// pen (cur); false for a command that draws no path (a fill or line style).
template <class Both>
bool addGeometry(const GraphicsCommand& cmd, Point& cur, Both both) {
  // Four cubic arcs from the rightmost point and back to it, where the pen is left. Circle{10, 10,
  // 5} arrives as the box (5, 5, 10, 10), so the path starts and the pen ends at (15, 10).
  auto ellipse = [&](double x, double y, double w, double h) {
    double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
    const double k = kBezierCircle;
    both([&](PlanPath& p) {
      p.moveTo(cx + rx, cy);
      p.cubicTo(cx + rx, cy + ry * k, cx + rx * k, cy + ry, cx, cy + ry);
      p.cubicTo(cx - rx * k, cy + ry, cx - rx, cy + ry * k, cx - rx, cy);
      p.cubicTo(cx - rx, cy - ry * k, cx - rx * k, cy - ry, cx, cy - ry);
      p.cubicTo(cx + rx * k, cy - ry, cx + rx, cy - ry * k, cx + rx, cy);
      p.close();
      p.moveTo(cx + rx, cy);
    });
    cur = {cx + rx, cy};
  };
  return std::visit(
      Overload{
          [&](const draw::MoveTo& c) {
            both([&](PlanPath& p) { p.moveTo(c.x, c.y); });
            cur = {c.x, c.y};
            return true;
          },
          [&](const draw::LineTo& c) {
            both([&](PlanPath& p) { p.lineTo(c.x, c.y); });
            cur = {c.x, c.y};
            return true;
          },
          [&](const draw::CurveTo& c) {
            // Raises the quadratic curve to an equal cubic: each control point lies two thirds of
            // the way from an end to the single control point. From (0, 0) with control (3, 3) to
            // (6, 0) they are (2, 2) and (4, 2). This needs cur to be exact, which is why every
            // shape updates it.
            double c1x = cur.x + 2.0 / 3 * (c.cx - cur.x), c1y = cur.y + 2.0 / 3 * (c.cy - cur.y);
            double c2x = c.x + 2.0 / 3 * (c.cx - c.x), c2y = c.y + 2.0 / 3 * (c.cy - c.y);
            both([&](PlanPath& p) { p.cubicTo(c1x, c1y, c2x, c2y, c.x, c.y); });
            cur = {c.x, c.y};
            return true;
          },
          [&](const draw::CubicCurveTo& c) {
            both([&](PlanPath& p) { p.cubicTo(c.c1x, c.c1y, c.c2x, c.c2y, c.x, c.y); });
            cur = {c.x, c.y};
            return true;
          },
          [&](const draw::Rect& c) {
            both([&](PlanPath& p) {
              p.moveTo(c.x, c.y);
              p.lineTo(c.x + c.w, c.y);
              p.lineTo(c.x + c.w, c.y + c.h);
              p.lineTo(c.x, c.y + c.h);
              p.close();
              p.moveTo(c.x, c.y);
            });
            cur = {c.x, c.y};
            return true;
          },
          [&](const draw::RoundRect& c) {
            double x = c.x, y = c.y, w = c.w, h = c.h;
            // The radii are half the ellipse's size, limited to half a side so that facing corners
            // cannot overlap; a negative ellipseH means the same as ellipseW. With w 10, h 40,
            // ellipseW 30 and ellipseH -1, rx is min(15, 5) = 5 and ry is min(15, 20) = 15.
            double rx = std::min(std::abs(c.ellipseW) / 2, std::abs(w) / 2);
            double ry = std::min(std::abs(c.ellipseH < 0 ? c.ellipseW : c.ellipseH) / 2, std::abs(h) / 2);
            const double k = kBezierCircle;
            both([&](PlanPath& p) {
              p.moveTo(x + rx, y);
              p.lineTo(x + w - rx, y);
              p.cubicTo(x + w - rx + rx * k, y, x + w, y + ry - ry * k, x + w, y + ry);
              p.lineTo(x + w, y + h - ry);
              p.cubicTo(x + w, y + h - ry + ry * k, x + w - rx + rx * k, y + h, x + w - rx, y + h);
              p.lineTo(x + rx, y + h);
              p.cubicTo(x + rx - rx * k, y + h, x, y + h - ry + ry * k, x, y + h - ry);
              p.lineTo(x, y + ry);
              p.cubicTo(x, y + ry - ry * k, x + rx - rx * k, y, x + rx, y);
              p.close();
              // The outline began at (x + rx, y), but the pen is left at the box's corner, in step
              // with cur below.
              p.moveTo(x, y);
            });
            cur = {x, y};
            return true;
          },
          [&](const draw::Ellipse& c) {
            ellipse(c.x, c.y, c.w, c.h);
            return true;
          },
          [&](const draw::Circle& c) {
            ellipse(c.x - c.r, c.y - c.r, 2 * c.r, 2 * c.r);
            return true;
          },
          [&](const auto&) { return false; },
      },
      cmd);
}

// Turns the command list into fills and strokes: a fill covers what was drawn between its
// beginFill and the next fill command; strokes of a fill paint over it. An item keeps the
// commands its path was drawn by and where the pen stood before them; the path itself is made
// again from them when it is drawn or measured.
void resolve(const GraphicsCommands& cmds, std::vector<Item>& items) {
  // Strokes made while a fill is open wait here, because the fill's item is added only when the
  // fill ends and must come before them.
  std::vector<Item> pendingStrokes;
  // Indices of the style commands in force, or -1 for none.
  int fill = -1, line = -1, lineGrad = -1;
  // These paths serve to tell whether anything was drawn since the last restart; the items take
  // only the command ranges.
  PlanPath fillPath, strokePath;
  Point cur;
  int at = 0;  // the command being read
  std::uint32_t fillFrom = 0, strokeFrom = 0;
  Point fillStart, strokeStart;

  // Ends the current stroke at the command being read. The range is half open: `to` leaves that
  // command out and the next range starts just after it. The pen position carries over, so a style
  // change in mid-line continues from the same point.
  auto flushStroke = [&] {
    if (line >= 0 && strokePath.drawn) {
      Item it;
      it.fill = false;
      it.style = line;
      it.gradient = lineGrad;
      it.from = strokeFrom;
      it.to = static_cast<std::uint32_t>(at);
      it.start = strokeStart;
      (fill >= 0 ? pendingStrokes : items).push_back(it);
    }
    strokePath.restart(cur);
    strokeFrom = static_cast<std::uint32_t>(at + 1);
    strokeStart = cur;
  };
  // The order matters: the fill's item goes first, then the last stroke is flushed while `fill` is
  // still set, so it joins the waiting ones, then all of those follow. For beginFill, lineStyle,
  // drawRect, endFill (0 to 3) this gives a fill over [1, 3) and then a stroke over [2, 3).
  auto flushFill = [&] {
    if (fill >= 0 && fillPath.drawn) {
      Item it;
      it.fill = true;
      it.style = fill;
      it.from = fillFrom;
      it.to = static_cast<std::uint32_t>(at);
      it.start = fillStart;
      items.push_back(it);
    }
    flushStroke();
    for (auto& s : pendingStrokes) items.push_back(s);
    pendingStrokes.clear();
    fillPath.restart(cur);
    fillFrom = static_cast<std::uint32_t>(at + 1);
    fillStart = cur;
  };
  auto both = [&](auto fn) { fn(fillPath); fn(strokePath); };
  // `fill` may change only after the flush, which still needs the old value. An unusable fill
  // leaves -1: shapes after it get no fill but can still be stroked.
  auto beginFill = [&](int i, bool usable) {
    flushFill();
    fill = usable ? i : -1;
  };

  // The counter is declared outside the loop because the flushes read it; after the loop it equals
  // the list's size, so the last flush reaches the end.
  for (at = 0; at < static_cast<int>(cmds.size()); ++at) {
    const GraphicsCommand cmd = cmds[at];
    if (addGeometry(cmd, cur, both)) continue;
    const int i = at;
    std::visit(
        Overload{
            [&](const draw::LineStyle& c) {
              flushStroke();
              // A new line style also drops the line gradient, so a gradient has to be set again
              // after each one.
              line = validThickness(c.thickness) ? i : -1;
              lineGrad = -1;
            },
            [&](const draw::LineGradientStyle& c) {
              flushStroke();
              // A gradient only recolours a line already in force and is ignored without one.
              if (line >= 0 && c.gradient) lineGrad = i;
            },
            [&](const draw::BeginFill&) { beginFill(i, true); },
            [&](const draw::BeginGradientFill& c) { beginFill(i, c.gradient != nullptr); },
            [&](const draw::BeginBitmapFill& c) { beginFill(i, c.bitmap && !c.bitmap->disposed()); },
            [&](const draw::EndFill&) {
              flushFill();
              fill = -1;
            },
            [&](const auto&) {},
        },
        cmd);
  }
  // Closes a fill that had no endFill, and the last stroke.
  flushFill();
  items.shrink_to_fit();
}

}  // namespace

// --- packed commands ------------------------------------------------------------------------

GraphicsCommands::GraphicsCommands(const GraphicsCommands& o) : m_index(o.m_index), m_numbers(o.m_numbers) {
  // The list of held commands is copied, not shared, and is allocated only if there is something
  // to hold.
  if (o.m_rare && !o.m_rare->held.empty()) m_rare = std::make_unique<Rare>(Rare{o.m_rare->held});
}

// The copy is completed before it is moved in, so a failed allocation leaves this list unchanged.
GraphicsCommands& GraphicsCommands::operator=(const GraphicsCommands& o) {
  if (this != &o) *this = GraphicsCommands(o);
  return *this;
}

GraphicsCommands::~GraphicsCommands() = default;

GraphicsCommand GraphicsCommands::operator[](std::size_t i) const {
  // An entry packs the command's kind in its low bits and a position above them: an index into
  // m_numbers, or into the held list for the kinds that reach the default case. EndFill stores no
  // numbers, so n may point past the end there and must not be read.
  const std::uint32_t e = m_index[i];
  const std::size_t at = e >> kKindBits;
  const double* n = m_numbers.data() + at;
  switch (e & kKindMask) {
    case kindOf<draw::LineStyle>(): {
      // Bit 0 is pixelHinting, bits 1-2 the scale mode, 3-4 the caps and 5-6 the joints: 13 is
      // hinting on, scale mode 2, caps 1, joints 0. The miter limit is stored before the flags
      // although the struct takes it last.
      const auto flags = static_cast<unsigned>(n[4]);
      return draw::LineStyle{n[0],
                             static_cast<std::uint32_t>(n[1]),
                             n[2],
                             (flags & 1) != 0,
                             static_cast<LineScaleMode>((flags >> 1) & 3),
                             static_cast<CapsStyle>((flags >> 3) & 3),
                             static_cast<JointStyle>((flags >> 5) & 3),
                             n[3]};
    }
    case kindOf<draw::BeginFill>(): return draw::BeginFill{static_cast<std::uint32_t>(n[0]), n[1]};
    case kindOf<draw::EndFill>(): return draw::EndFill{};
    case kindOf<draw::MoveTo>(): return draw::MoveTo{n[0], n[1]};
    case kindOf<draw::LineTo>(): return draw::LineTo{n[0], n[1]};
    case kindOf<draw::CurveTo>(): return draw::CurveTo{n[0], n[1], n[2], n[3]};
    case kindOf<draw::CubicCurveTo>(): return draw::CubicCurveTo{n[0], n[1], n[2], n[3], n[4], n[5]};
    case kindOf<draw::Rect>(): return draw::Rect{n[0], n[1], n[2], n[3]};
    case kindOf<draw::RoundRect>(): return draw::RoundRect{n[0], n[1], n[2], n[3], n[4], n[5]};
    case kindOf<draw::Ellipse>(): return draw::Ellipse{n[0], n[1], n[2], n[3]};
    case kindOf<draw::Circle>(): return draw::Circle{n[0], n[1], n[2]};
    default: return m_rare->held[at];
  }
}

// Returns false, with nothing stored, when the position would no longer fit in an index entry.
bool GraphicsCommands::push(const GraphicsCommand& c) {
  const std::size_t kind = c.index();
  auto numbers = [&](std::initializer_list<double> v) {
    m_numbers.insert(m_numbers.end(), v);
  };
  // These kinds own shared objects, which cannot be written as plain numbers, so they are kept
  // whole.
  const bool held = std::holds_alternative<draw::LineGradientStyle>(c) ||
                    std::holds_alternative<draw::BeginGradientFill>(c) ||
                    std::holds_alternative<draw::BeginBitmapFill>(c);
  // Taken before anything is added, so it is where this command's data will start.
  const std::size_t at = held ? (m_rare ? m_rare->held.size() : 0) : m_numbers.size();
  // The margin of 8 leaves room for the numbers of one command, at most six.
  if (at >= (std::size_t(1) << (32 - kKindBits)) - 8) return false;
  m_index.push_back(static_cast<std::uint32_t>(at << kKindBits | kind));
  if (held) {
    if (!m_rare) m_rare = std::make_unique<Rare>();
    m_rare->held.push_back(c);
  } else {
    // The order of the numbers here must match the order in which operator[] reads them.
    std::visit(Overload{
                   [&](const draw::LineStyle& l) {
                     // Each enum has two bits, so its values must stay within 0..3 or they would
                     // spill into the next field.
                     const unsigned flags = (l.pixelHinting ? 1u : 0u) | static_cast<unsigned>(l.scaleMode) << 1 |
                                            static_cast<unsigned>(l.caps) << 3 | static_cast<unsigned>(l.joints) << 5;
                     numbers({l.thickness, double(l.color), l.alpha, l.miterLimit, double(flags)});
                   },
                   [&](const draw::BeginFill& f) { numbers({double(f.color), f.alpha}); },
                   [&](const draw::MoveTo& m) { numbers({m.x, m.y}); },
                   [&](const draw::LineTo& l) { numbers({l.x, l.y}); },
                   [&](const draw::CurveTo& q) { numbers({q.cx, q.cy, q.x, q.y}); },
                   [&](const draw::CubicCurveTo& q) { numbers({q.c1x, q.c1y, q.c2x, q.c2y, q.x, q.y}); },
                   [&](const draw::Rect& r) { numbers({r.x, r.y, r.w, r.h}); },
                   [&](const draw::RoundRect& r) { numbers({r.x, r.y, r.w, r.h, r.ellipseW, r.ellipseH}); },
                   [&](const draw::Ellipse& e) { numbers({e.x, e.y, e.w, e.h}); },
                   [&](const draw::Circle& e) { numbers({e.x, e.y, e.r}); },
                   [&](const auto&) {},
               },
               c);
  }
  return true;
}

void GraphicsCommands::append(const GraphicsCommands& o) {
  // Appending to itself without a copy would never reach the end, as each push makes o longer.
  if (&o == this) {
    const GraphicsCommands copy(o);
    append(copy);
    return;
  }
  // Stops at the first refused command, so what is added is an unbroken beginning of o.
  for (std::size_t i = 0; i < o.size(); ++i)
    if (!push(o[i])) break;
}

// Also lets go of the gradients and bitmaps that the held commands refer to.
void GraphicsCommands::clear() {
  m_index.clear();
  m_numbers.clear();
  m_rare.reset();
}

void GraphicsCommands::shrink_to_fit() {
  m_index.shrink_to_fit();
  m_numbers.shrink_to_fit();
  if (m_rare) m_rare->held.shrink_to_fit();
}

std::vector<GraphicsCommand> GraphicsCommands::decoded() const {
  std::vector<GraphicsCommand> out;
  out.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
  return out;
}

// --- the drawing ----------------------------------------------------------------------------

const Graphics::Plan& Graphics::plan() const {
  // A null m_plan means the commands changed since the last plan, or that none was made yet.
  if (!m_plan && m_commands.empty()) {
    // Every empty drawing shares one plan: most containers draw nothing of their own.
    static const std::shared_ptr<const Plan> empty = std::make_shared<Plan>();
    m_plan = empty;
  }
  if (!m_plan) {
    // The drawing is complete when it is first planned: the room grown for appending goes.
    m_commands.shrink_to_fit();
    auto p = std::make_shared<Plan>();
    // Items first: both the bitmap check and the measuring below read them.
    resolve(m_commands, p->items);
    for (const Item& it : p->items)
      if (it.fill && m_commands.holds<draw::BeginBitmapFill>(std::size_t(it.style))) p->hasBitmap = true;
    measurePlan(*p, m_commands);
    // Stored only once complete, so an exception on the way leaves no half-made plan behind.
    m_plan = std::move(p);
  }
  return *m_plan;
}

// Replays the item's commands from its saved pen position. Style commands inside the range, such
// as a lineStyle within a fill, draw nothing and are passed over, so a fill's outline runs on
// across line changes.
void Graphics::Plan::pathOf(const Item& it, const GraphicsCommands& commands, PlanPath& out) {
  out.restart(it.start);
  Point cur = it.start;
  const std::uint32_t to = std::min<std::uint32_t>(it.to, static_cast<std::uint32_t>(commands.size()));
  for (std::uint32_t i = it.from; i < to; ++i) addGeometry(commands[i], cur, [&](auto fn) { fn(out); });
}

// The common end of every drawing call. Dropping the plan is what makes the next query see the new
// command; a drawing without an owner just skips the notice.
void Graphics::push(GraphicsCommand c) {
  m_commands.push(c);
  m_plan.reset();
  if (m_owner) m_owner->invalidate();
}

void Graphics::lineStyle(double thickness, std::uint32_t color, double alpha, bool pixelHinting,
                         LineScaleMode scaleMode, CapsStyle caps, JointStyle joints, double miterLimit) {
  // A thickness of 300 becomes 255; NaN or infinity becomes -1, which resolve takes as no line.
  // The mask keeps the 24 colour bits.
  push(draw::LineStyle{std::isfinite(thickness) ? std::min(thickness, 255.0) : -1, color & 0xFFFFFF, alpha,
                       pixelHinting, scaleMode, caps, joints, miterLimit});
}

// The thickness -1 fails validThickness, so the current stroke ends and no new one starts.
void Graphics::noLine() { lineStyle(-1); }

void Graphics::lineGradientStyle(const GradientSpec& g) {
  // The gradient is copied, so later changes to g do not reach the drawing.
  push(draw::LineGradientStyle{std::make_shared<GradientSpec>(g)});
}

void Graphics::beginFill(std::uint32_t color, double alpha) { push(draw::BeginFill{color & 0xFFFFFF, alpha}); }

void Graphics::beginGradientFill(GradientType type, std::vector<std::uint32_t> colors, std::vector<double> alphas,
                                 std::vector<double> ratios, const Matrix& matrix, SpreadMethod spread,
                                 double focalPointRatio) {
  auto g = std::make_shared<GradientSpec>();
  g->type = type;
  g->colors = std::move(colors);
  g->alphas = std::move(alphas);
  g->ratios = std::move(ratios);
  g->matrix = matrix;
  g->spread = spread;
  g->focalPointRatio = focalPointRatio;
  push(draw::BeginGradientFill{std::move(g)});
}

void Graphics::beginBitmapFill(std::shared_ptr<BitmapData> bitmap, const Matrix& matrix, bool repeat, bool smooth) {
  // The bitmap is shared and the matrix copied. A null or disposed bitmap is recorded too; resolve
  // checks it when the plan is made and then leaves the fill out.
  push(draw::BeginBitmapFill{std::move(bitmap), std::make_shared<const Matrix>(matrix), repeat, smooth});
}

void Graphics::endFill() { push(draw::EndFill{}); }

void Graphics::moveTo(double x, double y) { push(draw::MoveTo{x, y}); }

void Graphics::lineTo(double x, double y) { push(draw::LineTo{x, y}); }

void Graphics::curveTo(double cx, double cy, double x, double y) { push(draw::CurveTo{cx, cy, x, y}); }

void Graphics::cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  push(draw::CubicCurveTo{c1x, c1y, c2x, c2y, x, y});
}

void Graphics::drawRect(double x, double y, double w, double h) { push(draw::Rect{x, y, w, h}); }

void Graphics::drawRoundRect(double x, double y, double w, double h, double ellipseW, double ellipseH) {
  push(draw::RoundRect{x, y, w, h, ellipseW, ellipseH});
}

void Graphics::drawEllipse(double x, double y, double w, double h) { push(draw::Ellipse{x, y, w, h}); }

void Graphics::drawCircle(double x, double y, double r) { push(draw::Circle{x, y, r}); }

void Graphics::clear() {
  m_commands.clear();
  m_plan.reset();
  if (m_owner) m_owner->invalidate();
}

// Adds other's commands after those already here, without clearing first, so the pen position and
// styles in force carry on into them. Copying from itself does nothing.
void Graphics::copyFrom(const Graphics& other) {
  if (&other == this) return;
  m_commands.append(other.m_commands);
  m_plan.reset();
  if (m_owner) m_owner->invalidate();
}

// Only bitmap fills that cover some drawn path count, since the plan has no item for the others.
bool Graphics::cacheable() const { return !plan().hasBitmap; }

Rectangle Graphics::bounds(bool withStrokes) const {
  const Plan& p = plan();
  return withStrokes ? p.boundsWith : p.boundsWithout;
}

// A cheap box test, with a small margin, turns away distant points before the exact test on the
// paths. Empty bounds skip the box test, so the exact one decides alone.
bool Graphics::hitTest(const Point& pt) const {
  const Plan& p = plan();
  if (p.items.empty()) return false;
  if (!p.boundsWith.isEmpty()) {
    Rectangle b = p.boundsWith;
    b.inflate(1, 1);
    if (!b.containsPoint(pt)) return false;
  }
  return planContains(p, m_commands, pt);
}

}  // namespace rt
