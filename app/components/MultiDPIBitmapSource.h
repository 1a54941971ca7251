#pragma once
// MultiDPIBitmapSource: one picture in several versions, one per screen density class
// (160, 240, 320, 480, 640 dpi); the device's class picks the version shown.
#include <map>
#include <memory>

#include "rt/display/BitmapData.h"

namespace app {

class MultiDPIBitmapSource {
public:
  void setSource(int dpi, rt::BitmapDataPtr bitmap) { m_sources[dpi] = std::move(bitmap); }
  // The version for a density class: that class's, else the next larger one's, else the
  // largest there is (none when empty).
  rt::BitmapDataPtr getSource(int dpi) const;
  // The version for this device's density class.
  rt::BitmapDataPtr sourceForDevice() const;
  bool empty() const { return m_sources.empty(); }

private:
  std::map<int, rt::BitmapDataPtr> m_sources;
};

}  // namespace app
