#include "rt/display/Graphics.h"

#include <algorithm>
#include <cmath>

#include "rt/display/BitmapData.h"
#include "rt/display/CairoHandles.h"
#include "rt/display/DisplayObject.h"
#include "rt/display/LayerCache.h"

namespace rt {

namespace {

struct Seg {
  enum Kind { Move, Line, Cubic, Close } kind;
  double p[6];
};

struct Path {
  std::vector<Seg> segs;
  bool drawn = false;  // holds more than moves
  Point start, cur;
  void moveTo(double x, double y) {
    if (!segs.empty() && segs.back().kind == Seg::Move) segs.pop_back();
    segs.push_back({Seg::Move, {x, y}});
    start = cur = {x, y};
  }
  void ensureStart() {
    if (segs.empty()) segs.push_back({Seg::Move, {cur.x, cur.y}});
  }
  void lineTo(double x, double y) {
    ensureStart();
    segs.push_back({Seg::Line, {x, y}});
    cur = {x, y};
    drawn = true;
  }
  void cubicTo(double a, double b, double c, double d, double x, double y) {
    ensureStart();
    segs.push_back({Seg::Cubic, {a, b, c, d, x, y}});
    cur = {x, y};
    drawn = true;
  }
  void close() {
    segs.push_back({Seg::Close, {}});
    cur = start;
  }
  void appendTo(cairo_t* cr) const {
    for (const Seg& s : segs) {
      switch (s.kind) {
        case Seg::Move: cairo_move_to(cr, s.p[0], s.p[1]); break;
        case Seg::Line: cairo_line_to(cr, s.p[0], s.p[1]); break;
        case Seg::Cubic: cairo_curve_to(cr, s.p[0], s.p[1], s.p[2], s.p[3], s.p[4], s.p[5]); break;
        case Seg::Close: cairo_close_path(cr); break;
      }
    }
  }
};

// A 1x1 context for geometry queries (extents, insideness) in local units.
struct Scratch {
  SurfacePtr surface = imageSurface(CAIRO_FORMAT_A8, 1, 1);
  CairoPtr cr = contextFor(surface.get());
};
cairo_t* scratch() {
  thread_local Scratch s;
  cairo_new_path(s.cr.get());
  cairo_identity_matrix(s.cr.get());
  return s.cr.get();
}

bool validThickness(double t) { return std::isfinite(t) && t >= 0; }

cairo_line_cap_t capOf(CapsStyle c) {
  switch (c) {
    case CapsStyle::None: return CAIRO_LINE_CAP_BUTT;
    case CapsStyle::Square: return CAIRO_LINE_CAP_SQUARE;
    default: return CAIRO_LINE_CAP_ROUND;
  }
}
cairo_line_join_t joinOf(JointStyle j) {
  switch (j) {
    case JointStyle::Miter: return CAIRO_LINE_JOIN_MITER;
    case JointStyle::Bevel: return CAIRO_LINE_JOIN_BEVEL;
    default: return CAIRO_LINE_JOIN_ROUND;
  }
}

void setLineParams(cairo_t* cr, const GraphicsCommand& st, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, capOf(st.caps));
  cairo_set_line_join(cr, joinOf(st.joints));
  cairo_set_miter_limit(cr, std::clamp(st.miterLimit, 1.0, 255.0));
}

void setRgba(cairo_t* cr, std::uint32_t rgb, double alpha) {
  cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                        std::clamp(std::isfinite(alpha) ? alpha : 1.0, 0.0, 1.0));
}

