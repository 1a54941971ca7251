#pragma once
// ZImageSkin: the skin of ZImage. It shows the host's "icon" style in imageDisplay, scaled
// by the linear scale by width for a set of per-density bitmaps, else by the host's scale
// (linear or device); with the host's _isSameXYRatio, the picture's height follows the
// source's aspect ratio at the width given.
#include "app/components/BitmapImage.h"
#include "app/components/Skin.h"

namespace app {

class ZImage;

class ZImageSkin : public Skin {
public:
  static SkinFactory factory();
  const BitmapImagePtr& imageDisplay() const { return m_imageDisplay; }
  ZImage* host() const;

protected:
  void createChildren() override;
  void childrenCreated() override;
  void measure(double& w, double& h) override;
  void updateDisplayList(double w, double h) override;

private:
  BitmapImagePtr m_imageDisplay;
};

}  // namespace app
