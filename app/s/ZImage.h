#pragma once
// ZImage: a picture of the shell's screens, always skinned by ZImageSkin, which shows the
// "icon" style (a bitmap, or a set of bitmaps per screen density). Geometry is scaled by the
// device scale, or by the linear scale when _bLinear_scale is on; with _isSameXYRatio the
// picture's height follows its source's proportions.
#include "app/components/MultiDPIBitmapSource.h"
#include "app/components/SkinnableComponent.h"
#include "app/s/ZScaled.h"

namespace app {

class ZImage : public ZScaled<SkinnableComponent> {
public:
  bool _bLinear_scale() const { return m_bLinear_scale; }
  void set_bLinear_scale(bool v) { m_bLinear_scale = v; applyScale(); }
  bool _isSameXYRatio() const { return m_isSameXYRatio; }
  void set_isSameXYRatio(bool v) { m_isSameXYRatio = v; }
  double scale() const override {
    return m_bLinear_scale ? Common::_getDeviceLinearScale() : Common::_getDeviceScale();
  }
  void setIcon(rt::BitmapDataPtr b) { setStyle("icon", std::move(b)); }
  void setIcon(std::shared_ptr<MultiDPIBitmapSource> s) { setStyle("icon", std::move(s)); }

protected:
  void attachSkin() override;

private:
  bool m_bLinear_scale = false;
  bool m_isSameXYRatio = false;
};

using ZImagePtr = std::shared_ptr<ZImage>;

}  // namespace app