// The gradient in its unit box (-819.2..819.2), placed by the gradient's matrix. The box is
// given to Cairo scaled by the matrix's mean scale, so that the pattern's own matrix stays
// near unit size: Cairo's pixel code holds pattern coordinates in 16.16 fixed point, and
// the unit box's coordinates of points a few hundred pixels from a small gradient box
// (a thin bar's gradient across its thickness) would overflow it and draw nothing.
PatternPtr gradientPattern(const GradientSpec& g) {
  Matrix m = g.matrix;
  if (!(std::abs(m.determinant()) >= 1e-12) || !std::isfinite(m.determinant())) m = Matrix(1e-6, 0, 0, 1e-6, m.tx, m.ty);
  const double s = std::sqrt(std::abs(m.determinant()));
  const double R = 819.2 * s;
  cairo_pattern_t* p;
  if (g.type == GradientType::Linear) {
    p = cairo_pattern_create_linear(-R, 0, R, 0);
  } else {
    double f = std::clamp(std::isfinite(g.focalPointRatio) ? g.focalPointRatio : 0.0, -0.999, 0.999);
    p = cairo_pattern_create_radial(f * R, 0, 0, 0, 0, R);
  }
  size_t n = std::min({g.colors.size(), g.alphas.size(), g.ratios.size()});
  double last = 0;
  for (size_t i = 0; i < n; ++i) {
    double r = std::isfinite(g.ratios[i]) ? std::clamp(g.ratios[i], 0.0, 255.0) / 255.0 : last;
    r = std::max(r, last);
    last = r;
    std::uint32_t c = g.colors[i];
    double a = std::isfinite(g.alphas[i]) ? std::clamp(g.alphas[i], 0.0, 1.0) : 1.0;
    cairo_pattern_add_color_stop_rgba(p, r, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, a);
  }
  switch (g.spread) {
    case SpreadMethod::Reflect: cairo_pattern_set_extend(p, CAIRO_EXTEND_REFLECT); break;
    case SpreadMethod::Repeat: cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT); break;
    default: cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD); break;
  }
  // Local space -> the unit box (inverse matrix) -> the box scaled by s.
  cairo_matrix_t inv = toCairo(m.inverted()), scale, cm;
  cairo_matrix_init_scale(&scale, s, s);
  cairo_matrix_multiply(&cm, &inv, &scale);
  cairo_pattern_set_matrix(p, &cm);
  return PatternPtr(p);
}

}  // namespace

struct Graphics::Item {
  bool fill = true;
  Path path;
  int style = -1;     // fill command, or line style command
  int gradient = -1;  // gradient line style for strokes
};

struct Graphics::Plan {
  std::vector<Item> items;
  Rectangle boundsWith, boundsWithout;
  bool hasBitmap = false;
  // Device pixels of the drawing (the plan is replaced whenever the drawing changes).
  mutable LayerCache cache;
};

