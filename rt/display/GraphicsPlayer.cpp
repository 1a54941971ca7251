#include "rt/display/GraphicsPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "rt/display/BitmapData.h"
#include "rt/display/BitmapPattern.h"
#include "rt/display/CairoHandles.h"
#include "rt/display/GraphicsPlan.h"
#include "rt/display/LayerCache.h"
#include "rt/display/NonZeroSpan.h"

namespace rt {

namespace {

using Item = Graphics::Item;
using Plan = Graphics::Plan;

void appendPath(cairo_t* cr, const GraphicsCommands& commands, const Item& it) {
  thread_local PlanPath path;  // made again for each item drawn; its room is kept
  Plan::pathOf(it, commands, path);
  path.forEach([cr](PlanPath::Kind k, const double* p) {
    switch (k) {
      case PlanPath::Move: cairo_move_to(cr, p[0], p[1]); break;
      case PlanPath::Line: cairo_line_to(cr, p[0], p[1]); break;
      case PlanPath::Cubic: cairo_curve_to(cr, p[0], p[1], p[2], p[3], p[4], p[5]); break;
      case PlanPath::Close: cairo_close_path(cr); break;
    }
  });
}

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

void setLineParams(cairo_t* cr, const draw::LineStyle& st, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, capOf(st.caps));
  cairo_set_line_join(cr, joinOf(st.joints));
  cairo_set_miter_limit(cr, std::clamp(st.miterLimit, 1.0, 255.0));
}

// Line width in local units for geometry queries (a hairline counts as one unit).
double localWidth(const draw::LineStyle& st) { return std::max(st.thickness, 1.0); }

draw::LineStyle lineOf(const GraphicsCommands& commands, const Item& it) {
  return std::get<draw::LineStyle>(commands[it.style]);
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
// Every stop's alpha is multiplied by fade.
PatternPtr gradientPattern(const GradientSpec& g, double fade = 1) {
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
    double a = (std::isfinite(g.alphas[i]) ? std::clamp(g.alphas[i], 0.0, 1.0) : 1.0) * fade;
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

// The alpha every stop of a gradient shares, or -1 when they differ (or there are none).
double sharedAlpha(const GradientSpec& g) {
  size_t n = std::min({g.colors.size(), g.alphas.size(), g.ratios.size()});
  double shared = -1;
  for (size_t i = 0; i < n; ++i) {
    double a = std::isfinite(g.alphas[i]) ? std::clamp(g.alphas[i], 0.0, 1.0) : 1.0;
    if (i > 0 && a != shared) return -1;
    shared = a;
  }
  return shared;
}

// True when cr's clip is one rectangle (or none).
bool clipIsOneRectangle(cairo_t* cr) {
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  const bool one = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles == 1;
  cairo_rectangle_list_destroy(list);
  return one;
}

// Where a coverage mask of w x h may not be zero, as device rectangles (the mask placed at
// (x, y)), in bands of rows. `reach`: bands that each reach from the mask's left edge to
// their last covered column, the first and last rows whole. Cairo places the source by the
// bounding box of what is painted, which stays the mask's (its first and last rows stay
// whole), and every row still starts at the mask's left edge, so that a source computed along
// a row (a gradient) gives the same pixels. A long thin shape (a bubble's tail) then costs its
// rows' reach instead of its bounding box. The first and last rows are bands of their own.
// `tight`: the same rows from their first covered column to their last, for a plain colour,
// whose pixels do not depend on where a row starts (what lies outside paints nothing).
// `worth` tells whether the reach leaves out much of the mask (a clip costs); none for fewer
// than 3 rows. Without wantTight, `tight` stays empty and a band's rows are read only until
// one reaches the mask's right edge.
struct CoverageBands {
  std::vector<Rectangle> reach, tight;
  bool worth = false;
};
CoverageBands coverageBands(cairo_surface_t* mask, int x, int y, bool wantTight) {
  constexpr int kBand = 16;
  cairo_surface_flush(mask);
  const std::uint8_t* data = cairo_image_surface_get_data(mask);
  const int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  CoverageBands out;
  if (!data || w <= 0 || h < 3) return out;
  struct Band {
    int y0, y1, left, right;
  };
  std::vector<Band> reach{{0, 1, 0, w}}, tight;
  double covered = 2.0 * w;  // the first and last rows
  for (int y0 = 1; y0 < h - 1; y0 += kBand) {
    const int y1 = std::min(h - 1, y0 + kBand);
    int left = w, right = 0;
    for (int r = y0; r < y1 && (wantTight || right < w); ++r) {
      int lo = 0, hi = 0;
      nonZeroSpan(data + std::size_t(r) * std::size_t(stride), w, lo, hi);
      if (hi <= lo) continue;  // nothing covered
      left = std::min(left, lo);
      right = std::max(right, hi);
    }
    if (right == 0) continue;
    if (wantTight) {
      if (!tight.empty() && tight.back().y1 == y0 && tight.back().left == left && tight.back().right == right)
        tight.back().y1 = y1;
      else tight.push_back({y0, y1, left, right});
    }
    if (reach.size() > 1 && reach.back().y1 == y0 && reach.back().right == right) reach.back().y1 = y1;
    else reach.push_back({y0, y1, 0, right});
    covered += double(right) * (y1 - y0);
  }
  reach.push_back({h - 1, h, 0, w});
  out.worth = covered < 0.75 * double(w) * h;
  out.reach.reserve(reach.size());
  for (const Band& b : reach) out.reach.emplace_back(x, y + b.y0, b.right, b.y1 - b.y0);
  out.tight.reserve(tight.size());
  for (const Band& b : tight) out.tight.emplace_back(x + b.left, y + b.y0, b.right - b.left, b.y1 - b.y0);
  return out;
}

// Clips cr (device space) to the union of whole-pixel rectangles.
void clipToRectangles(cairo_t* cr, const std::vector<Rectangle>& rs) {
  for (const Rectangle& r : rs) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  cairo_clip(cr);
}

// A radial gradient with its focal circle inside its end circle, padded, with an opaque or
// clear last stop, is that stop's colour everywhere outside the end circle. `ring` gets the
// end circle's device bounding box (under ctm, the user space the source was set in, whole
// pixels with a margin) and `outside` the last stop; false for any other source.
struct PaddedEnd {
  Rectangle ring;
  double r = 0, g = 0, b = 0, a = 0;
};
bool paddedEnd(cairo_pattern_t* p, const cairo_matrix_t& ctm, PaddedEnd& out) {
  if (cairo_pattern_get_type(p) != CAIRO_PATTERN_TYPE_RADIAL || cairo_pattern_get_extend(p) != CAIRO_EXTEND_PAD)
    return false;
  double x0, y0, r0, x1, y1, r1;
  int stops = 0;
  if (cairo_pattern_get_radial_circles(p, &x0, &y0, &r0, &x1, &y1, &r1) != CAIRO_STATUS_SUCCESS ||
      cairo_pattern_get_color_stop_count(p, &stops) != CAIRO_STATUS_SUCCESS || stops < 1)
    return false;
  if (!(std::hypot(x1 - x0, y1 - y0) + r0 < r1)) return false;
  double offset;
  cairo_pattern_get_color_stop_rgba(p, stops - 1, &offset, &out.r, &out.g, &out.b, &out.a);
  if (out.a != 1 && out.a != 0) return false;
  // Pattern space -> user space (the inverse of the pattern's matrix) -> device space.
  cairo_matrix_t m;
  cairo_pattern_get_matrix(p, &m);
  if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return false;
  cairo_matrix_t toDevice;
  cairo_matrix_multiply(&toDevice, &m, &ctm);
  double cx = x1, cy = y1;
  cairo_matrix_transform_point(&toDevice, &cx, &cy);
  const double hx = r1 * std::hypot(toDevice.xx, toDevice.xy), hy = r1 * std::hypot(toDevice.yx, toDevice.yy);
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(hx) || !std::isfinite(hy)) return false;
  const double x = std::floor(cx - hx - 2), y = std::floor(cy - hy - 2);
  out.ring = Rectangle(x, y, std::ceil(cx + hx + 2) - x, std::ceil(cy + hy + 2) - y);
  return true;
}

// A padded linear gradient is its first stop's colour before its start and its last stop's
// beyond its end. Its ramp parameter t is affine in device space (t = ta x + tb y + tc,
// under ctm, the user space the source was set in); an end whose stop is neither opaque nor
// clear is not used (usable false). False for any other source.
struct LinearEnds {
  double ta = 0, tb = 0, tc = 0;
  struct End {
    bool usable = false;
    double r = 0, g = 0, b = 0, a = 0;
  } before, after;
  // The least and the greatest t over a device rectangle.
  void range(const Rectangle& q, double& lo, double& hi) const {
    const double t0 = ta * q.x + tb * q.y + tc;
    const double dx = ta * q.width, dy = tb * q.height;
    lo = t0 + std::min(dx, 0.0) + std::min(dy, 0.0);
    hi = t0 + std::max(dx, 0.0) + std::max(dy, 0.0);
  }
};
bool linearEnds(cairo_pattern_t* p, const cairo_matrix_t& ctm, LinearEnds& out) {
  if (cairo_pattern_get_type(p) != CAIRO_PATTERN_TYPE_LINEAR || cairo_pattern_get_extend(p) != CAIRO_EXTEND_PAD)
    return false;
  double x0, y0, x1, y1;
  int stops = 0;
  if (cairo_pattern_get_linear_points(p, &x0, &y0, &x1, &y1) != CAIRO_STATUS_SUCCESS ||
      cairo_pattern_get_color_stop_count(p, &stops) != CAIRO_STATUS_SUCCESS || stops < 1)
    return false;
  const double vx = x1 - x0, vy = y1 - y0, l2 = vx * vx + vy * vy;
  if (!(l2 > 0) || !std::isfinite(l2)) return false;
  auto stop = [&](int i, LinearEnds::End& e) {
    double offset;
    cairo_pattern_get_color_stop_rgba(p, i, &offset, &e.r, &e.g, &e.b, &e.a);
    e.usable = e.a == 1 || e.a == 0;
  };
  stop(0, out.before);
  stop(stops - 1, out.after);
  if (!out.before.usable && !out.after.usable) return false;
  // Device space -> user space (the inverse of ctm) -> pattern space (the pattern's matrix).
  cairo_matrix_t inv = ctm, pm, m;
  if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) return false;
  cairo_pattern_get_matrix(p, &pm);
  cairo_matrix_multiply(&m, &inv, &pm);
  out.ta = (vx * m.xx + vy * m.yx) / l2;
  out.tb = (vx * m.xy + vy * m.yy) / l2;
  out.tc = (vx * (m.x0 - x0) + vy * (m.y0 - y0)) / l2;
  return std::isfinite(out.ta) && std::isfinite(out.tb) && std::isfinite(out.tc);
}

// The part of the mask rectangle m (whole pixels) that lies outside g and outside m's first
// and last rows, as at most four rectangles.
std::vector<Rectangle> outsideOf(const Rectangle& m, const Rectangle& g) {
  const double top = m.y + 1, bottom = m.bottom() - 1;
  std::vector<Rectangle> out;
  auto add = [&](double x0, double y0, double x1, double y1) {
    if (x1 > x0 && y1 > y0) out.emplace_back(x0, y0, x1 - x0, y1 - y0);
  };
  const double gy0 = std::clamp(g.y, top, bottom), gy1 = std::clamp(g.bottom(), top, bottom);
  const double gx0 = std::clamp(g.x, m.x, m.right()), gx1 = std::clamp(g.right(), m.x, m.right());
  if (gy1 <= gy0 || gx1 <= gx0) {
    add(m.x, top, m.right(), bottom);
    return out;
  }
  add(m.x, top, m.right(), gy0);
  add(m.x, gy1, m.right(), bottom);
  add(m.x, gy0, gx0, gy1);
  add(gx1, gy0, m.right(), gy1);
  return out;
}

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
  // A padded gradient fill is its end stops' colours beyond its ends: there the mask is
  // painted with that colour (or not at all, for a clear stop), which costs far less than
  // the gradient (a bubble's tail reaches far beyond the box its gradient is made for). The
  // gradient keeps the mask's first and last rows, so that what it paints has the mask's
  // bounding box, as it would have alone.
  cairo_pattern_t* source = cairo_get_source(cr);
  PaddedEnd end;
  LinearEnds ends;
  bool radial = !stroke && paddedEnd(source, ctm, end);
  bool linear = !stroke && !radial && linearEnds(source, ctm, ends);
  CairoSave keep(cr);
  cairo_identity_matrix(cr);
  const CoverageBands covered = coverageBands(maskSurface.get(), X, Y, radial || linear);
  const std::vector<Rectangle>& bands = covered.reach;
  bool worth = covered.worth;
  // Under a clip of more than one rectangle the mask is composited whole.
  if ((worth || radial || linear) && !clipIsOneRectangle(cr)) worth = radial = linear = false;
  const Rectangle whole(X, Y, W, H);
  const std::vector<Rectangle> ends2{Rectangle(X, Y, W, 1), Rectangle(X, Y + H - 1, W, 1)};
  // A plain colour paints only where the mask is not zero: its rows are cut to their
  // covered columns (the split parts below never hold the first or last row).
  auto paintSolid = [&](const std::vector<Rectangle>& where, double r, double g, double b, double a) {
    if (a == 0 || where.empty() || covered.tight.empty()) return;
    CairoSave solidPart(cr);
    clipToRectangles(cr, covered.tight);
    clipToRectangles(cr, where);
    cairo_set_source_rgba(cr, r, g, b, 1);
    cairo_mask_surface(cr, maskSurface.get(), X, Y);
  };
  auto paintGradient = [&](const std::vector<Rectangle>& where) {
    CairoSave gradientPart(cr);
    if (worth) clipToRectangles(cr, bands);
    clipToRectangles(cr, where);
    cairo_mask_surface(cr, maskSurface.get(), X, Y);
  };
  if (radial && H >= 3) {
    const Rectangle g = end.ring.intersection(whole);
    if (g.width * g.height < 0.75 * double(W) * H) {
      std::vector<Rectangle> within = ends2;
      if (g.width > 0 && g.height > 0) within.push_back(g);
      paintGradient(within);
      paintSolid(outsideOf(whole, g), end.r, end.g, end.b, end.a);
      return;
    }
  }
  if (linear && H >= 3) {
    // Each band between the first and last rows lies wholly before the start, wholly beyond
    // the end, or takes the gradient (a margin keeps rounding on the gradient's side).
    std::vector<Rectangle> ramp = ends2, before, after;
    for (std::size_t i = 1; i + 1 < bands.size(); ++i) {
      Rectangle q = bands[i];
      q.inflate(1, 1);
      double lo, hi;
      ends.range(q, lo, hi);
      if (hi < -0.02 && ends.before.usable) before.push_back(bands[i]);
      else if (lo > 1.02 && ends.after.usable) after.push_back(bands[i]);
      else ramp.push_back(bands[i]);
    }
    if (!before.empty() || !after.empty()) {
      paintGradient(ramp);
      paintSolid(before, ends.before.r, ends.before.g, ends.before.b, ends.before.a);
      paintSolid(after, ends.after.r, ends.after.g, ends.after.b, ends.after.a);
      return;
    }
  }
  if (worth) clipToRectangles(cr, bands);
  cairo_mask_surface(cr, maskSurface.get(), X, Y);  // the source keeps the user space it was set in
}

