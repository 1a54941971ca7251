#pragma once
// VLDecodedPictures: the small pictures decoded lately on the loop, kept by their bytes and
// the limits they were decoded under, so that the same picture loaded again (a page opened
// again, a button on every page) is copied from its kept decoding instead of decoded anew.
// Every load still gets a bitmap of its own. At most MAX_BYTES of pixels and files and
// MAX_PICTURES pictures are kept, the least recently used going first; failures are not kept.
#include <cstddef>
#include <string_view>

#include "rt/image/ImageCodec.h"

namespace vela {

class VLDecodedPictures {
public:
  static constexpr std::size_t MAX_BYTES = 8u << 20;
  static constexpr std::size_t MAX_PICTURES = 64;

  // The picture of the bytes, as rt::ImageCodec::decode gives it.
  static rt::DecodedImage decode(std::string_view bytes, const rt::ImageLimits& limits);
  // The pictures kept now, and forgetting them.
  static std::size_t count();
  static void clear();
};

}  // namespace vela