namespace {

using Item = Graphics::Item;

// Turns the command list into fills and strokes: a fill covers what was drawn between its
// beginFill and the next fill command; strokes of a fill paint over it.
std::vector<Item> resolve(const std::vector<GraphicsCommand>& cmds) {
  std::vector<Item> items, pendingStrokes;
  int fill = -1, line = -1, lineGrad = -1;
  Path fillPath, strokePath;
  Point cur;

  auto flushStroke = [&] {
    if (line >= 0 && strokePath.drawn) {
      Item it;
      it.fill = false;
      it.path = std::move(strokePath);
      it.style = line;
      it.gradient = lineGrad;
      (fill >= 0 ? pendingStrokes : items).push_back(std::move(it));
    }
    strokePath = Path();
    strokePath.cur = cur;
  };
  auto flushFill = [&] {
    if (fill >= 0 && fillPath.drawn) {
      Item it;
      it.fill = true;
      it.path = std::move(fillPath);
      it.style = fill;
      items.push_back(std::move(it));
    }
    flushStroke();
    for (auto& s : pendingStrokes) items.push_back(std::move(s));
    pendingStrokes.clear();
    fillPath = Path();
    fillPath.cur = cur;
  };
  auto both = [&](auto fn) { fn(fillPath); fn(strokePath); };

  for (int i = 0; i < static_cast<int>(cmds.size()); ++i) {
    const GraphicsCommand& c = cmds[i];
    const double* v = c.v;
    switch (c.op) {
      case GraphicsCommand::Op::LineStyle:
        flushStroke();
        line = validThickness(c.thickness) ? i : -1;
        lineGrad = -1;
        break;
      case GraphicsCommand::Op::LineGradientStyle:
        flushStroke();
        if (line >= 0 && c.gradient) lineGrad = i;
        break;
      case GraphicsCommand::Op::BeginFill:
      case GraphicsCommand::Op::BeginGradientFill:
      case GraphicsCommand::Op::BeginBitmapFill:
        flushFill();
        fill = i;
        if (c.op == GraphicsCommand::Op::BeginGradientFill && !c.gradient) fill = -1;
        if (c.op == GraphicsCommand::Op::BeginBitmapFill && (!c.bitmap || c.bitmap->disposed())) fill = -1;
        fillPath.cur = cur;
        break;
      case GraphicsCommand::Op::EndFill:
        flushFill();
        fill = -1;
        break;
      case GraphicsCommand::Op::MoveTo:
        both([&](Path& p) { p.moveTo(v[0], v[1]); });
        cur = {v[0], v[1]};
        break;
      case GraphicsCommand::Op::LineTo:
        both([&](Path& p) { p.lineTo(v[0], v[1]); });
        cur = {v[0], v[1]};
        break;
      case GraphicsCommand::Op::CurveTo: {
        double c1x = cur.x + 2.0 / 3 * (v[0] - cur.x), c1y = cur.y + 2.0 / 3 * (v[1] - cur.y);
        double c2x = v[2] + 2.0 / 3 * (v[0] - v[2]), c2y = v[3] + 2.0 / 3 * (v[1] - v[3]);
        both([&](Path& p) { p.cubicTo(c1x, c1y, c2x, c2y, v[2], v[3]); });
        cur = {v[2], v[3]};
        break;
      }
      case GraphicsCommand::Op::CubicCurveTo:
        both([&](Path& p) { p.cubicTo(v[0], v[1], v[2], v[3], v[4], v[5]); });
        cur = {v[4], v[5]};
        break;
      case GraphicsCommand::Op::DrawRect:
        both([&](Path& p) {
          p.moveTo(v[0], v[1]);
          p.lineTo(v[0] + v[2], v[1]);
          p.lineTo(v[0] + v[2], v[1] + v[3]);
          p.lineTo(v[0], v[1] + v[3]);
          p.close();
          p.moveTo(v[0], v[1]);
        });
        cur = {v[0], v[1]};
        break;
      case GraphicsCommand::Op::DrawRoundRect: {
        double x = v[0], y = v[1], w = v[2], h = v[3];
        double rx = std::min(std::abs(v[4]) / 2, std::abs(w) / 2);
        double ry = std::min(std::abs(v[5] < 0 ? v[4] : v[5]) / 2, std::abs(h) / 2);
        const double k = kBezierCircle;
        both([&](Path& p) {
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
          p.moveTo(x, y);
        });
        cur = {x, y};
        break;
      }
      case GraphicsCommand::Op::DrawEllipse:
      case GraphicsCommand::Op::DrawCircle: {
        double x, y, w, h;
        if (c.op == GraphicsCommand::Op::DrawCircle) { x = v[0] - v[2]; y = v[1] - v[2]; w = h = 2 * v[2]; }
        else { x = v[0]; y = v[1]; w = v[2]; h = v[3]; }
        double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
        const double k = kBezierCircle;
        both([&](Path& p) {
          p.moveTo(cx + rx, cy);
          p.cubicTo(cx + rx, cy + ry * k, cx + rx * k, cy + ry, cx, cy + ry);
          p.cubicTo(cx - rx * k, cy + ry, cx - rx, cy + ry * k, cx - rx, cy);
          p.cubicTo(cx - rx, cy - ry * k, cx - rx * k, cy - ry, cx, cy - ry);
          p.cubicTo(cx + rx * k, cy - ry, cx + rx, cy - ry * k, cx + rx, cy);
          p.close();
          p.moveTo(cx + rx, cy);
        });
        cur = {cx + rx, cy};
        break;
      }
    }
  }
  flushFill();
  return items;
}

// Line width in local units for geometry queries (a hairline counts as one unit).
double localWidth(const GraphicsCommand& st) { return std::max(st.thickness, 1.0); }

GraphicsCommand command(GraphicsCommand::Op op) {
  GraphicsCommand c;
  c.op = op;
  return c;
}

}  // namespace

