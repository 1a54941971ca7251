#pragma once
// Image decoding (PNG, JPEG, GIF first frame) from bytes into BitmapData, and PNG encoding.
// Failures come back as an error (text and id), never as an exception.
#include <string>
#include <string_view>

#include "rt/display/BitmapData.h"

namespace rt {

struct ImageError {
  static constexpr int UNKNOWN_FORMAT = 2124;  // the bytes are no image of a known kind
  static constexpr int TOO_LARGE = 2015;       // a side exceeds ImageCodec::MAX_SIDE
  static constexpr int CORRUPT = 2125;         // a known kind, but the data cannot be decoded
  std::string text;
  int errorID = 0;
};

struct DecodedImage {
  BitmapDataPtr bitmap;  // null on failure
  ImageError error;
  bool ok() const { return bitmap != nullptr; }
};

class ImageCodec {
public:
  static constexpr int MAX_SIDE = 8192;
  enum class Format { Unknown, Png, Jpeg, Gif };

  static Format sniff(std::string_view bytes);
  // Decodes by the format the bytes declare.
  static DecodedImage decode(std::string_view bytes);
  static DecodedImage decodePng(std::string_view bytes);
  static DecodedImage decodeJpeg(std::string_view bytes);
  static DecodedImage decodeGif(std::string_view bytes);  // first frame, on the logical screen

  // PNG file bytes of the bitmap (empty when it is disposed).
  static std::string encodePng(const BitmapData& bitmap);
};

}  // namespace rt
