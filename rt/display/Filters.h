#pragma once
// Bitmap filters: drop shadow, glow, blur and colour matrix, as one record with a kind.
#include <array>
#include <cstdint>

namespace rt {

struct BitmapFilter {
  enum class Kind { DropShadow, Glow, Blur, ColorMatrix };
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
  // ColorMatrix: four rows of five, for red, green, blue and alpha, each applied to the
  // unpremultiplied (r, g, b, a, 1) of a pixel (offsets in 0..255 units).
  std::array<double, 20> matrix{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};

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
  static BitmapFilter colorMatrix(const std::array<double, 20>& m) {
    BitmapFilter f;
    f.kind = Kind::ColorMatrix; f.distance = 0; f.blurX = f.blurY = 0; f.matrix = m;
    return f;
  }
  static BitmapFilter blur(double blurX = 4, double blurY = 4, int quality = 1) {
    BitmapFilter f;
    f.kind = Kind::Blur; f.distance = 0; f.blurX = blurX; f.blurY = blurY; f.quality = quality;
    return f;
  }
};

}  // namespace rt