const Graphics::Plan& Graphics::plan() const {
  if (!m_plan) {
    auto p = std::make_shared<Plan>();
    p->items = resolve(m_commands);
    for (const Item& it : p->items)
      if (it.fill && m_commands[it.style].op == GraphicsCommand::Op::BeginBitmapFill) p->hasBitmap = true;
    cairo_t* cr = scratch();
    for (const Item& it : p->items) {
      double x1, y1, x2, y2;
      cairo_new_path(cr);
      it.path.appendTo(cr);
      cairo_path_extents(cr, &x1, &y1, &x2, &y2);
      Rectangle geo(x1, y1, x2 - x1, y2 - y1);
      if (it.fill) {
        p->boundsWithout = p->boundsWithout.unite(geo);
        p->boundsWith = p->boundsWith.unite(geo);
      } else {
        const GraphicsCommand& st = m_commands[it.style];
        setLineParams(cr, st, localWidth(st));
        cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
        // A straight horizontal or vertical line still has an extent across it.
        if (geo.width <= 0 || geo.height <= 0) {
          double h = 1e-9;
          geo = Rectangle(geo.x - (geo.width <= 0 ? h : 0), geo.y - (geo.height <= 0 ? h : 0),
                          std::max(geo.width, 2 * h), std::max(geo.height, 2 * h));
        }
        p->boundsWithout = p->boundsWithout.unite(geo);
        p->boundsWith = p->boundsWith.unite(Rectangle(x1, y1, x2 - x1, y2 - y1));
      }
    }
    cairo_new_path(cr);
    m_plan = std::move(p);
  }
  return *m_plan;
}

void Graphics::push(GraphicsCommand c) {
  m_commands.push_back(std::move(c));
  m_plan.reset();
  if (m_owner) m_owner->invalidate();
}

void Graphics::lineStyle(double thickness, std::uint32_t color, double alpha, bool pixelHinting,
                         LineScaleMode scaleMode, CapsStyle caps, JointStyle joints, double miterLimit) {
  GraphicsCommand c = command(GraphicsCommand::Op::LineStyle);
  c.thickness = std::isfinite(thickness) ? std::min(thickness, 255.0) : -1;
  c.color = color & 0xFFFFFF;
  c.alpha = alpha;
  c.pixelHinting = pixelHinting;
  c.scaleMode = scaleMode;
  c.caps = caps;
  c.joints = joints;
  c.miterLimit = miterLimit;
  push(std::move(c));
}

void Graphics::noLine() { lineStyle(-1); }

void Graphics::lineGradientStyle(const GradientSpec& g) {
  GraphicsCommand c = command(GraphicsCommand::Op::LineGradientStyle);
  c.gradient = std::make_shared<GradientSpec>(g);
  push(std::move(c));
}

void Graphics::beginFill(std::uint32_t color, double alpha) {
  GraphicsCommand c = command(GraphicsCommand::Op::BeginFill);
  c.color = color & 0xFFFFFF;
  c.alpha = alpha;
  push(std::move(c));
}

void Graphics::beginGradientFill(GradientType type, std::vector<std::uint32_t> colors, std::vector<double> alphas,
                                 std::vector<double> ratios, const Matrix& matrix, SpreadMethod spread,
                                 double focalPointRatio) {
  GraphicsCommand c = command(GraphicsCommand::Op::BeginGradientFill);
  auto g = std::make_shared<GradientSpec>();
  g->type = type;
  g->colors = std::move(colors);
  g->alphas = std::move(alphas);
  g->ratios = std::move(ratios);
  g->matrix = matrix;
  g->spread = spread;
  g->focalPointRatio = focalPointRatio;
  c.gradient = std::move(g);
  push(std::move(c));
}

