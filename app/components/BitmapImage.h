#pragma once
// BitmapImage: a picture element. Its measured size is the picture's size times its own
// horizontal and vertical scale; laid out, the picture fills the size it is given.
#include "app/components/UIComponent.h"
#include "rt/display/Bitmap.h"

namespace app {

class BitmapImage : public UIComponent {
public:
  BitmapImage();
  const rt::BitmapDataPtr& source() const { return m_source; }
  void setSource(rt::BitmapDataPtr s);
  double pictureScaleX() const { return m_sx; }
  double pictureScaleY() const { return m_sy; }
  void setPictureScaleX(double s) { m_sx = s; }
  void setPictureScaleY(double s) { m_sy = s; }
  // The bitmap shown (scaled to the laid-out size).
  const std::shared_ptr<rt::Bitmap>& bitmap() const { return m_bitmap; }

protected:
  void measure(double& w, double& h) override;
  void updateDisplayList(double w, double h) override;

private:
  rt::BitmapDataPtr m_source;
  std::shared_ptr<rt::Bitmap> m_bitmap;
  double m_sx = 1, m_sy = 1;
};

using BitmapImagePtr = std::shared_ptr<BitmapImage>;

}  // namespace app
