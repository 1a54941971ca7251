/*
 * Ties shared pixel data to the display tree: the setters replace the data or the smoothing flag
 * and invalidate, and the overrides answer drawing, bounds and hit questions from that data.
 */
#pragma once
// Bitmap: the display object that shows a BitmapData.
#include "rt/display/BitmapData.h"
#include "rt/display/DisplayObject.h"

namespace rt {

class Bitmap : public DisplayObject {
public:
  explicit Bitmap(BitmapDataPtr data = nullptr, bool smoothing = false);
  BitmapDataPtr bitmapData() const { return m_data; }
  void setBitmapData(BitmapDataPtr d);
  bool smoothing() const { return m_smoothing; }
  void setSmoothing(bool v) { m_smoothing = v; invalidate(); }
  void content(ContentSink& out) const override;
  Rectangle contentBounds(bool withStrokes) const override;
  bool hitContent(const Point& local) const override;
  bool interactive() const override { return false; }
private:
  // May be null, and may be shared with other holders.
  BitmapDataPtr m_data;
  bool m_smoothing;
};

}  // namespace rt
