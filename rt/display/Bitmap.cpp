/*
 * Draws and measures the bitmap as a box of its pixel size; with no data, or disposed data, it
 * draws nothing, has default bounds and is never hit.
 */
#include "rt/display/Bitmap.h"

namespace rt {

Bitmap::Bitmap(BitmapDataPtr data, bool smoothing) : m_data(std::move(data)), m_smoothing(smoothing) {}

void Bitmap::setBitmapData(BitmapDataPtr d) {
  m_data = std::move(d);
  invalidate();
}

void Bitmap::content(ContentSink& out) const {
  if (m_data && !m_data->disposed()) out.bitmap(*m_data, m_smoothing || BitmapData::drawingSmoothed());
}

Rectangle Bitmap::contentBounds(bool) const {
  if (!m_data || m_data->disposed()) return {};
  return m_data->rect();
}

// Transparent pixels count as hits, since only the rectangle is tested.
bool Bitmap::hitContent(const Point& local) const {
  return m_data && !m_data->disposed() && m_data->rect().containsPoint(local);
}

}  // namespace rt