void Graphics::beginBitmapFill(std::shared_ptr<BitmapData> bitmap, const Matrix& matrix, bool repeat, bool smooth) {
  GraphicsCommand c = command(GraphicsCommand::Op::BeginBitmapFill);
  c.bitmap = std::move(bitmap);
  c.matrix = matrix;
  c.repeat = repeat;
  c.smooth = smooth;
  push(std::move(c));
}

void Graphics::endFill() { push(command(GraphicsCommand::Op::EndFill)); }

// Path and shape commands carry only their numbers.
void Graphics::pushShape(GraphicsCommand::Op op, std::initializer_list<double> values) {
  GraphicsCommand c = command(op);
  std::copy(values.begin(), values.end(), c.v);
  push(std::move(c));
}

void Graphics::moveTo(double x, double y) { pushShape(GraphicsCommand::Op::MoveTo, {x, y}); }

void Graphics::lineTo(double x, double y) { pushShape(GraphicsCommand::Op::LineTo, {x, y}); }

void Graphics::curveTo(double cx, double cy, double x, double y) {
  pushShape(GraphicsCommand::Op::CurveTo, {cx, cy, x, y});
}

void Graphics::cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  pushShape(GraphicsCommand::Op::CubicCurveTo, {c1x, c1y, c2x, c2y, x, y});
}

void Graphics::drawRect(double x, double y, double w, double h) {
  pushShape(GraphicsCommand::Op::DrawRect, {x, y, w, h});
}

void Graphics::drawRoundRect(double x, double y, double w, double h, double ellipseW, double ellipseH) {
  pushShape(GraphicsCommand::Op::DrawRoundRect, {x, y, w, h, ellipseW, ellipseH});
}

void Graphics::drawEllipse(double x, double y, double w, double h) {
  pushShape(GraphicsCommand::Op::DrawEllipse, {x, y, w, h});
}

void Graphics::drawCircle(double x, double y, double r) {
  pushShape(GraphicsCommand::Op::DrawCircle, {x, y, r});
}

void Graphics::clear() {
  m_commands.clear();
  m_plan.reset();
  if (m_owner) m_owner->invalidate();
}

void Graphics::copyFrom(const Graphics& other) {
  if (&other == this) return;
  std::vector<GraphicsCommand> cmds = other.m_commands;
  for (auto& c : cmds) m_commands.push_back(std::move(c));
  m_plan.reset();
  if (m_owner) m_owner->invalidate();
}

bool Graphics::cacheable() const { return !plan().hasBitmap; }

namespace {
void drawItems(cairo_t* cr, const std::vector<GraphicsCommand>& m_commands, const std::vector<Graphics::Item>& items,
               double fade);
}

void Graphics::render(cairo_t* cr) const {
  const Plan& p = plan();
  if (p.items.empty()) return;
  if (p.hasBitmap) {
    drawItems(cr, m_commands, p.items, 1);
    return;
  }
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  if (auto hit = p.cache.find(ctm, 0)) {
    LayerCache::paint(cr, *hit, 1, cairo_get_operator(cr));
    return;
  }
  if (p.cache.seenBefore()) {
    // Drawn the same way before (up to a move): keep the pixels.
    Matrix dev(ctm.xx, ctm.yx, ctm.xy, ctm.yy, ctm.x0, ctm.y0);
    Rectangle db = dev.transformRect(p.boundsWith);
    db.inflate(2, 2);
    if (db.width * db.height <= 1024.0 * 1024.0 && db.width < 4096 && db.height < 4096) {
      int x0 = static_cast<int>(std::floor(db.x)), y0 = static_cast<int>(std::floor(db.y));
      int w = static_cast<int>(std::ceil(db.right())) - x0, h = static_cast<int>(std::ceil(db.bottom())) - y0;
      SurfacePtr surface = imageSurface(CAIRO_FORMAT_ARGB32, w, h);
      {
        CairoPtr c = contextFor(surface.get());
        cairo_matrix_t m = ctm;
        m.x0 -= x0;
        m.y0 -= y0;
        cairo_set_matrix(c.get(), &m);
        drawItems(c.get(), m_commands, p.items, 1);
      }
      cairo_surface_t* kept = surface.get();
      p.cache.keep(std::move(surface), ctm, x0, y0, 0);
      LayerCache::paint(cr, {kept, double(x0), double(y0), true}, 1, cairo_get_operator(cr));
      return;
    }
  }
  drawItems(cr, m_commands, p.items, 1);
}