// Moves every point of cr's current path onto the device pixel grid for a stroke `width`
// device pixels wide (a whole number), so that the stroke covers whole pixels: odd widths
// are centred on half pixels, even ones on whole pixels.
void snapToDeviceGrid(cairo_t* cr, double width) {
  CairoSave keep(cr);
  cairo_identity_matrix(cr);
  PathPtr path(cairo_copy_path(cr));
  cairo_new_path(cr);
  const double half = width / 2;
  // The edge goes to the nearest whole pixel; the small bias keeps a point that lies on the
  // grid up to rounding where it is.
  auto snap = [half](double c) { return std::floor(c - half + 0.5 + 1e-6) + half; };
  const cairo_path_t* p = path.get();
  for (int i = 0; i < p->num_data; i += p->data[i].header.length) {
    const cairo_path_data_t* d = &p->data[i];
    auto x = [&](int k) { return snap(d[k].point.x); };
    auto y = [&](int k) { return snap(d[k].point.y); };
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO: cairo_move_to(cr, x(1), y(1)); break;
      case CAIRO_PATH_LINE_TO: cairo_line_to(cr, x(1), y(1)); break;
      case CAIRO_PATH_CURVE_TO: cairo_curve_to(cr, x(1), y(1), x(2), y(2), x(3), y(3)); break;
      case CAIRO_PATH_CLOSE_PATH: cairo_close_path(cr); break;
    }
  }
}

