/*
 * Turns each kind of display content into Cairo drawing calls on one borrowed context, in the
 * object's local units. Every kind branches on the shapes flag: a mask gets opaque black coverage,
 * otherwise the real colours are painted. Source colour and line width may stay changed in the
 * context after a call, while clips and transforms are undone by a scoped save.
 */
#include "rt/display/ContentPlayer.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "rt/display/BitmapData.h"
#include "rt/display/BitmapPattern.h"
#include "rt/display/CairoHandles.h"
#include "rt/display/GraphicsPlayer.h"

namespace rt {

void ContentPlayer::opaque() const { cairo_set_source_rgba(m_cr, 0, 0, 0, 1); }

void ContentPlayer::graphics(const Graphics& g) {
  if (m_shapes) GraphicsPlayer::drawShape(m_cr, g);
  else GraphicsPlayer::render(m_cr, g);
}

void ContentPlayer::bitmap(const BitmapData& data, bool smooth) {
  if (data.disposed()) return;
  CairoSave keep(m_cr);
  if (m_shapes) {
    opaque();
    cairo_rectangle(m_cr, 0, 0, data.width(), data.height());
    cairo_fill(m_cr);
    return;
  }
  cairo_matrix_t local;
  cairo_matrix_init_identity(&local);
  PatternPtr pattern = bitmapPattern(m_cr, data, local, smooth, CAIRO_EXTEND_NONE);
  cairo_set_source(m_cr, pattern.get());
  cairo_rectangle(m_cr, 0, 0, data.width(), data.height());
  cairo_fill(m_cr);
}

void ContentPlayer::rect(const RectContent& r) {
  const std::uint32_t c = r.rgb;
  if (m_shapes) opaque();
  else cairo_set_source_rgba(m_cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, r.alpha);
  cairo_matrix_t m;
  cairo_get_matrix(m_cr, &m);
  // Zero off-diagonal terms mean edges stay parallel to the device axes; a turned or skewed fill
  // takes the plain path below.
  if (r.snapToPixels && !r.outline && m.xy == 0 && m.yx == 0) {
    double x0 = r.rect.x, x1 = r.rect.right(), y = r.rect.y + r.rect.height / 2, y1 = y;
    cairo_user_to_device(m_cr, &x0, &y);
    cairo_user_to_device(m_cr, &x1, &y1);
    if (x1 < x0) std::swap(x0, x1);
    // Rows are placed about the device centre line: height 1.2 at scale 1.5 gives 1.8, so 2 rows,
    // and a centre at 10.4 puts the top at 9.
    const double rows = std::max(1.0, std::round(r.rect.height * std::abs(m.yy)));
    const double top = std::round(y - rows / 2);
    const double left = std::round(x0), right = std::max(left + 1, std::round(x1));
    CairoSave keep(m_cr);
    cairo_identity_matrix(m_cr);
    cairo_rectangle(m_cr, left, top, right - left, rows);
    cairo_fill(m_cr);
    return;
  }
  // The stroke is centred on the edges, so half a unit lies outside the rectangle.
  if (r.outline) cairo_set_line_width(m_cr, 1);
  cairo_rectangle(m_cr, r.rect.x, r.rect.y, r.rect.width, r.rect.height);
  r.outline ? cairo_stroke(m_cr) : cairo_fill(m_cr);
}

void ContentPlayer::text(const TextContent& t) {
  if (!t.layout && !t.line) return;
  CairoSave keep(m_cr);
  // Clipped before the quarter turn, so the clip is read in unturned local space.
  if (t.clip) clipTo(m_cr, *t.clip);
  if (t.turned) {
    cairo_translate(m_cr, t.origin.x, t.origin.y);
    cairo_rotate(m_cr, M_PI / 2);
    cairo_move_to(m_cr, 0, 0);
  } else {
    cairo_move_to(m_cr, t.origin.x, t.origin.y);
  }
  if (m_shapes) {
    // The glyphs' outlines: the layout's own colours play no part.
    if (t.line) pango_cairo_layout_line_path(m_cr, t.line);
    else pango_cairo_layout_path(m_cr, t.layout);
    opaque();
    cairo_fill(m_cr);
    return;
  }
  if (t.line) pango_cairo_show_layout_line(m_cr, t.line);
  else pango_cairo_show_layout(m_cr, t.layout);
}

// Rasterised at the device scale so that a scaled frame stays sharp.
void ContentPlayer::frame(const FrameContent& f) {
  // Handled before pixels is consulted, so a mask covers its rectangle even when no pixels are
  // supplied.
  if (m_shapes) {
    CairoSave keep(m_cr);
    opaque();
    cairo_rectangle(m_cr, 0, 0, f.width, f.height);
    cairo_fill(m_cr);
    return;
  }
  if (!f.pixels) return;
  double ux = 1, uy = 0, vx = 0, vy = 1;
  cairo_user_to_device_distance(m_cr, &ux, &uy);
  cairo_user_to_device_distance(m_cr, &vx, &vy);
  const double sx = std::clamp(std::hypot(ux, uy), 0.01, 8.0), sy = std::clamp(std::hypot(vx, vy), 0.01, 8.0);
  // Width 100 at scale 2 asks for 200 pixels; the cap of 4096 bounds memory, and cairo_scale below
  // stretches the result to fit.
  const int w = std::clamp(static_cast<int>(std::ceil(f.width * sx)), 1, 4096);
  const int h = std::clamp(static_cast<int>(std::ceil(f.height * sy)), 1, 4096);
  const std::uint32_t* px = f.pixels(w, h);
  if (!px) return;
  // The surface borrows px without copying, so the pixels must stay valid until the paint is done.
  SurfacePtr surf(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(px)),
                                                      CAIRO_FORMAT_ARGB32, w, h, w * 4));
  CairoSave keep(m_cr);
  cairo_scale(m_cr, f.width / w, f.height / h);
  cairo_set_source_surface(m_cr, surf.get(), 0, 0);
  cairo_paint(m_cr);
}

}  // namespace rt
