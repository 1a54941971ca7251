/*
 * Chooses a bitmap by density through the map's ascending order: with 160 and 320 stored, 240 gets
 * 320, and so does 480.
 */
#include "app/components/MultiDPIBitmapSource.h"

#include "app/mobile/DPIProvider.h"

namespace app {

rt::BitmapDataPtr MultiDPIBitmapSource::getSource(int dpi) const {
  if (m_sources.empty()) return nullptr;
  auto it = m_sources.lower_bound(dpi);
  if (it != m_sources.end()) return it->second;
  return m_sources.rbegin()->second;
}

rt::BitmapDataPtr MultiDPIBitmapSource::sourceForDevice() const {
  return getSource(static_cast<int>(DPIProvider::runtimeDPI()));
}

}  // namespace app
