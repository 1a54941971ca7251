#pragma once
// Bitmap filters: drop shadow, glow and blur, as one record with a kind.
#include <cstdint>

namespace rt {

struct BitmapFilter {
  enum class Kind { DropShadow, Glow, Blur };
  Kind kind = Kind::DropShadow;
  double distance = 4;     // drop shadow offset in px
  double angle = 45;       // degrees
  std::uint32_t color = 0x000000;
  double alpha = 1;
  double blurX = 4, blurY = 4;
  double strength = 1;
  int quality = 1;         // 1..3 box-blur passes
  bool inner = false;
  bool knockout = false;
  bool hideObject = false;

  static BitmapFilter dropShadow(double distance = 4, double angle = 45, std::uint32_t color = 0, double alpha = 1,
                                 double blurX = 4, double blurY = 4, double strength = 1, int quality = 1,
                                 bool inner = false, bool knockout = false) {
    BitmapFilter f;
    f.kind = Kind::DropShadow; f.distance = distance; f.angle = angle; f.color = color; f.alpha = alpha;
    f.blurX = blurX; f.blurY = blurY; f.strength = strength; f.quality = quality; f.inner = inner; f.knockout = knockout;
    return f;
  }
  static BitmapFilter glow(std::uint32_t color = 0xFF0000, double alpha = 1, double blurX = 6, double blurY = 6,
                           double strength = 2, int quality = 1, bool inner = false, bool knockout = false) {
    BitmapFilter f;
    f.kind = Kind::Glow; f.distance = 0; f.color = color; f.alpha = alpha; f.blurX = blurX; f.blurY = blurY;
    f.strength = strength; f.quality = quality; f.inner = inner; f.knockout = knockout;
    return f;
  }
  static BitmapFilter blur(double blurX = 4, double blurY = 4, int quality = 1) {
    BitmapFilter f;
    f.kind = Kind::Blur; f.distance = 0; f.blurX = blurX; f.blurY = blurY; f.quality = quality;
    return f;
  }
};

}  // namespace rt
