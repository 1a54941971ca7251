#include "app/camera/Utils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "rt/display/Bitmap.h"

namespace app {
namespace {

std::uint8_t at(std::string_view b, std::size_t i) { return static_cast<std::uint8_t>(b[i]); }

}  // namespace

std::int32_t Utils::pack(std::string_view bytes, std::size_t offset, int count, bool littleEndian) {
  if (count < 1 || count > 4 || offset > bytes.size() || bytes.size() - offset < static_cast<std::size_t>(count))
    return 0;
  std::uint32_t v = 0;
  for (int i = 0; i < count; ++i) {
    std::size_t idx = littleEndian ? offset + static_cast<std::size_t>(count - 1 - i) : offset + static_cast<std::size_t>(i);
    v = (v << 8) | at(bytes, idx);
  }
  return static_cast<std::int32_t>(v);
}

int Utils::getOrientation(std::string_view b) {
  const std::size_t len = b.size();
  if (len == 0) return 0;
  // Marker walk to the EXIF block of the APP1 segment. p: read position; n: bytes left in the
  // segment from p. Every read below stays inside [p, p + n), and p + n never passes len.
  std::size_t p = 0;
  std::size_t n = 0;
  while (p + 3 < len && at(b, p) == 0xFF) {
    ++p;
    const std::uint8_t m = at(b, p);
    if (m == 0xFF) continue;  // a fill byte: the next turn reads past it
    ++p;
    if (m == 0xD8 || m == 0x01) continue;  // markers without a length
    if (m == 0xD9 || m == 0xDA) break;     // end of image, start of scan
    n = static_cast<std::uint16_t>(pack(b, p, 2, false));
    if (n < 2 || n > len - p) return 0;
    if (m == 0xE1 && n >= 8 && b.substr(p + 2, 4) == "Exif" && at(b, p + 6) == 0 && at(b, p + 7) == 0) {
      p += 8;
      n -= 8;
      break;
    }
    p += n;
    n = 0;
  }
  if (n <= 8) return 0;
  bool little;
  if (b.substr(p, 4) == std::string_view("II\x2A\x00", 4)) little = true;
  else if (b.substr(p, 4) == std::string_view("MM\x00\x2A", 4)) little = false;
  else return 0;
  // The first image directory: its offset from the TIFF header, past its two-byte count.
  const std::int64_t k = static_cast<std::int64_t>(static_cast<std::uint32_t>(pack(b, p + 4, 4, little))) + 2;
  if (k < 10 || k > static_cast<std::int64_t>(n)) return 0;
  p += static_cast<std::size_t>(k);
  n -= static_cast<std::size_t>(k);
  const int entries = static_cast<std::uint16_t>(pack(b, p - 2, 2, little));
  for (int i = 0; i < entries && n >= 12; ++i) {
    if (static_cast<std::uint16_t>(pack(b, p, 2, little)) == 0x0112) {
      switch (static_cast<std::uint16_t>(pack(b, p + 8, 2, little))) {
        case 3: return 180;
        case 6: return 90;
        case 8: return 270;
        default: return 0;  // upright, or mirrored (not turned here)
      }
    }
    p += 12;
    n -= 12;
  }
  return 0;
}

rt::BitmapDataPtr Utils::getRotatedBitmapData(rt::DisplayObject& source, int angle) {
  if (angle != 90 && angle != 180 && angle != 270) return nullptr;
  source.setRotation(angle);
  const int w = static_cast<int>(std::lround(source.width()));
  const int h = static_cast<int>(std::lround(source.height()));
  if (w < 1 || h < 1) return nullptr;
  // Moved so that the turn about the origin lands the picture inside the new bitmap.
  rt::Matrix m;
  if (angle == 90) m.translate(0, -w);
  else if (angle == 180) m.translate(-w, -h);
  else m.translate(-h, 0);
  m.rotate(angle * std::numbers::pi / 180.0);
  auto out = std::make_shared<rt::BitmapData>(w, h, false, 0xFFFFFFFF);
  out->draw(source, m, nullptr, nullptr, true);
  return out;
}

rt::BitmapDataPtr Utils::getRotatedBitmapData(const rt::BitmapDataPtr& source, int angle) {
  if (!source) return nullptr;
  rt::Bitmap view(source);
  return getRotatedBitmapData(view, angle);
}

rt::BitmapDataPtr Utils::cropBitmapData(const rt::BitmapData& source, const rt::Point& topLeft, int width,
                                        int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  auto out = std::make_shared<rt::BitmapData>(width, height, false, 0xFFFFFFFF);
  out->copyPixels(source, rt::Rectangle{topLeft.x, topLeft.y, double(width), double(height)}, rt::Point{0, 0});
  return out;
}

rt::Rectangle Utils::getMyRect(int mode, double areaWidth, double areaHeight, double boxWidth, double boxHeight,
                               double width, double height, double marginX, double marginY) {
  double s = 1;
  if (mode == 0) s = std::min(boxWidth / width, boxHeight / height);
  else if (mode == 1) s = std::max(boxWidth / width, boxHeight / height);
  const double w = width * s - 2 * marginX;
  const double h = height * s - 2 * marginY;
  return {areaWidth / 2 - w / 2, areaHeight / 2 - h / 2, w, h};
}

}  // namespace app
