/*
 * Shows a bitmap in a child display object, which is rescaled at layout to fill the given size.
 */
#include "app/components/BitmapImage.h"

namespace app {

BitmapImage::BitmapImage() : m_bitmap(rt::make<rt::Bitmap>(nullptr, true)) { addChild(m_bitmap); }

void BitmapImage::setSource(rt::BitmapDataPtr s) {
  m_source = std::move(s);
  m_bitmap->setBitmapData(m_source);
}

void BitmapImage::measure(double& w, double& h) {
  w = m_source ? m_source->width() * m_sx : 0;
  h = m_source ? m_source->height() * m_sy : 0;
}

void BitmapImage::updateDisplayList(double w, double h) {
  if (!m_source || m_source->width() <= 0 || m_source->height() <= 0) return;
  // A picture 200 wide laid out at w = 100 gets scale 0.5; the check above keeps a zero size out
  // of the division.
  m_bitmap->setScaleX(w / m_source->width());
  m_bitmap->setScaleY(h / m_source->height());
}

}  // namespace app
