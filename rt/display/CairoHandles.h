#pragma once
// Owning handles for the C drawing libraries (Cairo, Pango and their GObjects), a scoped
// save/restore, and the small conversions the drawing code shares. Internal to the runtime:
// public headers of the display tree do not include it.
#include <cairo.h>
#include <glib-object.h>

#include <memory>

#include "rt/core/Geom.h"

namespace rt {

// Calls Free on a non-null pointer.
template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const {
    if (p) Free(p);
  }
};

using CairoPtr = std::unique_ptr<cairo_t, FreeWith<cairo_destroy>>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, FreeWith<cairo_surface_destroy>>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, FreeWith<cairo_pattern_destroy>>;
using PathPtr = std::unique_ptr<cairo_path_t, FreeWith<cairo_path_destroy>>;
using FontOptionsPtr = std::unique_ptr<cairo_font_options_t, FreeWith<cairo_font_options_destroy>>;

inline void unrefObject(gpointer p) { g_object_unref(p); }
// Any GObject (a Pango layout, context or font map).
template <class T>
using GObjectPtr = std::unique_ptr<T, FreeWith<unrefObject>>;

// A context drawing on surface, owning neither.
inline CairoPtr contextFor(cairo_surface_t* surface) { return CairoPtr(cairo_create(surface)); }
// A cleared image surface of w x h (at least 1 x 1); a large one takes its pixel memory from
// what earlier surfaces gave back (LayerMemory).
SurfacePtr imageSurface(cairo_format_t format, int w, int h);

// cairo_save now, cairo_restore when the scope ends.
class CairoSave {
public:
  explicit CairoSave(cairo_t* cr) : m_cr(cr) { cairo_save(cr); }
  ~CairoSave() { cairo_restore(m_cr); }
  CairoSave(const CairoSave&) = delete;
  CairoSave& operator=(const CairoSave&) = delete;

private:
  cairo_t* m_cr;
};

inline cairo_matrix_t toCairo(const Matrix& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx, m.ty);
  return c;
}
inline Matrix fromCairo(const cairo_matrix_t& c) { return Matrix(c.xx, c.yx, c.xy, c.yy, c.x0, c.y0); }

// The clip of cr in device pixels.
inline Rectangle deviceClip(cairo_t* cr) {
  CairoSave keep(cr);
  cairo_identity_matrix(cr);
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  return {x1, y1, x2 - x1, y2 - y1};
}

// Clips cr to a rectangle of its current space.
inline void clipTo(cairo_t* cr, const Rectangle& r) {
  cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  cairo_clip(cr);
}

}  // namespace rt
