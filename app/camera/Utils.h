#pragma once
// Utils: the bitmap helpers of the profile photo: the EXIF orientation of a JPEG, read from its
// bytes (the platform decodes pictures without applying it), clockwise turns by quarter turns,
// crops, and a fit/fill rectangle.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rt/core/Geom.h"
#include "rt/display/BitmapData.h"
#include "rt/display/DisplayObject.h"

namespace app {

class Utils {
public:
  Utils() = delete;

  // The clockwise angle (0, 90, 180 or 270) that stands the stored picture upright, from the
  // orientation tag of the first image directory of the JPEG's EXIF block; 0 for anything else
  // (no EXIF, mirrored orientations, PNG, data cut short).
  static int getOrientation(std::string_view bytes);
  // The integer held in count (1 to 4) bytes at offset, most significant first, or last to
  // first with littleEndian; 0 when the bytes are not all there or count is out of range.
  static std::int32_t pack(std::string_view bytes, std::size_t offset, int count, bool littleEndian);

  // A new bitmap of the object turned clockwise by angle (90, 180 or 270; the object keeps that
  // rotation), opaque white under it. Null for another angle or an empty object.
  static rt::BitmapDataPtr getRotatedBitmapData(rt::DisplayObject& source, int angle);
  // The same for a bitmap.
  static rt::BitmapDataPtr getRotatedBitmapData(const rt::BitmapDataPtr& source, int angle);
  // A new width x height bitmap (at least 1 x 1) holding that rectangle of the bitmap at its
  // top-left; parts outside the bitmap stay white.
  static rt::BitmapDataPtr cropBitmapData(const rt::BitmapData& source, const rt::Point& topLeft, int width,
                                          int height);
  // A content rectangle scaled to fit (mode 0) or fill (mode 1) a box, less the margins,
  // centred in the area.
  static rt::Rectangle getMyRect(int mode, double areaWidth, double areaHeight, double boxWidth, double boxHeight,
                                 double width, double height, double marginX = 20, double marginY = 20);
};

}  // namespace app