void Graphics::draw(cairo_t* cr) const {
  const Plan& p = plan();
  if (!p.items.empty()) drawItems(cr, m_commands, p.items, 1);
}

bool Graphics::renderFaded(cairo_t* cr, double alpha) const {
  const Plan& p = plan();
  if (p.items.empty()) return true;
  if (p.items.size() != 1) return false;
  const Item& it = p.items[0];
  const GraphicsCommand& st = m_commands[it.style];
  bool solid = it.fill ? st.op == GraphicsCommand::Op::BeginFill : it.gradient < 0;
  if (!solid) return false;
  drawItems(cr, m_commands, p.items, alpha);
  return true;
}

namespace {

// Fills or strokes cr's current path with cr's current source. A source other than a solid
// colour (gradient, bitmap) is painted through an A8 coverage mask of the path: Cairo
// composites such sources span by span, and one mask with one composite is several times
// faster, with the same coverage.
void cover(cairo_t* cr, bool stroke, bool solid) {
  auto direct = [&] { stroke ? cairo_stroke(cr) : cairo_fill(cr); };
  if (solid) return direct();
  double x1, y1, x2, y2;
  cairo_path_extents(cr, &x1, &y1, &x2, &y2);
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  Matrix dev(ctm.xx, ctm.yx, ctm.xy, ctm.yy, ctm.x0, ctm.y0);
  Rectangle r = dev.transformRect(Rectangle(x1, y1, x2 - x1, y2 - y1));
  double reach = 1;
  if (stroke) {
    double norm = std::sqrt(ctm.xx * ctm.xx + ctm.yx * ctm.yx + ctm.xy * ctm.xy + ctm.yy * ctm.yy);
    double k = cairo_get_line_join(cr) == CAIRO_LINE_JOIN_MITER ? std::max(cairo_get_miter_limit(cr), M_SQRT2) : M_SQRT2;
    reach += cairo_get_line_width(cr) / 2 * norm * k;
  }
  r.inflate(reach, reach);
  r = r.intersection(deviceClip(cr));
  if (!(r.width > 0 && r.height > 0)) {
    cairo_new_path(cr);
    return;
  }
  if (r.width * r.height > 4096.0 * 4096.0) return direct();
  const int X = static_cast<int>(std::floor(r.x)), Y = static_cast<int>(std::floor(r.y));
  const int W = static_cast<int>(std::ceil(r.right())) - X, H = static_cast<int>(std::ceil(r.bottom())) - Y;
  SurfacePtr maskSurface = imageSurface(CAIRO_FORMAT_A8, W, H);
  if (cairo_surface_status(maskSurface.get()) != CAIRO_STATUS_SUCCESS) return direct();
  {
    PathPtr path(cairo_copy_path(cr));
    CairoPtr context = contextFor(maskSurface.get());
    cairo_t* mc = context.get();
    cairo_matrix_t mm = ctm;
    mm.x0 -= X;
    mm.y0 -= Y;
    cairo_set_matrix(mc, &mm);
    cairo_set_antialias(mc, cairo_get_antialias(cr));
    cairo_set_fill_rule(mc, cairo_get_fill_rule(cr));
    cairo_set_tolerance(mc, cairo_get_tolerance(cr));
    cairo_append_path(mc, path.get());
    if (stroke) {
      cairo_set_line_width(mc, cairo_get_line_width(cr));
      cairo_set_line_cap(mc, cairo_get_line_cap(cr));
      cairo_set_line_join(mc, cairo_get_line_join(cr));
      cairo_set_miter_limit(mc, cairo_get_miter_limit(cr));
      cairo_stroke(mc);
    } else {
      cairo_fill(mc);
    }
  }
  cairo_new_path(cr);
  CairoSave keep(cr);
  cairo_identity_matrix(cr);
  cairo_mask_surface(cr, maskSurface.get(), X, Y);  // the source keeps the user space it was set in
}

void drawItems(cairo_t* cr, const std::vector<GraphicsCommand>& m_commands, const std::vector<Graphics::Item>& items,
               double fade) {
  CairoSave keep(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  for (const Graphics::Item& it : items) {
    const GraphicsCommand& st = m_commands[it.style];
    cairo_new_path(cr);
    it.path.appendTo(cr);
    if (it.fill) {
      if (st.op == GraphicsCommand::Op::BeginFill) {
        if (st.alpha <= 0) continue;  // invisible, still hit-tested
        setRgba(cr, st.color, st.alpha * fade);
        cover(cr, false, true);
      } else if (st.op == GraphicsCommand::Op::BeginGradientFill) {
        PatternPtr pat = gradientPattern(*st.gradient);
        cairo_set_source(cr, pat.get());
        cover(cr, false, false);
      } else {
        PatternPtr bitmapPattern(cairo_pattern_create_for_surface(st.bitmap->surface()));
        cairo_pattern_t* pat = bitmapPattern.get();
        cairo_pattern_set_extend(pat, st.repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pat, st.smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        Matrix m = st.matrix;
        if (std::abs(m.determinant()) > 1e-12) {
          cairo_matrix_t cm = toCairo(m.inverted());
          cairo_pattern_set_matrix(pat, &cm);
          cairo_set_source(cr, pat);
          cover(cr, false, false);
        }
      }
      continue;
    }
    // Stroke. A source keeps the user space it was set in (the local space), also when the
    // stroke itself is made in device space below.
    PatternPtr pat;
    if (it.gradient >= 0) {
      pat = gradientPattern(*m_commands[it.gradient].gradient);
      cairo_set_source(cr, pat.get());
    } else {
      if (st.alpha <= 0) continue;
      setRgba(cr, st.color, st.alpha * fade);
    }
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    double sx = std::hypot(ctm.xx, ctm.yx), sy = std::hypot(ctm.xy, ctm.yy);
    double deviceWidth = -1;
    if (st.thickness == 0) deviceWidth = 1;  // hairline
    else if (st.scaleMode == LineScaleMode::None) deviceWidth = st.thickness;
    else if (st.scaleMode == LineScaleMode::Horizontal) deviceWidth = st.thickness * sy;
    else if (st.scaleMode == LineScaleMode::Vertical) deviceWidth = st.thickness * sx;
    if (deviceWidth >= 0) {
      // The path is already in device space: stroke it there with a fixed width.
      CairoSave inDevice(cr);
      cairo_identity_matrix(cr);
      setLineParams(cr, st, std::max(deviceWidth, 0.0001));
      cover(cr, true, pat == nullptr);
    } else {
      setLineParams(cr, st, st.thickness);
      cover(cr, true, pat == nullptr);
    }
  }
  cairo_new_path(cr);
}
}  // namespace

Rectangle Graphics::bounds(bool withStrokes) const {
  const Plan& p = plan();
  return withStrokes ? p.boundsWith : p.boundsWithout;
}

bool Graphics::hitTest(const Point& pt) const {
  const Plan& p = plan();
  if (p.items.empty()) return false;
  if (!p.boundsWith.isEmpty()) {
    Rectangle b = p.boundsWith;
    b.inflate(1, 1);
    if (!b.containsPoint(pt)) return false;
  }
  cairo_t* cr = scratch();
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  bool hit = false;
  for (const Item& it : p.items) {
    cairo_new_path(cr);
    it.path.appendTo(cr);
    if (it.fill) {
      hit = cairo_in_fill(cr, pt.x, pt.y);
    } else {
      setLineParams(cr, m_commands[it.style], localWidth(m_commands[it.style]));
      hit = cairo_in_stroke(cr, pt.x, pt.y);
    }
    if (hit) break;
  }
  cairo_new_path(cr);
  return hit;
}

}  // namespace rt
