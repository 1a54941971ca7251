// Images from bytes: ImageCodec::decode by the declared format, and each decoder directly,
// within small limits so that a header claiming a large image is refused cheaply.
#include "fuzz/FuzzTarget.h"
#include "rt/image/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  rt::ImageLimits limits;
  limits.maxSide = 1024;
  limits.maxPixels = 512 * 512;
  (void)rt::ImageCodec::sniff(bytes);
  auto image = rt::ImageCodec::decode(bytes, limits);
  if (image.ok()) {
    // A decoded image encodes and decodes again.
    const std::string png = rt::ImageCodec::encodePng(*image.bitmap);
    if (!png.empty() && !rt::ImageCodec::decodePng(png).ok()) __builtin_trap();
  }
  (void)rt::ImageCodec::decodePng(bytes, limits);
  (void)rt::ImageCodec::decodeJpeg(bytes, limits);
  (void)rt::ImageCodec::decodeGif(bytes, limits);
  return 0;
}
