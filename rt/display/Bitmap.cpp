#include "rt/display/Bitmap.h"

#include "rt/display/CairoHandles.h"

namespace rt {

Bitmap::Bitmap(BitmapDataPtr data, bool smoothing) : m_data(std::move(data)), m_smoothing(smoothing) {}

void Bitmap::setBitmapData(BitmapDataPtr d) {
  m_data = std::move(d);
  invalidate();
}

void Bitmap::renderContent(cairo_t* cr) const {
  if (!m_data || m_data->disposed()) return;
  CairoSave keep(cr);
  cairo_set_source_surface(cr, m_data->surface(), 0, 0);
  const bool smooth = m_smoothing || BitmapData::drawingSmoothed();
  cairo_pattern_set_filter(cairo_get_source(cr), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, 0, 0, m_data->width(), m_data->height());
  cairo_fill(cr);
}

Rectangle Bitmap::contentBounds(bool) const {
  if (!m_data || m_data->disposed()) return {};
  return m_data->rect();
}

bool Bitmap::hitContent(const Point& local) const {
  return m_data && !m_data->disposed() && m_data->rect().containsPoint(local);
}

}  // namespace rt
