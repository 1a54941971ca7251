#pragma once
// Image decoding (PNG, JPEG, GIF first frame) from bytes into BitmapData, and PNG encoding.
// Failures come back as an error (text and id), never as an exception.
//
// Decoding stays within limits (a setting): the size a header declares is checked before
// anything is allocated for it, and the pixels are then held row by row as the data decodes,
// so a short file that declares a large image fails before it costs that image's memory.
// With scaleJpegToFit, a JPEG larger than the limits is decoded at 1/2, 1/4 or 1/8 of its
// size when that fits (photos from a camera); otherwise, and beyond that, it is refused.
#include <cstdint>
#include <string>
#include <string_view>

#include "rt/display/BitmapData.h"

namespace rt {

struct ImageError {
  static constexpr int UNKNOWN_FORMAT = 2124;  // the bytes are no image of a known kind
  static constexpr int TOO_LARGE = 2015;       // a side or the pixel count exceeds the limits
  static constexpr int CORRUPT = 2125;         // a known kind, but the data cannot be decoded
  std::string text;
  int errorID = 0;
};

struct DecodedImage {
  BitmapDataPtr bitmap;  // null on failure
  ImageError error;
  bool ok() const { return bitmap != nullptr; }
};

// What a decoded image may be.
struct ImageLimits {
  static constexpr int MAX_SIDE = 8192;                 // the largest side a BitmapData holds
  static constexpr std::int64_t MAX_PIXELS = 4096 * 4096;  // the default pixel count (64 MB)
  int maxSide = MAX_SIDE;                               // pixels a side (MAX_SIDE at most)
  std::int64_t maxPixels = MAX_PIXELS;                  // width x height
  bool scaleJpegToFit = false;                          // decode a larger JPEG scaled down
  // Whether a picture of that size is within the limits (pictures of every kind, videos too).
  bool allows(std::int64_t width, std::int64_t height) const {
    const std::int64_t side = maxSide < MAX_SIDE ? maxSide : MAX_SIDE;
    return width >= 1 && height >= 1 && width <= side && height <= side && width * height <= maxPixels;
  }
};

class ImageCodec {
public:
  static constexpr int MAX_SIDE = ImageLimits::MAX_SIDE;
  enum class Format { Unknown, Png, Jpeg, Gif };

  // The limits decoding uses unless a call names its own (any thread).
  static ImageLimits limits();
  static void setLimits(const ImageLimits& limits);

  static Format sniff(std::string_view bytes);
  // The width and height the bytes' header declares (PNG, JPEG, GIF); 0 x 0 when it cannot be
  // read. Nothing is decoded: a caller weighs the work before it starts.
  struct Size {
    std::int64_t width = 0, height = 0;
  };
  static Size declaredSize(std::string_view bytes);
  // Decodes by the format the bytes declare.
  static DecodedImage decode(std::string_view bytes, const ImageLimits& limits = ImageCodec::limits());
  static DecodedImage decodePng(std::string_view bytes, const ImageLimits& limits = ImageCodec::limits());
  static DecodedImage decodeJpeg(std::string_view bytes, const ImageLimits& limits = ImageCodec::limits());
  // The first frame, on the logical screen.
  static DecodedImage decodeGif(std::string_view bytes, const ImageLimits& limits = ImageCodec::limits());

  // PNG file bytes of the bitmap (empty when it is disposed).
  static std::string encodePng(const BitmapData& bitmap);
};

}  // namespace rt