// What an item's fill or stroke paints: its colours; its alpha alone (a gradient of one alpha
// fills as a colour); or its shape at full coverage, whatever its colours and their alpha.
enum class Paint { Colours, Coverage, Shape };

// Plays one resolved item: the command that styles it says how its path is filled or stroked.
struct ItemPlayer {
  cairo_t* cr;
  const GraphicsCommands& commands;
  const Item& item;
  double fade;
  Paint paint = Paint::Colours;

  // Sets the gradient as the source; true when it was set as a plain colour.
  bool setGradient(const GradientSpec& g, PatternPtr& pat) const {
    if (paint == Paint::Shape) {
      setRgba(cr, 0, 1);
      return true;
    }
    if (paint == Paint::Coverage) {
      if (double a = sharedAlpha(g); a >= 0) {
        setRgba(cr, 0, a * fade);
        return true;
      }
    }
    pat = gradientPattern(g, fade);
    cairo_set_source(cr, pat.get());
    return false;
  }

  void operator()(const draw::BeginFill& c) const {
    if (paint == Paint::Shape) {
      setRgba(cr, 0, 1);
    } else {
      if (c.alpha <= 0) return;  // invisible, still hit-tested
      setRgba(cr, c.color, c.alpha * fade);
    }
    cover(cr, false, true);
  }
  void operator()(const draw::BeginGradientFill& c) const {
    PatternPtr pat;
    cover(cr, false, setGradient(*c.gradient, pat));
  }
  void operator()(const draw::BeginBitmapFill& c) const {
    if (paint == Paint::Shape) {
      setRgba(cr, 0, 1);
      cover(cr, false, true);
    } else if (std::abs(c.matrix().determinant()) > 1e-12) {
      PatternPtr pat = bitmapPattern(cr, *c.bitmap, toCairo(c.matrix().inverted()), c.smooth,
                                     c.repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
      cairo_set_source(cr, pat.get());
      cover(cr, false, false);
    }
  }
  // A stroke. Its source keeps the user space it was set in (the local space), also when the
  // stroke itself is made in device space below.
  void operator()(const draw::LineStyle& st) const {
    PatternPtr pat;
    if (item.gradient >= 0) {
      setGradient(*std::get<draw::LineGradientStyle>(commands[item.gradient]).gradient, pat);
    } else if (paint == Paint::Shape) {
      setRgba(cr, 0, 1);
    } else {
      if (st.alpha <= 0) return;
      setRgba(cr, st.color, st.alpha * fade);
    }
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    double sx = std::hypot(ctm.xx, ctm.yx), sy = std::hypot(ctm.xy, ctm.yy);
    double deviceWidth = -1, width = st.thickness;
    if (st.thickness == 0) deviceWidth = 1;  // hairline
    else if (st.scaleMode == LineScaleMode::None) deviceWidth = st.thickness;
    else if (st.scaleMode == LineScaleMode::Horizontal) deviceWidth = st.thickness * sy;
    else if (st.scaleMode == LineScaleMode::Vertical) deviceWidth = st.thickness * sx;
    // Hinted lines and hairlines take a whole number of device pixels and lie on the pixel
    // grid (a scaled line's width in device pixels taken at the transform's mean scale).
    if (st.pixelHinting || st.thickness == 0) {
      const double across = deviceWidth >= 0 ? deviceWidth : st.thickness * std::sqrt(std::abs(ctm.xx * ctm.yy - ctm.xy * ctm.yx));
      if (across > 0 && std::isfinite(across)) {
        const double whole = std::max(1.0, std::round(across));
        snapToDeviceGrid(cr, whole);
        if (deviceWidth >= 0) deviceWidth = whole;
        else width = st.thickness * whole / across;
      }
    }
    if (deviceWidth >= 0) {
      // The path is already in device space: stroke it there with a fixed width.
      CairoSave inDevice(cr);
      cairo_identity_matrix(cr);
      setLineParams(cr, st, std::max(deviceWidth, 0.0001));
      cover(cr, true, pat == nullptr);
    } else {
      setLineParams(cr, st, width);
      cover(cr, true, pat == nullptr);
    }
  }
  // Path and shape commands are already in the item's path; no other command styles an item.
  template <class Other>
  void operator()(const Other&) const {}
};

void drawItems(cairo_t* cr, const GraphicsCommands& commands, const Plan& p, double fade,
               Paint paint = Paint::Colours) {
  CairoSave keep(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  for (const Item& it : p.items) {
    cairo_new_path(cr);
    appendPath(cr, commands, it);
    std::visit(ItemPlayer{cr, commands, it, fade, paint}, commands[it.style]);
  }
  cairo_new_path(cr);
}

}  // namespace

void measurePlan(Plan& p, const GraphicsCommands& commands) {
  cairo_t* cr = scratch();
  for (const Item& it : p.items) {
    double x1, y1, x2, y2;
    cairo_new_path(cr);
    appendPath(cr, commands, it);
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    Rectangle geo(x1, y1, x2 - x1, y2 - y1);
    if (it.fill) {
      p.boundsWithout = p.boundsWithout.unite(geo);
      p.boundsWith = p.boundsWith.unite(geo);
    } else {
      const draw::LineStyle st = lineOf(commands, it);
      setLineParams(cr, st, localWidth(st));
      cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
      // A straight horizontal or vertical line still has an extent across it.
      if (geo.width <= 0 || geo.height <= 0) {
        double h = 1e-9;
        geo = Rectangle(geo.x - (geo.width <= 0 ? h : 0), geo.y - (geo.height <= 0 ? h : 0),
                        std::max(geo.width, 2 * h), std::max(geo.height, 2 * h));
      }
      p.boundsWithout = p.boundsWithout.unite(geo);
      p.boundsWith = p.boundsWith.unite(Rectangle(x1, y1, x2 - x1, y2 - y1));
    }
  }
  cairo_new_path(cr);
}

bool planContains(const Plan& p, const GraphicsCommands& commands, const Point& pt) {
  cairo_t* cr = scratch();
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  bool hit = false;
  for (const Item& it : p.items) {
    cairo_new_path(cr);
    appendPath(cr, commands, it);
    if (it.fill) {
      hit = cairo_in_fill(cr, pt.x, pt.y);
    } else {
      const draw::LineStyle st = lineOf(commands, it);
      setLineParams(cr, st, localWidth(st));
      hit = cairo_in_stroke(cr, pt.x, pt.y);
    }
    if (hit) break;
  }
  cairo_new_path(cr);
  return hit;
}

void GraphicsPlayer::render(cairo_t* cr, const Graphics& g) {
  const Plan& p = g.plan();
  if (p.items.empty()) return;
  if (p.hasBitmap) {
    drawItems(cr, g.recorded(), p, 1);
    return;
  }
  if (!p.cache) p.cache = std::make_shared<LayerCache>();
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  if (auto hit = p.cache->find(ctm, 0)) {
    LayerCache::paint(cr, *hit, 1, cairo_get_operator(cr));
    return;
  }
  if (p.cache->stable()) {
    // Drawn the same way before (up to a move): keep the pixels.
    Rectangle db = fromCairo(ctm).transformRect(p.boundsWith);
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
        drawItems(c.get(), g.recorded(), p, 1);
      }
      cairo_surface_t* kept = surface.get();
      p.cache->keep(std::move(surface), ctm, x0, y0, 0);
      LayerCache::paint(cr, {kept, double(x0), double(y0), true}, 1, cairo_get_operator(cr));
      return;
    }
  }
  drawItems(cr, g.recorded(), p, 1);
}

void GraphicsPlayer::draw(cairo_t* cr, const Graphics& g) {
  const Plan& p = g.plan();
  if (!p.items.empty()) drawItems(cr, g.recorded(), p, 1);
}

void GraphicsPlayer::drawCoverage(cairo_t* cr, const Graphics& g) {
  const Plan& p = g.plan();
  if (!p.items.empty()) drawItems(cr, g.recorded(), p, 1, Paint::Coverage);
}

void GraphicsPlayer::drawShape(cairo_t* cr, const Graphics& g) {
  const Plan& p = g.plan();
  if (!p.items.empty()) drawItems(cr, g.recorded(), p, 1, Paint::Shape);
}

bool GraphicsPlayer::drawFaded(cairo_t* cr, const Graphics& g, double alpha) {
  const Plan& p = g.plan();
  if (p.items.empty()) return true;
  if (p.items.size() != 1) return false;
  if (g.recorded().holds<draw::BeginBitmapFill>(std::size_t(p.items[0].style))) return false;
  drawItems(cr, g.recorded(), p, alpha);
  return true;
}

}  // namespace rt
