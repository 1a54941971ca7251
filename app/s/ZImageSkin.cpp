/*
 * Turns the host's "icon" style into a picture that fills the skin. createChildren makes the image
 * and registers it as a part, childrenCreated then reads the style once and sets source and scale,
 * and updateDisplayList may replace the height at layout time.
 */
#include "app/s/ZImageSkin.h"

#include "app/s/Common.h"
#include "app/s/ZImage.h"

namespace app {

SkinFactory ZImageSkin::factory() {
  return {"ZImageSkin", [] { return std::static_pointer_cast<Skin>(rt::make<ZImageSkin>()); }};
}

ZImage* ZImageSkin::host() const { return dynamic_cast<ZImage*>(hostComponent()); }

void ZImageSkin::createChildren() {
  m_imageDisplay = rt::make<BitmapImage>();
  m_imageDisplay->setPercentWidth(100);
  m_imageDisplay->setPercentHeight(100);
  addChild(m_imageDisplay);
  setPart("imageDisplay", m_imageDisplay);
}

void ZImageSkin::childrenCreated() {
  ZImage* h = host();
  // Without a ZImage host there is no style to read, and the image stays without a source.
  if (!h) return;
  StyleValue icon = h->getStyle("icon");
  double s = 1;
  // A null set, a null bitmap and a style of another type all end as a null source.
  if (auto* multi = std::get_if<std::shared_ptr<MultiDPIBitmapSource>>(&icon)) {
    m_imageDisplay->setSource(*multi ? (*multi)->sourceForDevice() : nullptr);
    s = Common::_getDeviceLinearScaleByWidth();
  } else {
    auto* b = std::get_if<rt::BitmapDataPtr>(&icon);
    m_imageDisplay->setSource(b ? *b : nullptr);
    s = h->_bLinear_scale() ? Common::_getDeviceLinearScale() : Common::_getDeviceScale();
  }
  m_imageDisplay->setPictureScaleX(s);
  m_imageDisplay->setPictureScaleY(s);
}

void ZImageSkin::measure(double& w, double& h) {
  w = m_imageDisplay ? m_imageDisplay->measuredWidth() : 0;
  h = m_imageDisplay ? m_imageDisplay->measuredHeight() : 0;
}

void ZImageSkin::updateDisplayList(double w, double h) {
  ZImage* host = this->host();
  const rt::BitmapDataPtr& src = m_imageDisplay ? m_imageDisplay->source() : nullptr;
  // The size test keeps the division below from a zero width. A 200 x 100 source at w = 300 gives
  // h = 150, whatever height was passed in.
  if (host && host->_isSameXYRatio() && src && src->width() > 0 && src->height() > 0) {
    m_imageDisplay->setPictureScaleY(1);
    h = src->height() * w / src->width();
  }
  Skin::updateDisplayList(w, h);
}

}  // namespace app
