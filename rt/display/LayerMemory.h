#pragma once
// LayerMemory (internal to the renderer): the pixel memory of large offscreen layers, kept
// for the next layer when a layer goes. A layer of a page's size is about 2 MB: fresh memory
// of that size comes from the system page by page, and faulting it in costs more than drawing
// the layer; memory kept from a layer let go serves the next one after a clear.
#include <cstddef>
#include <mutex>
#include <vector>

#include "rt/display/CairoHandles.h"

namespace rt {

class LayerMemory {
public:
  // Layers smaller than this take fresh memory (the allocator keeps small blocks anyway).
  static constexpr std::size_t kMinBytes = 64 * 1024;
  // At most this much memory is kept unused; a layer let go beyond it is freed.
  static constexpr std::size_t kKeptBytes = 8 * 1024 * 1024;

  // A cleared (transparent) image surface of w x h (at least 1 x 1), its pixels in kept memory
  // when some fits, given back when the surface is destroyed.
  static SurfacePtr surface(cairo_format_t format, int w, int h);
  // The memory kept unused now, in bytes.
  static std::size_t keptBytes();
  // Frees the memory kept unused.
  static void clear();

private:
  struct Block {
    unsigned char* data;
    std::size_t bytes;
  };
  static LayerMemory& instance();
  unsigned char* take(std::size_t bytes, std::size_t& got);
  void give(unsigned char* data, std::size_t bytes);

  std::mutex m_lock;  // a surface may be destroyed on another thread than the one that made it
  std::vector<Block> m_free;
  std::size_t m_keptBytes = 0;
};

}  // namespace rt
